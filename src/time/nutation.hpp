// The 1980 IAU nutation series and its fundamental arguments, for reuse across the core.
// The exported fund_args and nutation_angles call these.
#pragma once

#include <array>

namespace telva {

// l, l', F, D, Omega in radians, each reduced to [0, 2 pi), at t Julian centuries (TDB)
// from J2000.0.
using FundArgs = std::array<double, 5>;
FundArgs fundamental_arguments(double t);

// Nutation in longitude and in obliquity, arcseconds, at t Julian centuries (TDB) from
// J2000.0: five sine-cosine pairs, the other 101 combinations by angle addition.
void nutation_series(double t, double &dpsi, double &deps);

} // namespace telva
