// Asteroids and comets: places of every asteroid of the kstars example file (JPL's
// small-body database export) at a date four years from their epoch, integration included,
// on all cores; then a further date inside the integrated span; the state lookup from the
// kept segments and the two-body propagator.  The anchor in the same run is app_planet of a
// major planet (Mars) from the ephemeris file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "telva_minor.h"

namespace {

constexpr double kEpoch = 2459800.5;  // the file's osculation epoch, 2022-08-09

struct Asteroids {
    bool ok = false;
    std::vector<telva_minor_elements> elements;
};

const Asteroids &asteroids() {
    static const Asteroids a = [] {
        Asteroids out;
        telva_minor_file f;
        if (telva_minor_read_file("/usr/share/kstars/asteroids.dat", TELVA_MINOR_FORMAT_AUTO, &f) != 0) return out;
        out.elements.assign(f.elements, f.elements + f.n);
        telva_minor_file_free(&f);
        out.ok = true;
        return out;
    }();
    return a;
}

// The process's resident memory, MB (from /proc/self/statm; 0 where there is none).
double resident_mb() {
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    long pages = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? static_cast<double>(resident) * 4096.0 / 1e6 : 0.0;
}

// The machine's load over the last minute (from /proc/loadavg; 0 where there is none): the
// times of a shared machine are read beside it.
double load_1min() {
    FILE *f = std::fopen("/proc/loadavg", "r");
    if (!f) return 0.0;
    double load = 0.0;
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
    return load;
}

// Registers fresh bodies (nothing integrated yet) and fills their records.
std::vector<body> register_all(int options) {
    telva_minor_clear();
    const auto &el = asteroids().elements;
    std::vector<body> records(el.size());
    for (std::size_t i = 0; i < el.size(); ++i) {
        int st;
        telva_minor_body *b = telva_minor_from_elements(&el[i], options, nullptr, &st);
        const short number = el[i].number <= 32767 ? static_cast<short>(el[i].number) : 0;
        telva_minor_register(b, number, el[i].name);
        telva_minor_free(b);
        set_body(1, number, el[i].name, &records[i]);
    }
    return records;
}

void places(benchmark::State &state, int options, bool integrate_each_time, double tjd) {
    if (!asteroids().ok) {
        state.SkipWithError("/usr/share/kstars/asteroids.dat absent");
        return;
    }
    std::vector<body> records = register_all(options);
    telva_context *ctx = telva_context_new(nullptr);
    const std::size_t n = records.size();
    std::vector<double> ra(n), dec(n), dis(n);
    // The span up to four years is integrated once before the timing of a further date.
    if (!integrate_each_time)
        telva_bodies_places(ctx, TELVA_PLACE_APPARENT, kEpoch + 4 * 365.25, nullptr, 0, nullptr, n,
                            records.data(), ra.data(), dec.data(), dis.data(), nullptr, 0);
    for (auto _ : state) {
        if (integrate_each_time) {
            state.PauseTiming();
            records = register_all(options);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(telva_bodies_places(ctx, TELVA_PLACE_APPARENT, tjd, nullptr, 0,
                                                     nullptr, n, records.data(), ra.data(),
                                                     dec.data(), dis.data(), nullptr, 0));
    }
    state.counters["bodies"] = static_cast<double>(n);
    // The resident memory after the last iteration, the orbits kept for every body included.
    state.counters["resident_MB"] = resident_mb();
    state.counters["load"] = load_1min();
    // Seconds per body (shown as a time per body).
    state.counters["per_body"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    telva_context_free(ctx);
    telva_minor_clear();
}

void BM_asteroids_integrated_four_years(benchmark::State &state) {
    places(state, TELVA_MINOR_PERTURBED, true, kEpoch + 4 * 365.25);
}
BENCHMARK(BM_asteroids_integrated_four_years)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Back to 1965-01-01, 57.6 years before the epoch: the kept orbits' memory at its largest.
void BM_asteroids_integrated_back_to_1965(benchmark::State &state) {
    places(state, TELVA_MINOR_PERTURBED, true, 2438761.5);
}
BENCHMARK(BM_asteroids_integrated_back_to_1965)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_asteroids_further_date_in_span(benchmark::State &state) {
    places(state, TELVA_MINOR_PERTURBED, false, kEpoch + 3.5 * 365.25);
}
BENCHMARK(BM_asteroids_further_date_in_span)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_asteroids_two_body(benchmark::State &state) {
    places(state, TELVA_MINOR_TWO_BODY, false, kEpoch + 4 * 365.25);
}
BENCHMARK(BM_asteroids_two_body)->Unit(benchmark::kMillisecond)->UseRealTime();

// One body's state from its kept segments, and from the two-body propagator.
void state_of(benchmark::State &state, int options) {
    const telva_minor_elements ceres = [] {
        telva_minor_elements el{};
        el.epoch_tdb = kEpoch;
        el.q = 2.549063861972717;
        el.e = .07863575691875528;
        el.i = 10.58679512153367;
        el.node = 80.2664361119415;
        el.peri = 73.53162522557164;
        el.tp = 2458239.5405;
        return el;
    }();
    int st;
    telva_minor_body *b = telva_minor_from_elements(&ceres, options, nullptr, &st);
    double p[3], v[3];
    telva_minor_state(b, kEpoch + 1461.0, p, v);
    double t = kEpoch + 100.0;
    for (auto _ : state) {
        telva_minor_state(b, t, p, v);
        benchmark::DoNotOptimize(p[0]);
        t += 0.917;
        if (t > kEpoch + 1400.0) t = kEpoch + 100.0;
    }
    telva_minor_free(b);
}
void BM_state_from_segments(benchmark::State &state) { state_of(state, TELVA_MINOR_PERTURBED); }
BENCHMARK(BM_state_from_segments);
void BM_state_two_body(benchmark::State &state) { state_of(state, TELVA_MINOR_TWO_BODY); }
BENCHMARK(BM_state_two_body);

// The anchor: a major planet's apparent place, one call per date (light time from the file).
void BM_anchor_app_planet_mars(benchmark::State &state) {
    body mars, earth;
    set_body(0, 4, "Mars", &mars);
    set_body(0, 3, "Earth", &earth);
    telva_context *ctx = telva_context_new(nullptr);
    double ra, dec, dis, t = kEpoch + 100.0;
    for (auto _ : state) {
        app_planet_r(ctx, t, &mars, &earth, &ra, &dec, &dis);
        benchmark::DoNotOptimize(ra);
        t += 0.917;
        if (t > kEpoch + 1400.0) t = kEpoch + 100.0;
    }
    telva_context_free(ctx);
}
BENCHMARK(BM_anchor_app_planet_mars);

// A registered asteroid's apparent place inside its integrated span, one call per date.
void BM_app_planet_ceres_in_span(benchmark::State &state) {
    const auto &el = asteroids().elements;
    if (el.empty()) {
        state.SkipWithError("/usr/share/kstars/asteroids.dat absent");
        return;
    }
    int st;
    telva_minor_body *b = telva_minor_from_elements(&el[0], TELVA_MINOR_PERTURBED, nullptr, &st);
    telva_minor_register(b, 1, "Ceres");
    body ceres, earth;
    set_body(1, 1, "Ceres", &ceres);
    set_body(0, 3, "Earth", &earth);
    telva_context *ctx = telva_context_new(nullptr);
    double ra, dec, dis, t = kEpoch + 100.0;
    app_planet_r(ctx, kEpoch + 1461.0, &ceres, &earth, &ra, &dec, &dis);
    for (auto _ : state) {
        app_planet_r(ctx, t, &ceres, &earth, &ra, &dec, &dis);
        benchmark::DoNotOptimize(ra);
        t += 0.917;
        if (t > kEpoch + 1400.0) t = kEpoch + 100.0;
    }
    telva_context_free(ctx);
    telva_minor_free(b);
    telva_minor_clear();
}
BENCHMARK(BM_app_planet_ceres_in_span);

}  // namespace
