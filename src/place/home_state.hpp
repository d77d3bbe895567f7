// The state of the observer's home body for a TT date: the first part of a place's date
// frame, kept by the context's chain for the last date asked.
#pragma once

#include "context/place_chain.hpp"
#include "place/vectors.hpp"

struct telva_context;

namespace telva::place {

// The TDB date and the home body's state (context/place_chain.hpp, where the context's chain
// keeps the last one).
using kept::HomeState;

// Requests within this many days of the kept TT date are answered from the kept state.
constexpr double kEarthCacheTolerance = 1e-6;

// get_earth() on ctx, from and into its chain's kept home-body state (PlaceChain::home): the TDB date and the state of the home body home.number for the TT date
// tjd.  Returns the kept state (valid until the context's next request), or null with
// status set to the non-zero status of solarsystem().
const HomeState *home_state(telva_context &ctx, double tjd, const body &home, short &status);

// Test hook: the calling thread's default context as at library load (the one reset).
void forget_earth_state();

} // namespace telva::place
