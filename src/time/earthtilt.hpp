// Earth tilt and the nutation rotation, for reuse across the core.  The exported earthtilt
// and nutate call these with the calling thread's default context, the _r forms with their
// own, so results are bit-identical.
#pragma once

#include "time/matrix.hpp"

struct telva_context;

namespace telva {

// What earthtilt delivers for one date.
struct EarthTilt {
    double mobl; // mean obliquity, degrees
    double tobl; // true obliquity, degrees
    double eq;   // equation of the equinoxes, seconds of time
    double dpsi; // nutation in longitude with the pole offset, arcseconds
    double deps; // nutation in obliquity with the pole offset, arcseconds
};

// earthtilt at a TDB Julian date; reads and updates the context's kept nutation (see
// time/nutation_state.hpp) and adds its pole offsets.
EarthTilt earth_tilt(telva_context &ctx, double tjd);

// Changes with every earthtilt call of the context (also through nutate, pnsw and
// earth_tilt) and every change of its pole offsets.  While it is unchanged since one's own
// earthtilt call at a date, that call was the last: repeating it would return the same
// values and leave the kept nutation as it is, so its values may be reused instead.
unsigned long earth_tilt_generation(const telva_context &ctx);
// The same for the calling thread's default context.
unsigned long earth_tilt_generation();

// Sets the context's pole offsets (arcseconds), as cel_pole does for the default contexts.
void set_pole_offsets(telva_context &ctx, double del_dpsi, double del_deps);

// Nutation matrix at a TDB Julian date (calls earth_tilt): rotate() carries the mean
// equator and equinox of date to the true ones (nutate with FN0), rotate_transposed() back
// (nutate with any other flag).
Matrix3 nutation_matrix(telva_context &ctx, double tjd);
// The same on the calling thread's default context.
Matrix3 nutation_matrix(double tjd);

// The same matrix from the values of an earthtilt call already made (uses mobl, tobl, dpsi).
Matrix3 nutation_matrix(const EarthTilt &tilt);

// nutate and pnsw on a context.
void nutate_in(telva_context &ctx, double tjd, short fn, const double *pos, double *pos2);
void pnsw_in(telva_context &ctx, double tjd, double gast, double x, double y, const double *vece,
             double *vecs);

} // namespace telva
