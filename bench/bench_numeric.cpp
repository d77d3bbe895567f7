// The math kernel (src/numeric/kernel.hpp) beside the C library in the same run: each
// function one call at a time and in a block loop under `#pragma omp simd`, on the angles and
// direction components the star chain gives it (the block loops in the AVX-512, AVX2 and
// baseline builds, picked at load time as in the chain).  Each iteration times both; the
// counters are nanoseconds per argument, the ratio kernel / C library and the machine's load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "numeric/kernel.hpp"

namespace {

constexpr std::size_t kBlock = 4096;

struct Arguments {
    std::vector<double> angle, y, x;
};
const Arguments &arguments() {
    static const Arguments a = [] {
        Arguments r;
        std::mt19937_64 g(5);
        std::uniform_real_distribution<double> angle(-M_PI / 2, 2.0 * M_PI), unit(-1.0, 1.0);
        for (std::size_t i = 0; i < kBlock; ++i) {
            r.angle.push_back(angle(g));
            r.y.push_back(unit(g));
            r.x.push_back(unit(g));
        }
        return r;
    }();
    return a;
}

// The machine's load over the last minute (the run shares the machine).
double load_average() {
    double load = -1.0;
    if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
        std::fclose(f);
    }
    return load;
}

// One call at a time: kept out of line so that no loop around them vectorises.
__attribute__((noinline)) double kernel_sin(double x) { return telva::numeric::sin(x); }
__attribute__((noinline)) double kernel_cos(double x) { return telva::numeric::cos(x); }
__attribute__((noinline)) void kernel_sincos(double x, double &s, double &c) {
    telva::numeric::sincos(x, s, c);
}
__attribute__((noinline)) void kernel_sincos_moderate(double x, double &s, double &c) {
    if (telva::numeric::detail::abs(x) < 0x1p20) telva::numeric::sincos_moderate(x, s, c);
    else telva::numeric::sincos(x, s, c);
}
__attribute__((noinline)) double kernel_atan2(double y, double x) { return telva::numeric::atan2(y, x); }
__attribute__((noinline)) void libc_sincos(double x, double &s, double &c) {
    s = std::sin(x);
    c = std::cos(x);
}

enum class Fn { kSin, kCos, kSincos, kSincosModerate, kAtan2 };

template <Fn kFn>
void libc_loop(const Arguments &a, double *o1, double *o2) {
    for (std::size_t i = 0; i < kBlock; ++i) {
        if constexpr (kFn == Fn::kSin) o1[i] = std::sin(a.angle[i]);
        else if constexpr (kFn == Fn::kCos) o1[i] = std::cos(a.angle[i]);
        else if constexpr (kFn == Fn::kSincos || kFn == Fn::kSincosModerate)
            libc_sincos(a.angle[i], o1[i], o2[i]);
        else o1[i] = std::atan2(a.y[i], a.x[i]);
    }
}

template <Fn kFn>
void kernel_scalar_loop(const Arguments &a, double *o1, double *o2) {
    for (std::size_t i = 0; i < kBlock; ++i) {
        if constexpr (kFn == Fn::kSin) o1[i] = kernel_sin(a.angle[i]);
        else if constexpr (kFn == Fn::kCos) o1[i] = kernel_cos(a.angle[i]);
        else if constexpr (kFn == Fn::kSincos) kernel_sincos(a.angle[i], o1[i], o2[i]);
        else if constexpr (kFn == Fn::kSincosModerate) kernel_sincos_moderate(a.angle[i], o1[i], o2[i]);
        else o1[i] = kernel_atan2(a.y[i], a.x[i]);
    }
}

// The block loops in the builds the star chain has (AVX-512, AVX2, baseline; picked by the
// processor at load time).
template <Fn kFn>
__attribute__((always_inline)) inline void kernel_block_body(const Arguments &a, double *o1, double *o2) {
    const double *angle = a.angle.data(), *y = a.y.data(), *x = a.x.data();
    if constexpr (kFn == Fn::kSincosModerate) {
        telva::numeric::sincos_block(angle, o1, o2, kBlock);
        return;
    }
#pragma omp simd
    for (std::size_t i = 0; i < kBlock; ++i) {
        if constexpr (kFn == Fn::kSin) o1[i] = telva::numeric::sin(angle[i]);
        else if constexpr (kFn == Fn::kCos) o1[i] = telva::numeric::cos(angle[i]);
        else if constexpr (kFn == Fn::kSincos) telva::numeric::sincos(angle[i], o1[i], o2[i]);
        else o1[i] = telva::numeric::atan2(y[i], x[i]);
    }
}

#define TELVA_BENCH_BUILDS __attribute__((target_clones("avx512f", "avx2", "default")))
TELVA_BENCH_BUILDS void block_sin(const Arguments &a, double *o1, double *o2) { kernel_block_body<Fn::kSin>(a, o1, o2); }
TELVA_BENCH_BUILDS void block_cos(const Arguments &a, double *o1, double *o2) { kernel_block_body<Fn::kCos>(a, o1, o2); }
TELVA_BENCH_BUILDS void block_sincos(const Arguments &a, double *o1, double *o2) { kernel_block_body<Fn::kSincos>(a, o1, o2); }
TELVA_BENCH_BUILDS void block_sincos_moderate(const Arguments &a, double *o1, double *o2) {
    kernel_block_body<Fn::kSincosModerate>(a, o1, o2);
}
TELVA_BENCH_BUILDS void block_atan2(const Arguments &a, double *o1, double *o2) { kernel_block_body<Fn::kAtan2>(a, o1, o2); }

template <Fn kFn>
void kernel_block_loop(const Arguments &a, double *o1, double *o2) {
    if constexpr (kFn == Fn::kSin) block_sin(a, o1, o2);
    else if constexpr (kFn == Fn::kCos) block_cos(a, o1, o2);
    else if constexpr (kFn == Fn::kSincos) block_sincos(a, o1, o2);
    else if constexpr (kFn == Fn::kSincosModerate) block_sincos_moderate(a, o1, o2);
    else block_atan2(a, o1, o2);
}

template <Fn kFn, bool kBlockLoop>
void BM_NumericKernel(benchmark::State &state) {
    const Arguments &a = arguments();
    std::vector<double> o1(kBlock), o2(kBlock);
    double libc_s = 0.0, kernel_s = 0.0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = clock::now();
        libc_loop<kFn>(a, o1.data(), o2.data());
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        if constexpr (kBlockLoop) kernel_block_loop<kFn>(a, o1.data(), o2.data());
        else kernel_scalar_loop<kFn>(a, o1.data(), o2.data());
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        const double k = std::chrono::duration<double>(t2 - t1).count();
        libc_s += std::chrono::duration<double>(t1 - t0).count();
        kernel_s += k;
        state.SetIterationTime(k);
    }
    const double n = static_cast<double>(state.iterations()) * kBlock;
    state.counters["libc_ns"] = 1e9 * libc_s / n;
    state.counters["kernel_ns"] = 1e9 * kernel_s / n;
    state.counters["ratio"] = kernel_s / libc_s;
    state.counters["load"] = load_average();
}

BENCHMARK(BM_NumericKernel<Fn::kSin, false>)->Name("BM_NumericKernel/sin/scalar")->UseManualTime();
BENCHMARK(BM_NumericKernel<Fn::kSin, true>)->Name("BM_NumericKernel/sin/block")->UseManualTime();
BENCHMARK(BM_NumericKernel<Fn::kCos, false>)->Name("BM_NumericKernel/cos/scalar")->UseManualTime();
BENCHMARK(BM_NumericKernel<Fn::kCos, true>)->Name("BM_NumericKernel/cos/block")->UseManualTime();
BENCHMARK(BM_NumericKernel<Fn::kSincos, false>)->Name("BM_NumericKernel/sincos/scalar")->UseManualTime();
BENCHMARK(BM_NumericKernel<Fn::kSincos, true>)->Name("BM_NumericKernel/sincos/block")->UseManualTime();
// sincos_block and its scalar counterpart: without the large reduction when no argument needs it.
BENCHMARK(BM_NumericKernel<Fn::kSincosModerate, false>)->Name("BM_NumericKernel/sincos_moderate/scalar")->UseManualTime();
BENCHMARK(BM_NumericKernel<Fn::kSincosModerate, true>)->Name("BM_NumericKernel/sincos_block/block")->UseManualTime();
BENCHMARK(BM_NumericKernel<Fn::kAtan2, false>)->Name("BM_NumericKernel/atan2/scalar")->UseManualTime();
BENCHMARK(BM_NumericKernel<Fn::kAtan2, true>)->Name("BM_NumericKernel/atan2/block")->UseManualTime();

} // namespace
