// Blocks of stars through one date frame (star_frame.hpp).  This file is compiled without
// floating-point contraction, and for the x86-64 AVX2 instruction set beside the baseline
// (chosen at load time): neither changes a rounding, they only widen the instructions.
#include "batch/star_frame.hpp"

#include <cmath>

#include "context/context.hpp"
#include "place/deflection.hpp"

namespace telva::batch {

using telva::same_bits;
using place::Vec3;

bool frame_from_context(const telva_context &ctx, bool surface, ChainEnd end, StarFrame &f) {
    if (!ctx.rotations.enabled || !ctx.earth.valid) return false;
    const place::EarthState &e = ctx.earth.state;
    f.end = end;
    f.tdb = e.tdb;
    Vec3 poh;
    if (surface) {
        // The observer as surface_observer composes it from the kept site vectors.
        if (!ctx.site.valid) return false;
        for (int j = 0; j < 3; ++j) {
            f.pob[j] = e.peb[j] + ctx.site.pog[j];
            poh[j] = e.pes[j] + ctx.site.pog[j];
            f.vob[j] = e.veb[j] + ctx.site.vog[j];
        }
    } else {
        f.pob = e.peb;
        poh = e.pes;
        f.vob = e.veb;
    }
    if (end == ChainEnd::kAstrometric) return true;
    const kept::ObserverTerms &t = ctx.observer_terms;
    if (!(t.sun_valid && same_bits(t.sun_key, poh) && t.velocity_valid &&
          same_bits(t.velocity_key, f.vob)))
        return false;
    f.sun = t.sun;
    f.vt = t.velocity;
    if (end == ChainEnd::kVirtual) return true;
    const kept::PrecessionMatrix &p = ctx.rotations.from_t0;
    const kept::Tilt &tilt = ctx.rotations.tilt;
    const kept::NutationMatrix &n = ctx.rotations.nutation;
    if (!(p.valid && same_bits(p.tjd1, kT0) && same_bits(p.tjd2, e.tdb))) return false;
    if (!(tilt.valid && same_bits(tilt.tdb, e.tdb) && tilt.generation == ctx.nutation.generation))
        return false;
    if (!(n.valid && same_bits(n.oblm, tilt.tilt.mobl) && same_bits(n.oblt, tilt.tilt.tobl) &&
          same_bits(n.psi, tilt.tilt.dpsi)))
        return false;
    f.precession = p.m;
    f.nutation = n.m;
    return true;
}

namespace {

struct Lanes {
    alignas(64) double x[kBlock];
    alignas(64) double y[kBlock];
    alignas(64) double z[kBlock];
};

// From the star's direction to the place vector at the end of the chain (before the
// conversion to angles); the loop runs lane by lane, several lanes to an instruction.  One
// loop per end of the chain, so that the loop body has no branch.
template <ChainEnd kEnd>
__attribute__((always_inline)) inline void chain_lanes(
    const StarFrame &f, std::size_t count, const double *__restrict cra,
    const double *__restrict sra, const double *__restrict cdc, const double *__restrict sdc,
    const StarBlock &b, Lanes &out) {
    const double dt = f.tdb - kT0;
    const double pemag = f.sun.pemag;
    const double pe0 = f.sun.pehat[0], pe1 = f.sun.pehat[1], pe2 = f.sun.pehat[2];
    const double ve0 = f.vob[0], ve1 = f.vob[1], ve2 = f.vob[2];
    const double vemag = f.vt.vemag, beta = f.vt.beta, gammai = f.vt.gammai;
    const Matrix3 &P = f.precession;
    const Matrix3 &N = f.nutation;
    constexpr bool deflect = kEnd != ChainEnd::kAstrometric;
    constexpr bool rotate = kEnd == ChainEnd::kApparent;

#pragma omp simd
    for (std::size_t k = 0; k < count; ++k) {
        // star_vectors
        const double paralx = (b.parallax[k] <= 0.0) ? kParallaxFloor : b.parallax[k];
        // Both sides of each choice are computed before choosing, so the loop has no branch.
        const double dist_finite = kRad2Sec / paralx;
        const double dist = std::isinf(paralx) ? NAN : dist_finite;
        const double p0 = dist * cdc[k] * cra[k];
        const double p1 = dist * cdc[k] * sra[k];
        const double p2 = dist * sdc[k];
        const double pmr = b.pm_ra[k] * 15.0 * cdc[k] / (paralx * kDaysPerCentury);
        const double pmd = b.pm_dec[k] / (paralx * kDaysPerCentury);
        const double rvl = b.rv[k] * kSecondsPerDay / kKmAu;
        const double v0 = -pmr * sra[k] - pmd * sdc[k] * cra[k] + rvl * cdc[k] * cra[k];
        const double v1 = pmr * cra[k] - pmd * sdc[k] * sra[k] + rvl * cdc[k] * sra[k];
        const double v2 = pmd * cdc[k] + rvl * sdc[k];
        // proper_motion from T0, bary_to_geo
        const double q0 = (p0 + v0 * dt) - f.pob[0];
        const double q1 = (p1 + v1 * dt) - f.pob[1];
        const double q2 = (p2 + v2 * dt) - f.pob[2];
        const double lighttime = std::sqrt(q0 * q0 + q1 * q1 + q2 * q2) / kC;
        double x = q0, y = q1, z = q2;
        if constexpr (deflect) {
            // sun_field
            const double p1mag = std::sqrt(q0 * q0 + q1 * q1 + q2 * q2);
            const double h0 = q0 / p1mag, h1 = q1 / p1mag, h2 = q2 / p1mag;
            const double cosd = -pe0 * h0 - pe1 * h1 - pe2 * h2;
            const double c = place::kCMetresPerSecond;
            const double sind = std::sqrt(1.0 - cosd * cosd);
            const double bb = pemag * sind;
            const double bm = bb * kMAu;
            const double pqmag =
                std::sqrt(p1mag * p1mag + pemag * pemag - 2.0 * p1mag * pemag * cosd);
            const double zfinl = pemag * cosd / bb;
            const double zinit = (pemag * cosd - p1mag) / bb;
            const double xifinl = zfinl / std::sqrt(1.0 + zfinl * zfinl);
            const double xiinit = zinit / std::sqrt(1.0 + zinit * zinit);
            const double fb = 2.0 * kGS / (bm * c * c);
            const double delphi = fb * (xifinl - xiinit);
            const double delphp = delphi / (1.0 + pemag / pqmag);
            const double delp = delphp * p1mag / sind;
            const double e0 = q0 + delp * (cosd * h0 + pe0);
            const double e1 = q1 + delp * (cosd * h1 + pe1);
            const double e2 = q2 + delp * (cosd * h2 + pe2);
            const bool bent = !(std::fabs(cosd) > place::kDeflectionCosLimit);
            const double d0 = bent ? e0 : q0;
            const double d1 = bent ? e1 : q1;
            const double d2 = bent ? e2 : q2;
            // aberration with the light time of bary_to_geo (0 only for a star at the observer)
            const double dmag = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
            const double lmag = lighttime * kC;
            const bool no_lighttime = lighttime == 0.0;
            const double amag = no_lighttime ? dmag : lmag;
            const double amag_c = amag / kC;
            const double tlight = no_lighttime ? amag_c : lighttime;
            const double dot = d0 * ve0 + d1 * ve1 + d2 * ve2;
            const double cosa = dot / (amag * vemag);
            const double p = beta * cosa;
            const double q = (1.0 + p / (1.0 + gammai)) * tlight;
            const double r = 1.0 + p;
            x = (gammai * d0 + q * ve0) / r;
            y = (gammai * d1 + q * ve1) / r;
            z = (gammai * d2 + q * ve2) / r;
            if constexpr (rotate) {
                // precession from T0, then nutation to the true equator and equinox
                const double m0 = P[0] * x + P[1] * y + P[2] * z;
                const double m1 = P[3] * x + P[4] * y + P[5] * z;
                const double m2 = P[6] * x + P[7] * y + P[8] * z;
                x = N[0] * m0 + N[1] * m1 + N[2] * m2;
                y = N[3] * m0 + N[4] * m1 + N[5] * m2;
                z = N[6] * m0 + N[7] * m1 + N[8] * m2;
            }
        }
        out.x[k] = x;
        out.y[k] = y;
        out.z[k] = z;
    }
}

// Two builds of each lane function, picked by the processor at load time.  The pick runs
// before a thread sanitizer's runtime is up, so under that sanitizer there is one build only.
#if defined(__SANITIZE_THREAD__)
#define TELVA_LANE_BUILDS
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TELVA_LANE_BUILDS
#endif
#endif
#ifndef TELVA_LANE_BUILDS
#define TELVA_LANE_BUILDS __attribute__((target_clones("avx2", "default")))
#endif

#define TELVA_CHAIN_LANES(name, end)                                                            \
    TELVA_LANE_BUILDS void name(                                                                \
        const StarFrame &f, std::size_t count, const double *cra, const double *sra,          \
        const double *cdc, const double *sdc, const StarBlock &b, Lanes &out) {               \
        chain_lanes<end>(f, count, cra, sra, cdc, sdc, b, out);                                \
    }
TELVA_CHAIN_LANES(astrometric_lanes, ChainEnd::kAstrometric)
TELVA_CHAIN_LANES(virtual_lanes, ChainEnd::kVirtual)
TELVA_CHAIN_LANES(apparent_lanes, ChainEnd::kApparent)
#undef TELVA_CHAIN_LANES

}  // namespace

void stars_in_frame(const StarFrame &f, const StarBlock &b, double *ra, double *dec) {
    alignas(64) double cra[kBlock] = {}, sra[kBlock] = {}, cdc[kBlock] = {}, sdc[kBlock] = {};
    for (std::size_t k = 0; k < b.count; ++k) {
        const double r = b.ra[k] * 15.0 * kDeg2Rad;
        const double d = b.dec[k] * kDeg2Rad;
        cra[k] = std::cos(r);
        sra[k] = std::sin(r);
        cdc[k] = std::cos(d);
        sdc[k] = std::sin(d);
    }
    Lanes v;
    switch (f.end) {
        case ChainEnd::kAstrometric: astrometric_lanes(f, b.count, cra, sra, cdc, sdc, b, v); break;
        case ChainEnd::kVirtual: virtual_lanes(f, b.count, cra, sra, cdc, sdc, b, v); break;
        case ChainEnd::kApparent: apparent_lanes(f, b.count, cra, sra, cdc, sdc, b, v); break;
    }
    for (std::size_t k = 0; k < b.count; ++k) {
        place::vector_to_radec(Vec3{v.x[k], v.y[k], v.z[k]}, ra[k], dec[k]);
    }
}

}  // namespace telva::batch
