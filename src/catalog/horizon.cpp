// Refraction and horizon coordinates: refract and equ2hor.
#include "catalog/horizon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/constants.hpp"
#include "common/vec.hpp"
#include "numeric/kernel.hpp"
#include "time/earthtilt.hpp"

using namespace telva;
using namespace telva::horizon;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using telva::catalog::HorizonFrame;

// The horizon frame f for a date and site, rebuilt unless its reuse rule holds
// (catalog/horizon.hpp), with the chain's sidereal time.
const HorizonFrame &horizon_frame(HorizonFrame &f, telva::catalog::SiderealTime sidereal, kept::Nutation &nutation,
                                  const kept::PoleOffsets &pole, double tjd, double deltat,
                                  double x, double y, const site_info &site) {
    if (f.valid && same_bits(f.tjd, tjd) && same_bits(f.deltat, deltat) && same_bits(f.x, x) &&
        same_bits(f.y, y) && same_bits(f.latitude, site.latitude) &&
        same_bits(f.longitude, site.longitude) && f.generation == earth_tilt_generation(nutation))
        return f;

    f.gast = sidereal.hours(sidereal.state, tjd, deltat);
    f.generation = earth_tilt_generation(nutation);
    f.tjd = tjd;
    f.deltat = deltat;
    f.x = x;
    f.y = y;
    f.latitude = site.latitude;
    f.longitude = site.longitude;

    const double lat = site.latitude * kDeg2Rad;
    const double lon = site.longitude * kDeg2Rad;
    const double sinlat = std::sin(lat), coslat = std::cos(lat);
    const double sinlon = std::sin(lon), coslon = std::cos(lon);
    // Zenith, north and west of the site in the Earth-fixed frame.
    f.uze = {coslat * coslon, coslat * sinlon, sinlat};
    f.une = {-sinlat * coslon, -sinlat * sinlon, coslat};
    f.uwe = {sinlon, -coslon, 0.0};

    // The angles of spin(-gast) and wobble(-x, -y), as those functions form them.
    f.spins = f.gast != 0.0;
    const double str = -f.gast * 15.0 * kDeg2Rad;
    f.cos_spin = std::cos(str);
    f.sin_spin = std::sin(str);
    f.wobbles = !(x == 0.0 && y == 0.0);
    f.xpole = -x / kRad2Sec;
    f.ypole = -y / kRad2Sec;

    // The zenith carried to the true equator and equinox of date, pnsw with a date of 0:
    // only the polar motion and the Earth's rotation.
    pnsw_in(nutation, pole, 0.0, f.gast, x, y, f.uze.data(), f.uz.data());
    f.valid = true;
    return f;
}

// The frame with the refraction constant of refract for an option and the site's weather.
const HorizonFrame &refraction_constant(HorizonFrame &f, short ref_option,
                                        const site_info &site) {
    if (f.refraction_valid && f.ref_option == ref_option && same_bits(f.pressure, site.pressure) &&
        same_bits(f.temperature, site.temperature) && same_bits(f.height, site.height))
        return f;
    f.ref_option = ref_option;
    f.pressure = site.pressure;
    f.temperature = site.temperature;
    f.height = site.height;
    double p = 0.0, t = 1.0;  // millibars, kelvins
    if (ref_option == 2) {
        f.weather_unknown = !std::isfinite(site.pressure) || !std::isfinite(site.temperature);
        if (!f.weather_unknown) {
            p = site.pressure;
            t = site.temperature + 273.0;
        }
    } else {
        f.weather_unknown = !std::isfinite(site.height);
        if (!f.weather_unknown) {
            p = 1010.0 * std::exp(-site.height / 9100.0);
            t = 283.0;
        }
    }
    f.scale = (0.28 * p) / t;
    f.refraction_valid = true;
    return f;
}

// c ? a : b as integer arithmetic: for the selects on a value already in memory (the
// caller's azimuth, the place given), which the compiler would otherwise turn into a branch or
// a conditional store in the loop.
__attribute__((always_inline)) inline double keep_or(bool c, double a, double b) {
    return numeric::detail::blend(std::uint64_t{0} - static_cast<std::uint64_t>(c), a, b);
}

// Bennett's formula at zenith distance zd_obs (degrees) for a pressure of 1 mb per kelvin:
// the cotangent is in arcminutes, 0.016667 turns them into degrees.
double bennett(double zd_obs) {
    const double h = 90.0 - zd_obs;
    return 0.016667 / std::tan((h + 7.31 / (h + 4.4)) * kDeg2Rad);
}

// refract(site, option, zd_obs) from the frame's refraction constant.
double refraction(const HorizonFrame &f, double zd_obs) {
    if (zd_obs < kMinZenithDistance || zd_obs > kMaxZenithDistance) return 0.0;
    if (f.weather_unknown) return kNaN;
    return f.scale * bennett(zd_obs);
}

} // namespace

extern "C" {

TELVA_API double refract(const site_info *location, short ref_option, double zd_obs) {
    if (zd_obs < kMinZenithDistance || zd_obs > kMaxZenithDistance) return 0.0;

    double p, t;  // millibars, kelvins
    if (ref_option == 2) {
        // Weather that is not finite is no atmosphere at all: the refraction is unknown.
        if (!std::isfinite(location->pressure) || !std::isfinite(location->temperature))
            return kNaN;
        p = location->pressure;
        t = location->temperature + 273.0;
    } else {
        if (!std::isfinite(location->height)) return kNaN;
        // Standard atmosphere: a scale height of 9.1 km and 10 degrees Celsius.
        p = 1010.0 * std::exp(-location->height / 9100.0);
        t = 283.0;
    }

    return ((0.28 * p) / t) * bennett(zd_obs);
}

} // extern "C"

namespace {

// The places of a block in the horizon frame: equ2hor's steps after the frame.
//
// The place displaced by refraction is ill-conditioned in its inputs: rlen = sqrt(1 + prlen^2
// - 2 prlen cos r) cancels to the size of the refraction r, so that one unit in the last place
// of the direction, the unrefracted zenith distance, the refraction or their sines and cosines
// moves it by up to 1e-7 arcseconds.  Everything that reaches it (the direction and its
// unrefracted zenith distance, the iteration with its stopping rule, the displacement) is
// therefore the C library's arithmetic of earlier versions, one place at a time, with or
// without refraction (so that the two options share the direction, the azimuth and the
// zenith distance beyond the cut-offs).  The azimuth and the displaced place's two angles,
// which are well conditioned, are the math kernel's, over the lanes of a block: selects with
// both sides computed, so that a loop shares vector instructions and each lane gives the bits
// of a block of one (the scalar call).  az holds the caller's azimuths on entry (kept at the
// zenith and nadir).
struct HorizonLanes {
    alignas(64) double sina[kHorizonBlock], cosa[kHorizonBlock], sind[kHorizonBlock],
        cosdc[kHorizonBlock];
    alignas(64) double px[kHorizonBlock], py[kHorizonBlock], pz[kHorizonBlock];
    alignas(64) double up[kHorizonBlock], pn[kHorizonBlock], pw[kHorizonBlock],
        proj[kHorizonBlock];
    alignas(64) double pr0[kHorizonBlock], pr1[kHorizonBlock], pr2[kHorizonBlock],
        prproj[kHorizonBlock], unknown[kHorizonBlock], moves[kHorizonBlock];
};

// The sines and cosines of a place's right ascension and declination: the C library's.
void place_sines(double ra, double dec, HorizonLanes &l, std::size_t k) {
    const double a = ra * 15.0 * kDeg2Rad;
    const double d = dec * kDeg2Rad;
    l.cosdc[k] = std::cos(d);
    l.cosa[k] = std::cos(a);
    l.sina[k] = std::sin(a);
    l.sind[k] = std::sin(d);
}

// The direction p of lane k and its components along the site's zenith, north and west.
__attribute__((always_inline)) inline void components(const HorizonFrame &f, HorizonLanes &l,
                                                      std::size_t k) {
    const double px = l.cosdc[k] * l.cosa[k], py = l.cosdc[k] * l.sina[k], pz = l.sind[k];
    l.px[k] = px;
    l.py[k] = py;
    l.pz[k] = pz;
    // The components of p along the site's vectors carried to the true equator and equinox
    // of date by M = S W, the matrix of pnsw(0, gast, x, y): polar motion W, then the Earth's
    // rotation S.  p . (M u) = (M^T p) . u, and M^T = W^T S^T is spin by -gast followed by
    // wobble by -x, -y (the transpose of the first-order polar-motion matrix is the same
    // matrix with the pole coordinates negated).  So p is rotated once into the Earth-fixed
    // frame instead of the three site vectors out of it; each stage is skipped on the same
    // zero tests as in pnsw, and each is spin's and wobble's arithmetic on the frame's
    // angles.
    const double s0 = keep_or(f.spins, px * f.cos_spin - py * f.sin_spin, px);
    const double s1 = keep_or(f.spins, f.sin_spin * px + f.cos_spin * py, py);
    const double s2 = pz;
    const double q0 = keep_or(f.wobbles, -f.xpole * s2 + s0, s0);
    const double q1 = keep_or(f.wobbles, s2 * f.ypole + s1, s1);
    const double q2 = keep_or(f.wobbles, (f.xpole * s0 - f.ypole * s1) + s2, s2);
    l.up[k] = q0 * f.uze[0] + q1 * f.uze[1] + q2 * f.uze[2];
    const double pn = q0 * f.une[0] + q1 * f.une[1] + q2 * f.une[2];
    const double pw = q0 * f.uwe[0] + q1 * f.uwe[1] + q2 * f.uwe[2];
    l.pn[k] = pn;
    l.pw[k] = pw;
    l.proj[k] = std::sqrt(pn * pn + pw * pw);
}

// Lane k's zenith distance and, with refraction, its displaced direction: the C library's
// arithmetic (see above).  The displaced direction is 0 where it is not used.
template <bool kRefracts>
void zenith_lane(const HorizonFrame &f, HorizonLanes &l, std::size_t k, double &zd) {
    const double zd0 = std::atan2(l.proj[k], l.up[k]) * kRad2Deg;
    zd = zd0;
    if constexpr (kRefracts) {
        // Fixed-point iteration on the observed zenith distance.  The loop ends when
        // successive estimates agree, after kMaxRefractionSteps steps, or at once on a NaN
        // estimate (the comparison is then false); in every case zd is the last estimate.
        double zd1 = zd0, refr = 0.0, zd_obs = zd0;
        for (int step = 0; step < kMaxRefractionSteps; ++step) {
            refr = refraction(f, zd1);
            zd_obs = zd0 - refr;
            if (!(std::abs(zd_obs - zd1) > kRefractionTolerance)) break;
            zd1 = zd_obs;
        }
        zd = zd_obs;

        // Unknown refraction: the displaced place is unknown too.
        const bool unknown = std::isnan(refr);
        const bool moves = !unknown && refr > 0.0 && zd_obs > kMinRefractedZd;
        l.unknown[k] = unknown ? 1.0 : 0.0;
        l.moves[k] = moves ? 1.0 : 0.0;
        l.pr0[k] = l.pr1[k] = l.pr2[k] = l.prproj[k] = 0.0;
        if (moves) {
            // Move the direction towards the zenith along its vertical circle, to zenith
            // distance zd: pr = (p + rlen uz) / prlen is then a unit vector, uz the frame's
            // zenith on the true equator and equinox of date.
            const Vec3 &uz = f.uz;
            const double cosr = std::cos(refr * kDeg2Rad);
            const double prlen = std::sin(zd0 * kDeg2Rad) / std::sin(zd_obs * kDeg2Rad);
            const double rlen = std::sqrt(1.0 + prlen * prlen - 2.0 * prlen * cosr);
            l.pr0[k] = (l.px[k] + rlen * uz[0]) / prlen;
            l.pr1[k] = (l.py[k] + rlen * uz[1]) / prlen;
            l.pr2[k] = (l.pz[k] + rlen * uz[2]) / prlen;
            l.prproj[k] = std::sqrt(l.pr0[k] * l.pr0[k] + l.pr1[k] * l.pr1[k]);
        }
    }
}

// The angles of lane k on the kernel: the azimuth (degrees, [0, 360); at the zenith or the
// nadir, proj = 0, the caller's az wrapped once), and with refraction the displaced place
// (hours, degrees; ra, dec in as the place given) where there is one.
template <bool kRefracts>
__attribute__((always_inline)) inline void lane_angles(const HorizonLanes &l, std::size_t k,
                                                       double &az, double &ra, double &dec) {
    const double angle = -numeric::atan2(l.pw[k], l.pn[k]) * kRad2Deg;
    double a = keep_or(l.proj[k] > 0.0, angle, keep_or(std::isnan(l.proj[k]), kNaN, az));
    a = a < 0.0 ? a + 360.0 : a;
    az = a >= 360.0 ? a - 360.0 : a;
    if constexpr (kRefracts) {
        double r = keep_or(l.prproj[k] > 0.0, numeric::atan2(l.pr1[k], l.pr0[k]) * kRad2Deg / 15.0, ra);
        r = r < 0.0 ? r + 24.0 : r;
        r = r >= 24.0 ? r - 24.0 : r;
        const double d = numeric::atan2(l.pr2[k], l.prproj[k]) * kRad2Deg;
        const bool unknown = l.unknown[k] != 0.0, moves = l.moves[k] != 0.0;
        ra = keep_or(unknown, kNaN, keep_or(moves, r, ra));
        dec = keep_or(unknown, kNaN, keep_or(moves, d, dec));
    }
}

// lane_angles for one place (equ2hor), with branches in place of the selects: the same
// values, and the caller's azimuth, which is only kept at the zenith and the nadir, is read
// only there (an output the caller never set is then never looked at).
template <bool kRefracts>
void one_place_angles(const HorizonLanes &l, double &az, double &ra, double &dec) {
    if (l.proj[0] > 0.0) {
        az = -numeric::atan2(l.pw[0], l.pn[0]) * kRad2Deg;
    } else if (std::isnan(l.proj[0])) {
        az = kNaN;
    }
    if (az < 0.0) az += 360.0;
    if (az >= 360.0) az -= 360.0;
    if constexpr (kRefracts) {
        if (l.unknown[0] != 0.0) {
            ra = dec = kNaN;
        } else if (l.moves[0] != 0.0) {
            if (l.prproj[0] > 0.0) {
                double r = numeric::atan2(l.pr1[0], l.pr0[0]) * kRad2Deg / 15.0;
                r = r < 0.0 ? r + 24.0 : r;
                ra = r >= 24.0 ? r - 24.0 : r;
            } else {
                double r = ra;
                r = r < 0.0 ? r + 24.0 : r;
                ra = r >= 24.0 ? r - 24.0 : r;
            }
            dec = numeric::atan2(l.pr2[0], l.prproj[0]) * kRad2Deg;
        }
    }
}

template <bool kRefracts>
__attribute__((always_inline)) inline void block_in_horizon(const HorizonFrame &f, std::size_t count,
                                                            const double *ra, const double *dec,
                                                            double *zd, double *az, double *rar,
                                                            double *decr) {
    HorizonLanes l;
    if (count == 1) {
        // One place (equ2hor): the same steps without the loops.
        place_sines(ra[0], dec[0], l, 0);
        components(f, l, 0);
        zenith_lane<kRefracts>(f, l, 0, zd[0]);
        rar[0] = ra[0];
        decr[0] = dec[0];
        one_place_angles<kRefracts>(l, az[0], rar[0], decr[0]);
        return;
    }
    for (std::size_t k = 0; k < count; ++k) place_sines(ra[k], dec[k], l, k);
#pragma omp simd
    for (std::size_t k = 0; k < count; ++k) components(f, l, k);
    for (std::size_t k = 0; k < count; ++k) zenith_lane<kRefracts>(f, l, k, zd[k]);
#pragma omp simd
    for (std::size_t k = 0; k < count; ++k) {
        rar[k] = ra[k];
        decr[k] = dec[k];
        lane_angles<kRefracts>(l, k, az[k], rar[k], decr[k]);
    }
}

// Three builds of each block function, picked by the processor at load time (as the star
// chain's, place/star_frame.cpp); one under a thread sanitizer, whose runtime is not up when
// the pick runs.  The C library's functions of the refracted lanes are called, not inlined:
// the builds differ in no value.
#if defined(__SANITIZE_THREAD__)
#define TELVA_HORIZON_BUILDS
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TELVA_HORIZON_BUILDS
#endif
#endif
#ifndef TELVA_HORIZON_BUILDS
#define TELVA_HORIZON_BUILDS __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

TELVA_HORIZON_BUILDS void unrefracted_block(const HorizonFrame &f, std::size_t count,
                                            const double *ra, const double *dec, double *zd,
                                            double *az, double *rar, double *decr) {
    block_in_horizon<false>(f, count, ra, dec, zd, az, rar, decr);
}
TELVA_HORIZON_BUILDS void refracted_block(const HorizonFrame &f, std::size_t count,
                                          const double *ra, const double *dec, double *zd,
                                          double *az, double *rar, double *decr) {
    block_in_horizon<true>(f, count, ra, dec, zd, az, rar, decr);
}

} // namespace

namespace telva::catalog {

void equ2hor_in(HorizonFrame &frame, SiderealTime sidereal, kept::Nutation &nutation,
                const kept::PoleOffsets &pole, double tjd, double deltat, double x, double y,
                const site_info *location, std::size_t count, const double *ra, const double *dec,
                short ref_option, double *zd, double *az, double *rar, double *decr) {
    const HorizonFrame &f = horizon_frame(frame, sidereal, nutation, pole, tjd, deltat, x, y, *location);
    if (ref_option != 0) refraction_constant(frame, ref_option, *location);
    for (std::size_t first = 0; first < count; first += kHorizonBlock) {
        const std::size_t n = std::min(kHorizonBlock, count - first);
        if (ref_option == 0) {
            unrefracted_block(f, n, ra + first, dec + first, zd + first, az + first, rar + first,
                              decr + first);
        } else {
            refracted_block(f, n, ra + first, dec + first, zd + first, az + first, rar + first,
                            decr + first);
        }
    }
}

} // namespace telva::catalog
