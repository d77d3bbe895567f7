// The math kernel against a quadruple-precision reference (libquadmath): the worst error in
// ulps over the ranges the star chain uses, over the whole double domain at random, and at
// the arguments that are hardest to reduce; and the C library's special values.
#include <gtest/gtest.h>

#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/kernel.hpp"

namespace {

using telva::numeric::atan2;
using telva::numeric::cos;
using telva::numeric::sin;

double from_bits(std::uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}
std::uint64_t to_bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// |got - ref| in units of the last place of a double at ref's magnitude.
double ulp_error(double got, __float128 ref) {
    const double rd = static_cast<double>(ref);
    if (std::isnan(rd) || std::isinf(rd)) return (to_bits(got) == to_bits(rd) || (std::isnan(got) && std::isnan(rd))) ? 0.0 : INFINITY;
    if (!std::isfinite(got)) return INFINITY;
    int e = 0;
    frexpq(ref, &e);  // |ref| in [2^(e-1), 2^e)
    const int lsb = e - 53 < -1074 ? -1074 : e - 53;
    const __float128 ulp = ldexpq(static_cast<__float128>(1.0), lsb);
    return static_cast<double>(fabsq(static_cast<__float128>(got) - ref) / ulp);
}

struct Worst {
    double ulps = 0.0;
    double x = 0.0, y = 0.0;
    void take(double u, double at_x, double at_y = 0.0) {
        if (!(u <= ulps)) {
            ulps = u;
            x = at_x;
            y = at_y;
        }
    }
};

struct Unary {
    const char *name;
    double (*kernel)(double);
    __float128 (*reference)(__float128);
};
const Unary kUnary[] = {{"sin", [](double x) { return sin(x); }, sinq},
                        {"cos", [](double x) { return cos(x); }, cosq}};

// A double with random bits, finite.
double random_finite(std::mt19937_64 &g) {
    for (;;) {
        const double x = from_bits(g());
        if (std::isfinite(x)) return x;
    }
}

void report(const std::string &what, const Worst &w) {
    std::printf("  %-34s worst %.3f ulp at %a %a\n", what.c_str(), w.ulps, w.x, w.y);
}

TEST(NumericKernel, SinCosWithinOneUlpOnTheChainsRangesAndEverywhere) {
    std::mt19937_64 g(20261231);
    for (const Unary &f : kUnary) {
        SCOPED_TRACE(f.name);
        // Dense: right ascensions (0 to 2 pi), declinations and hour angles (-pi to pi) and
        // the sums the observer's terms make, 2 x 10^6 evenly spaced points over [-2 pi, 2 pi].
        Worst dense;
        constexpr int kDense = 2000000;
        for (int i = 0; i <= kDense; ++i) {
            const double x = -2.0 * M_PI + 4.0 * M_PI * i / kDense;
            dense.take(ulp_error(f.kernel(x), f.reference(x)), x);
        }
        report(std::string(f.name) + " dense [-2pi, 2pi]", dense);
        EXPECT_LT(dense.ulps, 1.0) << f.name << " at " << dense.x;
        // Random doubles over the whole domain (every exponent equally likely), and random
        // arguments across the medium reduction's range and its edge at 2^20.
        Worst any;
        for (int i = 0; i < 1000000; ++i) {
            const double x = random_finite(g);
            any.take(ulp_error(f.kernel(x), f.reference(x)), x);
        }
        std::uniform_real_distribution<double> medium(-0x1p21, 0x1p21);
        for (int i = 0; i < 500000; ++i) {
            const double x = medium(g);
            any.take(ulp_error(f.kernel(x), f.reference(x)), x);
        }
        report(std::string(f.name) + " random, whole domain", any);
        EXPECT_LT(any.ulps, 1.0) << f.name << " at " << any.x;
    }
}

// Arguments whose remainder modulo pi/2 is smallest, where a reduction with too few bits of
// pi/2 loses everything: the closest double multiples of pi/2 below 2^20 and above, the
// best known worst case of the whole domain, and the edges of the two reductions.
TEST(NumericKernel, SinCosAtTheArgumentsHardestToReduce) {
    std::vector<double> hard = {0x1.6ac5b262ca1ffp+849,  // 6381956970095103 2^797
                                0x1.921fb54442d18p+0,  0x1.921fb54442d18p+1,
                                0x1.2d97c7f3321d2p+2,  0x1.921fb54442d18p+2,
                                0x1.f6a7a2955385ep+2,  0x1p20,
                                std::nextafter(0x1p20, 0.0), 0x1.fffffffffffffp1023,
                                0x1p1023, 0x1p52, 0x1p53, 0x1p-1022, 0x1p-27, 0x1p-26,
                                std::nextafter(0x1p-27, 0.0)};
    // Near n pi/2 for n up to 2^21: the nearest doubles and their neighbours.
    const __float128 half_pi = acosq(static_cast<__float128>(0.0));
    for (std::int64_t n = 1; n < (1 << 21); n = n * 3 / 2 + 1) {
        const double x = static_cast<double>(half_pi * n);
        hard.push_back(x);
        hard.push_back(std::nextafter(x, 0.0));
        hard.push_back(std::nextafter(x, INFINITY));
    }
    Worst ws, wc;
    for (const double v : hard) {
        for (const double x : {v, -v}) {
            ws.take(ulp_error(sin(x), sinq(x)), x);
            wc.take(ulp_error(cos(x), cosq(x)), x);
        }
    }
    report("sin hardest to reduce", ws);
    report("cos hardest to reduce", wc);
    EXPECT_LT(ws.ulps, 1.0) << ws.x;
    EXPECT_LT(wc.ulps, 1.0) << wc.x;
}

TEST(NumericKernel, Atan2WithinOneUlpOnTheChainsRangesAndEverywhere) {
    std::mt19937_64 g(1231);
    // Dense: the components of unit directions, and every ratio near the reduction's
    // breakpoints 7/16 and 11/16 and near 1.
    Worst dense;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 1500000; ++i) {
        const double y = unit(g), x = unit(g);
        dense.take(ulp_error(atan2(y, x), atan2q(y, x)), y, x);
    }
    for (const double t : {0.4375, 0.6875, 1.0}) {
        double y = t;
        for (int i = 0; i < 2000; ++i) y = std::nextafter(y, 0.0);
        for (int i = 0; i < 4000; ++i, y = std::nextafter(y, 2.0)) {
            for (const double x : {1.0, -1.0}) {
                dense.take(ulp_error(atan2(y, x), atan2q(y, x)), y, x);
                dense.take(ulp_error(atan2(x, y), atan2q(x, y)), x, y);
            }
        }
    }
    report("atan2 dense [-1, 1]^2 and breakpoints", dense);
    EXPECT_LT(dense.ulps, 1.0) << dense.x << " " << dense.y;
    // Random pairs over the whole domain, and pairs whose ratio is near the underflow.
    Worst any;
    for (int i = 0; i < 1000000; ++i) {
        const double y = random_finite(g), x = random_finite(g);
        any.take(ulp_error(atan2(y, x), atan2q(y, x)), y, x);
    }
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> gap(1000, 1080);
    for (int i = 0; i < 200000; ++i) {
        const double y = std::ldexp(mantissa(g), -gap(g) / 2), x = std::ldexp(mantissa(g), gap(g) / 2);
        for (const double sx : {x, -x}) any.take(ulp_error(atan2(y, sx), atan2q(y, sx)), y, sx);
    }
    report("atan2 random, whole domain", any);
    EXPECT_LT(any.ulps, 1.0) << any.x << " " << any.y;
}

// The C library's values at zeros of both signs, infinities, NaN, subnormals and the largest
// doubles: the same bits (NaN: a NaN).
TEST(NumericKernel, SpecialValuesAreTheCLibrarys) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {0.0,     -0.0,      inf,      -inf,    nan,     -nan,
                             5e-324,  -5e-324,   1e-310,   -1e-310, 0x1p-1022, 1e-300,
                             1.0,     -1.0,      1e300,    -1e300,  0x1.fffffffffffffp1023,
                             -0x1.fffffffffffffp1023, 3.0, -2.5};
    auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || to_bits(a) == to_bits(b);
    };
    for (const double x : values) {
        // sin and cos are exact at zeros, infinities, NaN and below 2^-27 (x and 1); elsewhere
        // within an ulp.
        if (!(std::fabs(x) >= 0x1p-27) || std::isinf(x)) {
            EXPECT_TRUE(same(sin(x), std::sin(x))) << "sin " << x << ": " << sin(x) << " vs " << std::sin(x);
            EXPECT_TRUE(same(cos(x), std::cos(x))) << "cos " << x << ": " << cos(x) << " vs " << std::cos(x);
        } else {
            EXPECT_LT(ulp_error(sin(x), sinq(x)), 1.0) << x;
            EXPECT_LT(ulp_error(cos(x), cosq(x)), 1.0) << x;
        }
        for (const double y : values) {
            const double a = atan2(y, x), r = std::atan2(y, x);
            // Away from the special values both are within an ulp and may differ in the last
            // bit; at them (zeros, infinities, NaN, and ratios that round to an axis) the
            // result is exact and must agree.
            const bool special = y == 0.0 || x == 0.0 || std::isinf(x) || std::isinf(y) ||
                                 std::isnan(x) || std::isnan(y) || std::fabs(y) == std::fabs(x) ||
                                 std::fabs(y / x) < 0x1p-60 || std::fabs(y / x) > 0x1p60;
            if (special) EXPECT_TRUE(same(a, r)) << "atan2(" << y << ", " << x << "): " << a << " vs " << r;
            else EXPECT_LE(ulp_error(a, atan2q(y, x)), 1.0) << y << " " << x;
        }
    }
    // sincos gives the two functions' bits.
    for (const double x : values) {
        double s, c;
        telva::numeric::sincos(x, s, c);
        EXPECT_TRUE(same(s, sin(x)) && same(c, cos(x))) << x;
    }
}

} // namespace
