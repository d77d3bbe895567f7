// Geocentric, topocentric and local star places: the ERFA cross-check, physical sanity, the
// Earth-state cache and the failure statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "place/home_state.hpp"
#include "place_test_util.hpp"

using namespace place_test;

namespace {

const body kEarth = major_body(3, "Earth");

// Dates from 2000 to 2040 inside the bundled ephemeris.
const double kDates[] = {2451545.0,   2453371.25, 2455197.5, 2457023.75, 2458849.9,
                         2460676.125, 2462502.3,  2464328.6, 2465400.0};

// Stars spread evenly over the sky, with proper motions, parallaxes and radial velocities of
// nearby stars (and some at the parallax floor).
std::vector<cat_entry> sky_stars(int n) {
    std::vector<cat_entry> stars;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - (i + 0.5) * 2.0 / n;
        const double ra = std::fmod(i * golden, 2.0 * M_PI) * 12.0 / M_PI;
        const double dec = std::asin(z) * 180.0 / M_PI;
        const double parallax = (i % 5 == 0) ? 0.0 : 0.002 + 0.3 * std::fabs(std::sin(1.7 * i));
        stars.push_back(star(ra, dec, 12.0 * std::sin(0.9 * i), 80.0 * std::cos(1.3 * i),
                             parallax, 60.0 * std::sin(2.1 * i)));
    }
    return stars;
}

class StarPlaces : public ::testing::Test {
protected:
    void SetUp() override { use_bundled_ephemeris(); }
};

TEST_F(StarPlaces, AgreeWithErfaChain) {
    double worst[3] = {0, 0, 0};
    const char *worst_at[3] = {"", "", ""};
    char where[3][160];
    const std::vector<cat_entry> stars = sky_stars(200);
    int compared = 0;
    for (double tjd : kDates) {
        double tdb, peb[3], veb[3], pes[3], ves[3];
        ASSERT_EQ(get_earth(tjd, &kEarth, &tdb, peb, veb, pes, ves), 0) << tjd;
        for (const cat_entry &s : stars) {
            // The star's barycentric state from ERFA's spherical-to-Cartesian conversion with
            // rates; the parallax floor as in the catalog convention.
            const double px = s.parallax > 0.0 ? s.parallax : 1e-7;
            const double dist = ERFA_DR2AS / px;
            const double td = s.promora * 15.0 / ERFA_DR2AS / 36525.0;
            const double pd = s.promodec / ERFA_DR2AS / 36525.0;
            const double rd = s.radialvelocity * 86400.0 / TELVA_KMAU;
            double pv[2][3];
            eraS2pv(s.ra * 15.0 * ERFA_DD2R, s.dec * ERFA_DD2R, dist, td, pd, rd, pv);
            double p[3];
            for (int j = 0; j < 3; ++j) p[j] = pv[0][j] + pv[1][j] * (tdb - TELVA_T0) - peb[j];
            // Away from the Sun (more than 5 degrees).
            double sun[3] = {-pes[0], -pes[1], -pes[2]};
            if (eraSepp(sun, p) < 5.0 * ERFA_DD2R) continue;
            ++compared;

            typedef short (*Fn)(double, const body *, const cat_entry *, double *, double *);
            const Fn fns[3] = {astro_star, virtual_star, app_star};
            const Kind kinds[3] = {Kind::kAstrometric, Kind::kVirtual, Kind::kApparent};
            for (int k = 0; k < 3; ++k) {
                double ra, dec, rra, rdec;
                ASSERT_EQ(fns[k](tjd, &kEarth, &s, &ra, &dec), 0);
                erfa_place(p, pes, veb, tdb, kinds[k], rra, rdec);
                const double d = separation_uas(ra, dec, rra, rdec);
                if (d > worst[k]) {
                    worst[k] = d;
                    std::snprintf(where[k], sizeof where[k], "tjd %.2f ra %.4f dec %.4f", tjd,
                                  s.ra, s.dec);
                    worst_at[k] = where[k];
                }
            }
        }
    }
    EXPECT_GT(compared, 1500);
    std::printf("largest difference from the ERFA chain (microarcseconds): astrometric %.3g at "
                "%s; virtual %.3g at %s; apparent %.3g at %s\n",
                worst[0], worst_at[0], worst[1], worst_at[1], worst[2], worst_at[2]);
    for (int k = 0; k < 3; ++k) EXPECT_LT(worst[k], 1.0) << k << ' ' << worst_at[k];
}

TEST_F(StarPlaces, PhysicalSizes) {
    // A star at the parallax floor with no motion: astrometric = catalog place; virtual differs
    // by annual aberration (about 20.5", at most 20.9") plus deflection (milliarcseconds away from the Sun);
    // apparent further by precession and nutation.
    double largest_aberration = 0.0;
    for (double tjd : kDates) {
        for (const cat_entry &s0 : sky_stars(60)) {
            const cat_entry s = star(s0.ra, s0.dec);
            double ra_a, dec_a, ra_v, dec_v, ra_p, dec_p;
            ASSERT_EQ(astro_star(tjd, &kEarth, &s, &ra_a, &dec_a), 0);
            ASSERT_EQ(virtual_star(tjd, &kEarth, &s, &ra_v, &dec_v), 0);
            ASSERT_EQ(app_star(tjd, &kEarth, &s, &ra_p, &dec_p), 0);
            EXPECT_LT(separation_uas(ra_a, dec_a, s.ra, s.dec), 1000.0);  // well below 1 mas
            const double ab = separation_uas(ra_a, dec_a, ra_v, dec_v) / 1e6;
            largest_aberration = std::max(largest_aberration, ab);
            // 20.5" at the mean orbital speed, up to 20.9" at perihelion.
            EXPECT_LT(ab, 20.9) << tjd << ' ' << s.ra << ' ' << s.dec;
            // Precession: about 50" per year along the ecliptic, plus up to ~20" of nutation.
            const double years = (tjd - TELVA_T0) / 365.25;
            const double pn = separation_uas(ra_v, dec_v, ra_p, dec_p) / 1e6;
            EXPECT_LT(pn, 50.4 * years + 25.0) << tjd;
        }
    }
    EXPECT_GT(largest_aberration, 19.0);  // the annual aberration is really applied
}

TEST_F(StarPlaces, DiurnalAberrationOfTopocentricPlaces) {
    // For a star at the parallax floor, topocentric minus apparent (and local minus virtual) is
    // the aberration of the Earth's rotation: at most about 0.32" at the equator.
    const site_info equator{0.0, 30.0, 0.0, 10.0, 1010.0};
    const site_info high{60.0, -100.0, 2000.0, -20.0, 700.0};
    double largest = 0.0;
    for (double tjd : {2455197.5, 2458849.9, 2461000.3}) {
        for (const cat_entry &s0 : sky_stars(80)) {
            const cat_entry s = star(s0.ra, s0.dec);
            double ra_p, dec_p, ra_t, dec_t, ra_v, dec_v, ra_l, dec_l;
            ASSERT_EQ(app_star(tjd, &kEarth, &s, &ra_p, &dec_p), 0);
            ASSERT_EQ(virtual_star(tjd, &kEarth, &s, &ra_v, &dec_v), 0);
            for (const site_info *site : {&equator, &high}) {
                ASSERT_EQ(topo_star(tjd, &kEarth, 69.0, &s, site, &ra_t, &dec_t), 0);
                ASSERT_EQ(local_star(tjd, &kEarth, 69.0, &s, site, &ra_l, &dec_l), 0);
                const double dt = separation_uas(ra_p, dec_p, ra_t, dec_t) / 1e6;
                const double dl = separation_uas(ra_v, dec_v, ra_l, dec_l) / 1e6;
                EXPECT_LT(dt, 0.33);
                EXPECT_NEAR(dt, dl, 1e-4);
                largest = std::max(largest, dt);
            }
        }
    }
    EXPECT_GT(largest, 0.30);
}

TEST_F(StarPlaces, WeatherHasNoEffect) {
    const cat_entry s = star(14.26, 19.18, -7.7, -200.0, 0.089, -5.0);
    const site_info a{47.0, 8.0, 500.0, 15.0, 1013.0};
    const site_info b{47.0, 8.0, 500.0, -40.0, 500.0};
    double ra1, dec1, ra2, dec2;
    ASSERT_EQ(topo_star(2458849.9, &kEarth, 69.2, &s, &a, &ra1, &dec1), 0);
    ASSERT_EQ(topo_star(2458849.9, &kEarth, 69.2, &s, &b, &ra2, &dec2), 0);
    EXPECT_EQ(ra1, ra2);
    EXPECT_EQ(dec1, dec2);
}

TEST_F(StarPlaces, EarthStateCacheWithinAndBeyondTolerance) {
    const cat_entry s = star(6.75, -16.7, -3.8, -121.0, 0.379, -7.6);
    struct Step {
        double tjd;
        bool same_tdb_as_previous;  // served from the cache
    };
    // 0.5e-6 day after the first: served from the cache, with the first one's TDB date and
    // place; 2e-6 day after it: recomputed from its own date.
    const Step steps[] = {{2451545.0, false}, {2451545.0000005, true}, {2451545.000002, false}};
    telva::place::forget_earth_state();
    double prev_tdb = 0.0, prev_ra = 0.0, prev_dec = 0.0;
    for (const Step &st : steps) {
        double tdb, p[3], v[3], ph[3], vh[3], ra, dec;
        ASSERT_EQ(app_star(st.tjd, &kEarth, &s, &ra, &dec), 0);
        ASSERT_EQ(get_earth(st.tjd, &kEarth, &tdb, p, v, ph, vh), 0);
        if (st.same_tdb_as_previous) {
            EXPECT_EQ(tdb, prev_tdb) << st.tjd;
            EXPECT_EQ(ra, prev_ra) << st.tjd;
            EXPECT_EQ(dec, prev_dec) << st.tjd;
        } else {
            double tt, secdiff;
            tdb2tdt(st.tjd, &tt, &secdiff);
            EXPECT_EQ(tdb, st.tjd + secdiff / 86400.0) << st.tjd;
            EXPECT_NE(tdb, prev_tdb) << st.tjd;
        }
        prev_tdb = tdb;
        prev_ra = ra;
        prev_dec = dec;
    }
}

TEST_F(StarPlaces, EarthStateIsTheEphemerisState) {
    for (short number : {3, 4, 11}) {
        const body home = major_body(number);
        for (double tjd : {2455197.5, 2455197.5000004}) {
            double tdb, p[3], v[3], ph[3], vh[3], sp[3], sv[3], hp[3], hv[3];
            ASSERT_EQ(get_earth(tjd, &home, &tdb, p, v, ph, vh), 0);
            ASSERT_EQ(solarsystem(tdb, number, 0, sp, sv), 0);
            ASSERT_EQ(solarsystem(tdb, number, 1, hp, hv), 0);
            for (int j = 0; j < 3; ++j) {
                // A request for another home body at the cached date is not answered with the
                // cached body's state.
                EXPECT_EQ(p[j], sp[j]) << number;
                EXPECT_EQ(v[j], sv[j]) << number;
                EXPECT_EQ(ph[j], hp[j]) << number;
                EXPECT_EQ(vh[j], hv[j]) << number;
            }
        }
    }
}

TEST_F(StarPlaces, FailuresGiveTheStatusAndZeroPlaces) {
    const cat_entry s = star(2.53, 89.26, 19.877, -1.52, 0.0075, -17.4);
    const site_info site{40.0, -75.0, 100.0, 10.0, 1000.0};
    struct Case {
        double tjd;
        short number;
        bool by_ephemeris;  // status chosen by the ephemeris for a date it cannot answer
    };
    const Case cases[] = {
        {2455197.5, 0, false}, {2455197.5, 12, false}, {2455197.5, -1, false},
        {2433000.5, 3, true},  // 1949: before the bundled ephemeris
        {2480000.5, 3, true},  // 2077: after it
        {0.0, 3, true},        // Julian date 0: the cache's old empty mark
    };
    for (const Case &c : cases) {
        const body home = major_body(c.number);
        telva::place::forget_earth_state();
        double tdb = -5.0, p[3] = {-5, -5, -5}, v[3], ph[3], vh[3];
        const short st = get_earth(c.tjd, &home, &tdb, p, v, ph, vh);
        if (c.by_ephemeris) {
            EXPECT_NE(st, 0) << c.tjd;
        } else {
            EXPECT_EQ(st, 1) << c.number;
        }
        EXPECT_EQ(tdb, -5.0) << "get_earth leaves its outputs untouched";
        EXPECT_EQ(p[0], -5.0);

        typedef short (*Fn)(double, const body *, const cat_entry *, double *, double *);
        for (Fn fn : {app_star, virtual_star, astro_star}) {
            double ra = 7, dec = 7;
            EXPECT_EQ(fn(c.tjd, &home, &s, &ra, &dec), st) << c.tjd << ' ' << c.number;
            EXPECT_EQ(ra, 0.0);
            EXPECT_EQ(dec, 0.0);
        }
        for (auto fn : {topo_star, local_star}) {
            double ra = 7, dec = 7;
            EXPECT_EQ(fn(c.tjd, &home, 69.0, &s, &site, &ra, &dec), st) << c.tjd;
            EXPECT_EQ(ra, 0.0);
            EXPECT_EQ(dec, 0.0);
        }
        double mra = 7, mdec = 7;
        EXPECT_EQ(mean_star(c.tjd, &home, 5.0, 20.0, &mra, &mdec), st + 10) << c.tjd;
        EXPECT_EQ(mra, 0.0);
        EXPECT_EQ(mdec, 0.0);
    }
    // After a failure, a valid request at the same date recomputes and succeeds.
    const body bad = major_body(12);
    double ra, dec;
    EXPECT_EQ(app_star(2455197.5, &bad, &s, &ra, &dec), 1);
    EXPECT_EQ(app_star(2455197.5, &kEarth, &s, &ra, &dec), 0);
    EXPECT_GT(dec, 89.0);
    // And a failing request right after a successful one at the same date still fails.
    EXPECT_EQ(app_star(2455197.5, &bad, &s, &ra, &dec), 1);
}

// The Sun as home body: the star places are finite (no deflection for an observer at the
// Sun's centre), virtual and astrometric places differ by aberration only, and mean_star
// inverts app_star there too.
TEST_F(StarPlaces, TheSunAsHomeBody) {
    const body sun = major_body(10);
    const cat_entry s = star(6.75, -16.7, -3.8, -121.0, 0.379, -7.6);
    double ra, dec, vra, vdec, ara, adec;
    ASSERT_EQ(app_star(2455197.5, &sun, &s, &ra, &dec), 0);
    ASSERT_EQ(virtual_star(2455197.5, &sun, &s, &vra, &vdec), 0);
    ASSERT_EQ(astro_star(2455197.5, &sun, &s, &ara, &adec), 0);
    EXPECT_TRUE(std::isfinite(ra) && std::isfinite(dec));
    // The Sun's barycentric speed is about 0.01 km/s: aberration under 0.01 arcsecond.
    const double sep = separation_uas(vra, vdec, ara, adec);
    EXPECT_GT(sep, 0.0);
    EXPECT_LT(sep, 1e4);
    const cat_entry fixed = star(3.3, -44.0);
    double a_ra, a_dec, mra, mdec;
    ASSERT_EQ(app_star(2455197.5, &sun, &fixed, &a_ra, &a_dec), 0);
    ASSERT_EQ(mean_star(2455197.5, &sun, a_ra, a_dec, &mra, &mdec), 0);
    EXPECT_NEAR(mra, 3.3, 1e-9);
    EXPECT_NEAR(mdec, -44.0, 1e-9);
}

// A star whose geocentric direction lies a hair below 0h: vector2radec keeps its documented
// 24.0 for that vector, the place functions give 0 (right ascensions in [0, 24)).
TEST_F(StarPlaces, RightAscensionStaysBelowTwentyFour) {
    const double tjd = 2455197.5;
    double tdb, peb[3], veb[3], pes[3], ves[3];
    ASSERT_EQ(get_earth(tjd, &kEarth, &tdb, peb, veb, pes, ves), 0);
    const double dist = RAD2SEC / 1e-7;  // AU, the parallax floor
    // Barycentric y just short of the Earth's: the geocentric y is -1e-4 AU at 2e12 AU.
    const double ra0 = std::asin((peb[1] - 1e-4) / dist) / (15.0 * DEG2RAD);
    const cat_entry s = star(ra0, 0.0);
    double p1[3], v1[3], p3[3], lt, vra, vdec;
    starvectors(&s, p1, v1);
    bary_to_geo(p1, peb, p3, &lt);
    vector2radec(p3, &vra, &vdec);
    ASSERT_EQ(vra, 24.0) << "the constructed case is the edge";
    double ra = -1, dec;
    ASSERT_EQ(astro_star(tjd, &kEarth, &s, &ra, &dec), 0);
    EXPECT_EQ(ra, 0.0);
    EXPECT_EQ(dec, vdec);
}

} // namespace
