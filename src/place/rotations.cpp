// Building the kept precession and nutation matrices and the kept Earth tilt.
#include "place/rotations.hpp"

#include <cmath>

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
// call (rotation by the mean obliquity about x, by -dpsi about z, by minus the true obliquity
// about x); the same elements with the same products in the same order.
void build_nutation(NutationMatrixCache &c, const Tilt &tilt) {
    const double cobm = std::cos(tilt.oblm * kDeg2Rad), sobm = std::sin(tilt.oblm * kDeg2Rad);
    const double cobt = std::cos(tilt.oblt * kDeg2Rad), sobt = std::sin(tilt.oblt * kDeg2Rad);
    const double cpsi = std::cos(tilt.psi / kRad2Sec), spsi = std::sin(tilt.psi / kRad2Sec);

    const double xx = cpsi;
    const double yx = -spsi * cobm;
    const double zx = -spsi * sobm;
    const double xy = spsi * cobt;
    const double yy = cpsi * cobm * cobt + sobm * sobt;
    const double zy = cpsi * sobm * cobt - cobm * sobt;
    const double xz = spsi * sobt;
    const double yz = cpsi * cobm * sobt - sobm * cobt;
    const double zz = cpsi * sobm * sobt + cobm * cobt;
    c.m = {xx, yx, zx, xy, yy, zy, xz, yz, zz};
    c.oblm = tilt.oblm;
    c.oblt = tilt.oblt;
    c.psi = tilt.psi;
    c.valid = true;
}

Tilt call_earth_tilt(double tdb) {
    const telva::EarthTilt t = telva::earth_tilt(tdb);
    const Tilt tilt{t.mobl, t.tobl, t.eq, t.dpsi, t.deps};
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
