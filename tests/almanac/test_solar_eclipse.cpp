// Solar eclipses and transits (telva_almanac.h): the place of a central eclipse's greatest
// phase sees it central, with the Moon's centre on the Sun's; contacts come in order; a
// window split in two gives the same events to the bit; the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "telva_almanac.h"
#include "telva_model.h"
#include "telva_r.h"

namespace {

struct CtxFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using Ctx = std::unique_ptr<telva_context, CtxFree>;

Ctx context() { return Ctx(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH)); }

constexpr double kJ2000 = 2451545.0;
const site_info kDallas{32.78, -96.80, 150.0, 10.0, 1010.0};

std::vector<telva_solar_eclipse> global(telva_context *ctx, double a, double b) {
    std::vector<telva_solar_eclipse> out(256);
    int n = 0;
    EXPECT_EQ(telva_solar_eclipses(ctx, a, b, nullptr, out.data(), 256, &n), TELVA_ALMANAC_OK);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::vector<telva_local_eclipse> local(telva_context *ctx, const site_info &site, double a, double b) {
    std::vector<telva_local_eclipse> out(64);
    int n = 0;
    EXPECT_EQ(telva_local_solar_eclipses(ctx, &site, a, b, nullptr, out.data(), 64, &n), TELVA_ALMANAC_OK);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(SolarEclipses, TheirPlaceOfGreatestEclipseSeesThemCentral) {
    Ctx ctx = context();
    ASSERT_TRUE(ctx);
    const double a = kJ2000, b = kJ2000 + 30 * 365.25;
    const auto found = global(ctx.get(), a, b);
    int central = 0;
    for (const auto &e : found) {
        if (!e.central) continue;
        ++central;
        const site_info there{e.latitude, e.longitude, 0.0, 10.0, 1010.0};
        const double tg = e.tt1 + e.greatest;
        const auto seen = local(ctx.get(), there, tg - 0.5, tg + 0.5);
        ASSERT_EQ(seen.size(), 1u) << tg;
        const telva_local_eclipse &l = seen[0];
        // Hybrids are total where the eclipse is greatest.
        EXPECT_EQ(l.kind, e.kind == TELVA_SOLAR_HYBRID ? TELVA_SOLAR_TOTAL : e.kind) << tg;
        // On the axis at greatest: the centres together within a few arcseconds there, the
        // maximum within a minute (the observer moves with the Earth's turning).
        EXPECT_LT(l.separation, 5.0) << tg;
        EXPECT_LT(std::fabs(l.tt1 + l.maximum - tg) * 86400.0, 60.0) << tg;
        EXPECT_NEAR(l.magnitude, e.magnitude, 2e-4) << tg;
        EXPECT_EQ(l.visible, 1) << tg;
        EXPECT_LT(l.c1, l.c2);
        EXPECT_LT(l.c2, l.maximum);
        EXPECT_LT(l.maximum, l.c3);
        EXPECT_LT(l.c3, l.c4);
        EXPECT_GT(e.magnitude, 0.9);
        EXPECT_LT(std::fabs(e.gamma), 1.0 + 1e-3);
    }
    EXPECT_GT(central, 30);
}

// The maximum is found to 0.1 s; the search's path to it starts from the new moon of its
// window's smooth model, so a split window may end 0.1 s apart, the magnitude there flat.  The
// contacts are refined to 1 ms; the default profile keeps the Earth's state for 1e-6 day
// (0.086 s), which bounds them there.
class SplitWindow : public ::testing::TestWithParam<int> {};

TEST_P(SplitWindow, GivesTheSameEvents) {
    Ctx ctx = context();
    ASSERT_TRUE(ctx);
    ASSERT_EQ(telva_context_set_model(ctx.get(), GetParam()), 0);
    const double contact = GetParam() == TELVA_MODEL_IAU2006 ? 0.002 : 0.1;
    const double a = kJ2000, m = kJ2000 + 1234.5678, b = kJ2000 + 3000.0;
    const auto whole = local(ctx.get(), kDallas, a, b);
    auto first = local(ctx.get(), kDallas, a, m);
    const auto second = local(ctx.get(), kDallas, m, b);
    first.insert(first.end(), second.begin(), second.end());
    ASSERT_EQ(whole.size(), first.size());
    ASSERT_GT(whole.size(), 2u);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_NEAR((whole[i].tt1 + whole[i].maximum - first[i].tt1 - first[i].maximum) * 86400.0, 0.0, 0.2);
        EXPECT_NEAR((whole[i].tt1 + whole[i].c1 - first[i].tt1 - first[i].c1) * 86400.0, 0.0, contact);
        EXPECT_NEAR((whole[i].tt1 + whole[i].c4 - first[i].tt1 - first[i].c4) * 86400.0, 0.0, contact);
        EXPECT_EQ(whole[i].kind, first[i].kind);
        EXPECT_NEAR(whole[i].magnitude, first[i].magnitude, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, SplitWindow, ::testing::Values(TELVA_MODEL_IAU1976, TELVA_MODEL_IAU2006));

TEST(Transits, ContactsInOrder) {
    Ctx ctx = context();
    ASSERT_TRUE(ctx);
    body mercury{};
    set_body(0, 1, "Mercury", &mercury);
    std::vector<telva_local_eclipse> out(16);
    int n = 0;
    // 1999-11-15: Mercury near the Sun's northern limb seen from the geocentre (its least
    // separation 15' 58", the Sun's radius 16' 12"), the inner contacts two minutes from
    // the outer ones.
    ASSERT_EQ(telva_transits(ctx.get(), &mercury, nullptr, 2451490.5, 2451500.5, nullptr, out.data(), 16, &n),
              TELVA_ALMANAC_OK);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0].kind, TELVA_SOLAR_ANNULAR);
    EXPECT_LT(out[0].c1, out[0].c2);
    EXPECT_LT(out[0].c2, out[0].maximum);
    EXPECT_LT(out[0].maximum, out[0].c3);
    EXPECT_LT(out[0].c3, out[0].c4);
    EXPECT_GT((out[0].c2 - out[0].c1) * 86400.0, 60.0);
    EXPECT_TRUE(std::isnan(out[0].altitude[2]));  // geocentric
    EXPECT_GT(out[0].separation, 900.0);  // near the limb: the Sun's radius is 969" in November
    EXPECT_LT(out[0].separation, 969.0 + 5.0);
    // 2019-11-11 from Dallas: whole, the Sun up at the maximum.
    ASSERT_EQ(telva_transits(ctx.get(), &mercury, &kDallas, 2458790.5, 2458800.5, nullptr, out.data(), 16, &n),
              TELVA_ALMANAC_OK);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0].kind, TELVA_SOLAR_ANNULAR);
    EXPECT_LT(out[0].c1, out[0].c2);
    EXPECT_LT(out[0].c3, out[0].c4);
    EXPECT_GT(out[0].altitude[2], 20.0);
    EXPECT_EQ(out[0].visible, 1);
}

// Contexts on threads at once (the TT - UT1 tables and the ephemeris file shared): each gives
// what one context alone gives, to the bit.
TEST(SolarEclipses, ThreadsOnTheirOwnContextsGiveTheSameBits) {
    Ctx alone = context();
    ASSERT_TRUE(alone);
    const double a = kJ2000 + 7000.0, b = a + 2000.0;
    const auto want = local(alone.get(), kDallas, a, b);
    ASSERT_FALSE(want.empty());
    constexpr int kThreads = 4;
    std::vector<std::vector<telva_local_eclipse>> got(kThreads);
    std::vector<std::thread> pool;
    for (int k = 0; k < kThreads; ++k)
        pool.emplace_back([&, k] {
            Ctx own = context();
            if (own) got[static_cast<std::size_t>(k)] = local(own.get(), kDallas, a, b);
        });
    for (auto &t : pool) t.join();
    for (const auto &g : got) {
        ASSERT_EQ(g.size(), want.size());
        for (std::size_t i = 0; i < g.size(); ++i) {
            EXPECT_EQ(g[i].c1, want[i].c1);
            EXPECT_EQ(g[i].maximum, want[i].maximum);
            EXPECT_EQ(g[i].c4, want[i].c4);
            EXPECT_EQ(g[i].obscuration, want[i].obscuration);
        }
    }
}

TEST(SolarEclipses, Statuses) {
    Ctx ctx = context();
    ASSERT_TRUE(ctx);
    telva_solar_eclipse g[4];
    telva_local_eclipse l[4];
    int n = -1;
    body venus{}, mars{};
    set_body(0, 2, "Venus", &venus);
    set_body(0, 4, "Mars", &mars);
    const telva_disk_radii bad{100.0, 1737.4, 1737.4}, good{695700.0, 1737.4, 1737.4};
    const double a = kJ2000, b = kJ2000 + 365.25;
    struct Case {
        short status;
        short got;
    };
    const Case cases[] = {
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_solar_eclipses(nullptr, a, b, nullptr, g, 4, &n)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_solar_eclipses(ctx.get(), b, a, nullptr, g, 4, &n)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_solar_eclipses(ctx.get(), a, NAN, nullptr, g, 4, &n)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_solar_eclipses(ctx.get(), a, b, nullptr, nullptr, 4, &n)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_solar_eclipses(ctx.get(), a, b, nullptr, g, -1, &n)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_solar_eclipses(ctx.get(), a, b, nullptr, g, 4, nullptr)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_solar_eclipses(ctx.get(), a, b, &bad, g, 4, &n)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_local_solar_eclipses(ctx.get(), nullptr, a, b, nullptr, l, 4, &n)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_transits(ctx.get(), &mars, nullptr, a, b, nullptr, l, 4, &n)},
        {TELVA_ALMANAC_BAD_ARGUMENT, telva_transits(ctx.get(), nullptr, nullptr, a, b, nullptr, l, 4, &n)},
        {TELVA_ALMANAC_PLACE_FAILED, telva_solar_eclipses(ctx.get(), 2473000.5, 2474000.5, nullptr, g, 4, &n)},
        {TELVA_ALMANAC_PLACE_FAILED, telva_transits(ctx.get(), &venus, nullptr, 2473000.5, 2474000.5, nullptr, l, 4, &n)},
        // Two eclipses in 2000 July (the 1st and the 31st), room for one.
        {TELVA_ALMANAC_TRUNCATED, telva_solar_eclipses(ctx.get(), 2451725.5, 2451760.5, &good, g, 1, &n)},
        {TELVA_ALMANAC_TRUNCATED, telva_solar_eclipses(ctx.get(), 2451725.5, 2451760.5, &good, nullptr, 0, &n)},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(cases[i].got, cases[i].status) << i;
    EXPECT_EQ(telva_solar_eclipses(ctx.get(), 2451725.5, 2451760.5, nullptr, g, 4, &n), TELVA_ALMANAC_OK);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(telva_solar_eclipse_name(TELVA_SOLAR_HYBRID), "hybrid");
    EXPECT_STREQ(telva_solar_eclipse_name(9), "unknown");
}

}  // namespace
