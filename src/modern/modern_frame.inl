// Templates of the modern star chain: light time, the date inputs from an ephemeris, the
// places of bodies and the whole date frame (included by modern/modern_frame.hpp).
#pragma once

#include <cmath>
#include <cstddef>

namespace telva::modern {

// Speed of light, au per day (IAU 2012 au of 149597870700 m).
constexpr double kLightAuPerDay = 299792458.0 * 86400.0 / 149597870700.0;

template <class BodyAt>
Vec3 light_time_vector(const Vec3 &obs, BodyAt &&body_at, double *lt, int *iterations, double tol_au) {
    // Fixed-point iteration tau <- |B(t - tau) - O(t)| / c: each step shrinks the error by the
    // body's speed over c (1e-4 for the fastest planets), so two or three steps reach 1 mm.
    // The loop ends on the position, not on the light time: the returned vector is the last
    // iterate, and it agrees with the one before it to tol_au.
    double tau = 0.0;
    Vec3 b = body_at(tau);
    Vec3 d = {b[0] - obs[0], b[1] - obs[1], b[2] - obs[2]};
    int n = 0;
    for (; n < 10; ++n) {
        tau = length(d) / kLightAuPerDay;
        b = body_at(tau);
        const Vec3 dn = {b[0] - obs[0], b[1] - obs[1], b[2] - obs[2]};
        const double change = std::sqrt((dn[0] - d[0]) * (dn[0] - d[0]) + (dn[1] - d[1]) * (dn[1] - d[1]) +
                                        (dn[2] - d[2]) * (dn[2] - d[2]));
        d = dn;
        if (change < tol_au) {
            ++n;
            break;
        }
    }
    if (lt) *lt = tau;
    if (iterations) *iterations = n;
    return d;
}

template <class StateFn>
int date_inputs_from(double tdb_jd, StateFn &&state, bool surface, DateInputs *out) {
    double p[3], v[3], h[3], hv[3];
    int st = state(tdb_jd, 2, 11, p, v);
    if (st == 0) st = state(tdb_jd, 2, 10, h, hv);
    if (st != 0) return st;
    out->earth = {{p[0], p[1], p[2]}, {v[0], v[1], v[2]}, {h[0], h[1], h[2]}};
    out->nbodies = 0;
    struct Entry {
        int targ;
        double mass, limiter;
    };
    const Entry list[] = {{4, 1.0 / kSunJupiterMassRatio, kJupiterLimiter},
                          {5, 1.0 / kSunSaturnMassRatio, kSaturnLimiter},
                          {2, 1.0 / kSunEarthMassRatio, kEarthLimiter},
                          {10, 1.0, kSunLimiter}};
    for (const Entry &e : list) {
        if (e.targ == 2 && !surface) continue;
        if (e.targ != 2) {
            st = state(tdb_jd, e.targ, 11, p, v);
            if (st != 0) return st;
        } else {
            p[0] = out->earth.pos[0], p[1] = out->earth.pos[1], p[2] = out->earth.pos[2];
            v[0] = out->earth.vel[0], v[1] = out->earth.vel[1], v[2] = out->earth.vel[2];
        }
        out->bodies[out->nbodies++] = {{p[0], p[1], p[2]}, {v[0], v[1], v[2]}, e.mass, e.limiter};
    }
    return 0;
}

template <class BodyAt>
ModernBodyPlace modern_body_in_frame(const ModernFrame &f, BodyAt &&body_at, std::size_t self) {
    ModernBodyPlace out;
    const Vec3 d = light_time_vector(f.eb, body_at, &out.light_time, &out.iterations);
    const double r = length(d);
    out.distance = r;
    out.astrometric = {d[0] / r, d[1] / r, d[2] / r};
    const Vec3 body = {f.eb[0] + d[0], f.eb[1] + d[1], f.eb[2] + d[2]};
    const Vec3 proper = deflect_and_aberrate_near(f, out.astrometric, body, self);
    rotate(f.c2i, proper.data(), out.cirs.data());
    cirs_angles(f, out.cirs, &out.cirs_ra, &out.cirs_dec, &out.true_ra);
    return out;
}

template <class StateFn>
int modern_date_frame(double tdb_1, double tdb_2, StateFn &&state, const TerrestrialSite *site, ModernFrame *out) {
    DateInputs in;
    const int st = date_inputs_from(tdb_1 + tdb_2, state, site != nullptr, &in);
    if (st != 0) return st;
    *out = modern_frame(tdb_1, tdb_2, in.earth, earth_orientation(tdb_1, tdb_2), in.bodies.data(), in.nbodies, site);
    return 0;
}

} // namespace telva::modern
