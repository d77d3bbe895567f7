// Chebyshev polynomials of the ephemeris files: values and derivatives at one normalised time,
// computed once here for every reader (the DE records and the SPK segments), so that one series
// gives the same sums from either file.
#pragma once

#include <array>

#include "ephemeris/ephem_types.hpp"

namespace telva::ephem {

// Chebyshev polynomial values cp and their derivatives up with respect to tc, degrees
// 0 .. n-1 (n at least 3, at most kWorkDoubles).
struct Polynomials {
    std::array<double, kWorkDoubles> cp;
    std::array<double, kWorkDoubles> up;
};

inline void make_polynomials(double tc, int n, Polynomials &p) {
    p.cp[0] = 1.0;
    p.cp[1] = tc;
    p.cp[2] = 2.0 * tc * tc - 1.0;
    p.up[0] = 0.0;
    p.up[1] = 1.0;
    p.up[2] = 4.0 * tc;
    for (int k = 3; k < n; ++k) {
        p.cp[k] = 2.0 * tc * p.cp[k - 1] - p.cp[k - 2];
        p.up[k] = 2.0 * tc * p.up[k - 1] + 2.0 * p.cp[k - 1] - p.up[k - 2];
    }
}

}  // namespace telva::ephem
