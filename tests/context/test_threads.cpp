// Places from several threads at once, through the unsuffixed functions (each thread its own
// default context) and through contexts, equal bit for bit and status for status to the same
// requests made one thread after another; and the settings that stay process-wide (the pole
// offsets, the loaded ephemeris) seen by every thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "context_test_util.hpp"

using namespace context_test;

namespace {

constexpr int kThreads = 8;

// Lets a group of threads begin together.
class StartLine {
public:
    explicit StartLine(int n) : waiting_(n) {}
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(m_);
        if (--waiting_ == 0) {
            cv_.notify_all();
            return;
        }
        cv_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int waiting_;
};

// The table from date number k, in a thread of its own (a fresh default context) that runs
// alone, or on a fresh context when use_context.
std::vector<double> serial_run(int k, bool use_context) {
    std::vector<double> out;
    if (use_context) {
        telva_context *ctx = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
        run_table(ctx, k, out);
        telva_context_free(ctx);
    } else {
        std::thread t([&] { run_table(nullptr, k, out); });
        t.join();
    }
    return out;
}

// The serial results of the table from each date number, made once.
const std::vector<std::vector<double>> &reference() {
    static const std::vector<std::vector<double>> r = [] {
        setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
        std::vector<std::vector<double>> v;
        for (int k = 0; k < kThreads; ++k) v.push_back(serial_run(k, false));
        return v;
    }();
    return r;
}

// mode 0: every thread unsuffixed; 1: every thread on a context of its own (clones of one);
// 2: the two mixed.
void concurrent(int mode, int rounds) {
    const auto &ref = reference();
    telva_context *parent = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
    ASSERT_EQ(telva_context_ephemeris_status(parent), 0);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::vector<double>> results(kThreads);
        StartLine start(kThreads);
        std::vector<std::thread> threads;
        for (int k = 0; k < kThreads; ++k) {
            const bool use_context = mode == 1 || (mode == 2 && k % 2 == 1);
            threads.emplace_back([&, k, use_context] {
                telva_context *ctx = use_context ? telva_context_clone(parent) : nullptr;
                start.arrive_and_wait();
                run_table(ctx, k, results[k]);
                telva_context_free(ctx);
            });
        }
        for (auto &t : threads) t.join();
        for (int k = 0; k < kThreads; ++k) {
            EXPECT_EQ(first_difference(results[k], ref[k]), -1)
                << "mode " << mode << " round " << round << " thread " << k;
        }
    }
    telva_context_free(parent);
}

TEST(Threads, SerialRunsOnContextsEqualTheUnsuffixedOnes) {
    const auto &ref = reference();
    for (int k = 0; k < kThreads; ++k) {
        const std::vector<double> r = serial_run(k, true);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(first_difference(r, ref[k]), -1) << "table from date " << k;
    }
    // The table is not trivially the same from every date.
    EXPECT_NE(first_difference(ref[0], ref[1]), -1);
}

TEST(Threads, UnsuffixedFromEightThreads) { concurrent(0, 20); }
TEST(Threads, ContextsFromEightThreads) { concurrent(1, 20); }
TEST(Threads, MixedFromEightThreads) { concurrent(2, 20); }

// cel_pole in one thread reaches every thread's next call, also one whose kept nutation and
// rotations are of the same date; a context keeps its own offsets.
TEST(Threads, PoleOffsetsAreProcessWideForTheDefaultContexts) {
    setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
    const double d = 2458849.9;
    const body earth = major_body(3);
    const cat_entry s = star(18.6, 38.8, 1.7, 28.6, 0.13, -13.5);
    struct Seen {
        double dpsi, deps, ra, dec;
    };
    auto look = [&](telva_context *ctx) {
        Seen v{};
        double mobl, tobl, eq;
        if (ctx) {
            earthtilt_r(ctx, d, &mobl, &tobl, &eq, &v.dpsi, &v.deps);
            app_star_r(ctx, d, &earth, &s, &v.ra, &v.dec);
        } else {
            earthtilt(d, &mobl, &tobl, &eq, &v.dpsi, &v.deps);
            app_star(d, &earth, &s, &v.ra, &v.dec);
        }
        return v;
    };
    telva_context *own = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    Seen before{}, after{}, own_after{};
    std::thread worker([&] {
        before = look(nullptr);
        {
            std::unique_lock<std::mutex> lock(m);
            stage = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return stage == 2; });
        }
        after = look(nullptr);
        own_after = look(own);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stage == 1; });
        cel_pole(0.1, -0.05);
        stage = 2;
        cv.notify_all();
    }
    worker.join();
    Seen fresh{};
    std::thread late([&] { fresh = look(nullptr); });
    late.join();
    cel_pole(0.0, 0.0);

    EXPECT_EQ(after.dpsi, before.dpsi + 0.1);
    EXPECT_EQ(after.deps, before.deps + -0.05);
    EXPECT_NE(after.ra, before.ra) << "the kept rotation followed the new offsets";
    EXPECT_EQ(fresh.dpsi, after.dpsi) << "a thread started later sees them too";
    EXPECT_EQ(fresh.ra, after.ra);
    EXPECT_EQ(own_after.dpsi, before.dpsi) << "a context keeps its own offsets (zero)";
    EXPECT_EQ(own_after.ra, before.ra);
    telva_context_free(own);
}

// A load made in one thread (Initialize_Ephemeris) is the file of every default context from
// its next call on, and drops what each kept from the file before.
TEST(Threads, ALoadIsSeenByEveryThread) {
    setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
    double pos[3], vel[3];
    ASSERT_EQ(solarsystem(2455197.5, 3, 0, pos, vel), 0);
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    short st_after = -1;
    std::thread worker([&] {
        double p[3], v[3];
        EXPECT_EQ(solarsystem(2455197.5, 3, 0, p, v), 0);
        {
            std::unique_lock<std::mutex> lock(m);
            stage = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return stage == 2; });
        }
        st_after = solarsystem(2455197.5, 3, 0, p, v);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stage == 1; });
        testing::internal::CaptureStdout();
        EXPECT_EQ(Initialize_Ephemeris("/nonexistent/de405.bin"), TELVA_EPH_LOAD_OPEN_OR_DENUM);
        testing::internal::GetCapturedStdout();
        // Until the next request retries with the name set, no thread is served from the old
        // file's kept values; the retry then loads the bundled file again.
        stage = 2;
        cv.notify_all();
    }
    worker.join();
    EXPECT_EQ(st_after, 0) << "the failed load is retried with the name set";
    EXPECT_EQ(solarsystem(2455197.5, 3, 0, pos, vel), 0);
}

}  // namespace
