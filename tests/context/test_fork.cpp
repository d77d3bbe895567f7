// Forked processes after a request in the parent: parent and children share the opened file
// but read with positioned reads, so each gets the records it asks for.  Parent and children
// compute at the same time; every state and place equals the serial one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "context_test_util.hpp"

using namespace context_test;

namespace {

constexpr int kChildren = 4;
constexpr int kRequests = 3000;

// Dates over the bundled file, jumping between records, never on a record boundary.
double date_of(int i) { return 2451600.63 + (i * 7919 % 14000) + 0.37 * (i % 11); }

// The Moon's barycentric state and its apparent place at every date, from first on.
std::vector<double> moon_run(telva_context *ctx, int first) {
    std::vector<double> out;
    const body earth = major_body(3), moon = major_body(11);
    for (int n = 0; n < kRequests; ++n) {
        const double tjd = date_of((first + n) % kRequests);
        double pos[3], vel[3], ra, dec, dis;
        const short s1 = ctx ? solarsystem_r(ctx, tjd, 11, 0, pos, vel)
                             : solarsystem(tjd, 11, 0, pos, vel);
        const short s2 = ctx ? app_planet_r(ctx, tjd, &moon, &earth, &ra, &dec, &dis)
                             : app_planet(tjd, &moon, &earth, &ra, &dec, &dis);
        out.insert(out.end(), {double(s1), pos[0], pos[1], pos[2], vel[0], double(s2), ra, dec, dis});
    }
    // Back in the order of the dates, so that runs from different starts compare.
    std::vector<double> ordered(out.size());
    const std::size_t w = out.size() / kRequests;
    for (int n = 0; n < kRequests; ++n) {
        const int i = (first + n) % kRequests;
        std::memcpy(&ordered[i * w], &out[n * w], w * sizeof(double));
    }
    return ordered;
}

long count_wrong(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return static_cast<long>(b.size());
    long wrong = 0;
    for (std::size_t i = 0; i < a.size(); ++i) wrong += std::memcmp(&a[i], &b[i], sizeof(double)) != 0;
    return wrong;
}

TEST(Fork, ChildrenAndParentComputeConcurrently) {
    setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
    telva_context *serial_ctx = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
    const std::vector<double> serial = moon_run(serial_ctx, 0);
    telva_context_free(serial_ctx);
    // The parent's request: the file is open and a record is held before the fork.
    double pos[3], vel[3];
    ASSERT_EQ(solarsystem(2455197.5, 11, 0, pos, vel), 0);
    // A context made before the fork is shared with the children too.
    telva_context *shared = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);

    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            char byte;
            (void)!read(go[0], &byte, 1);  // start together with the parent
            const long wrong = count_wrong(moon_run(nullptr, 700 * c), serial) +
                               count_wrong(moon_run(shared, 350 * c), serial);
            _exit(wrong == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // releases every child
    const long parent_wrong = count_wrong(moon_run(nullptr, 1500), serial) +
                              count_wrong(moon_run(shared, 2200), serial);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a child computed places that differ from the serial ones";
    }
    EXPECT_EQ(parent_wrong, 0);
    telva_context_free(shared);
}

}  // namespace
