// Earth tilt and the nutation rotation, for reuse across the core.  The exported earthtilt
// and nutate call these, through the same nutation cache, so results are bit-identical.
#pragma once

#include "time/matrix.hpp"

namespace telva {

// What earthtilt delivers for one date.
struct EarthTilt {
    double mobl; // mean obliquity, degrees
    double tobl; // true obliquity, degrees
    double eq;   // equation of the equinoxes, seconds of time
    double dpsi; // nutation in longitude with the pole offset, arcseconds
    double deps; // nutation in obliquity with the pole offset, arcseconds
};

// earthtilt at a TDB Julian date; reads and updates the process-wide nutation cache exactly
// as the exported function does.
EarthTilt earth_tilt(double tjd);

// Changes with every earthtilt call (also through nutate, pnsw and earth_tilt) and every
// cel_pole call.  While it is unchanged since one's own earthtilt call at a date, that call
// was the last: repeating it would return the same values and leave the cache as it is, so
// its values may be reused instead.
unsigned long earth_tilt_generation();

// Nutation matrix at a TDB Julian date (calls earth_tilt): rotate() carries the mean
// equator and equinox of date to the true ones (nutate with FN0), rotate_transposed() back
// (nutate with any other flag).
Matrix3 nutation_matrix(double tjd);

// The same matrix from the values of an earthtilt call already made (uses mobl, tobl, dpsi).
Matrix3 nutation_matrix(const EarthTilt &tilt);

} // namespace telva
