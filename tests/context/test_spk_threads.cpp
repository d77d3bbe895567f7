// An SPK kernel shared by contexts on many threads and by forked children: every state is
// the one a lone context computes, bit for bit (the kernel is immutable, each context keeps
// its own records, every read is positioned).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "ephemeris/spk_writer.hpp"
#include "telva_r.h"

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 6;
constexpr int kChildren = 3;
constexpr int kDates = 400;

// States of the Moon and the Earth about the Sun over kDates dates, from offset on.
std::vector<double> run(telva_context *ctx, double first, int offset) {
    std::vector<double> out(static_cast<std::size_t>(kDates) * 12, 0.0);
    for (int j = 0; j < kDates; ++j) {
        const int i = (j + offset) % kDates;
        const double t = first + 0.37 * i;  // through many of the Moon's four-day records
        double *o = out.data() + static_cast<std::size_t>(i) * 12;
        if (jpleph_r(ctx, t, 9, 10, o, o + 3) != 0 || jpleph_r(ctx, t, 2, 10, o + 6, o + 9) != 0) {
            o[0] = -1.0;
        }
    }
    return out;
}

bool same(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(SpkSharing, ThreadsAndForkedChildrenGetTheLoneContextsStates) {
    const spk_test::De405 de = spk_test::read_de405(TELVAC_EPHEMERIS_BUILD_PATH);
    if (de.count == 0) GTEST_SKIP() << "bundled ephemeris missing";
    char dir[] = "/tmp/telvac-spk-share-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/k.bsp";
    spk_test::save(path, spk_test::write_spk(spk_test::segments_from(de, 0, 12), true));

    telva_context *lone = telva_context_new(path.c_str());
    ASSERT_NE(lone, nullptr);
    double first, last;
    ASSERT_EQ(telva_context_span(lone, &first, &last), 0);
    const std::vector<double> serial = run(lone, first, 0);
    ASSERT_NE(serial[0], -1.0);
    telva_context_free(lone);

    telva_context *shared = telva_context_new(path.c_str());
    ASSERT_NE(shared, nullptr);
    std::vector<std::vector<double>> results(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            telva_context *mine = telva_context_clone(shared);
            results[static_cast<std::size_t>(k)] = run(mine, first, 67 * k);
            telva_context_free(mine);
        });
    }
    for (auto &t : threads) t.join();
    for (int k = 0; k < kThreads; ++k) EXPECT_TRUE(same(results[static_cast<std::size_t>(k)], serial)) << "thread " << k;

    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(same(run(shared, first, 131 * c), serial) ? 0 : 1);
        children.push_back(pid);
    }
    EXPECT_TRUE(same(run(shared, first, 11), serial));
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child's states differ";
    }
    telva_context_free(shared);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
