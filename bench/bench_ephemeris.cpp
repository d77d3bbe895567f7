// The ephemeris reader beside ERFA's analytical models.  "Held" benchmarks move through
// dates inside one record, so no file read is involved; the sweep goes through the whole
// bundled file one day at a time (one record read per 32 days).
#include <benchmark/benchmark.h>
#include <erfa.h>

#include "telva.h"

namespace {

constexpr double kHeldStart = 2454993.0;  // inside the record 2454992.5 .. 2455024.5
constexpr double kHeldStep = 0.031;       // 1000 steps stay inside it
constexpr double kSweepFirst = 2451545.0;
constexpr int kSweepDays = 14600;         // 40 years

void use_bundled() {
    setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
    double p[3], v[3];
    solarsystem(kHeldStart, 3, 0, p, v);  // loads the file and the held record
}

double held_date(long i) { return kHeldStart + kHeldStep * static_cast<double>(i % 1000); }

void BM_Interpolate_State_held(benchmark::State &state) {
    use_bundled();
    stateType s;
    long i = 0;
    for (auto _ : state) {
        Interpolate_State(held_date(i++), 2, &s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Interpolate_State_held);

// The heliocentric Earth: Sun, Earth-Moon barycentre and Moon interpolated.
void BM_solarsystem_earth_held(benchmark::State &state) {
    use_bundled();
    double p[3], v[3];
    long i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solarsystem(held_date(i++), 3, 1, p, v));
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_solarsystem_earth_held);

void BM_erfa_eraEpv00(benchmark::State &state) {
    double pvh[2][3], pvb[2][3];
    long i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(eraEpv00(2451545.0, held_date(i++) - 2451545.0, pvh, pvb));
        benchmark::DoNotOptimize(pvh);
    }
}
BENCHMARK(BM_erfa_eraEpv00);

// The barycentric Moon: barycentre and Moon interpolated.
void BM_solarsystem_moon_held(benchmark::State &state) {
    use_bundled();
    double p[3], v[3];
    long i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solarsystem(held_date(i++), 11, 0, p, v));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_solarsystem_moon_held);

void BM_erfa_eraMoon98(benchmark::State &state) {
    double pv[2][3];
    long i = 0;
    for (auto _ : state) {
        eraMoon98(2451545.0, held_date(i++) - 2451545.0, pv);
        benchmark::DoNotOptimize(pv);
    }
}
BENCHMARK(BM_erfa_eraMoon98);

// Heliocentric Mars: Sun and Mars interpolated.
void BM_solarsystem_mars_held(benchmark::State &state) {
    use_bundled();
    double p[3], v[3];
    long i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solarsystem(held_date(i++), 4, 1, p, v));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_solarsystem_mars_held);

void BM_erfa_eraPlan94(benchmark::State &state) {
    double pv[2][3];
    long i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(eraPlan94(2451545.0, held_date(i++) - 2451545.0, 4, pv));
        benchmark::DoNotOptimize(pv);
    }
}
BENCHMARK(BM_erfa_eraPlan94);

// One barycentric Earth a day for 40 years; the time reported is per date.
void BM_solarsystem_earth_sweep40y(benchmark::State &state) {
    use_bundled();
    double p[3], v[3];
    for (auto _ : state) {
        for (int d = 0; d < kSweepDays; ++d) {
            benchmark::DoNotOptimize(solarsystem(kSweepFirst + d, 3, 0, p, v));
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSweepDays);
    state.counters["ns_per_date"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSweepDays,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_solarsystem_earth_sweep40y)->Unit(benchmark::kMillisecond);

void BM_erfa_eraEpv00_sweep40y(benchmark::State &state) {
    double pvh[2][3], pvb[2][3];
    for (auto _ : state) {
        for (int d = 0; d < kSweepDays; ++d) {
            benchmark::DoNotOptimize(eraEpv00(kSweepFirst, d, pvh, pvb));
            benchmark::DoNotOptimize(pvb);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSweepDays);
}
BENCHMARK(BM_erfa_eraEpv00_sweep40y)->Unit(benchmark::kMillisecond);

}  // namespace
