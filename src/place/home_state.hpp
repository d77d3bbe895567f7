// The state of the observer's home body for a TT date: the first part of a place's date
// frame, kept in the context for the last date asked.
#pragma once

#include "place/vectors.hpp"

struct telva_context;

namespace telva::place {

struct HomeState {
    double tdb;   // TDB Julian date of the state
    Vec3 peb;     // barycentric position, AU
    Vec3 veb;     // barycentric velocity, AU/day
    Vec3 pes;     // heliocentric position, AU
    Vec3 ves;     // heliocentric velocity, AU/day
};

// Requests within this many days of the kept TT date are answered from the kept state.
constexpr double kEarthCacheTolerance = 1e-6;

// get_earth() on ctx: the TDB date and the state of the home body home.number for the TT date
// tjd.  Returns the kept state (valid until the context's next request), or null with
// status set to the non-zero status of solarsystem().
const HomeState *home_state(telva_context &ctx, double tjd, const body &home, short &status);

// Test hook: the calling thread's default context as at library load (the one reset).
void forget_earth_state();

} // namespace telva::place
