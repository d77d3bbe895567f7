// The batch functions beside ERFA: apparent places of a catalog at one date per star
// (telva_star_places on 1, 2, 4 and 8 threads against eraAtciq with the eraApci13 context
// on one), the scalar app_star_r loop they are made of, and one body at many dates.
#include <benchmark/benchmark.h>

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "telva_r.h"

namespace {

constexpr double kDate = 2460676.125;  // 2025 January 1, inside the bundled ephemeris
constexpr std::size_t kStars = 100000;

struct Catalog {
    std::vector<cat_entry> entries;
    // The same stars in ERFA's units: radians, radians per Julian year, arcseconds, km/s.
    std::vector<double> rc, dc, pr, pd, px, rv;
};

// The benchmark's own stars (an even spiral over the sky), or random ones: uniform on the
// sphere, proper motions, parallaxes and radial velocities at random, in random order.
Catalog make_catalog(bool random) {
        Catalog k;
        const double golden = M_PI * (3.0 - std::sqrt(5.0));
        std::mt19937_64 g(42);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (std::size_t i = 0; i < kStars; ++i) {
            const double z = 1.0 - (static_cast<double>(i) + 0.5) * 2.0 / kStars;
            cat_entry e;
            if (random) {
                make_cat_entry("BNC", "random", static_cast<long>(i), 24.0 * u(g),
                               std::asin(2.0 * u(g) - 1.0) * 180.0 / M_PI, 200.0 * (u(g) - 0.5),
                               1000.0 * (u(g) - 0.5), 0.5 * u(g) * u(g), 200.0 * (u(g) - 0.5), &e);
            } else {
                make_cat_entry("BNC", "bench", static_cast<long>(i),
                               std::fmod(static_cast<double>(i) * golden, 2.0 * M_PI) * 12.0 / M_PI,
                               std::asin(z) * 180.0 / M_PI, 10.0 * std::sin(0.7 * i),
                               60.0 * std::cos(1.1 * i), 0.001 + 0.2 * std::fabs(std::sin(1.9 * i)),
                               30.0 * std::sin(2.3 * i), &e);
            }
            k.entries.push_back(e);
            const double dc = e.dec * ERFA_DD2R;
            k.rc.push_back(e.ra * 15.0 * ERFA_DD2R);
            k.dc.push_back(dc);
            k.pr.push_back(e.promora * 15.0 / 100.0 * ERFA_DAS2R / std::cos(dc));
            k.pd.push_back(e.promodec / 100.0 * ERFA_DAS2R);
            k.px.push_back(e.parallax);
            k.rv.push_back(e.radialvelocity);
        }
        return k;
}

const Catalog &catalog() {
    static const Catalog c = make_catalog(false);
    return c;
}
const Catalog &random_catalog() {
    static const Catalog c = make_catalog(true);
    return c;
}

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};

telva_context *context() {
    static std::unique_ptr<telva_context, ContextFree> ctx(
        telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
    return ctx.get();
}

const body kEarth = [] {
    body b;
    set_body(0, 3, "Earth", &b);
    return b;
}();

// The anchor: ERFA's context for the date once, then eraAtciq per star (CIRS places).
void BM_EraAtciq_PerStar(benchmark::State &state) {
    const Catalog &c = catalog();
    std::vector<double> ri(kStars), di(kStars);
    eraASTROM astrom;
    double eo;
    eraApci13(kDate, 0.0, &astrom, &eo);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kStars; ++i) {
            eraAtciq(c.rc[i], c.dc[i], c.pr[i], c.pd[i], c.px[i], c.rv[i], &astrom, &ri[i], &di[i]);
        }
        benchmark::DoNotOptimize(ri.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStars));
}
BENCHMARK(BM_EraAtciq_PerStar)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scalar loop a batch is made of: app_star_r on one context at one date.
void BM_AppStarR_Loop(benchmark::State &state) {
    const Catalog &c = catalog();
    std::vector<double> ra(kStars), dec(kStars);
    telva_context *ctx = context();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kStars; ++i) {
            app_star_r(ctx, kDate, &kEarth, &c.entries[i], &ra[i], &dec[i]);
        }
        benchmark::DoNotOptimize(ra.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStars));
}
BENCHMARK(BM_AppStarR_Loop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch on records, threads as the argument.
void BM_StarPlaces(benchmark::State &state) {
    const Catalog &c = catalog();
    std::vector<double> ra(kStars), dec(kStars);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        telva_star_places(context(), TELVA_PLACE_APPARENT, kDate, nullptr, 0.0, nullptr, kStars,
                          c.entries.data(), ra.data(), dec.data(), nullptr, threads);
        benchmark::DoNotOptimize(ra.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStars));
    state.counters["threads"] = threads;
}
BENCHMARK(BM_StarPlaces)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two with random stars, in one run with the above: the ratio of the two is the
// one to read.  Threads 0 is every core the policy gives (telva_batch_threads, fewer when
// other calls hold some).
void BM_EraAtciq_PerStar_Random(benchmark::State &state) {
    const Catalog &c = random_catalog();
    std::vector<double> ri(kStars), di(kStars);
    eraASTROM astrom;
    double eo;
    eraApci13(kDate, 0.0, &astrom, &eo);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kStars; ++i) {
            eraAtciq(c.rc[i], c.dc[i], c.pr[i], c.pd[i], c.px[i], c.rv[i], &astrom, &ri[i], &di[i]);
        }
        benchmark::DoNotOptimize(ri.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStars));
}
BENCHMARK(BM_EraAtciq_PerStar_Random)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StarPlaces_Random(benchmark::State &state) {
    const Catalog &c = random_catalog();
    std::vector<double> ra(kStars), dec(kStars);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        telva_star_places(context(), TELVA_PLACE_APPARENT, kDate, nullptr, 0.0, nullptr, kStars,
                          c.entries.data(), ra.data(), dec.data(), nullptr, threads);
        benchmark::DoNotOptimize(ra.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStars));
    state.counters["threads"] = threads;
}
BENCHMARK(BM_StarPlaces_Random)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch on columns (the Python package's path), one thread.
void BM_StarPlacesColumns(benchmark::State &state) {
    const Catalog &c = catalog();
    std::vector<double> ra(kStars), dec(kStars), col[6];
    for (auto &v : col) v.resize(kStars);
    for (std::size_t i = 0; i < kStars; ++i) {
        const cat_entry &e = c.entries[i];
        col[0][i] = e.ra;
        col[1][i] = e.dec;
        col[2][i] = e.promora;
        col[3][i] = e.promodec;
        col[4][i] = e.parallax;
        col[5][i] = e.radialvelocity;
    }
    const telva_star_columns cols{{col[0].data(), 1}, {col[1].data(), 1}, {col[2].data(), 1},
                                  {col[3].data(), 1}, {col[4].data(), 1}, {col[5].data(), 1}};
    for (auto _ : state) {
        telva_star_places_columns(context(), TELVA_PLACE_APPARENT, {&kDate, 0}, nullptr, {},
                                  nullptr, kStars, &cols, ra.data(), dec.data(), nullptr,
                                  static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(ra.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStars));
}
BENCHMARK(BM_StarPlacesColumns)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Moon every minute for a week, apparent, threads as the argument.
void BM_MoonPlaces(benchmark::State &state) {
    constexpr std::size_t n = 7 * 1440;
    std::vector<double> tjd(n), ra(n), dec(n), dis(n);
    for (std::size_t i = 0; i < n; ++i) tjd[i] = kDate + static_cast<double>(i) / 1440.0;
    body moon;
    set_body(0, 11, "Moon", &moon);
    for (auto _ : state) {
        telva_body_places(context(), TELVA_PLACE_APPARENT, &moon, nullptr, n, {tjd.data(), 1}, {},
                          nullptr, ra.data(), dec.data(), dis.data(), nullptr,
                          static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(ra.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_MoonPlaces)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
