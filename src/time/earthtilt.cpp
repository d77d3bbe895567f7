// Earth tilt (obliquity, equation of the equinoxes, nutation angles) with its nutation
// cache, the celestial pole offsets, and the nutation rotation.
#include <cmath>

#include "common/constants.hpp"
#include "telva.h"
#include "time/earthtilt.hpp"
#include "time/nutation.hpp"

namespace telva {
namespace {

// Dates closer than this (days) share one evaluation of the nutation series.
constexpr double kSameDate = 1.0e-6;

// The nutation series of the last evaluation, and the date of the previous call.
struct NutationCache {
    bool valid = false; // false until the first call has evaluated the series
    double tjd_last = 0.0; // date of the previous earthtilt call (Julian date)
    double dp = 0.0;       // nutation in longitude of the 1980 theory, arcseconds
    double de = 0.0;       // nutation in obliquity of the 1980 theory, arcseconds
    double t = 0.0;        // the previous call's date, Julian centuries from J2000.0
    // Counts earthtilt and cel_pole calls, so that code that keeps earthtilt's values can
    // tell whether anything has touched this state since its own call.
    unsigned long generation = 0;
};

// Celestial pole offsets added to the theory, arcseconds; set only by cel_pole.
struct PoleOffsets {
    double psi_cor = 0.0;
    double eps_cor = 0.0;
};

NutationCache nutation_cache;
PoleOffsets pole_offsets;

} // namespace

EarthTilt earth_tilt(double tjd) {
    NutationCache &cache = nutation_cache;
    ++cache.generation;
    const double t = (tjd - kT0) / kDaysPerCentury;
    cache.t = t;

    // The comparison is with the previous call's date (replaced on every call below), not
    // with the date of the last evaluation.  A NaN date never counts as the same.
    if (!cache.valid || !(std::fabs(tjd - cache.tjd_last) <= kSameDate)) {
        nutation_series(t, cache.dp, cache.de);
        cache.valid = true;
    }

    const double d_psi = cache.dp + pole_offsets.psi_cor;
    const double d_eps = cache.de + pole_offsets.eps_cor;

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

    cache.tjd_last = tjd;
    return {mean_obliq, true_obliq, eq_eq, d_psi, d_eps};
}

unsigned long earth_tilt_generation() { return nutation_cache.generation; }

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

Matrix3 nutation_matrix(double tjd) { return nutation_matrix(earth_tilt(tjd)); }

} // namespace telva

extern "C" {

TELVA_API void earthtilt(double tjd, double *mobl, double *tobl, double *eq, double *dpsi,
                         double *deps) {
    const telva::EarthTilt tilt = telva::earth_tilt(tjd);
    *mobl = tilt.mobl;
    *tobl = tilt.tobl;
    *eq = tilt.eq;
    *dpsi = tilt.dpsi;
    *deps = tilt.deps;
}

TELVA_API void cel_pole(double del_dpsi, double del_deps) {
    ++telva::nutation_cache.generation;
    telva::pole_offsets.psi_cor = del_dpsi;
    telva::pole_offsets.eps_cor = del_deps;
}

TELVA_API short nutate(double tjd, short fn, const double *pos, double *pos2) {
    const telva::Matrix3 m = telva::nutation_matrix(tjd);
    if (fn == 0) {
        telva::rotate(m, pos, pos2);
    } else {
        telva::rotate_transposed(m, pos, pos2);
    }
    return 0;
}

} // extern "C"
