// Many satellites at many instants: each worker takes satellites a few at a time and runs
// each over every instant, the same computation as one satellite at one instant (a
// deep-space resonance's integration resumed from the instant before where it lies on the
// way: the same steps, the same bits).
#include <algorithm>
#include <atomic>

#include "batch/workers.hpp"
#include "satellite/satellite.hpp"

namespace telva::satellite {

void states_of_many(const std::vector<const Satellite *> &satellites, const std::vector<Instant> &instants,
                    bool earth_fixed, int threads, std::vector<State> &states, std::vector<int> &statuses) {
    const std::size_t n = satellites.size(), m = instants.size();
    states.assign(n * m, State{});
    statuses.assign(n * m, kSgp4Ok);
    if (n == 0 || m == 0) return;

    constexpr std::size_t kPerChunk = 8;
    const std::size_t chunks = (n + kPerChunk - 1) / kPerChunk;
    // About 1 us a propagation, half again in the terrestrial frame.
    const double work_ns = static_cast<double>(n) * static_cast<double>(m) * (earth_fixed ? 1500.0 : 1000.0);
    batch::WorkerShare share(threads, chunks, work_ns);
    std::atomic<std::size_t> next{0};
    auto work = [&](int) {
        for (;;) {
            const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks) return;
            const std::size_t end = std::min(n, (c + 1) * kPerChunk);
            for (std::size_t i = c * kPerChunk; i < end; ++i) {
                Resonance resume;  // one satellite's run of instants steps each stretch once
                for (std::size_t j = 0; j < m; ++j) {
                    const Instant &t = instants[j];
                    State s;
                    const int st = satellites[i]->teme(t.utc_high, t.utc_low, s, &resume);
                    const std::size_t k = i * m + j;
                    statuses[k] = st;
                    if (st != kSgp4Ok && st != kSgp4Decayed) continue;
                    states[k] = earth_fixed ? teme_to_itrs(s, t.ut1_high, t.ut1_low, t.xp, t.yp) : s;
                }
            }
        }
    };
    batch::run_workers(share.count(), work);
}

} // namespace telva::satellite
