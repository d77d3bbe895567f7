// The orbit model's cost: one satellite per propagation (near-Earth and deep-space), and a
// catalogue of 30,000 satellites (the verification set's orbits repeated with shifted epochs
// and mean anomalies) every minute for a day on all cores.  The anchor, satellite.js in node,
// runs from bench/bench_satellite.sh in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "satellite/field.hpp"
#include "satellite/geometry.hpp"
#include "satellite/satellite.hpp"
#include "satellite/tle.hpp"
#include "telva_model.h"
#include "telva_r.h"

using namespace telva::satellite;

namespace {

const char *kLeo[2] = {"1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
                       "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"};
const char *kMolniya[2] = {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                           "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"};

Satellite make(const char *const lines[2]) {
    ElementSet e;
    parse_tle(lines[0], lines[1], false, e);
    return Satellite(e);
}

void one(benchmark::State &state, const char *const lines[2]) {
    const Satellite sat = make(lines);
    double minutes = 0.0;
    State s;
    for (auto _ : state) {
        sat.model().propagate(minutes, s);
        benchmark::DoNotOptimize(s);
        minutes += 1.0;
        if (minutes > 1440.0) minutes = 0.0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Sgp4NearEarth(benchmark::State &state) { one(state, kLeo); }
void BM_Sdp4Resonant(benchmark::State &state) { one(state, kMolniya); }
BENCHMARK(BM_Sgp4NearEarth);
BENCHMARK(BM_Sdp4Resonant);

std::vector<Satellite> catalogue(size_t n) {
    std::vector<ElementSet> base;
#ifdef TELVAC_SGP4_VERIFICATION_DIR
    std::ifstream in(std::string(TELVAC_SGP4_VERIFICATION_DIR) + "/SGP4-VER.TLE");
    std::string l1, line;
    while (std::getline(in, line)) {
        if (line.rfind("1 ", 0) == 0) l1 = line;
        if (line.rfind("2 ", 0) == 0 && !l1.empty()) {
            ElementSet e;
            if (parse_tle(l1, line.substr(0, 69), false, e) == kTleOk && Satellite(e).status() == kSgp4Ok)
                base.push_back(e);
        }
    }
#endif
    if (base.empty()) base.push_back(make(kLeo).elements());
    std::vector<Satellite> sats;
    sats.reserve(n);
    for (size_t i = 0; sats.size() < n; ++i) {
        ElementSet e = base[i % base.size()];
        const double k = static_cast<double>(i / base.size());
        e.epoch_jd = 2461040.5 - std::fmod(k * 0.37, 20.0);  // epochs within 20 days of the date
        e.mean_anomaly = std::fmod(e.mean_anomaly + 7.3 * k, 360.0);
        sats.emplace_back(e);
    }
    return sats;
}

void BM_CatalogueDayEveryMinute(benchmark::State &state) {
    const auto sats = catalogue(static_cast<size_t>(state.range(0)));
    std::vector<const Satellite *> ptrs;
    for (const auto &s : sats) ptrs.push_back(&s);
    std::vector<Instant> instants(1440);
    for (int k = 0; k < 1440; ++k) {
        instants[k].utc_high = instants[k].ut1_high = 2461041.5;
        instants[k].utc_low = instants[k].ut1_low = k / 1440.0;
    }
    std::vector<State> states;
    std::vector<int> statuses;
    for (auto _ : state) {
        states_of_many(ptrs, instants, state.range(1) != 0, 0, states, statuses);
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ptrs.size() * instants.size()));
}
BENCHMARK(BM_CatalogueDayEveryMinute)->Args({30000, 0})->Args({30000, 1})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A survey's exposure: which of the 30,000 satellites cross a field (radius 1 degree, and 0.1)
// seen from a site in ten minutes, on all cores; its anchor in the same run is the plain
// sampling of the same satellites every second of the window in the terrestrial frame
// (which alone could still step over a fast satellite crossing the small field).
void BM_FieldTenMinutes(benchmark::State &state) {
    const auto sats = catalogue(30000);
    std::vector<const Satellite *> ptrs;
    for (const auto &s : sats) ptrs.push_back(&s);
    std::unique_ptr<telva_context, void (*)(telva_context *)> ctx(telva_context_new_without_ephemeris(),
                                                                 telva_context_free);
    telva_context_set_model(ctx.get(), static_cast<int>(state.range(1)));
    const Vec3 site = site_position(31.9, -111.6, 2100.0, kWgs84);
    FieldQuery q;
    const double ra = 95.0 * M_PI / 180.0, dec = 20.0 * M_PI / 180.0;
    q.centre = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
    q.radius = static_cast<double>(state.range(0)) / 10.0 * M_PI / 180.0;
    q.site = &site;
    q.t0_high = 2461041.5;
    q.t0_low = 0.1;
    q.span_s = 600.0;
    q.tt_minus_utc = 69.184;
    size_t crossings = 0;
    for (auto _ : state) {
        const auto found = satellites_in_field(*ctx, ptrs, q, 0);
        crossings = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["crossings"] = static_cast<double>(crossings);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ptrs.size()));
}
BENCHMARK(BM_FieldTenMinutes)->Args({10, 0})->Args({1, 0})->Args({10, 1})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SampledEverySecondTenMinutes(benchmark::State &state) {
    const auto sats = catalogue(30000);
    std::vector<const Satellite *> ptrs;
    for (const auto &s : sats) ptrs.push_back(&s);
    std::vector<Instant> instants(600);
    for (int k = 0; k < 600; ++k) {
        instants[k].utc_high = instants[k].ut1_high = 2461041.5;
        instants[k].utc_low = instants[k].ut1_low = 0.1 + k / 86400.0;
    }
    std::vector<State> states;
    std::vector<int> statuses;
    for (auto _ : state) {
        states_of_many(ptrs, instants, true, 0, states, statuses);
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ptrs.size() * instants.size()));
}
BENCHMARK(BM_SampledEverySecondTenMinutes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
