// What the deflection and aberration of a place need of the observer alone: plain values made
// by pure functions of the observer's heliocentric position and barycentric velocity.  Many
// objects are seen from one observer, so a context keeps the last of each.
#pragma once

#include <cmath>

#include "place/vectors.hpp"

namespace telva::place {

// For sun_field: the length and direction of the observer's heliocentric position.
struct SunTerms {
    double pemag;  // AU
    Vec3 pehat;    // unit vector
};
inline SunTerms sun_terms(const Vec3 &earthvector) {
    SunTerms t;
    t.pemag = length(earthvector);
    for (int j = 0; j < 3; ++j) t.pehat[j] = earthvector[j] / t.pemag;
    return t;
}

// For aberration: the observer's speed terms.
struct VelocityTerms {
    double vemag;   // speed, AU/day
    double beta;    // speed over C
    double gammai;  // square root of (1 - beta^2)
};
inline VelocityTerms velocity_terms(const Vec3 &ve) {
    VelocityTerms t;
    t.vemag = length(ve);
    t.beta = t.vemag / kC;
    t.gammai = std::sqrt(1.0 - t.beta * t.beta);
    return t;
}

} // namespace telva::place
