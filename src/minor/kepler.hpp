// The two-body problem: elements to a state, a state to elements, and Kepler propagation of
// a state by universal variables (one formulation for ellipses, parabolas and hyperbolas).
#pragma once

#include <array>

#include "common/constants.hpp"
#include "telva_minor.h"

namespace telva::minor {

using Vec3 = std::array<double, 3>;

struct State {
    Vec3 r{};  // AU
    Vec3 v{};  // AU/day
};

// The Sun's GM of DE405, AU^3/day^2 (the square of the Gaussian constant 0.01720209895).
constexpr double kGmSun = 2.959122082855911e-04;
// Mean obliquity of the ecliptic at J2000.0 (IAU 1976), radians: 84381.448 arcseconds.
constexpr double kObliquityJ2000 = 84381.448 / kRad2Sec;

// Rotations between the ecliptic and equinox of J2000.0 and the equatorial axes.
Vec3 ecliptic_to_equatorial(const Vec3 &v);
Vec3 equatorial_to_ecliptic(const Vec3 &v);

// State relative to the Sun at time dt days after state s (dt of either sign), two-body
// motion with gravitational parameter mu (AU^3/day^2).  Returns false (s unchanged) when the
// orbit is not finite or the solver does not converge.
bool kepler_propagate(const State &s, double dt, double mu, State &out);

// Heliocentric ecliptic state at tdb of perihelion-form elements (q, e, i, node, peri, tp):
// the perihelion state carried by kepler_propagate.  False for q <= 0 or e < 0 or NaN.
bool elements_state_ecliptic(const telva_minor_elements &el, double tdb, double mu, State &out);

// Osculating perihelion-form elements (q, e, i, node, peri, tp) of a heliocentric ecliptic
// state at epoch; the other fields of out are left as they are.  False for a degenerate
// state (zero position, zero angular momentum, radial motion).
bool state_elements(const State &ecl, double epoch, double mu, telva_minor_elements &out);

}  // namespace telva::minor
