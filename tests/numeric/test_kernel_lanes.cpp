// The math kernel gives the same bits in a vectorised loop as in the scalar call, on every
// instruction set the library builds for: lanes.cpp compiled for the baseline, for AVX2 with
// FMA, and for AVX-512, each run over the same 10^7 arguments (widths the processor lacks are
// skipped).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lanes/lanes.hpp"
#include "numeric/kernel.hpp"

namespace {

constexpr std::size_t kArguments = 10000000;

std::uint64_t to_bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// The arguments: a quarter the chain's angles (0 to 2 pi and -pi to pi), a quarter unit
// direction components, a quarter random bits (every exponent, NaN and infinities among
// them), a quarter special and edge values.
struct Arguments {
    std::vector<double> x, y;
};
const Arguments &arguments() {
    static const Arguments a = [] {
        Arguments r;
        r.x.resize(kArguments);
        r.y.resize(kArguments);
        std::mt19937_64 g(7);
        std::uniform_real_distribution<double> angle(-M_PI, 2.0 * M_PI), unit(-1.0, 1.0);
        const double inf = std::numeric_limits<double>::infinity();
        const double edges[] = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                                5e-324, -1e-310, 0x1p-27, 0x1p20, -0x1p20, 1e300,
                                0x1.fffffffffffffp1023, 0x1.921fb54442d18p+0, 1.0, -1.0};
        constexpr std::size_t kEdges = sizeof edges / sizeof edges[0];
        for (std::size_t i = 0; i < kArguments; ++i) {
            double x, y;
            switch (i % 4) {
            case 0: x = angle(g); y = angle(g); break;
            case 1: x = unit(g); y = unit(g); break;
            case 2: {
                const std::uint64_t bx = g(), by = g();
                std::memcpy(&x, &bx, sizeof x);
                std::memcpy(&y, &by, sizeof y);
                break;
            }
            default: x = edges[(i / 4) % kEdges]; y = edges[(i / 4 / kEdges) % kEdges]; break;
            }
            r.x[i] = x;
            r.y[i] = y;
        }
        return r;
    }();
    return a;
}

// The scalar calls, kept out of any loop the compiler could vectorise.
__attribute__((noinline)) double scalar_sin(double x) { return telva::numeric::sin(x); }
__attribute__((noinline)) double scalar_cos(double x) { return telva::numeric::cos(x); }
__attribute__((noinline)) double scalar_atan2(double y, double x) { return telva::numeric::atan2(y, x); }

struct Scalar {
    std::vector<double> sin, cos, atan2;
};
const Scalar &scalar() {
    static const Scalar s = [] {
        const Arguments &a = arguments();
        Scalar r;
        r.sin.resize(kArguments);
        r.cos.resize(kArguments);
        r.atan2.resize(kArguments);
        for (std::size_t i = 0; i < kArguments; ++i) {
            r.sin[i] = scalar_sin(a.x[i]);
            r.cos[i] = scalar_cos(a.x[i]);
            r.atan2[i] = scalar_atan2(a.y[i], a.x[i]);
        }
        return r;
    }();
    return s;
}

struct Width {
    const char *name;
    bool (*supported)();
    void (*sincos)(const double *, double *, double *, std::size_t);
    void (*sin)(const double *, double *, std::size_t);
    void (*cos)(const double *, double *, std::size_t);
    void (*atan2)(const double *, const double *, double *, std::size_t);
    void (*sincos_moderate)(const double *, double *, double *, std::size_t);
    void (*sincos_blocks)(const double *, double *, double *, std::size_t);
};
const Width kWidths[] = {
    {"baseline", [] { return true; }, lanes_baseline_sincos, lanes_baseline_sin, lanes_baseline_cos,
     lanes_baseline_atan2, lanes_baseline_sincos_moderate, lanes_baseline_sincos_blocks},
    {"avx2_fma",
     [] { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); },
     lanes_avx2_sincos, lanes_avx2_sin, lanes_avx2_cos, lanes_avx2_atan2, lanes_avx2_sincos_moderate, lanes_avx2_sincos_blocks},
    {"avx512f", [] { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma"); }, lanes_avx512f_sincos,
     lanes_avx512f_sin, lanes_avx512f_cos, lanes_avx512f_atan2, lanes_avx512f_sincos_moderate, lanes_avx512f_sincos_blocks},
};

// The index of the first argument whose bits differ, or kArguments.
std::size_t first_difference(const std::vector<double> &a, const std::vector<double> &b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_bits(a[i]) != to_bits(b[i])) return i;
    return a.size();
}

class NumericLanes : public ::testing::TestWithParam<Width> {};

TEST_P(NumericLanes, SameBitsAsTheScalarCall) {
    const Width &w = GetParam();
    if (!w.supported()) GTEST_SKIP() << "this processor lacks " << w.name;
    const Arguments &a = arguments();
    const Scalar &s = scalar();
    std::vector<double> out1(kArguments), out2(kArguments);
    struct Check {
        const char *what;
        const std::vector<double> &want;
        const std::vector<double> &got;
    };
    auto at = [&](const std::vector<double> &v, std::size_t i) { return i < v.size() ? v[i] : 0.0; };
    w.sincos(a.x.data(), out1.data(), out2.data(), kArguments);
    for (const Check &c : {Check{"sincos: sin", s.sin, out1}, Check{"sincos: cos", s.cos, out2}}) {
        const std::size_t i = first_difference(c.want, c.got);
        EXPECT_EQ(i, kArguments) << w.name << " " << c.what << " at " << std::hexfloat << at(a.x, i);
    }
    w.sin(a.x.data(), out1.data(), kArguments);
    w.cos(a.x.data(), out2.data(), kArguments);
    for (const Check &c : {Check{"sin", s.sin, out1}, Check{"cos", s.cos, out2}}) {
        const std::size_t i = first_difference(c.want, c.got);
        EXPECT_EQ(i, kArguments) << w.name << " " << c.what << " at " << std::hexfloat << at(a.x, i);
    }
    w.atan2(a.y.data(), a.x.data(), out1.data(), kArguments);
    const std::size_t i = first_difference(s.atan2, out1);
    EXPECT_EQ(i, kArguments) << w.name << " atan2 at " << std::hexfloat << at(a.y, i) << " " << at(a.x, i);
    // sincos_block in blocks of 64: with a large argument in nearly every block, then on the
    // arguments below 2^20 alone (and infinities and NaN), where it leaves out the large
    // reduction; sincos_moderate on those.
    w.sincos_blocks(a.x.data(), out1.data(), out2.data(), kArguments);
    for (const Check &c : {Check{"sincos_block: sin", s.sin, out1}, Check{"sincos_block: cos", s.cos, out2}}) {
        const std::size_t j = first_difference(c.want, c.got);
        EXPECT_EQ(j, kArguments) << w.name << " " << c.what << " at " << std::hexfloat << at(a.x, j);
    }
    std::vector<double> moderate, want_s, want_c;
    for (std::size_t j = 0; j < kArguments; ++j) {
        if (std::fabs(a.x[j]) < 0x1p20 || !std::isfinite(a.x[j])) {
            moderate.push_back(a.x[j]);
            want_s.push_back(s.sin[j]);
            want_c.push_back(s.cos[j]);
        }
    }
    ASSERT_GT(moderate.size(), kArguments / 2);
    out1.assign(moderate.size(), 0.0);
    out2.assign(moderate.size(), 0.0);
    w.sincos_blocks(moderate.data(), out1.data(), out2.data(), moderate.size());
    EXPECT_EQ(first_difference(want_s, out1), moderate.size()) << w.name << " sincos_block moderate: sin";
    EXPECT_EQ(first_difference(want_c, out2), moderate.size()) << w.name << " sincos_block moderate: cos";
    w.sincos_moderate(moderate.data(), out1.data(), out2.data(), moderate.size());
    EXPECT_EQ(first_difference(want_s, out1), moderate.size()) << w.name << " sincos_moderate: sin";
    EXPECT_EQ(first_difference(want_c, out2), moderate.size()) << w.name << " sincos_moderate: cos";
}

INSTANTIATE_TEST_SUITE_P(Widths, NumericLanes, ::testing::ValuesIn(kWidths),
                         [](const ::testing::TestParamInfo<Width> &p) { return std::string(p.param.name); });

} // namespace

namespace {

// sincos_one (one argument, with a branch to the moderate reduction) gives sincos's bits.
TEST(NumericKernel, SincosOneIsSincos) {
    const Arguments &a = arguments();
    const Scalar &s = scalar();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < kArguments; ++i) {
        double sv, cv;
        telva::numeric::sincos_one(a.x[i], sv, cv);
        differ += (to_bits(sv) != to_bits(s.sin[i])) + (to_bits(cv) != to_bits(s.cos[i]));
    }
    EXPECT_EQ(differ, 0u);
}

} // namespace
