// Building the kept precession and nutation matrices and the kept Earth tilt.
#include "place/rotations.hpp"

#include <cmath>

#include "time/earthtilt.hpp"
#include "time/precession.hpp"

namespace telva::place {
namespace detail {

RotationCaches g_rotations;

void build_precession(PrecessionMatrixCache &c, double tjd1, double tjd2) {
    c.m = telva::precession_matrix(tjd1, tjd2);
    c.tjd1 = tjd1;
    c.tjd2 = tjd2;
    c.valid = true;
}

// The mean-to-true nutation rotation that nutate() forms from the values of its earthtilt
// call: the time code's own matrix, so the two stay bit-identical.
void build_nutation(NutationMatrixCache &c, const Tilt &tilt) {
    c.m = telva::nutation_matrix(tilt);
    c.oblm = tilt.mobl;
    c.oblt = tilt.tobl;
    c.psi = tilt.dpsi;
    c.valid = true;
}

Tilt call_earth_tilt(double tdb) {
    const Tilt tilt = telva::earth_tilt(tdb);
    if (g_rotations.enabled) {
        TiltCache &c = g_rotations.tilt;
        c.tdb = tdb;
        c.generation = telva::earth_tilt_generation();
        c.tilt = tilt;
        c.valid = true;
    }
    return tilt;
}

} // namespace detail

bool set_date_caches(bool enabled) {
    const bool old = detail::g_rotations.enabled;
    detail::g_rotations.enabled = enabled;
    return old;
}

} // namespace telva::place
