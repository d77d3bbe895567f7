// Worker threads of the batches and of the catalog's rising and setting: how many a call
// gets, and running them.
//
// A call's workers are threads of its own, started for the call; the calling thread is one
// of them.  No worker computes after its call returns and no pool is kept between calls
// (a thread the system had not yet run when its call ended ends as soon as it runs), so
// nothing spins or sleeps between calls (a loaded machine loses no core to an idle pool), a
// forked child starts its own threads like any process, and the caller's OpenMP settings
// and runtime are left as they are for its own code.  The caller waits for the others on a
// condition variable, a passive wait, and only for those that began (Door); the threads
// are joined afterwards (Stragglers).
//
// threads = 0 takes the cores (telva_batch_threads) only as far as the work pays for them:
// a worker costs a thread's start, a clone of the context and the frames it makes again, so
// each one is given at least a minimum amount of work (estimated by the caller in
// nanoseconds of one core), there are never more workers than chunks of work, and calls
// running at once share the cores (WorkerShare).  An explicit count is honoured up to the
// cores and the chunks.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <omp.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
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
// the cores, than chunks, or (for threads = 0) than work / kMinWorkPerWorkerNs nor than the
// cores that other calls' workers leave free.  A call made inside the caller's own OpenMP
// parallel region where that runtime would not nest another one runs on the calling
// thread, as a nested region would.
//   threads  the caller's count, >= 0
//   chunks   pieces of work a worker takes at a time, >= 1
//   work_ns  the call's estimated work, nanoseconds of one core
//   busy     workers of other calls running in this process now
inline int worker_count(int threads, std::size_t chunks, double work_ns, int busy = 0) {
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
        const std::size_t taken = busy > 0 ? static_cast<std::size_t>(busy) : 0;
        const std::size_t left = taken < cores ? cores - taken : 0;
        if (wanted > left) wanted = left;
    }
    return wanted < 1 ? 1 : static_cast<int>(wanted);
}

// The workers of all calls running in this process (the calling threads included): the only
// process-wide state of the batches, a count that holds no computed value.  A child of fork()
// starts at 0: the threads of calls running in the parent are not in the child.
inline std::atomic<int> &busy_workers() {
    static std::atomic<int> busy{0};
    static const bool watched = [] {
        pthread_atfork(nullptr, nullptr, [] { busy_workers().store(0); });
        return true;
    }();
    (void)watched;
    return busy;
}

// A call's share of the cores: worker_count's workers for it, counted in busy_workers while
// the share lives, so that concurrent calls with threads = 0 (the threads of a Dask worker,
// say) together start no more workers than the cores.  Two calls that count at once may both
// see the cores free; each then gives back what the other took first, down to one worker.
class WorkerShare {
  public:
    WorkerShare(int threads, std::size_t chunks, double work_ns) {
        std::atomic<int> &busy = busy_workers();
        count_ = worker_count(threads, chunks, work_ns, busy.load());
        const int before = busy.fetch_add(count_);
        if (threads == 0 && count_ > 1) {
            const int left = available_cores() - before;
            const int keep = left < 1 ? 1 : (left < count_ ? left : count_);
            busy -= count_ - keep;
            count_ = keep;
        }
    }
    ~WorkerShare() { busy_workers() -= count_; }
    WorkerShare(const WorkerShare &) = delete;
    WorkerShare &operator=(const WorkerShare &) = delete;
    int count() const { return count_; }

  private:
    int count_ = 1;
};

// The door of one call's workers.  A started worker goes in only while the call is open; the
// call closes it once its own thread finds no more work, and then waits for those inside
// only.  A worker that the system starts late (a loaded machine may take milliseconds to give
// a new thread a core) so costs the call nothing: it finds the door closed and ends without
// touching the call.  The door is shared with the threads and lives as long as the last.
class Door {
  public:
    bool enter() {
        std::lock_guard<std::mutex> hold(mutex_);
        if (closed_) return false;
        ++inside_;
        return true;
    }
    void leave() {
        std::lock_guard<std::mutex> hold(mutex_);
        if (--inside_ == 0) left_.notify_all();
    }
    // Closes the door and waits (passively) until no worker is inside.
    void close() {
        std::unique_lock<std::mutex> hold(mutex_);
        closed_ = true;
        left_.wait(hold, [this] { return inside_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable left_;
    bool closed_ = false;
    int inside_ = 0;
};

// The worker threads of past calls that may still be ending (each ends as soon as the
// system runs it and it finds its call's door closed).  Those that have ended are joined
// when a later call keeps one, all of them before a fork() (so that the child is forked
// from a process with no thread of ours left over) and at exit.
class Stragglers {
  public:
    static Stragglers &all() {
        static Stragglers list;
        static const bool watched = [] {
            pthread_atfork([] { all().before_fork(); }, [] { all().mutex_.unlock(); },
                           [] { all().mutex_.unlock(); });
            return true;
        }();
        (void)watched;
        return list;
    }
    // Keeps t, whose function sets *ended last, and joins the threads kept that have ended.
    void keep(std::thread t, std::shared_ptr<std::atomic<bool>> ended) {
        std::lock_guard<std::mutex> hold(mutex_);
        join_ended();
        try {
            threads_.reserve(threads_.size() + 1);
        } catch (const std::bad_alloc &) {
            t.join();  // no room to keep it: wait for it to end
            return;
        }
        threads_.push_back({std::move(t), std::move(ended)});
    }
    ~Stragglers() { join_all(); }

  private:
    struct Kept {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    Stragglers() = default;
    void join_ended() {
        for (std::size_t i = 0; i < threads_.size();) {
            if (threads_[i].ended->load()) {
                threads_[i].thread.join();
                threads_[i] = std::move(threads_.back());
                threads_.pop_back();
            } else {
                ++i;
            }
        }
    }
    void join_all() {
        for (Kept &k : threads_) k.thread.join();
        threads_.clear();
    }
    // Held from here through the fork; released in the parent and the child.
    void before_fork() {
        mutex_.lock();
        join_all();
    }
    std::mutex mutex_;
    std::vector<Kept> threads_;
};

// Runs work(w) for w in [0, workers), w = 0 on the calling thread, the others on threads
// started here; returns when the calling thread's work has returned and every other worker
// that began has returned (the threads that began are joined then, those that the system
// has not run yet later: Stragglers).  A worker that begins only after the calling
// thread's work returned does not run.  So work must
// share its pieces out through an atomic counter and take pieces until none are left,
// whatever its w: the workers that run then take them all between them, and work(0)
// returns only when every piece is taken.  The same holds when a thread cannot be started.
// work must not throw.
template <typename Work>
void run_workers(int workers, Work &work) {
    if (workers <= 1) {
        work(0);
        return;
    }
    struct Started {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
        std::shared_ptr<std::atomic<bool>> began;
    };
    std::vector<Started> started;
    try {
        started.reserve(static_cast<std::size_t>(workers - 1));
    } catch (const std::bad_alloc &) {
        work(0);
        return;
    }
    const auto door = std::make_shared<Door>();
    Work *const job = &work;
    for (int w = 1; w < workers; ++w) {
        try {
            auto ended = std::make_shared<std::atomic<bool>>(false);
            auto began = std::make_shared<std::atomic<bool>>(false);
            std::thread t([door, job, w, ended, began] {
                began->store(true);
                if (door->enter()) {
                    (*job)(w);
                    door->leave();
                }
                ended->store(true);
            });
            started.push_back({std::move(t), std::move(ended), std::move(began)});
        } catch (const std::system_error &) {
            break;  // fewer threads than asked: those running share the work
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    work(0);
    door->close();
    // A thread that began is ending now (it left the door or found it closed): joined here.
    // One the system has not run yet would keep the caller waiting for a core: kept.
    for (Started &s : started) {
        if (s.began->load()) {
            s.thread.join();
        } else {
            Stragglers::all().keep(std::move(s.thread), std::move(s.ended));
        }
    }
}

}  // namespace telva::batch
