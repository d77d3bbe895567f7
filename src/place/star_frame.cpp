// The two steps of the star chain (star_places.hpp): the frame of a date and observer, and
// the stars of a block in it.
//
// This file is compiled without floating-point contraction, with square roots as
// instructions and no care for floating-point traps (which this library never enables), and
// the block function for the x86-64 AVX-512 and AVX2 instruction sets beside the baseline
// (chosen at load time).  None of this changes a rounding: the additions, products, quotients and square
// roots of several stars share vector instructions, each correctly rounded, and the sines,
// cosines and arc tangents are the math kernel's (numeric/kernel.hpp), whose lanes give the
// bits of its scalar call; a block and a single star therefore agree bit for bit.
#include <algorithm>
#include <cmath>

#include "numeric/kernel.hpp"
#include "place/star_places.hpp"

namespace telva::place {

StarFrame frame_for(ChainState cs, double tjd, const body &home, const Site *site,
                    PlaceKind kind) {
    StarFrame f;
    f.kind = kind;
    short status = 0;
    DateFrame *kept = kept_date_frame(cs, tjd, home, status);
    if (kept == nullptr) {
        f.status = status;
        return f;
    }
    DateFrame &frame = *kept;
    ObserverFrame observer;
    const ObserverFrame &obs =
        kept_observer_frame(cs, frame, tjd, from_site(kind) ? site : nullptr, observer);
    f.tdb = frame.home.tdb;
    f.observer = obs;
    if (of_date(kind)) {
        frame_for_date(cs, frame);
        f.precession = &frame.precession;
        f.nutation = &frame.nutation;
    }
    return f;
}

const StarFrame *kept_star_frame(ChainState cs, kept::StarFrameEntry &c, double tjd,
                                 const body &home, const Site *site, PlaceKind kind,
                                 short &status) {
    const bool at_site = from_site(kind);
    const PlaceChain &chain = *cs.ctx.chain;
    status = 0;
    if (c.valid && tjd == tjd && c.kind == static_cast<int>(kind) && chain.home.valid &&
        c.home_serial == chain.home_serial && c.generation == cs.ctx.nutation.generation &&
        same_bits(tjd, c.key[0]) && static_cast<double>(home.number) == c.key[1] &&
        (!at_site || (same_bits(site->deltat, c.key[2]) &&
                      same_bits(site->location->latitude, c.key[3]) &&
                      same_bits(site->location->longitude, c.key[4]) &&
                      same_bits(site->location->height, c.key[5]))))
        return &c.frame;
    c.valid = false;
    c.frame = frame_for(cs, tjd, home, site, kind);
    status = c.frame.status;
    if (status != 0) return nullptr;
    const double key[6] = {tjd,
                           static_cast<double>(home.number),
                           at_site ? site->deltat : 0.0,
                           at_site ? site->location->latitude : 0.0,
                           at_site ? site->location->longitude : 0.0,
                           at_site ? site->location->height : 0.0};
    std::copy(key, key + 6, c.key);
    c.kind = static_cast<int>(kind);
    // Read after the frame, which may have made a new home-body state or called earthtilt.
    c.home_serial = chain.home_serial;
    c.generation = cs.ctx.nutation.generation;
    c.valid = true;
    return &c.frame;
}

namespace {

// How far the chain of a kind goes.
enum class Reach { kGeometric, kObserved, kOfDate };

// One star from its catalog values and the sines and cosines of its right ascension and
// declination to its direction at the end of the chain (before the conversion to angles).
// The steps are those of star_vectors, proper_motion, bary_to_geo, sun_field, aberration and
// the two rotations, operation for operation in the same order; every choice is a select
// (both sides computed), so that the body has no branch and runs several stars to an
// instruction.
template <Reach kReach>
__attribute__((always_inline)) inline Direction star_direction(
    const StarFrame &f, double cra, double sra, double cdc, double sdc, double pm_ra,
    double pm_dec, double parallax, double rv) {
    // star_vectors
    const double paralx = (parallax <= 0.0) ? kParallaxFloor : parallax;
    const double dist_finite = kRad2Sec / paralx;
    const double dist = std::isinf(paralx) ? NAN : dist_finite;
    const double p0 = dist * cdc * cra;
    const double p1 = dist * cdc * sra;
    const double p2 = dist * sdc;
    const double pmr = pm_ra * 15.0 * cdc / (paralx * kDaysPerCentury);
    const double pmd = pm_dec / (paralx * kDaysPerCentury);
    const double rvl = rv * kSecondsPerDay / kKmAu;
    const double v0 = -pmr * sra - pmd * sdc * cra + rvl * cdc * cra;
    const double v1 = pmr * cra - pmd * sdc * sra + rvl * cdc * sra;
    const double v2 = pmd * cdc + rvl * sdc;
    // proper_motion from T0, then bary_to_geo
    const double dt = f.tdb - kT0;
    const double q0 = (p0 + v0 * dt) - f.observer.pob[0];
    const double q1 = (p1 + v1 * dt) - f.observer.pob[1];
    const double q2 = (p2 + v2 * dt) - f.observer.pob[2];
    const double qmag = std::sqrt(q0 * q0 + q1 * q1 + q2 * q2);
    const double lighttime = qmag / kC;
    if constexpr (kReach == Reach::kGeometric) {
        return Direction{q0, q1, q2};
    } else {
        // sun_field, then aberration with the light time of bary_to_geo (0 only for a star at
        // the observer, when the distance is taken from the vector itself): the scalar
        // functions' own arithmetic (deflection.hpp).
        const Direction d = sun_bend(q0, q1, q2, qmag, f.observer.sun);
        const Direction ab = aberrate(d.x, d.y, d.z, f.observer.vob, f.observer.velocity, lighttime);
        const double a0 = ab.x, a1 = ab.y, a2 = ab.z;
        if constexpr (kReach == Reach::kObserved) {
            return Direction{a0, a1, a2};
        } else {
            // precession from T0, then nutation to the true equator and equinox (rotate)
            const Matrix3 &P = *f.precession;
            const Matrix3 &N = *f.nutation;
            const double m0 = P[0] * a0 + P[1] * a1 + P[2] * a2;
            const double m1 = P[3] * a0 + P[4] * a1 + P[5] * a2;
            const double m2 = P[6] * a0 + P[7] * a1 + P[8] * a2;
            return Direction{N[0] * m0 + N[1] * m1 + N[2] * m2, N[3] * m0 + N[4] * m1 + N[5] * m2,
                             N[6] * m0 + N[7] * m1 + N[8] * m2};
        }
    }
}

struct Lanes {
    alignas(64) double x[kStarBlock];
    alignas(64) double y[kStarBlock];
    alignas(64) double z[kStarBlock];
};

// The stars of a block: the sines and cosines, the directions and the angles, each several
// stars to an instruction.
template <Reach kReach>
__attribute__((always_inline)) inline void block_in_frame(const StarFrame &f, const StarBlock &b,
                                                          double *ra, double *dec) {
    const std::size_t count = b.count;
    if (count == 1) {
        // One star (the scalar functions): the same three steps without the loops but the
        // sines and cosines, whose two lanes are the right ascension and the declination.
        alignas(16) double angle[2] = {b.ra[0] * 15.0 * kDeg2Rad, b.dec[0] * kDeg2Rad};
        alignas(16) double sine[2], cosine[2];
        numeric::sincos_block(angle, sine, cosine, 2);
        const Direction v = star_direction<kReach>(f, cosine[0], sine[0], cosine[1], sine[1],
                                                   b.pm_ra[0], b.pm_dec[0], b.parallax[0], b.rv[0]);
        place_radec(v.x, v.y, v.z, ra[0], dec[0]);
        return;
    }
    alignas(64) double r[kStarBlock], dc[kStarBlock];
    alignas(64) double cra[kStarBlock], sra[kStarBlock], cdc[kStarBlock], sdc[kStarBlock];
#pragma omp simd
    for (std::size_t k = 0; k < count; ++k) {
        r[k] = b.ra[k] * 15.0 * kDeg2Rad;
        dc[k] = b.dec[k] * kDeg2Rad;
    }
    numeric::sincos_block(r, sra, cra, count);
    numeric::sincos_block(dc, sdc, cdc, count);
    Lanes v;
#pragma omp simd
    for (std::size_t k = 0; k < count; ++k) {
        const Direction d = star_direction<kReach>(f, cra[k], sra[k], cdc[k], sdc[k], b.pm_ra[k],
                                                   b.pm_dec[k], b.parallax[k], b.rv[k]);
        v.x[k] = d.x;
        v.y[k] = d.y;
        v.z[k] = d.z;
    }
#pragma omp simd
    for (std::size_t k = 0; k < count; ++k) place_radec(v.x[k], v.y[k], v.z[k], ra[k], dec[k]);
}

// Three builds of each block function, picked by the processor at load time.  The pick runs
// before a thread sanitizer's runtime is up, so under that sanitizer there is one build only.
#if defined(__SANITIZE_THREAD__)
#define TELVA_LANE_BUILDS
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TELVA_LANE_BUILDS
#endif
#endif
#ifndef TELVA_LANE_BUILDS
#define TELVA_LANE_BUILDS __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

TELVA_LANE_BUILDS void geometric_block(const StarFrame &f, const StarBlock &b, double *ra,
                                       double *dec) {
    block_in_frame<Reach::kGeometric>(f, b, ra, dec);
}
TELVA_LANE_BUILDS void observed_block(const StarFrame &f, const StarBlock &b, double *ra,
                                      double *dec) {
    block_in_frame<Reach::kObserved>(f, b, ra, dec);
}
TELVA_LANE_BUILDS void of_date_block(const StarFrame &f, const StarBlock &b, double *ra,
                                     double *dec) {
    block_in_frame<Reach::kOfDate>(f, b, ra, dec);
}

} // namespace

void stars_in_frame(const StarFrame &frame, const StarBlock &block, double *ra, double *dec) {
    if (of_date(frame.kind)) {
        of_date_block(frame, block, ra, dec);
    } else if (observed(frame.kind)) {
        observed_block(frame, block, ra, dec);
    } else {
        geometric_block(frame, block, ra, dec);
    }
}

} // namespace telva::place
