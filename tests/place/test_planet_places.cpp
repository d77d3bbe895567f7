// Places of the Sun, the Moon and the planets: the ERFA cross-check with the light-time
// iteration, physical sanity and the failure statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "place/home_state.hpp"
#include "place_test_util.hpp"

using namespace place_test;

namespace {

const body kEarth = major_body(3, "Earth");
const double kDates[] = {2451545.0, 2453371.25, 2455197.5, 2457023.75, 2458849.9,
                         2460676.125, 2462502.3, 2464328.6};

class PlanetPlaces : public ::testing::Test {
protected:
    void SetUp() override { use_bundled_ephemeris(); }
};

// The light-time iteration done here from the ephemeris, for an observer at pob (barycentric,
// at tdb): the body's position at the emission date relative to the observer.
void retarded_vector(const body &b, double tdb, const double *pob, double *p, double &dis) {
    double pos[3], vel[3];
    ASSERT_EQ(ephemeris(tdb, &b, 0, pos, vel), 0);
    double d[3] = {pos[0] - pob[0], pos[1] - pob[1], pos[2] - pob[2]};
    dis = norm(d);
    double t = tdb - dis / TELVA_C;
    for (int pass = 0; pass < 20; ++pass) {
        ASSERT_EQ(ephemeris(t, &b, 0, pos, vel), 0);
        for (int j = 0; j < 3; ++j) p[j] = pos[j] - pob[j];
        const double tnext = tdb - norm(p) / TELVA_C;
        if (std::fabs(tnext - t) <= 1e-8) return;
        t = tnext;
    }
    FAIL() << "light time did not settle";
}

TEST_F(PlanetPlaces, AgreeWithErfaChain) {
    typedef short (*Fn)(double, const body *, const body *, double *, double *, double *);
    const Fn fns[3] = {astro_planet, virtual_planet, app_planet};
    const Kind kinds[3] = {Kind::kAstrometric, Kind::kVirtual, Kind::kApparent};
    double worst[3] = {0, 0, 0}, worst_dis = 0;
    char where[3][96] = {"", "", ""};
    for (double tjd : kDates) {
        double tdb, peb[3], veb[3], pes[3], ves[3];
        ASSERT_EQ(get_earth(tjd, &kEarth, &tdb, peb, veb, pes, ves), 0);
        for (short n : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) {
            const body b = major_body(n);
            double p[3] = {0, 0, 0}, dis = 0;
            retarded_vector(b, tdb, peb, p, dis);
            if (HasFatalFailure()) return;
            for (int k = 0; k < 3; ++k) {
                double ra, dec, d, rra, rdec;
                ASSERT_EQ(fns[k](tjd, &b, &kEarth, &ra, &dec, &d), 0) << n;
                erfa_place(p, pes, veb, tdb, kinds[k], rra, rdec);
                const double sep = separation_uas(ra, dec, rra, rdec);
                worst_dis = std::max(worst_dis, std::fabs(d - dis) / dis);
                if (sep > worst[k]) {
                    worst[k] = sep;
                    std::snprintf(where[k], sizeof where[k], "body %d at %.2f", n, tjd);
                }
            }
        }
    }
    std::printf("largest difference from the ERFA chain (microarcseconds): astrometric %.3g at "
                "%s; virtual %.3g at %s; apparent %.3g at %s; distance %.3g relative\n",
                worst[0], where[0], worst[1], where[1], worst[2], where[2], worst_dis);
    for (int k = 0; k < 3; ++k) EXPECT_LT(worst[k], 1.0) << where[k];
    EXPECT_LT(worst_dis, 1e-15);
}

TEST_F(PlanetPlaces, SunAndMoon) {
    const body sun = major_body(10), moon = major_body(11);
    for (double tjd : kDates) {
        double tdb, peb[3], veb[3], pes[3], ves[3];
        ASSERT_EQ(get_earth(tjd, &kEarth, &tdb, peb, veb, pes, ves), 0);
        double ra, dec, dis, pos[3], vel[3];
        // The Sun: about 1 AU and 0.0058 day of light time; the geometric distance at tdb.
        // Aberration reaches 20.9" near perihelion (the barycentric speed is 30.3 km/s there,
        // against the 29.8 km/s of the 20.5" constant).
        ASSERT_EQ(app_planet(tjd, &sun, &kEarth, &ra, &dec, &dis), 0);
        EXPECT_NEAR(dis, 1.0, 0.02);
        EXPECT_NEAR(dis / TELVA_C, 0.00578, 0.00012);
        ASSERT_EQ(ephemeris(tdb, &sun, 0, pos, vel), 0);
        double d[3] = {pos[0] - peb[0], pos[1] - peb[1], pos[2] - peb[2]};
        EXPECT_NEAR(dis, norm(d), 1e-15);
        // The Sun lies inside the deflection cut-off: virtual = astrometric + aberration only.
        double ra_a, dec_a, ra_v, dec_v, da, dv;
        ASSERT_EQ(astro_planet(tjd, &sun, &kEarth, &ra_a, &dec_a, &da), 0);
        ASSERT_EQ(virtual_planet(tjd, &sun, &kEarth, &ra_v, &dec_v, &dv), 0);
        EXPECT_EQ(da, dis);
        EXPECT_EQ(dv, dis);
        EXPECT_LT(separation_uas(ra_a, dec_a, ra_v, dec_v) / 1e6, 20.9);
        // The Moon: about 1.3 seconds of light time.
        ASSERT_EQ(app_planet(tjd, &moon, &kEarth, &ra, &dec, &dis), 0);
        EXPECT_GT(dis / TELVA_C * 86400.0, 1.15);
        EXPECT_LT(dis / TELVA_C * 86400.0, 1.40);
    }
}

TEST_F(PlanetPlaces, DiurnalParallaxOfTheMoon) {
    // topo_planet differs from app_planet by the diurnal parallax: up to about a degree for
    // the Moon (its horizontal parallax is 54' to 61'), and dis by up to one Earth radius.
    const body moon = major_body(11), mars = major_body(4);
    const site_info sites[] = {{0.0, 0.0, 0.0, 10, 1000}, {52.0, 13.0, 40.0, 10, 1000},
                               {-33.9, 151.2, 50.0, 10, 1000}, {19.8, -155.5, 4200.0, 0, 600}};
    const double earth_radius_au = TELVA_EARTHRAD / TELVA_KMAU;
    double largest = 0.0;
    for (int h = 0; h < 48; ++h) {
        const double tjd = 2459000.5 + h * 0.25 + 0.01 * h;
        for (const site_info &site : sites) {
            double ra, dec, dis, tra, tdec, tdis;
            ASSERT_EQ(app_planet(tjd, &moon, &kEarth, &ra, &dec, &dis), 0);
            ASSERT_EQ(topo_planet(tjd, &moon, &kEarth, 69.4, &site, &tra, &tdec, &tdis), 0);
            const double deg = separation_uas(ra, dec, tra, tdec) / 3.6e9;
            largest = std::max(largest, deg);
            EXPECT_LT(deg, 1.03);
            EXPECT_LT(std::fabs(tdis - dis), earth_radius_au * 1.001);
            // Mars shows a parallax of at most some 25".
            ASSERT_EQ(app_planet(tjd, &mars, &kEarth, &ra, &dec, &dis), 0);
            ASSERT_EQ(topo_planet(tjd, &mars, &kEarth, 69.4, &site, &tra, &tdec, &tdis), 0);
            EXPECT_LT(separation_uas(ra, dec, tra, tdec) / 1e6, 25.0);
        }
    }
    EXPECT_GT(largest, 0.9);
}

TEST_F(PlanetPlaces, FailuresGiveTheStatusAndZeroPlaces) {
    const site_info site{40.0, -75.0, 100.0, 10.0, 1000.0};
    struct Case {
        double tjd;
        body object, home;
        short status;  // -1: a status the ephemeris chose for a date it cannot answer
    };
    const Case cases[] = {
        {2455197.5, major_body(4), major_body(0), 11},    // get_earth's 1 + 10
        {2455197.5, major_body(4), major_body(12), 11},
        {2455197.5, major_body(12), kEarth, 11},          // ephemeris's 10 + solarsystem's 1
        {2455197.5, major_body(0), kEarth, 11},
        {2455197.5, make_body(2, 4), kEarth, 2},          // a type other than 0 or 1
        {2455197.5, make_body(-1, 4), kEarth, 2},
        {2455197.5, make_body(1, 1), kEarth, 29},         // the minor-planet hook
        {2433000.5, major_body(4), kEarth, -1},           // 1949: before the bundled ephemeris
        {2480000.5, major_body(4), kEarth, -1},           // 2077: after it
    };
    typedef short (*Fn)(double, const body *, const body *, double *, double *, double *);
    typedef short (*TopoFn)(double, const body *, const body *, double, const site_info *,
                            double *, double *, double *);
    for (const Case &c : cases) {
        short expected = c.status;
        if (expected < 0) {
            double tdb, p[3], v[3], ph[3], vh[3];
            expected = get_earth(c.tjd, &c.home, &tdb, p, v, ph, vh);
            ASSERT_NE(expected, 0) << c.tjd;
            expected = static_cast<short>(expected + 10);
        }
        for (Fn fn : {app_planet, virtual_planet, astro_planet}) {
            double ra = 7, dec = 7, dis = 7;
            EXPECT_EQ(fn(c.tjd, &c.object, &c.home, &ra, &dec, &dis), expected)
                << c.tjd << ' ' << c.object.type << ' ' << c.object.number << ' ' << c.home.number;
            EXPECT_EQ(ra, 0.0);
            EXPECT_EQ(dec, 0.0);
            EXPECT_EQ(dis, 0.0);
        }
        for (TopoFn fn : {topo_planet, local_planet}) {
            double ra = 7, dec = 7, dis = 7;
            EXPECT_EQ(fn(c.tjd, &c.object, &c.home, 69.0, &site, &ra, &dec, &dis), expected)
                << c.tjd << ' ' << c.object.type << ' ' << c.object.number;
            EXPECT_EQ(ra, 0.0);
            EXPECT_EQ(dec, 0.0);
            EXPECT_EQ(dis, 0.0);
        }
    }
}

TEST_F(PlanetPlaces, NanDateIsNotAPlace) {
    const body mars = major_body(4);
    double ra = 7, dec = 7, dis = 7;
    const short st = app_planet(std::nan(""), &mars, &kEarth, &ra, &dec, &dis);
    if (st == 0) {
        EXPECT_TRUE(std::isnan(ra) && std::isnan(dec) && std::isnan(dis));
    } else {
        EXPECT_EQ(ra, 0.0);
        EXPECT_EQ(dis, 0.0);
    }
}

// The five planet functions by one signature: site is used by topo and local only.
using PlanetFn = short (*)(double, const body &, const body &, double *, double *, double *);
const site_info kSurface{40.0, -75.0, 100.0, 10.0, 1000.0};
struct NamedPlanetFn {
    const char *name;
    PlanetFn fn;
};
const NamedPlanetFn kPlanetFns[] = {
    {"app_planet", [](double t, const body &b, const body &e, double *r, double *d, double *x) {
         return app_planet(t, &b, &e, r, d, x);
     }},
    {"virtual_planet", [](double t, const body &b, const body &e, double *r, double *d, double *x) {
         return virtual_planet(t, &b, &e, r, d, x);
     }},
    {"astro_planet", [](double t, const body &b, const body &e, double *r, double *d, double *x) {
         return astro_planet(t, &b, &e, r, d, x);
     }},
    {"topo_planet", [](double t, const body &b, const body &e, double *r, double *d, double *x) {
         return topo_planet(t, &b, &e, 67.0, &kSurface, r, d, x);
     }},
    {"local_planet", [](double t, const body &b, const body &e, double *r, double *d, double *x) {
         return local_planet(t, &b, &e, 67.0, &kSurface, r, d, x);
     }},
};

// The home body seen from its own centre has no direction: a named failure with zero outputs.
// From a site on the surface the direction to the centre is an ordinary place.
TEST_F(PlanetPlaces, TheHomeBodyFromItsCentreIsRefused) {
    for (short home : {3, 10, 11, 4}) {
        const body b = major_body(home);
        for (const NamedPlanetFn &f : kPlanetFns) {
            const bool surface = f.name[0] == 't' || f.name[0] == 'l';
            double ra = 7, dec = 7, dis = 7;
            const short st = f.fn(2455197.5, b, b, &ra, &dec, &dis);
            if (surface) {
                EXPECT_EQ(st, 0) << f.name << ' ' << home;
                EXPECT_TRUE(std::isfinite(ra) && std::isfinite(dec)) << f.name << ' ' << home;
                EXPECT_NEAR(dis, 4.26e-5, 0.1e-5) << "about one Earth radius, AU";
            } else {
                EXPECT_EQ(st, TELVA_PLANET_OBSERVER_AT_BODY) << f.name << ' ' << home;
                EXPECT_EQ(ra, 0.0);
                EXPECT_EQ(dec, 0.0);
                EXPECT_EQ(dis, 0.0);
            }
        }
    }
}

// With the Sun as home body every place is finite; the Sun bends no ray for an observer at
// its centre, so the virtual place of a star is its astrometric place moved by aberration
// alone, and the Moon seen from the Sun is about 1 AU away.
TEST_F(PlanetPlaces, TheSunAsHomeBody) {
    const body sun = major_body(10), moon = major_body(11);
    for (const NamedPlanetFn &f : kPlanetFns) {
        double ra, dec, dis;
        ASSERT_EQ(f.fn(2455197.5, moon, sun, &ra, &dec, &dis), 0) << f.name;
        EXPECT_TRUE(std::isfinite(ra) && std::isfinite(dec)) << f.name;
        EXPECT_NEAR(dis, 0.98, 0.03) << f.name;
    }
    // sun_field from the Sun's centre is the identity.
    const double pos[3] = {0.3, -1.2, 0.4}, zero[3] = {0, 0, 0};
    double out[3];
    ASSERT_EQ(sun_field(pos, zero, out), 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], pos[j]);
}

// A NaN date is a date the ephemeris cannot answer: get_earth's out-of-range status plus the
// planet offset, zero outputs, for every member of the family.
TEST_F(PlanetPlaces, NanDateFailsWithTheEphemerisStatus) {
    const body mars = major_body(4);
    for (const NamedPlanetFn &f : kPlanetFns) {
        double ra = 7, dec = 7, dis = 7;
        EXPECT_EQ(f.fn(std::nan(""), mars, kEarth, &ra, &dec, &dis),
                  TELVA_EPH_OUT_OF_RANGE + TELVA_PLANET_EARTH_OFFSET) << f.name;
        EXPECT_EQ(ra, 0.0);
        EXPECT_EQ(dec, 0.0);
        EXPECT_EQ(dis, 0.0);
    }
}

} // namespace
