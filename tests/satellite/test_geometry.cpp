// The satellite's geometry with respect to the Earth: sites and sub-points, look angles, the
// terrestrial frame and the Earth's shadow.
#include <gtest/gtest.h>

#include <cmath>

#include "satellite/geometry.hpp"

using namespace telva::satellite;

TEST(SatelliteGeometry, SubpointUndoesTheSitePosition) {
    const struct {
        double lat, lon, h;
    } cases[] = {{0, 0, 0}, {60, -150, 1200}, {-78, 166.7, 35786e3}, {89.999, 10, 400e3}, {-90, 0, 0}, {45, 180, -400}};
    for (const Ellipsoid &e : {kWgs84, kLibraryEllipsoid}) {
        for (const auto &c : cases) {
            const Geodetic g = subpoint(site_position(c.lat, c.lon, c.h, e), e);
            EXPECT_NEAR(g.latitude, c.lat, 1e-10) << c.lat << "," << c.lon;
            if (std::fabs(c.lat) < 90) {
                EXPECT_NEAR(std::remainder(g.longitude - c.lon, 360.0), 0.0, 1e-10) << c.lat << "," << c.lon;
            }
            EXPECT_NEAR(g.height_km * 1000.0, c.h, 1e-5) << c.lat << "," << c.lon;  // 10 micrometres
        }
    }
}

TEST(SatelliteGeometry, LookAngles) {
    // Straight up along the site's normal, then north and east of it on the horizon plane.
    const double lat = 30.0, lon = 40.0;
    const Vec3 site = site_position(lat, lon, 0.0, kWgs84);
    const double p = lat * M_PI / 180, l = lon * M_PI / 180;
    const Vec3 up = {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
    const Vec3 north = {-std::sin(p) * std::cos(l), -std::sin(p) * std::sin(l), std::cos(p)};
    const Vec3 east = {-std::sin(l), std::cos(l), 0.0};
    const struct {
        Vec3 dir;
        double alt, az;
    } cases[] = {{up, 90.0, -1.0}, {north, 0.0, 0.0}, {east, 0.0, 90.0}};
    for (const auto &c : cases) {
        State s;
        for (int i = 0; i < 3; ++i) {
            s.r[i] = site[i] + 1000.0 * c.dir[i];
            s.v[i] = 2.0 * c.dir[i];  // moving away at 2 km/s
        }
        const Look look = look_from(lat, lon, 0.0, kWgs84, s);
        EXPECT_NEAR(look.altitude, c.alt, 1e-9);
        if (c.az >= 0) {
            EXPECT_NEAR(look.azimuth, c.az, 1e-9);
        }
        EXPECT_NEAR(look.range, 1000.0, 1e-9);
        EXPECT_NEAR(look.range_rate, 2.0, 1e-12);
    }
}

TEST(SatelliteGeometry, TerrestrialFrameTurnsWithTheSiderealTime) {
    // A state on the TEME x axis seen at two UT1 dates a sidereal quarter-day apart has turned
    // by 90 degrees in the terrestrial frame; its length and the polar offsets' first order hold.
    State teme;
    teme.r = {7000.0, 0.0, 0.0};
    teme.v = {0.0, 7.5, 0.0};
    const State a = teme_to_itrs(teme, 2460000.5, 0.0, 0.0, 0.0);
    const State b = teme_to_itrs(teme, 2460000.5, 0.25 / 1.002737909350795, 0.0, 0.0);  // GMST rate of IAU 1982
    const double ang_a = std::atan2(a.r[1], a.r[0]), ang_b = std::atan2(b.r[1], b.r[0]);
    EXPECT_NEAR(std::remainder(ang_a - ang_b, 2 * M_PI), M_PI / 2, 1e-9);
    EXPECT_NEAR(std::hypot(a.r[0], a.r[1]), 7000.0, 1e-9);
    // In the rotating frame the eastward 7.5 km/s loses omega r = 0.51 km/s.
    EXPECT_NEAR(std::hypot(a.v[0], a.v[1]), 7.5 - 7.292115e-5 * 7000.0, 1e-9);
    // One arcsecond of xp tilts the pole by that angle.
    State pole;
    pole.r = {0.0, 0.0, 7000.0};
    const State p = teme_to_itrs(pole, 2460000.5, 0.0, 1.0, 0.0);
    EXPECT_NEAR(p.r[0] / 7000.0, 1.0 / 206264.80624709636, 1e-15);
}

TEST(SatelliteGeometry, EarthShadow) {
    const Vec3 sun = {1.496e8, 0.0, 0.0};
    const double r = 7000.0;
    const struct {
        const char *what;
        Vec3 sat;
        Light light;
        double fraction_lo, fraction_hi;
    } cases[] = {
        {"between the Earth and the Sun", {r, 0, 0}, Light::sunlit, 1.0, 1.0},
        {"beside the Earth", {0, r, 0}, Light::sunlit, 1.0, 1.0},
        {"behind the Earth", {-r, 0, 0}, Light::umbra, 0.0, 0.0},
        {"behind, just inside the shadow's edge", {-r, 6378.137 - 50.0, 0}, Light::umbra, 0.0, 0.0},
        {"behind, on the shadow's edge", {-r, 6378.137 + 3.0, 0}, Light::penumbra, 0.05, 0.95},
        {"behind, just outside", {-r, 6378.137 + 60.0, 0}, Light::sunlit, 1.0, 1.0},
    };
    for (const auto &c : cases) {
        const Shadow s = earth_shadow(c.sat, sun);
        EXPECT_EQ(s.light, c.light) << c.what;
        EXPECT_GE(s.sunlit_fraction, c.fraction_lo) << c.what;
        EXPECT_LE(s.sunlit_fraction, c.fraction_hi) << c.what;
    }
}
