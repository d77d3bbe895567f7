// The one Chebyshev evaluator of the library: the polynomial values and derivatives at one
// normalised time, and the series summed against them.  Every series read goes through here:
// the DE records, the SPK segments and the orbits kept for minor bodies, so that one series
// gives the same sums from any of them.
#pragma once

#include <array>

namespace telva::ephem {

// Terms per series at most: the SPK type 2 record of 302 doubles holds 100 per component; a
// DE item has at most 50 (K x N <= 50).
constexpr int kMaxChebyshevTerms = 100;

// Chebyshev polynomial values cp and their derivatives up with respect to tc, degrees
// 0 .. n-1 (n from 3 to kMaxChebyshevTerms).
struct Polynomials {
    std::array<double, kMaxChebyshevTerms> cp;
    std::array<double, kMaxChebyshevTerms> up;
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

// The values cp alone (the derivatives up left as they are): the same recurrence, so the
// values are those make_polynomials gives.
inline void make_values(double tc, int n, Polynomials &p) {
    p.cp[0] = 1.0;
    p.cp[1] = tc;
    p.cp[2] = 2.0 * tc * tc - 1.0;
    for (int k = 3; k < n; ++k) p.cp[k] = 2.0 * tc * p.cp[k - 1] - p.cp[k - 2];
}

// The series of n coefficients a against the table t (p.cp for values, p.up for
// derivatives), summed from the highest degree down and the constant term last.
inline double series(const double *a, int n, const double *t) {
    double x = 0.0;
    for (int k = n - 1; k >= 1; --k) x += a[k] * t[k];
    return x + a[0] * t[0];
}

// Three components' series (a, a + n, a + 2n) against t, each summed as series() does; the
// three sums in one pass.
inline void series3(const double *a, int n, const double *t, double out[3]) {
    const double *ax = a;
    const double *ay = a + n;
    const double *az = a + 2 * n;
    double x = 0.0, y = 0.0, z = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        x += ax[k] * t[k];
        y += ay[k] * t[k];
        z += az[k] * t[k];
    }
    out[0] = x + ax[0] * t[0];
    out[1] = y + ay[0] * t[0];
    out[2] = z + az[0] * t[0];
}

// The values of the DE angles (nutations, librations, TT-TDB): the series of n coefficients
// at tc summed from the lowest degree up, the polynomials made as the sum goes.
inline double series_ascending(const double *a, int n, double tc) {
    if (n == 1) return a[0];
    double v = a[1] * tc + a[0];
    double c2 = 1.0;
    double c1 = tc;
    for (int j = 2; j < n; ++j) {
        const double c = 2.0 * tc * c1 - c2;
        v += c * a[j];
        c2 = c1;
        c1 = c;
    }
    return v;
}

// Position and velocity of three components from their position series at p: the values,
// and the derivatives as (2 g S) / span, where S is the derivative's sum and span / (2 g) the
// series' half-length in the velocity's unit of time (a DE granule: g granules in a record of
// span seconds; an SPK record: g 1 and span twice its radius).  The order of operations is
// that of the DE reader, so a sum that overflows in the doubling is not finite either.
inline void chebyshev_state(const double *a, int n, const Polynomials &p, double g, double span,
                            double pos[3], double vel[3]) {
    // The six sums of series3 against p.cp and p.up in one pass (independent sums, each still
    // from the highest degree down); p.up[0] is 0, so the derivative has no constant term.
    const double *ax = a;
    const double *ay = a + n;
    const double *az = a + 2 * n;
    double px = 0.0, py = 0.0, pz = 0.0;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        px += ax[k] * p.cp[k];
        py += ay[k] * p.cp[k];
        pz += az[k] * p.cp[k];
        sx += ax[k] * p.up[k];
        sy += ay[k] * p.up[k];
        sz += az[k] * p.up[k];
    }
    pos[0] = px + ax[0] * p.cp[0];
    pos[1] = py + ay[0] * p.cp[0];
    pos[2] = pz + az[0] * p.cp[0];
    vel[0] = (2.0 * sx * g) / span;
    vel[1] = (2.0 * sy * g) / span;
    vel[2] = (2.0 * sz * g) / span;
}

}  // namespace telva::ephem
