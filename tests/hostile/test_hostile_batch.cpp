// The batch functions of telva_r.h given hostile sizes and thread counts: thread counts far
// above the cores (capped, never a crash), element counts whose arrays could not exist
// (refused with TELVA_BATCH_TOO_MANY, nothing written).  Each call under a time limit.
// The ctest entry hostile.batch_omp_num_threads runs these with OMP_NUM_THREADS far beyond
// any machine as well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "telva_r.h"

namespace {

constexpr unsigned kCallSeconds = 120;

extern "C" void on_batch_alarm(int) {
    constexpr char kMsg[] = "\nhostile batch call did not return in time\n";
    (void)!write(2, kMsg, sizeof kMsg - 1);
    _exit(3);
}

struct Watch {
    Watch() {
        std::signal(SIGALRM, on_batch_alarm);
        alarm(kCallSeconds);
    }
    ~Watch() { alarm(0); }
};

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using ContextPtr = std::unique_ptr<telva_context, ContextFree>;

std::vector<cat_entry> stars(std::size_t n) {
    std::vector<cat_entry> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        make_cat_entry("", "", 0, 24.0 * static_cast<double>(i) / static_cast<double>(n),
                       -80.0 + 160.0 * static_cast<double>(i % 97) / 96.0, 1.0, -2.0, 0.01, 5.0,
                       &s[i]);
    }
    return s;
}

bool same_bytes(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Thread counts far above the cores give the one-thread bytes; threads = 0 too, whatever
// OMP_NUM_THREADS says.
TEST(HostileBatch, HugeThreadCountsAreCappedAtTheCores) {
    ContextPtr ctx(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
    ASSERT_NE(ctx, nullptr);
    const int cores = telva_batch_threads();
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, static_cast<int>(sysconf(_SC_NPROCESSORS_CONF)));
    const std::size_t n = 20000;
    const auto s = stars(n);
    const double tjd = 2460310.5;
    std::vector<double> ra1(n), dec1(n);
    ASSERT_EQ(telva_star_places(ctx.get(), TELVA_PLACE_APPARENT, tjd, nullptr, 0.0, nullptr, n,
                                s.data(), ra1.data(), dec1.data(), nullptr, 1),
              0);
    std::vector<double> tj(n, tjd);
    for (const int threads : {0, 60000, 100000, INT_MAX}) {
        SCOPED_TRACE(threads);
        Watch w;
        std::vector<double> ra(n), dec(n), dis(n), more(n);
        std::vector<short> st(n, 5);
        EXPECT_EQ(telva_star_places(ctx.get(), TELVA_PLACE_APPARENT, tjd, nullptr, 0.0, nullptr,
                                    n, s.data(), ra.data(), dec.data(), st.data(), threads),
                  0);
        EXPECT_TRUE(same_bytes(ra, ra1) && same_bytes(dec, dec1));
        EXPECT_EQ(std::count(st.begin(), st.end(), short{0}), static_cast<long>(n));
        body moon;
        set_body(0, 11, "Moon", &moon);
        EXPECT_EQ(telva_body_places(ctx.get(), TELVA_PLACE_APPARENT, &moon, nullptr, 2000,
                                    {tj.data(), 1}, {}, nullptr, ra.data(), dec.data(),
                                    dis.data(), nullptr, threads),
                  0);
        const site_info site{51.5, 0.0, 10.0, 10.0, 1010.0};
        EXPECT_EQ(telva_horizon(ctx.get(), 2000, {tj.data(), 1}, {}, 0.0, 0.0, &site,
                                {ra1.data(), 1}, {dec1.data(), 1}, 0, ra.data(), dec.data(),
                                dis.data(), more.data(), threads),
                  0);
    }
}

// Element counts whose arrays cannot exist, through every batch: TELVA_BATCH_TOO_MANY, and
// nothing written (the buffers are real but small; a batch that went ahead would run past
// them or, with n wrapped, compute nothing and report success).
TEST(HostileBatch, ElementCountsBeyondAnyArrayAreRefused) {
    ContextPtr ctx(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
    ASSERT_NE(ctx, nullptr);
    const auto s = stars(4);
    double tjd = 2460310.5;
    double out[4] = {5, 5, 5, 5};
    short st[4] = {5, 5, 5, 5};
    const std::size_t ns[] = {SIZE_MAX, SIZE_MAX / 2, static_cast<std::size_t>(PTRDIFF_MAX),
                              static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(double) + 1};
    body moon;
    set_body(0, 11, "Moon", &moon);
    const site_info site{51.5, 0.0, 10.0, 10.0, 1010.0};
    for (const std::size_t n : ns) {
        SCOPED_TRACE(n);
        Watch w;
        EXPECT_EQ(telva_star_places(ctx.get(), TELVA_PLACE_APPARENT, tjd, nullptr, 0.0, nullptr,
                                    n, s.data(), out, out, st, 1),
                  TELVA_BATCH_TOO_MANY);
        const telva_star_columns cols{{out, 1}, {out, 1}, {}, {}, {}, {}};
        EXPECT_EQ(telva_star_places_columns(ctx.get(), TELVA_PLACE_APPARENT, {&tjd, 0}, nullptr,
                                            {}, nullptr, n, &cols, out, out, st, 0),
                  TELVA_BATCH_TOO_MANY);
        EXPECT_EQ(telva_body_places(ctx.get(), TELVA_PLACE_APPARENT, &moon, nullptr, n,
                                    {&tjd, 0}, {}, nullptr, out, out, out, st, 0),
                  TELVA_BATCH_TOO_MANY);
        EXPECT_EQ(telva_horizon(ctx.get(), n, {&tjd, 0}, {}, 0.0, 0.0, &site, {&tjd, 0},
                                {&tjd, 0}, 0, out, out, out, out, 0),
                  TELVA_BATCH_TOO_MANY);
    }
    // A count that fits with stride 1 but not with the column's stride.
    const std::size_t n = static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(double) / 4;
    const telva_star_columns strided{{out, 8}, {out, 0}, {}, {}, {}, {}};
    EXPECT_EQ(telva_star_places_columns(ctx.get(), TELVA_PLACE_APPARENT, {&tjd, 0}, nullptr, {},
                                        nullptr, n, &strided, out, out, st, 0),
              TELVA_BATCH_TOO_MANY);
    const telva_star_columns most_negative{{out, PTRDIFF_MIN}, {out, 0}, {}, {}, {}, {}};
    EXPECT_EQ(telva_star_places_columns(ctx.get(), TELVA_PLACE_APPARENT, {&tjd, 0}, nullptr, {},
                                        nullptr, 2, &most_negative, out, out, st, 0),
              TELVA_BATCH_TOO_MANY);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(out[i] == 5 && st[i] == 5) << i;
}

}  // namespace
