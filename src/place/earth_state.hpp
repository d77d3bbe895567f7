// The state of the observer's home body for a TT date, with its one-entry cache.
#pragma once

#include "place/vectors.hpp"

namespace telva::place {

struct EarthState {
    double tdb;   // TDB Julian date of the state
    Vec3 peb;     // barycentric position, AU
    Vec3 veb;     // barycentric velocity, AU/day
    Vec3 pes;     // heliocentric position, AU
    Vec3 ves;     // heliocentric velocity, AU/day
};

// Requests within this many days of the cached TT date are answered from the cache.
constexpr double kEarthCacheTolerance = 1e-6;

// get_earth(): the TDB date and the state of the body earth.number for the TT date tjd.
// Returns the kept state (valid until the next request), or null with status set to the
// non-zero status of solarsystem().
const EarthState *earth_state(double tjd, const body &earth, short &status);

// Test hook: empties the Earth-state cache.
void forget_earth_state();

} // namespace telva::place
