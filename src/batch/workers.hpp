// Worker threads of the batches and of the catalog's rising and setting: how many a call
// gets, and running them.
//
// A call's workers are threads of its own, started for the call and joined before it
// returns; the calling thread is one of them.  No thread outlives a call, so nothing spins
// or sleeps between calls (a loaded machine loses no core to an idle pool), a forked child
// starts its own threads like any process, and the caller's OpenMP settings and runtime
// are left as they are for its own code.  The caller waits for the others by joining them,
// a passive wait.
//
// threads = 0 takes the cores (telva_batch_threads) only as far as the work pays for them:
// a worker costs a thread's start, a clone of the context and the frames it makes again, so
// each one is given at least a minimum amount of work (estimated by the caller in
// nanoseconds of one core), and there are never more workers than chunks of work.  An
// explicit count is honoured up to the cores and the chunks.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <omp.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace telva::batch {

// The least work that pays for one more worker under threads = 0, in nanoseconds of one
// core.  A worker's start (thread, context clone, its first frame) costs some 50-150 us on
// this kind of machine; 1 ms of work per worker keeps that under a tenth of the gain, and a
// batch with less than 2 ms of work runs on the calling thread.
constexpr double kMinWorkPerWorkerNs = 1.0e6;

// The cores this process may run on (its CPU affinity), at least 1.
inline int available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    const int n = omp_get_num_procs();
    return n >= 1 ? n : 1;
}

// The thread count of threads = 0 (telva_batch_threads): the cores, or OMP_NUM_THREADS when
// that is set and smaller.
inline int default_threads() {
    const int cores = available_cores();
    if (const char *env = std::getenv("OMP_NUM_THREADS"); env && *env) {
        const int t = omp_get_max_threads();
        if (t >= 1) return t < cores ? t : cores;
    }
    return cores;
}

// The workers of a call: threads as asked (0: the default policy above), never more than
// the cores, than chunks, or (for threads = 0) than work / kMinWorkPerWorkerNs.  A call made
// inside the caller's own OpenMP parallel region where that runtime would not nest another
// one runs on the calling thread, as a nested region would.
//   threads  the caller's count, >= 0
//   chunks   pieces of work a worker takes at a time, >= 1
//   work_ns  the call's estimated work, nanoseconds of one core
inline int worker_count(int threads, std::size_t chunks, double work_ns) {
    if (omp_in_parallel() && omp_get_active_level() >= omp_get_max_active_levels()) return 1;
    std::size_t wanted = threads == 0 ? static_cast<std::size_t>(default_threads())
                                      : static_cast<std::size_t>(threads);
    const auto cores = static_cast<std::size_t>(available_cores());
    if (wanted > cores) wanted = cores;
    if (wanted > chunks) wanted = chunks;
    if (threads == 0) {
        const double paying = work_ns / kMinWorkPerWorkerNs;
        if (paying < static_cast<double>(wanted))
            wanted = paying < 1.0 ? 1 : static_cast<std::size_t>(paying);
    }
    return wanted < 1 ? 1 : static_cast<int>(wanted);
}

// Runs work(w) for w in [0, workers) at once, w = 0 on the calling thread, the others on
// threads started here; returns when all have returned.  When a thread cannot be started
// the work of the workers not started is not run: work must share its pieces out through
// an atomic counter, so that the workers running take them all.  work must not throw.
// Returns the number of workers that ran (>= 1).
template <typename Work>
int run_workers(int workers, Work work) {
    std::vector<std::thread> pool;
    try {
        pool.reserve(static_cast<std::size_t>(workers > 1 ? workers - 1 : 0));
        for (int w = 1; w < workers; ++w) pool.emplace_back(work, w);
    } catch (const std::system_error &) {
        // Fewer threads than asked: those running share the work.
    } catch (const std::bad_alloc &) {
    }
    work(0);
    for (std::thread &t : pool) t.join();
    return static_cast<int>(pool.size()) + 1;
}

}  // namespace telva::batch
