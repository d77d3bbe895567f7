// The SPK reader beside the DE reader on the same bodies and dates: a type 2 kernel written
// from the bundled records (by the tests' writer) and the bundled file, each on its own
// context.  "held" moves through dates inside one DE record (and the kernel's records kept
// by the context); "sweep" goes through 40 years one day at a time.  eraEpv00 is the anchor
// (bench_ephemeris.cpp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "spk_writer.hpp"
#include "telva_r.h"

namespace {

constexpr double kHeldStart = 2454993.0;  // inside the DE record 2454992.5 .. 2455024.5
constexpr double kHeldStep = 0.031;
constexpr double kSweepFirst = 2451545.0;
constexpr int kSweepDays = 14600;

struct Files {
    std::string kernel;
    telva_context *de = nullptr;
    telva_context *spk = nullptr;
    Files() {
        const spk_test::De405 d = spk_test::read_de405(TELVAC_EPHEMERIS_BUILD_PATH);
        char dir[] = "/tmp/telvac-bench-spk-XXXXXX";
        if (d.count == 0 || !mkdtemp(dir)) return;
        kernel = std::string(dir) + "/de405.bsp";
        spk_test::save(kernel, spk_test::write_spk(spk_test::segments_from(d, 0, d.count), false));
        de = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
        spk = telva_context_new(kernel.c_str());
    }
    ~Files() {
        telva_context_free(de);
        telva_context_free(spk);
        if (!kernel.empty()) {
            ::unlink(kernel.c_str());
            ::rmdir(kernel.substr(0, kernel.rfind('/')).c_str());
        }
    }
};

Files &files() {
    static Files f;
    return f;
}

double held_date(long i) { return kHeldStart + kHeldStep * static_cast<double>(i % 1000); }
double sweep_date(long i) { return kSweepFirst + static_cast<double>(i % kSweepDays); }

// targ about cent on the context the argument picks (0 DE, 1 SPK).
template <double (*date)(long)>
void BM_jpleph(benchmark::State &state, int targ, int cent) {
    telva_context *ctx = state.range(0) == 0 ? files().de : files().spk;
    if (!ctx) {
        state.SkipWithError("no ephemeris");
        return;
    }
    double p[3], v[3];
    long i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(jpleph_r(ctx, date(i++), targ, cent, p, v));
        benchmark::DoNotOptimize(p);
    }
    state.SetLabel(state.range(0) == 0 ? "DE" : "SPK");
}

void BM_earth_heliocentric_held(benchmark::State &s) { BM_jpleph<held_date>(s, 2, 10); }
void BM_moon_barycentric_held(benchmark::State &s) { BM_jpleph<held_date>(s, 9, 11); }
void BM_mars_barycentric_held(benchmark::State &s) { BM_jpleph<held_date>(s, 3, 11); }
void BM_earth_heliocentric_sweep(benchmark::State &s) { BM_jpleph<sweep_date>(s, 2, 10); }
BENCHMARK(BM_earth_heliocentric_held)->Arg(0)->Arg(1);
BENCHMARK(BM_moon_barycentric_held)->Arg(0)->Arg(1);
BENCHMARK(BM_mars_barycentric_held)->Arg(0)->Arg(1);
BENCHMARK(BM_earth_heliocentric_sweep)->Arg(0)->Arg(1);

}  // namespace
