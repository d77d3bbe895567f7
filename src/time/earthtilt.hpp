// Earth tilt and the nutation rotation, for reuse across the core, as functions of the time
// code's own state (time/nutation_state.hpp): the kept nutation and the pole offsets.  The
// exported earthtilt, nutate, pnsw and cel_pole (context/exports_time.cpp) call these on the
// state of the calling thread's default context, the _r forms on their context's, so results
// are bit-identical.
#pragma once

#include "time/matrix.hpp"
#include "time/nutation_state.hpp"

namespace telva {

// What earthtilt delivers for one date.
struct EarthTilt {
    double mobl; // mean obliquity, degrees
    double tobl; // true obliquity, degrees
    double eq;   // equation of the equinoxes, seconds of time
    double dpsi; // nutation in longitude with the pole offset, arcseconds
    double deps; // nutation in obliquity with the pole offset, arcseconds
};

// earthtilt at a TDB Julian date; reads and updates the kept nutation (its reuse rule in
// time/nutation_state.hpp) and adds the pole offsets.
EarthTilt earth_tilt(kept::Nutation &nutation, const kept::PoleOffsets &pole, double tjd);

// Changes with every earthtilt call on the state (also through nutate, pnsw and earth_tilt)
// and every change of its pole offsets.  While it is unchanged since one's own earthtilt
// call at a date, that call was the last: repeating it would return the same values and
// leave the kept nutation as it is, so its values may be reused instead.
inline unsigned long earth_tilt_generation(const kept::Nutation &nutation) {
    return nutation.generation;
}

// Sets the pole offsets (arcseconds) that earth_tilt adds, as cel_pole does for the default
// contexts; counts as a change of the state (earth_tilt_generation).
void set_pole_offsets(kept::Nutation &nutation, kept::PoleOffsets &pole, double del_dpsi,
                      double del_deps);

// Nutation matrix at a TDB Julian date (calls earth_tilt): rotate() carries the mean
// equator and equinox of date to the true ones (nutate with FN0), rotate_transposed() back
// (nutate with any other flag).
Matrix3 nutation_matrix(kept::Nutation &nutation, const kept::PoleOffsets &pole, double tjd);

// The same matrix from the values of an earthtilt call already made (uses mobl, tobl, dpsi).
Matrix3 nutation_matrix(const EarthTilt &tilt);

// nutate and pnsw on the state.
void nutate_in(kept::Nutation &nutation, const kept::PoleOffsets &pole, double tjd, short fn,
               const double *pos, double *pos2);
void pnsw_in(kept::Nutation &nutation, const kept::PoleOffsets &pole, double tjd, double gast,
             double x, double y, const double *vece, double *vecs);

} // namespace telva
