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

// One direction as three components, for the per-direction arithmetic below.
struct Direction {
    double x, y, z;
};

// The Sun's bending of the direction (q0, q1, q2) of length p1mag (object relative to the
// observer, AU), written once for sun_field and the star chain's lanes.  Every choice is a
// select (both sides computed), so the body has no branch: an observer at the Sun's centre
// (pemag 0: the Sun as home body, where the geometry is 0/0) and directions within
// kDeflectionCosLimit of the Sun or the anti-Sun keep the direction unbent.
__attribute__((always_inline)) inline Direction sun_bend(double q0, double q1, double q2,
                                                         double p1mag, const SunTerms &sun) {
    const double pemag = sun.pemag;
    const double pe0 = sun.pehat[0], pe1 = sun.pehat[1], pe2 = sun.pehat[2];
    const double h0 = q0 / p1mag, h1 = q1 / p1mag, h2 = q2 / p1mag;
    const double cosd = -pe0 * h0 - pe1 * h1 - pe2 * h2;
    const double c = kCMetresPerSecond;
    const double sind = std::sqrt(1.0 - cosd * cosd);
    const double b = pemag * sind;  // Sun's distance from the line of sight, AU
    const double bm = b * kMAu;     // the same in metres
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
    const double e0 = q0 + delp * (cosd * h0 + pe0);
    const double e1 = q1 + delp * (cosd * h1 + pe1);
    const double e2 = q2 + delp * (cosd * h2 + pe2);
    const bool bent = !(pemag == 0.0 || std::fabs(cosd) > kDeflectionCosLimit);
    return Direction{bent ? e0 : q0, bent ? e1 : q1, bent ? e2 : q2};
}

// Relativistic aberration of the direction (d0, d1, d2) by the observer's barycentric
// velocity ve (AU/day) with speed terms vt, written once for aberration and the star chain's
// lanes.  lighttime (days) doubles as the object's distance over C; 0 has it taken from the
// length of the direction (a select, both sides computed).
__attribute__((always_inline)) inline Direction aberrate(double d0, double d1, double d2,
                                                         const Vec3 &ve, const VelocityTerms &vt,
                                                         double lighttime) {
    const double dmag = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
    const bool no_lighttime = lighttime == 0.0;
    const double p1mag = no_lighttime ? dmag : lighttime * kC;
    const double tlight = no_lighttime ? p1mag / kC : lighttime;
    const double dot = d0 * ve[0] + d1 * ve[1] + d2 * ve[2];
    const double cosd = dot / (p1mag * vt.vemag);
    const double p = vt.beta * cosd;
    const double q = (1.0 + p / (1.0 + vt.gammai)) * tlight;
    const double r = 1.0 + p;
    return Direction{(vt.gammai * d0 + q * ve[0]) / r, (vt.gammai * d1 + q * ve[1]) / r,
                     (vt.gammai * d2 + q * ve[2]) / r};
}

// Bends pos (object relative to the observer, AU) by the Sun's field, for an object at finite
// distance; the observer's heliocentric position (AU) enters through sun_terms.
inline void sun_field(const Vec3 &pos, const SunTerms &sun, Vec3 &pos2) {
    const Direction d = sun_bend(pos[0], pos[1], pos[2], length(pos), sun);
    pos2 = Vec3{d.x, d.y, d.z};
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
    const Direction d = aberrate(pos[0], pos[1], pos[2], ve, vt, lighttime);
    pos2 = Vec3{d.x, d.y, d.z};
}

inline void aberration(const Vec3 &pos, const Vec3 &ve, double lighttime, Vec3 &pos2) {
    aberration(pos, ve, velocity_terms(ve), lighttime, pos2);
}

// The observer terms of both corrections, kept by the chain for the last observer
// (compared bit for bit): the same values sun_terms and velocity_terms give.
inline const SunTerms &kept_sun_terms(ChainState cs, const Vec3 &earthvector) {
    kept::ObserverTerms &c = cs.kept.observer_terms;
    if (!(c.sun_valid && same_bits(c.sun_key, earthvector))) {
        c.sun = sun_terms(earthvector);
        c.sun_key = earthvector;
        c.sun_valid = true;
    }
    return c.sun;
}

inline const VelocityTerms &kept_velocity_terms(ChainState cs, const Vec3 &ve) {
    kept::ObserverTerms &c = cs.kept.observer_terms;
    if (!(c.velocity_valid && same_bits(c.velocity_key, ve))) {
        c.velocity = velocity_terms(ve);
        c.velocity_key = ve;
        c.velocity_valid = true;
    }
    return c.velocity;
}

} // namespace telva::place
