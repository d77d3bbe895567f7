// Earth tilt (obliquity, equation of the equinoxes, nutation angles) with the kept nutation
// and the celestial pole offsets, and the nutation rotation.
#include "time/earthtilt.hpp"

#include <cmath>

#include "common/constants.hpp"
#include "time/nutation.hpp"
#include "time/precession.hpp"

namespace telva {
namespace {

// Dates closer than this (days) share one evaluation of the nutation series.
constexpr double kSameDate = 1.0e-6;

} // namespace

EarthTilt earth_tilt(kept::Nutation &nutation, const kept::PoleOffsets &pole, double tjd) {
    kept::Nutation &cache = nutation;
    ++cache.generation;
    const double t = (tjd - kT0) / kDaysPerCentury;
    cache.t = t;

    // The comparison is with the date of the last evaluation, so a caller stepping by less
    // than the tolerance (20 Hz is 5.8e-7 day) still gets angles at most 1e-6 day old.  A NaN
    // date never counts as the same.
    if (!cache.valid || !(std::fabs(tjd - cache.tjd_eval) <= kSameDate)) {
        nutation_series(t, cache.dp, cache.de);
        cache.tjd_eval = tjd;
        cache.valid = true;
    }

    const double d_psi = cache.dp + pole.psi_cor;
    const double d_eps = cache.de + pole.eps_cor;

    // Mean obliquity (IAU 1976), arcseconds.
    const double eps0 =
        ((84381.448 - 46.815 * t) - (t * t) * 0.00059) + std::pow(t, 3.0) * 0.001813;
    const double mean_obliq = eps0 / 3600.0;
    const double true_obliq = (eps0 + d_eps) / 3600.0;

    // Equation of the equinoxes: dpsi projected on the equator plus the two complementary
    // terms (arcseconds) in the longitude of the Moon's node, then to seconds of time.
    const double om = fundamental_arguments(t)[4];
    const double eq_eq =
        (d_psi * std::cos(mean_obliq * kDeg2Rad) + (0.00264 * std::sin(om) +
                                                    0.000063 * std::sin(om + om))) / 15.0;

    return {mean_obliq, true_obliq, eq_eq, d_psi, d_eps};
}

void set_pole_offsets(kept::Nutation &nutation, kept::PoleOffsets &pole, double del_dpsi,
                      double del_deps) {
    ++nutation.generation;
    pole.psi_cor = del_dpsi;
    pole.eps_cor = del_deps;
}

Matrix3 nutation_matrix(const EarthTilt &tilt) {
    const double cobm = std::cos(tilt.mobl * kDeg2Rad), sobm = std::sin(tilt.mobl * kDeg2Rad);
    const double cobt = std::cos(tilt.tobl * kDeg2Rad), sobt = std::sin(tilt.tobl * kDeg2Rad);
    const double cpsi = std::cos(tilt.dpsi / kRad2Sec), spsi = std::sin(tilt.dpsi / kRad2Sec);

    // Rotation by the mean obliquity about x, by -dpsi about z, by minus the true obliquity
    // about x.  Rows are the output components of the mean-to-true direction.
    const double xx = cpsi;
    const double yx = -spsi * cobm;
    const double zx = -spsi * sobm;
    const double xy = spsi * cobt;
    const double yy = cpsi * cobm * cobt + sobm * sobt;
    const double zy = cpsi * sobm * cobt - cobm * sobt;
    const double xz = spsi * sobt;
    const double yz = cpsi * cobm * sobt - sobm * cobt;
    const double zz = cpsi * sobm * sobt + cobm * cobt;
    return {xx, yx, zx, xy, yy, zy, xz, yz, zz};
}

Matrix3 nutation_matrix(kept::Nutation &nutation, const kept::PoleOffsets &pole, double tjd) {
    return nutation_matrix(earth_tilt(nutation, pole, tjd));
}

void nutate_in(kept::Nutation &nutation, const kept::PoleOffsets &pole, double tjd, short fn,
               const double *pos, double *pos2) {
    const Matrix3 m = nutation_matrix(nutation, pole, tjd);
    if (fn == 0) {
        rotate(m, pos, pos2);
    } else {
        rotate_transposed(m, pos, pos2);
    }
}

} // namespace telva
