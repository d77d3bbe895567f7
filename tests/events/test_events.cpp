// Rise, transit and set: at each event found the altitude is the standard altitude (or the
// hour angle 0) to what 0.05 s allows; circumpolar and never-rising objects; grazing passages;
// twilight order; the statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "civil/civil_state.hpp"
#include "events/events.hpp"
#include "telva_civil.h"
#include "telva_r.h"

namespace {

using telva::events::Sample;
using telva::events::Target;
using telva::events::Found;
using telva::events::Search;

body make_planet(short number) {
    body b;
    set_body(0, number, "object", &b);
    return b;
}

cat_entry make_star(double ra, double dec) {
    cat_entry s;
    make_cat_entry("TST", "star", 1, ra, dec, 0.0, 0.0, 0.0, 0.0, &s);
    return s;
}

struct Site {
    const char *name;
    site_info site;
};
const Site kSites[] = {
    {"Greenwich", {51.4769, -0.0005, 46.0, 10.0, 1010.0}},
    {"Sydney", {-33.8688, 151.2093, 58.0, 20.0, 1015.0}},
    {"Tromso", {69.6492, 18.9553, 10.0, -5.0, 1000.0}},
};
const double kStarts[] = {2438830.5, 2447892.5, 2460600.5, 2471000.5};  // 1965, 1990, 2024, 2052

std::vector<telva_event> events_of(const body *p, const cat_entry *s, const site_info &site, double a,
                                   double b, short options, short *status = nullptr, short *always = nullptr) {
    std::vector<telva_event> out(64);
    int count = 0;
    short up = 0;
    const short st = rise_transit_set(p, s, &site, a, b, options, out.data(), 64, &count, &up);
    if (status) *status = st;
    if (always) *always = up;
    out.resize(static_cast<std::size_t>(count));
    return out;
}

TEST(Events, AltitudeAtEachEventIsTheStandardAltitude) {
    const body objects[] = {make_planet(10), make_planet(11), make_planet(4), make_planet(5)};
    const cat_entry star = make_star(5.242, -8.2);
    int checked = 0;
    for (const Site &s : kSites) {
        for (double start : kStarts) {
            for (int k = 0; k <= 4; ++k) {
                const body *p = k < 4 ? &objects[k] : nullptr;
                for (short weather : {0, TELVA_EV_WEATHER}) {
                    const auto evs = events_of(p, &star, s.site, start, start + 2.0,
                                               TELVA_EV_RISE_SET | TELVA_EV_TRANSIT | TELVA_EV_TWILIGHT | weather);
                    const Target t(p, &star, s.site);
                    for (const telva_event &e : evs) {
                        short st = 0;
                        const auto at = t.at(e.jd_utc, st);
                        ASSERT_TRUE(at.has_value());
                        // How fast the quantity changes there: 0.05 s either way bounds the error.
                        const double dt = 0.05 / 86400.0;
                        const auto before = t.at(e.jd_utc - dt, st), after = t.at(e.jd_utc + dt, st);
                        double value, target, change;
                        if (e.kind == TELVA_EVENT_TRANSIT) {
                            value = at->hour_angle, target = 0.0;
                            change = std::fabs(after->hour_angle - before->hour_angle);
                        } else {
                            value = at->altitude;
                            change = std::fabs(after->altitude - before->altitude);
                            target = e.kind <= TELVA_EVENT_SET ? telva::events::standard_altitude(t, *at, s.site, weather != 0)
                                   : e.kind <= TELVA_EVENT_CIVIL_DUSK ? -6.0
                                   : e.kind <= TELVA_EVENT_NAUTICAL_DUSK ? -12.0 : -18.0;
                        }
                        EXPECT_LE(std::fabs(value - target), change + 1e-9)
                            << s.name << ' ' << start << ' ' << k << ' ' << event_name(e.kind) << ' ' << e.jd_utc;
                        EXPECT_NEAR(e.altitude, at->altitude, 1e-5);
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 500);
}

TEST(Events, CircumpolarAndNeverRising) {
    const site_info tromso = kSites[2].site;
    const body sun = make_planet(10);
    struct Case {
        const char *what;
        const body *planet;
        cat_entry star;
        double start;
        short always;
    };
    const Case kCases[] = {
        {"Sun at midsummer", &sun, {}, 2460482.5, TELVA_EV_ALWAYS_UP},
        {"Sun at midwinter", &sun, {}, 2460665.5, TELVA_EV_NEVER_UP},
        {"star at +60", nullptr, make_star(9.0, 60.0), 2460600.5, TELVA_EV_ALWAYS_UP},
        {"star at -40", nullptr, make_star(9.0, -40.0), 2460600.5, TELVA_EV_NEVER_UP},
        {"star at 0", nullptr, make_star(9.0, 0.0), 2460600.5, TELVA_EV_RISES_AND_SETS},
    };
    for (const Case &c : kCases) {
        short status = -1, always = -1;
        const auto evs = events_of(c.planet, &c.star, tromso, c.start, c.start + 1.0,
                                   TELVA_EV_RISE_SET | TELVA_EV_TRANSIT, &status, &always);
        EXPECT_EQ(status, TELVA_CIVIL_OK) << c.what;
        EXPECT_EQ(always, c.always) << c.what;
        int transits = 0, others = 0;
        for (const auto &e : evs) (e.kind == TELVA_EVENT_TRANSIT ? transits : others)++;
        EXPECT_EQ(transits, 1) << c.what;  // one upper transit a day, up or not
        EXPECT_EQ(others, c.always == TELVA_EV_RISES_AND_SETS ? 2 : 0) << c.what;
    }
}

// A star whose highest point is a few arcminutes above the standard altitude: up for a few
// minutes only, between two samples of the search.
TEST(Events, GrazingPassagesAreFound) {
    const site_info site = kSites[2].site;
    const double start = 2460600.5;
    for (double above_deg : {0.03, 0.1, 0.3}) {
        // Upper culmination altitude 90 - lat + dec; put it just above -0.5667 degrees.  At
        // RA 6h precession leaves the declination alone; nutation and aberration move it by
        // less than 0.01 degrees.
        const double dec = site.latitude - 90.0 - 0.5667 + above_deg;
        const cat_entry star = make_star(6.0, dec);
        const auto evs = events_of(nullptr, &star, site, start, start + 1.0, TELVA_EV_RISE_SET);
        ASSERT_EQ(evs.size(), 2u) << above_deg;
        EXPECT_EQ(evs[0].kind, TELVA_EVENT_RISE);
        EXPECT_EQ(evs[1].kind, TELVA_EVENT_SET);
        EXPECT_LT((evs[1].jd_utc - evs[0].jd_utc) * 1440.0, 120.0) << above_deg;
    }
}

TEST(Events, TwilightsComeInOrder) {
    const body sun = make_planet(10);
    const auto evs = events_of(&sun, nullptr, kSites[0].site, 2460600.5, 2460601.5,
                               TELVA_EV_RISE_SET | TELVA_EV_TWILIGHT);
    std::vector<short> kinds;
    for (const auto &e : evs) kinds.push_back(e.kind);
    const std::vector<short> want = {TELVA_EVENT_ASTRO_DAWN, TELVA_EVENT_NAUTICAL_DAWN, TELVA_EVENT_CIVIL_DAWN,
                                     TELVA_EVENT_RISE, TELVA_EVENT_SET, TELVA_EVENT_CIVIL_DUSK,
                                     TELVA_EVENT_NAUTICAL_DUSK, TELVA_EVENT_ASTRO_DUSK};
    EXPECT_EQ(kinds, want);
}

TEST(Events, Statuses) {
    const body sun = make_planet(10);
    const site_info site = kSites[0].site;
    telva_event evs[4];
    int count = 9;
    short always = 9;
    EXPECT_EQ(rise_transit_set(&sun, nullptr, &site, 2460600.5, 2460610.5, 3, evs, 4, &count, &always), TELVA_EV_TRUNCATED);
    EXPECT_EQ(count, 4);
    for (int i = 1; i < 4; ++i) EXPECT_LT(evs[i - 1].jd_utc, evs[i].jd_utc);
    struct Bad {
        const char *what;
        const body *planet;
        const site_info *site;
        double a, b;
        short status;
    };
    site_info far = site;
    far.latitude = 91.0;
    const body minor = [] { body b; set_body(1, 5, "minor", &b); return b; }();
    const Bad kBad[] = {
        {"no object", nullptr, &site, 2460600.5, 2460601.5, TELVA_CIVIL_BAD_ARGUMENT},
        {"no site", &sun, nullptr, 2460600.5, 2460601.5, TELVA_CIVIL_BAD_ARGUMENT},
        {"reversed", &sun, &site, 2460601.5, 2460600.5, TELVA_CIVIL_BAD_ARGUMENT},
        {"too long", &sun, &site, 2460000.5, 2460600.5, TELVA_CIVIL_BAD_ARGUMENT},
        {"NaN", &sun, &site, std::nan(""), 2460600.5, TELVA_CIVIL_BAD_ARGUMENT},
        {"latitude", &sun, &far, 2460600.5, 2460601.5, TELVA_CIVIL_BAD_ARGUMENT},
        {"minor planet", &minor, &site, 2460600.5, 2460601.5, TELVA_CIVIL_BAD_ARGUMENT},
        {"outside the ephemeris", &sun, &site, 2480000.5, 2480001.5, TELVA_EV_PLACE_FAILED},
    };
    for (const Bad &b : kBad) {
        count = 9;
        EXPECT_EQ(rise_transit_set(b.planet, nullptr, b.site, b.a, b.b, 3, evs, 4, &count, &always), b.status) << b.what;
        EXPECT_EQ(count, 0) << b.what;
    }
    EXPECT_STREQ(event_name(TELVA_EVENT_NAUTICAL_DUSK), "nautical dusk");
    EXPECT_STREQ(event_name(42), "unknown");
}

// The fast search (model samples, exact refinement) against the exact search, both ways: the
// same events in the same order, each within 0.05 s of the other's, the same always and
// status, at sites from the equator to the polar circles: polar day and night at 78 N, the
// last short days before the polar night at 69.6 N (down to minutes), the Moon's grazing
// passages in the Arctic, a grazing star, planets, twilights and weather.
TEST(Events, FastSearchAgreesWithTheExactSearch) {
    const body sun = make_planet(10), moon = make_planet(11), mars = make_planet(4),
               venus = make_planet(2);
    const site_info quito{-0.18, -78.47, 2850.0, 14.0, 730.0}, tromso{69.6, 18.95, 10.0, -5.0, 1000.0},
        yamal{69.6, 75.0, 0.0, -10.0, 1010.0}, longyear{78.22, 15.65, 10.0, -15.0, 1005.0}, mcmurdo{-77.85, 166.67, 10.0, -20.0, 990.0};
    const short all = TELVA_EV_RISE_SET | TELVA_EV_TRANSIT;
    // Lower culmination at Tromso 0.01 degree below and above the standard altitude.
    const cat_entry grazing_low = make_star(3.0, 90.0 - tromso.latitude - 0.5667 - 0.01),
                    grazing_high = make_star(3.0, 90.0 - tromso.latitude - 0.5667 + 0.01);
    struct Case {
        const char *what;
        const body *planet;
        const cat_entry *star;
        site_info site;
        double start, days;
        short options;
    };
    const Case kCases[] = {
        {"Sun, equator, a month, twilight", &sun, nullptr, quito, 2460600.5, 30.0, all | TELVA_EV_TWILIGHT},
        {"Sun, 69.6 N, into the polar night", &sun, nullptr, tromso, 2460630.5, 14.0, all},
        {"Sun, 69.6 N 75 E, a 14-minute day", &sun, nullptr, yamal, 2460630.5, 14.0, all | TELVA_EV_TWILIGHT},
        {"Sun, 69.6 N, out of the polar night", &sun, nullptr, tromso, 2460680.5, 10.0, all | TELVA_EV_WEATHER},
        {"Sun, 78 N, polar day begins", &sun, nullptr, longyear, 2460415.5, 20.0, all | TELVA_EV_TWILIGHT},
        {"Sun, 78 S, polar night begins", &sun, nullptr, mcmurdo, 2460420.5, 20.0, all},
        {"Moon, 69.6 N, two months", &moon, nullptr, tromso, 2460600.5, 60.0, all},
        {"Moon, 78 N, two months", &moon, nullptr, longyear, 2460480.5, 60.0, all | TELVA_EV_WEATHER},
        {"Moon, equator", &moon, nullptr, quito, 2460600.5, 30.0, all},
        {"Mars, 69.6 N", &mars, nullptr, tromso, 2460600.5, 30.0, all},
        {"Venus, 78 S", &venus, nullptr, mcmurdo, 2460600.5, 30.0, all},
        {"star grazing below, 69.6 N", nullptr, &grazing_low, tromso, 2460600.5, 10.0, all},
        {"star grazing above, 69.6 N", nullptr, &grazing_high, tromso, 2460600.5, 10.0, all},
        {"Moon, 69.6 N, four hours", &moon, nullptr, tromso, 2460600.6, 0.17, all},
        {"Sun, 69.6 N 75 E, the 14-minute day alone", &sun, nullptr, yamal, 2460641.7, 0.15, all},
        {"star grazing above, 69.6 N, one night", nullptr, &grazing_high, tromso, 2460600.3, 0.5, all},
        {"Sun, equator, ninety minutes", &sun, nullptr, quito, 2460600.92, 0.0625, all},
        {"Sun, equator, forty minutes", &sun, nullptr, quito, 2460600.93, 0.028, all},
    };
    telva_context *base = telva_context_new(nullptr);
    ASSERT_NE(base, nullptr);
    struct Root {
        double jd;    // UTC Julian date
        double rate;  // of the function's change there, arcseconds (or hour angle) a second
    };
    // The root near an event of the altitude's (or hour angle's) difference from its target,
    // from two places 0.2 s apart each computed on a fresh context, so that nothing computed
    // before is reused.
    const auto fresh_root = [&](const Case &c, const Found &e) {
        const bool weather = (c.options & TELVA_EV_WEATHER) != 0;
        const double h = 0.1 / 86400.0;
        double v[2];
        for (int k = 0; k < 2; ++k) {
            telva_context *fresh = telva_context_clone(base);
            const Target t(*fresh, c.planet, c.star, c.site);
            short st = 0;
            const auto s = t.at(e.sample.jd_utc + (k == 0 ? -h : h), st);
            telva_context_free(fresh);
            const double target = e.kind == TELVA_EVENT_TRANSIT ? 0.0
                                  : e.kind <= TELVA_EVENT_SET   ? telva::events::standard_altitude(t, *s, c.site, weather)
                                  : e.kind <= TELVA_EVENT_CIVIL_DUSK ? -6.0
                                  : e.kind <= TELVA_EVENT_NAUTICAL_DUSK ? -12.0
                                                                       : -18.0;
            v[k] = (e.kind == TELVA_EVENT_TRANSIT ? s->hour_angle : s->altitude) - target;
        }
        const double slope = (v[1] - v[0]) / (2.0 * h);
        return Root{e.sample.jd_utc - h - v[0] / slope, std::fabs(slope) * 3600.0 / 86400.0};
    };
    double worst = 0.0, shortest_day = 1e9;
    int events = 0, slow = 0;
    for (const Case &c : kCases) {
        const Target t(c.planet, c.star, c.site);
        short st_exact = -1, st_fast = -1, up_exact = -1, up_fast = -1;
        const auto exact = telva::events::find_events(t, c.site, c.start, c.start + c.days, c.options,
                                                      st_exact, up_exact, Search::exact);
        const auto fast = telva::events::find_events(t, c.site, c.start, c.start + c.days, c.options,
                                                     st_fast, up_fast, Search::fast);
        EXPECT_EQ(st_fast, st_exact) << c.what;
        EXPECT_EQ(up_fast, up_exact) << c.what;
        ASSERT_EQ(fast.size(), exact.size()) << c.what;
        for (std::size_t i = 0; i < exact.size(); ++i) {
            EXPECT_EQ(fast[i].kind, exact[i].kind) << c.what << " event " << i;
            const double diff = std::fabs(fast[i].sample.jd_utc - exact[i].sample.jd_utc) * 86400.0;
            // The exact search's last bisection steps are closer than the library's 1e-6 day
            // reuse of the Earth state, so its altitudes there carry that reuse's small jumps
            // (0.02" seen for the Moon); where the object moves slowly (a grazing set) they
            // shift its root by more than 0.05 s.  Both searches are held to the root of
            // places computed afresh, and to each other where the object moves at 1"/s or more.
            const Root clean = fresh_root(c, fast[i]);
            EXPECT_LE(std::fabs(fast[i].sample.jd_utc - clean.jd) * 86400.0, 0.025) << c.what << " event " << i;
            EXPECT_LE(std::fabs(exact[i].sample.jd_utc - clean.jd) * 86400.0, 0.025 + 0.05 / clean.rate)
                << c.what << " event " << i;
            if (clean.rate >= 1.0) {
                EXPECT_LE(diff, 0.05) << c.what << " event " << i << " kind " << exact[i].kind;
            } else {
                ++slow;
            }
            worst = std::max(worst, diff);
            if (diff > 0.03)
                std::printf("  %s: event %zu kind %d at %.6f differs by %.4f s\n", c.what, i, exact[i].kind,
                            exact[i].sample.jd_utc, diff);
            if (c.planet == &sun && exact[i].kind == TELVA_EVENT_SET && i > 0) {
                // The rise before this set (transits in between).
                for (std::size_t j = i; j-- > 0;) {
                    if (exact[j].kind == TELVA_EVENT_RISE) {
                        shortest_day = std::min(shortest_day, (exact[i].sample.jd_utc - exact[j].sample.jd_utc) * 1440.0);
                        break;
                    }
                    if (exact[j].kind == TELVA_EVENT_SET) break;
                }
            }
        }
        events += static_cast<int>(exact.size());
    }
    std::printf("fast against exact search: %d events (%d slower than 1\"/s), largest difference %.4f s; "
                "shortest day %.1f min\n", events, slow, worst, shortest_day);
    telva_context_free(base);
    EXPECT_GT(events, 500);
    EXPECT_LT(shortest_day, 15.0);  // the table reaches a day of 14 minutes
}

// rise_transit_set_r on a context gives what rise_transit_set gives on the default context,
// bit for bit, and leaves the default context alone.
TEST(Events, OnAContextAsOnTheDefaultContext) {
    telva_context *ctx = telva_context_new(nullptr);
    ASSERT_NE(ctx, nullptr);
    const body moon = make_planet(11), sun = make_planet(10);
    for (const body *b : {&moon, &sun}) {
        telva_event a[64], c[64];
        int na = 0, nc = 0;
        short ua = -1, uc = -1;
        const short sa = rise_transit_set(b, nullptr, &kSites[2].site, 2460600.5, 2460610.5, 7, a, 64, &na, &ua);
        const short sc = rise_transit_set_r(ctx, b, nullptr, &kSites[2].site, 2460600.5, 2460610.5, 7, c, 64, &nc, &uc);
        EXPECT_EQ(sa, sc);
        EXPECT_EQ(ua, uc);
        ASSERT_EQ(na, nc);
        EXPECT_GT(na, 10);
        for (int i = 0; i < na; ++i) {
            EXPECT_EQ(a[i].kind, c[i].kind);
            EXPECT_EQ(std::memcmp(&a[i].jd_utc, &c[i].jd_utc, sizeof(double)), 0) << i;
            EXPECT_EQ(std::memcmp(&a[i].altitude, &c[i].altitude, sizeof(double)), 0) << i;
            EXPECT_EQ(std::memcmp(&a[i].azimuth, &c[i].azimuth, sizeof(double)), 0) << i;
        }
    }
    int n = 9;
    telva_event e[4];
    EXPECT_EQ(rise_transit_set_r(nullptr, &sun, nullptr, &kSites[0].site, 2460600.5, 2460601.5, 3, e, 4, &n, nullptr),
              TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(n, 0);
    telva_context_free(ctx);
}

// A catalog in one call: each star's events, statuses and always flags as rise_transit_set_r
// gives them on a fresh clone, bit for bit, on one thread, three and the default; circumpolar,
// never rising and grazing stars among them, and a capacity that truncates some.
TEST(Events, StarsInOneCallAsStarByStar) {
    telva_context *ctx = telva_context_new(nullptr);
    ASSERT_NE(ctx, nullptr);
    const site_info site = kSites[2].site;  // Tromso
    std::vector<cat_entry> stars;
    for (int i = 0; i < 70; ++i) stars.push_back(make_star(0.37 * i, -30.0 + 1.7 * i));  // up to +87
    stars.push_back(make_star(6.0, site.latitude - 90.0 - 0.5667 + 0.03));  // grazing above
    stars.push_back(make_star(3.0, 90.0 - site.latitude - 0.5667 - 0.01));  // grazing below
    const std::size_t n = stars.size();
    const int capacity = 3;
    const double a = 2460600.5, b = 2460601.7;
    const short options = TELVA_EV_RISE_SET | TELVA_EV_TRANSIT;
    std::vector<telva_event> want(n * capacity);
    std::vector<int> want_count(n);
    std::vector<short> want_up(n), want_status(n);
    int truncated = 0, circumpolar = 0, never = 0;
    for (std::size_t i = 0; i < n; ++i) {
        telva_context *fresh = telva_context_clone(ctx);
        want_status[i] = rise_transit_set_r(fresh, nullptr, &stars[i], &site, a, b, options, &want[i * capacity],
                                            capacity, &want_count[i], &want_up[i]);
        telva_context_free(fresh);
        truncated += want_status[i] == TELVA_EV_TRUNCATED;
        circumpolar += want_up[i] == TELVA_EV_ALWAYS_UP;
        never += want_up[i] == TELVA_EV_NEVER_UP;
    }
    EXPECT_GT(truncated, 10);
    EXPECT_GT(circumpolar, 5);
    EXPECT_GT(never, 5);
    for (int threads : {1, 3, 0}) {
        std::vector<telva_event> got(n * capacity);
        std::vector<int> count(n, -1);
        std::vector<short> up(n, -1), status(n, -1);
        EXPECT_EQ(rise_transit_set_stars_r(ctx, n, stars.data(), &site, a, b, options, got.data(), capacity,
                                           count.data(), up.data(), status.data(), threads),
                  0);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(status[i], want_status[i]) << threads << " star " << i;
            EXPECT_EQ(up[i], want_up[i]) << threads << " star " << i;
            ASSERT_EQ(count[i], want_count[i]) << threads << " star " << i;
            for (int k = 0; k < count[i]; ++k) {
                const telva_event &g = got[i * capacity + k], &w = want[i * capacity + k];
                EXPECT_EQ(g.kind, w.kind);
                EXPECT_EQ(std::memcmp(&g.jd_utc, &w.jd_utc, sizeof(double)), 0) << threads << " star " << i;
                EXPECT_EQ(std::memcmp(&g.altitude, &w.altitude, sizeof(double)), 0) << threads << " star " << i;
            }
        }
    }
    // Failures per star are counted; bad arguments write nothing.
    std::vector<int> count(n, -1);
    std::vector<short> status(n, -1);
    std::vector<telva_event> got(n * capacity);
    EXPECT_EQ(rise_transit_set_stars_r(ctx, n, stars.data(), &site, 2480000.5, 2480001.5, options, got.data(),
                                       capacity, count.data(), nullptr, status.data(), 2),
              static_cast<long>(n));
    EXPECT_EQ(status[0], TELVA_EV_PLACE_FAILED);
    EXPECT_EQ(count[n - 1], 0);
    count.assign(n, -1);
    EXPECT_EQ(rise_transit_set_stars_r(nullptr, n, stars.data(), &site, a, b, options, got.data(), capacity,
                                       count.data(), nullptr, status.data(), 1),
              -1);
    EXPECT_EQ(rise_transit_set_stars_r(ctx, n, stars.data(), &site, a, b, options, got.data(), capacity,
                                       count.data(), nullptr, status.data(), -1),
              -1);
    EXPECT_EQ(count[0], -1);
    telva_context_free(ctx);
}

}  // namespace
