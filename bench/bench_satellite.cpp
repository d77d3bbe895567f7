// The orbit model's cost: one satellite per propagation (near-Earth and deep-space), and a
// catalogue of 30,000 satellites (the verification set's orbits repeated with shifted epochs
// and mean anomalies) every minute for a day on all cores.  The anchor, satellite.js in node,
// runs from bench/bench_satellite.sh in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "satellite/satellite.hpp"
#include "satellite/tle.hpp"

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

} // namespace
