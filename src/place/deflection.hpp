// Light deflection by the Sun and relativistic aberration: the two corrections that turn a
// geometric direction into an observed one.  Inline for the place chains; deflection.cpp
// exports the same code under the C names.
#pragma once

#include <cmath>

#include "place/observer_terms.hpp"
#include "place/rotations.hpp"
#include "place/vectors.hpp"

namespace telva::place {

// Directions closer than this cosine to the Sun or to the anti-Sun are left undeflected
// (about 2.9 arcseconds); there is no tapering.
constexpr double kDeflectionCosLimit = 0.9999999999;
// Speed of light in metres per second, from the AU/day value and metres per AU.
constexpr double kCMetresPerSecond = kC * kMAu / kSecondsPerDay;

// Bends pos (object relative to the observer, AU) by the Sun's field, for an object at finite
// distance; the observer's heliocentric position (AU) enters through sun_terms.
inline void sun_field(const Vec3 &pos, const SunTerms &sun, Vec3 &pos2) {
    const double p1mag = length(pos);
    const double pemag = sun.pemag;
    const Vec3 &pehat = sun.pehat;
    Vec3 p1hat;
    for (int j = 0; j < 3; ++j) p1hat[j] = pos[j] / p1mag;
    const double cosd = -pehat[0] * p1hat[0] - pehat[1] * p1hat[1] - pehat[2] * p1hat[2];
    // An observer at the Sun's centre (pemag 0: the Sun as home body) sees no deflection by
    // it; the geometry below would be 0/0.
    if (pemag == 0.0 || std::fabs(cosd) > kDeflectionCosLimit) {
        pos2 = pos;
        return;
    }
    const double c = kCMetresPerSecond;
    const double sind = std::sqrt(1.0 - cosd * cosd);
    const double b = pemag * sind;   // Sun's distance from the line of sight, AU
    const double bm = b * kMAu;      // the same in metres
    const double pqmag = std::sqrt(p1mag * p1mag + pemag * pemag - 2.0 * p1mag * pemag * cosd);

    // Ends of the light path along the line of sight, in units of b.
    const double zfinl = pemag * cosd / b;
    const double zinit = (pemag * cosd - p1mag) / b;
    const double xifinl = zfinl / std::sqrt(1.0 + zfinl * zfinl);
    const double xiinit = zinit / std::sqrt(1.0 + zinit * zinit);

    const double f = 2.0 * kGS / (bm * c * c);
    const double delphi = f * (xifinl - xiinit);
    // The part of the total bending seen as a change of direction at the observer.
    const double delphp = delphi / (1.0 + pemag / pqmag);
    const double delp = delphp * p1mag / sind;
    for (int j = 0; j < 3; ++j) pos2[j] = pos[j] + delp * (cosd * p1hat[j] + pehat[j]);
}

// sun_field for a heliocentric observer position given directly.
inline void sun_field(const Vec3 &pos, const Vec3 &earthvector, Vec3 &pos2) {
    sun_field(pos, sun_terms(earthvector), pos2);
}

// Relativistic aberration of pos (object relative to the observer, AU) by the observer's
// barycentric velocity ve (AU/day), whose speed terms are vt.  lighttime (days) doubles as
// the object's distance over C; 0 has it taken from the length of pos.
inline void aberration(const Vec3 &pos, const Vec3 &ve, const VelocityTerms &vt, double lighttime,
                       Vec3 &pos2) {
    double p1mag;
    double tlight = lighttime;
    if (lighttime == 0.0) {
        p1mag = length(pos);
        tlight = p1mag / kC;
    } else {
        p1mag = lighttime * kC;
    }
    const double dot = pos[0] * ve[0] + pos[1] * ve[1] + pos[2] * ve[2];
    const double cosd = dot / (p1mag * vt.vemag);
    const double p = vt.beta * cosd;
    const double q = (1.0 + p / (1.0 + vt.gammai)) * tlight;
    const double r = 1.0 + p;
    for (int j = 0; j < 3; ++j) pos2[j] = (vt.gammai * pos[j] + q * ve[j]) / r;
}

inline void aberration(const Vec3 &pos, const Vec3 &ve, double lighttime, Vec3 &pos2) {
    aberration(pos, ve, velocity_terms(ve), lighttime, pos2);
}

// The observer terms of both corrections, kept in the context for the last observer
// (compared bit for bit): the same values sun_terms and velocity_terms give.
inline const SunTerms &kept_sun_terms(Context &ctx, const Vec3 &earthvector) {
    kept::ObserverTerms &c = ctx.observer_terms;
    if (!(c.sun_valid && same_bits(c.sun_key, earthvector))) {
        c.sun = sun_terms(earthvector);
        c.sun_key = earthvector;
        c.sun_valid = true;
    }
    return c.sun;
}

inline const VelocityTerms &kept_velocity_terms(Context &ctx, const Vec3 &ve) {
    kept::ObserverTerms &c = ctx.observer_terms;
    if (!(c.velocity_valid && same_bits(c.velocity_key, ve))) {
        c.velocity = velocity_terms(ve);
        c.velocity_key = ve;
        c.velocity_valid = true;
    }
    return c.velocity;
}

} // namespace telva::place
