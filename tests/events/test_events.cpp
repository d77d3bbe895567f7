// Rise, transit and set: at each event found the altitude is the standard altitude (or the
// hour angle 0) to what 0.05 s allows; circumpolar and never-rising objects; grazing passages;
// twilight order; the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "civil/civil_state.hpp"
#include "events/events.hpp"
#include "telva_civil.h"

namespace {

using telva::events::Sample;
using telva::events::Target;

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

}  // namespace
