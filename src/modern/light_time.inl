// Light-time iteration of the modern profile (included by modern/star_chain.hpp).
#pragma once

#include <cmath>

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

} // namespace telva::modern
