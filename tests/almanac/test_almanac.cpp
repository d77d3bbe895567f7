// The almanac's searches: at every event the angle that defines it is at its level, the
// kinds follow each other in order, nothing is missed (a scan of exact places finds the
// same crossings), windows split in two give the same events, and the statuses; the event
// engine's angle search on functions whose crossings are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "almanac/almanac.hpp"
#include "context/context.hpp"
#include "events/search.hpp"
#include "telva_almanac.h"
#include "telva_model.h"
#include "telva_r.h"

namespace {

struct CtxFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using Ctx = std::unique_ptr<telva_context, CtxFree>;

Ctx context(int model) {
    Ctx c(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
    if (c) telva_context_set_model(c.get(), model);
    return c;
}

using Search = short (*)(telva_context *, double, double, telva_almanac_event *, int, int *);

std::vector<telva_almanac_event> run(Search search, telva_context *ctx, double a, double b, short *status = nullptr) {
    std::vector<telva_almanac_event> out(4000);
    int n = -1;
    const short st = search(ctx, a, b, out.data(), static_cast<int>(out.size()), &n);
    if (status) *status = st;
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

double wrap180(double d) {
    d = std::fmod(d, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

struct Case {
    const char *name;
    Search search;
    short first_kind;
    double min_gap, max_gap;  // days between consecutive events
    bool moon;
};
const Case kCases[] = {
    {"phases", telva_moon_phases, TELVA_ALMANAC_NEW_MOON, 5.8, 8.6, true},
    {"seasons", telva_seasons, TELVA_ALMANAC_MARCH_EQUINOX, 88.0, 94.5, false},
};
const int kModels[] = {TELVA_MODEL_IAU1976, TELVA_MODEL_IAU2006};

// The angle that defines the events of a case, from exact places.
double exact_angle(telva_context &ctx, const Case &c, double tt) {
    body sun{}, moon{};
    set_body(0, 10, "Sun", &sun);
    set_body(0, 11, "Moon", &moon);
    telva::almanac::EclipticPlace s{}, m{};
    EXPECT_EQ(telva::almanac::ecliptic_place(ctx, tt, 0.0, sun, s), 0);
    if (!c.moon) return s.longitude;
    EXPECT_EQ(telva::almanac::ecliptic_place(ctx, tt, 0.0, moon, m), 0);
    return std::fmod(m.longitude - s.longitude + 720.0, 360.0);
}

TEST(Almanac, EveryEventIsAtItsLevelInOrderAndNoneIsMissed) {
    for (const Case &c : kCases) {
        for (int model : kModels) {
            SCOPED_TRACE(std::string(c.name) + " model " + std::to_string(model));
            Ctx ctx = context(model);
            ASSERT_TRUE(ctx);
            // Two years from 1960, 2024 and 2050 (the seasons ten).
            for (double a : {2436935.5, 2460310.5, 2469500.5}) {
                const double b = a + (c.moon ? 730.0 : 3652.5);
                short st = -1;
                const auto ev = run(c.search, ctx.get(), a, b, &st);
                ASSERT_EQ(st, TELVA_ALMANAC_OK);
                ASSERT_FALSE(ev.empty());
                // A scan of exact places every quarter of a day (an eighth of the month for
                // the phases' shortest gap) counts the crossings of each level.
                const double step = c.moon ? 0.25 : 5.0;
                int crossings = 0;
                double prev = exact_angle(*ctx, c, a);
                for (double t = a + step;; t += step) {
                    const double tt = std::min(t, b), cur = exact_angle(*ctx, c, tt);
                    for (double level : {0.0, 90.0, 180.0, 270.0})
                        if (wrap180(prev - level) < 0.0 && wrap180(cur - level) >= 0.0 &&
                            std::fabs(wrap180(cur - prev)) < 90.0)
                            ++crossings;
                    prev = cur;
                    if (tt == b) break;
                }
                EXPECT_EQ(static_cast<int>(ev.size()), crossings);
                for (std::size_t i = 0; i < ev.size(); ++i) {
                    const auto &e = ev[i];
                    const double level = 90.0 * (e.kind - c.first_kind);
                    ASSERT_GE(e.kind, c.first_kind);
                    ASSERT_LE(e.kind, c.first_kind + 3);
                    EXPECT_EQ(e.tt1, a);
                    EXPECT_GT(e.tt2, 0.0);
                    EXPECT_LT(e.tt2, b - a);
                    // The angle at its level: 1 ms of the Moon's elongation is 1.5e-7 degrees;
                    // the IAU 1976 chain keeps its Earth and nutation for 1e-6 day (86 ms).
                    const double tol = model == TELVA_MODEL_IAU1976 ? (c.moon ? 2e-5 : 1.5e-6) : 2e-7;
                    EXPECT_NEAR(wrap180(e.quantity - level), 0.0, tol) << i;
                    EXPECT_NEAR(wrap180(exact_angle(*ctx, c, e.tt1 + e.tt2) - level), 0.0, tol) << i;
                    if (c.moon) {
                        const double want[] = {0.0, 0.5, 1.0, 0.5};
                        // The fraction at the quarters strays from a half by the Moon's latitude
                        // and the Sun's distance (under 0.01); new and full by the latitude.
                        EXPECT_NEAR(e.fraction, want[e.kind], e.kind % 2 ? 0.01 : 0.0075) << i;
                    } else {
                        EXPECT_EQ(e.fraction, 0.0);
                    }
                    if (i > 0) {
                        EXPECT_EQ(e.kind - c.first_kind, (ev[i - 1].kind - c.first_kind + 1) % 4) << i;
                        const double gap = e.tt2 - ev[i - 1].tt2;
                        EXPECT_GT(gap, c.min_gap) << i;
                        EXPECT_LT(gap, c.max_gap) << i;
                    }
                }
            }
        }
    }
}

TEST(Almanac, AWindowSplitInTwoGivesTheSameEvents) {
    for (const Case &c : kCases) {
        Ctx ctx = context(TELVA_MODEL_IAU2006);
        const double a = 2451544.5, b = a + (c.moon ? 120.0 : 1500.0);
        const auto whole = run(c.search, ctx.get(), a, b);
        // Split just after an event: the event is in the first part only.
        const double cut = whole[2].tt1 + whole[2].tt2 + 1e-4;
        auto first = run(c.search, ctx.get(), a, cut), second = run(c.search, ctx.get(), cut, b);
        ASSERT_EQ(first.size(), 3u) << c.name;
        ASSERT_EQ(first.size() + second.size(), whole.size()) << c.name;
        first.insert(first.end(), second.begin(), second.end());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(first[i].kind, whole[i].kind);
            EXPECT_NEAR((first[i].tt1 - whole[i].tt1) + (first[i].tt2 - whole[i].tt2), 0.0, 0.002 / 86400.0);
        }
    }
}

TEST(Almanac, Statuses) {
    Ctx ctx = context(TELVA_MODEL_IAU1976);
    telva_almanac_event ev[4];
    int n = -1;
    for (Search s : {telva_moon_phases, telva_seasons}) {
        EXPECT_EQ(s(nullptr, 2451545.0, 2451645.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(s(ctx.get(), 2451545.0, 2451645.0, ev, 4, nullptr), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(s(ctx.get(), 2451545.0, 2451645.0, nullptr, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(s(ctx.get(), 2451545.0, 2451645.0, ev, -1, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(s(ctx.get(), 2451645.0, 2451545.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(s(ctx.get(), 2451545.0, 2451545.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(s(ctx.get(), NAN, 2451545.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(s(ctx.get(), 2451545.0, INFINITY, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        // Past the file's end (2060): no events.
        n = -1;
        EXPECT_EQ(s(ctx.get(), 2473000.5, 2474500.5, ev, 4, &n), TELVA_ALMANAC_PLACE_FAILED);
        EXPECT_EQ(n, 0);
        // Capacity 0 counts nothing and says there was more.
        EXPECT_EQ(s(ctx.get(), 2451545.0, 2452545.0, nullptr, 0, &n), TELVA_ALMANAC_TRUNCATED);
        EXPECT_EQ(n, 0);
    }
    // Truncated: the first events kept.
    const auto all = run(telva_moon_phases, ctx.get(), 2451545.0, 2451645.0);
    ASSERT_GT(all.size(), 4u);
    EXPECT_EQ(telva_moon_phases(ctx.get(), 2451545.0, 2451645.0, ev, 4, &n), TELVA_ALMANAC_TRUNCATED);
    ASSERT_EQ(n, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[i].kind, all[static_cast<std::size_t>(i)].kind);
        EXPECT_EQ(ev[i].tt2, all[static_cast<std::size_t>(i)].tt2);
    }
    EXPECT_STREQ(telva_almanac_name(TELVA_ALMANAC_FULL_MOON), "full moon");
    EXPECT_STREQ(telva_almanac_name(TELVA_ALMANAC_DECEMBER_SOLSTICE), "December solstice");
    EXPECT_STREQ(telva_almanac_name(99), "unknown");
}

body planet(short number) {
    body b{};
    set_body(0, number, "planet", &b);
    return b;
}

std::vector<telva_almanac_event> run_body(short (*search)(telva_context *, const body *, double, double,
                                                          telva_almanac_event *, int, int *),
                                          telva_context *ctx, const body &b, double a, double z, short *status) {
    std::vector<telva_almanac_event> out(4000);
    int n = -1;
    *status = search(ctx, &b, a, z, out.data(), static_cast<int>(out.size()), &n);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

// Conjunctions and oppositions: the longitude difference at 0 or 180 degrees, the kinds in
// their order (Mercury's and Venus's conjunctions inferior and superior in turn, the outer
// planets' conjunctions and oppositions in turn), the inner planets at their phases.
TEST(Almanac, ConjunctionsAndOppositionsInTurn) {
    for (int model : kModels) {
        Ctx ctx = context(model);
        for (short number : {1, 2, 4, 5, 9}) {
            SCOPED_TRACE("planet " + std::to_string(number) + " model " + std::to_string(model));
            short st = -1;
            const double a = 2451544.5, z = a + (number <= 2 ? 1500.0 : 3000.0);
            const auto ev = run_body(telva_planet_conjunctions, ctx.get(), planet(number), a, z, &st);
            ASSERT_EQ(st, TELVA_ALMANAC_OK);
            ASSERT_GE(ev.size(), 4u);
            for (std::size_t i = 0; i < ev.size(); ++i) {
                const auto &e = ev[i];
                const bool inner = number <= 2;
                if (inner) {
                    ASSERT_NE(e.kind, TELVA_ALMANAC_OPPOSITION);
                } else {
                    ASSERT_NE(e.kind, TELVA_ALMANAC_INFERIOR_CONJUNCTION);
                }
                const double level = e.kind == TELVA_ALMANAC_OPPOSITION ? 180.0 : 0.0;
                EXPECT_NEAR(wrap180(e.quantity - level), 0.0, 2e-6) << i;
                // Full beyond the Sun or opposite it, dark between (the fraction of a
                // conjunction is 1 less a planet's latitude's share).
                if (e.kind == TELVA_ALMANAC_INFERIOR_CONJUNCTION) {
                    EXPECT_LT(e.fraction, 0.02) << i;
                } else {
                    EXPECT_GT(e.fraction, number == 4 ? 0.99 : 0.995) << i;
                }
                if (i > 0) {
                    EXPECT_NE(e.kind, ev[i - 1].kind) << i;
                    EXPECT_GT(e.tt2 - ev[i - 1].tt2, inner ? 18.0 : 150.0) << i;
                }
            }
        }
    }
}

// Greatest elongations: the angle falls on both sides, east and west in turn; the Moon's
// perigees and apogees in turn, at distances within their known ranges, and none missed (the
// extremes of the distance on exact places a quarter of a day apart).
TEST(Almanac, ElongationsAndApsidesAreExtremesInTurn) {
    for (int model : kModels) {
        SCOPED_TRACE("model " + std::to_string(model));
        Ctx ctx = context(model);
        body sun{}, moon{};
        set_body(0, 10, "Sun", &sun);
        set_body(0, 11, "Moon", &moon);
        const double a = 2460310.5, z = a + 800.0;
        for (short number : {1, 2}) {
            short st = -1;
            const auto ev = run_body(telva_greatest_elongations, ctx.get(), planet(number), a, z, &st);
            ASSERT_EQ(st, TELVA_ALMANAC_OK);
            ASSERT_GE(ev.size(), number == 1 ? 12u : 2u);
            for (std::size_t i = 0; i < ev.size(); ++i) {
                const auto &e = ev[i];
                const double t = e.tt1 + e.tt2;
                EXPECT_GT(e.quantity, number == 1 ? 17.5 : 45.0) << i;
                EXPECT_LT(e.quantity, number == 1 ? 28.0 : 47.5) << i;
                EXPECT_GT(e.fraction, 0.2) << i;
                EXPECT_LT(e.fraction, 0.65) << i;
                for (double h : {-1.0 / 24.0, 1.0 / 24.0}) {
                    telva::almanac::EclipticPlace p{}, s{};
                    ASSERT_EQ(telva::almanac::ecliptic_place(*ctx, t, h, planet(number), p), 0);
                    ASSERT_EQ(telva::almanac::ecliptic_place(*ctx, t, h, sun, s), 0);
                    const double c = p.u[0] * s.u[0] + p.u[1] * s.u[1] + p.u[2] * s.u[2];
                    EXPECT_LT(std::acos(c) * 57.29577951308232, e.quantity) << i;
                }
                if (i > 0) {
                    EXPECT_NE(e.kind, ev[i - 1].kind) << i;
                }
            }
        }
        short st = -1;
        const auto ap = run(telva_moon_apsides, ctx.get(), a, z, &st);
        ASSERT_EQ(st, TELVA_ALMANAC_OK);
        int extremes = 0;
        double d0 = 0, d1 = 0;
        for (double t = a; t <= z; t += 0.25) {
            telva::almanac::EclipticPlace m{};
            ASSERT_EQ(telva::almanac::ecliptic_place(*ctx, t, 0.0, moon, m), 0);
            if (t >= a + 0.5 && (d1 - d0) * (m.distance - d1) < 0) ++extremes;
            d0 = d1;
            d1 = m.distance;
        }
        EXPECT_EQ(static_cast<int>(ap.size()), extremes);
        for (std::size_t i = 0; i < ap.size(); ++i) {
            const auto &e = ap[i];
            if (e.kind == TELVA_ALMANAC_PERIGEE) {
                EXPECT_GT(e.quantity, 356000.0) << i;
                EXPECT_LT(e.quantity, 370500.0) << i;
            } else {
                ASSERT_EQ(e.kind, TELVA_ALMANAC_APOGEE);
                EXPECT_GT(e.quantity, 404000.0) << i;
                EXPECT_LT(e.quantity, 406800.0) << i;
            }
            if (i > 0) {
                EXPECT_NE(e.kind, ap[i - 1].kind) << i;
            }
        }
    }
}

TEST(Almanac, BodiesOfTheSearches) {
    Ctx ctx = context(TELVA_MODEL_IAU1976);
    telva_almanac_event ev[8];
    int n = -1;
    body minor{};
    minor.type = 1;
    minor.number = 1;
    for (short number : {3, 10, 11, 12, 0}) {
        const body b = planet(number);
        EXPECT_EQ(telva_planet_conjunctions(ctx.get(), &b, 2451545.0, 2451645.0, ev, 8, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(telva_greatest_elongations(ctx.get(), &b, 2451545.0, 2451645.0, ev, 8, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    }
    const body mars = planet(4);
    EXPECT_EQ(telva_greatest_elongations(ctx.get(), &mars, 2451545.0, 2451645.0, ev, 8, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_planet_conjunctions(ctx.get(), &minor, 2451545.0, 2451645.0, ev, 8, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_planet_conjunctions(ctx.get(), nullptr, 2451545.0, 2451645.0, ev, 8, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_moon_apsides(ctx.get(), 2451645.0, 2451545.0, ev, 8, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_moon_apsides(ctx.get(), 2473000.5, 2474500.5, ev, 8, &n), TELVA_ALMANAC_PLACE_FAILED);
    EXPECT_EQ(n, 0);
}

// Lunar eclipses against the canon's published values (Espenak and Meeus, Five Millennium
// Canon of Lunar Eclipses, NASA, Danjon's rule; greatest eclipse in TD, to the second): the
// greatest phase, the umbral magnitude (the canon's ephemeris and constants differ: 0.005),
// the contacts in order and those of the kind alone; Chauvenet's larger shadow gives larger
// magnitudes.
TEST(LunarEclipses, TheCanonsEclipsesInBothProfiles) {
    struct Known {
        double greatest_td;  // Julian date
        short kind;
        double umbral;
    };
    const auto jd = [](int d, int h, int m, int s) { return d + (h + (m + s / 60.0) / 60.0) / 24.0; };
    const Known known[] = {
        {2459360.5 + jd(0, 11, 19, 53), TELVA_ECLIPSE_TOTAL, 1.0095},    // 2021 May 26
        {2459891.5 + jd(0, 11, 0, 22), TELVA_ECLIPSE_TOTAL, 1.3589},           // 2022 Nov 8
        {2460748.5 + jd(0, 6, 59, 56), TELVA_ECLIPSE_TOTAL, 1.1783},           // 2025 Mar 14
        {2460069.5 + jd(0, 17, 24, 5), TELVA_ECLIPSE_PENUMBRAL, -0.0456},      // 2023 May 5
        {2460245.5 + jd(0, 20, 15, 18), TELVA_ECLIPSE_PARTIAL, 0.1221},        // 2023 Oct 28
    };
    for (int model : kModels) {
        Ctx ctx = context(model);
        std::vector<telva_lunar_eclipse> danjon(16), chauvenet(16);
        int nd = 0, nc = 0;
        const double a = 2459215.5, z = 2460950.5;  // 2021 to 2025 September
        ASSERT_EQ(telva_lunar_eclipses(ctx.get(), a, z, TELVA_SHADOW_DANJON, danjon.data(), 16, &nd), TELVA_ALMANAC_OK);
        ASSERT_EQ(telva_lunar_eclipses(ctx.get(), a, z, TELVA_SHADOW_CHAUVENET, chauvenet.data(), 16, &nc),
                  TELVA_ALMANAC_OK);
        ASSERT_EQ(nd, 10);
        ASSERT_EQ(nc, 10);
        for (const Known &k : known) {
            const auto it = std::find_if(danjon.begin(), danjon.begin() + nd, [&](const telva_lunar_eclipse &e) {
                return std::fabs(e.tt1 + e.greatest - k.greatest_td) < 0.01;
            });
            ASSERT_NE(it, danjon.begin() + nd) << k.greatest_td;
            EXPECT_NEAR((it->tt1 - k.greatest_td + it->greatest) * 86400.0, 0.0, 2.0) << k.greatest_td;
            EXPECT_EQ(it->kind, k.kind) << k.greatest_td;
            EXPECT_NEAR(it->umbral_magnitude, k.umbral, 0.005) << k.greatest_td;
        }
        for (int i = 0; i < nd; ++i) {
            const telva_lunar_eclipse &d = danjon[static_cast<std::size_t>(i)], &c = chauvenet[static_cast<std::size_t>(i)];
            EXPECT_EQ(d.kind, c.kind) << i;  // none of these near a limit
            EXPECT_NEAR(d.greatest, c.greatest, 1.0 / 86400.0) << i;
            EXPECT_GT(c.umbral_magnitude - d.umbral_magnitude, 0.005) << i;
            EXPECT_LT(c.umbral_magnitude - d.umbral_magnitude, 0.011) << i;
            EXPECT_GT(c.penumbral_magnitude, d.penumbral_magnitude) << i;
            EXPECT_GT(d.penumbral_magnitude, 0.0) << i;
            EXPECT_NEAR(d.penumbral_magnitude - d.umbral_magnitude, 1.0, 0.12) << i;  // the penumbra's width
            const bool umbral = d.kind != TELVA_ECLIPSE_PENUMBRAL, total = d.kind == TELVA_ECLIPSE_TOTAL;
            EXPECT_EQ(umbral, d.umbral_magnitude > 0.0) << i;
            EXPECT_EQ(total, d.umbral_magnitude > 1.0) << i;
            EXPECT_EQ(std::isnan(d.u1), !umbral) << i;
            EXPECT_EQ(std::isnan(d.u4), !umbral) << i;
            EXPECT_EQ(std::isnan(d.u2), !total) << i;
            EXPECT_EQ(std::isnan(d.u3), !total) << i;
            std::vector<double> order{d.p1};
            for (double t : {d.u1, d.u2, d.greatest, d.u3, d.u4})
                if (!std::isnan(t)) order.push_back(t);
            order.push_back(d.p4);
            EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << i;
            // The Moon's path is nearly straight: the contacts nearly symmetric about greatest.
            EXPECT_NEAR(d.p4 - d.greatest, d.greatest - d.p1, 120.0 / 86400.0) << i;
            EXPECT_LT(d.p4 - d.p1, 0.27) << i;
        }
    }
    Ctx ctx = context(TELVA_MODEL_IAU1976);
    telva_lunar_eclipse e[2];
    int n = -1;
    EXPECT_EQ(telva_lunar_eclipses(ctx.get(), 2459215.5, 2460950.5, 2, e, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_lunar_eclipses(ctx.get(), 2459215.5, 2460950.5, 0, e, 2, &n), TELVA_ALMANAC_TRUNCATED);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(telva_lunar_eclipses(ctx.get(), 2460950.5, 2459215.5, 0, e, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_lunar_eclipses(nullptr, 2459215.5, 2460950.5, 0, e, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_lunar_eclipses(ctx.get(), 2473000.5, 2474000.5, 0, e, 2, &n), TELVA_ALMANAC_PLACE_FAILED);
    EXPECT_STREQ(telva_eclipse_name(TELVA_ECLIPSE_PARTIAL), "partial");
}

// The chains' true obliquity is the same number whether a place of the date came first (the
// modern chain then reads its kept frame) or not, and the profiles' obliquities differ by
// their precession and nutation (under 0.1").
TEST(Almanac, TheTrueObliquityDoesNotDependOnWhatCameBefore) {
    body sun{};
    set_body(0, 10, "Sun", &sun);
    for (double tjd : {2436935.5, 2451545.0, 2460310.7, 2472000.25}) {
        double first[2], after[2];
        for (int model : kModels) {
            Ctx fresh = context(model), used = context(model);
            first[model] = fresh->chain->true_obliquity(*fresh, tjd);
            telva::almanac::EclipticPlace p{};
            ASSERT_EQ(telva::almanac::ecliptic_place(*used, tjd, 0.0, sun, p), 0);
            after[model] = used->chain->true_obliquity(*used, tjd);
            EXPECT_EQ(first[model], after[model]) << tjd << " model " << model;
        }
        EXPECT_NEAR((first[0] - first[1]) * 3600.0, 0.0, 0.1) << tjd;
        EXPECT_NE(first[0], first[1]) << tjd;
    }
}

// The engine's angle search on a function that turns both ways: an angle that swings by 100
// degrees about a slow drift crosses each level several times a swing, the crossings known
// from a fine scan of the function itself.
TEST(AngleCrossings, FindsEveryCrossingOfAnAngleThatTurnsBothWays) {
    int calls = 0;
    const auto f = [&](double t) {
        ++calls;
        return std::fmod(100.0 * std::sin(t) + 7.0 * t + 3600.0, 360.0);
    };
    const std::vector<double> levels{0.0, 180.0, 45.0};
    const double t0 = 0.3, t1 = 60.0;
    const auto found = telva::events::angle_crossings(f, t0, t1, 0.4, levels, 1e-3, 1e-10);
    std::vector<telva::events::LevelCrossing> want;
    const double h = 1e-4;
    for (double t = t0; t + h <= t1; t += h) {
        for (std::size_t li = 0; li < levels.size(); ++li) {
            const double g0 = telva::events::angle_offset(f(t), levels[li]);
            const double g1 = telva::events::angle_offset(f(t + h), levels[li]);
            if ((g0 < 0) != (g1 < 0) && std::fabs(g0 - g1) < 180.0) want.push_back({t, li, g0 < 0});
        }
    }
    ASSERT_EQ(found.size(), want.size());
    std::sort(want.begin(), want.end(), [](auto &x, auto &y) { return x.t < y.t; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].level, want[i].level) << i;
        EXPECT_EQ(found[i].rising, want[i].rising) << i;
        EXPECT_NEAR(found[i].t, want[i].t, h) << i;
        EXPECT_NEAR(telva::events::angle_offset(f(found[i].t), levels[found[i].level]), 0.0, 1e-6) << i;
        if (i > 0) {
            EXPECT_LE(found[i - 1].t, found[i].t);
        }
    }
}

}  // namespace
