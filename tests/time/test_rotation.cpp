// Earth rotation, polar motion, the terrestrial-to-celestial chain and the observer's
// position: published values (to the last bit where they are given so) and the chain.
#include <gtest/gtest.h>

#include <cmath>

#include "telva.h"
#include "time_test_support.hpp"

namespace {

TEST(Spin, QuarterAndFullTurns) {
    const double x[3] = {1.0, 0.0, 0.0};
    const double v[3] = {0.3, -0.4, 0.5};
    double out[3];
    spin(0.0, v, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], v[i]);
    spin(6.0, x, out);
    EXPECT_NEAR(out[0], 0.0, 1.2e-16);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 0.0);
    spin(24.0, v, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], v[i], 3e-16) << i;
}

TEST(Wobble, FirstOrderPoleShift) {
    const double v[3] = {0.3, -0.4, 0.5};
    double out[3];
    wobble(0.0, 0.0, v, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], v[i]);
    const double z[3] = {0.0, 0.0, 1.0};
    wobble(1.0, 0.0, z, out);
    EXPECT_EQ(out[0], -1.0 / 206264.80624709636);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
    EXPECT_GT(std::sqrt(out[0] * out[0] + out[2] * out[2]), 1.0); // not renormalised
    wobble(0.0, 0.3, z, out);
    EXPECT_EQ(out[1], 0.3 / RAD2SEC);
}

TEST(Pnsw, StagesAreSkippedOnZeroInputs) {
    const double v[3] = {0.3, -0.4, 0.5};
    double out[3], expect[3];
    pnsw(0.0, 0.0, 0.0, 0.0, v, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], v[i]);
    pnsw(0.0, 7.25, 0.0, 0.0, v, out);
    spin(7.25, v, expect);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], expect[i]);
    pnsw(0.0, 0.0, 0.0, 0.3, v, out); // one nonzero coordinate applies polar motion
    wobble(0.0, 0.3, v, expect);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], expect[i]);
}

// The whole chain: polar motion, Earth rotation, nutation (true to mean) at TDB, and
// precession from TDB to J2000.0; the output may be the input array.
TEST(Pnsw, FullChainAndAliasing) {
    const double tjd = 2455197.5, gast = 5.5, x = 0.12, y = -0.33;
    const double v[3] = {0.3, -0.4, 0.5};
    double w[3], s[3], n[3], expect[3];
    wobble(x, y, v, w);
    spin(gast, w, s);
    double tdt, secdiff;
    tdb2tdt(tjd, &tdt, &secdiff);
    const double tdb = tjd + secdiff / 86400.0;
    nutate(tdb, FN1, s, n);
    precession(tdb, n, T0, expect);
    double out[3];
    pnsw(tjd, gast, x, y, v, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], expect[i]) << i;
    double same[3] = {v[0], v[1], v[2]};
    pnsw(tjd, gast, x, y, same, same);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(same[i], expect[i]) << i;
}

// NaN counts as nonzero, so it reaches the output instead of being skipped.
TEST(Pnsw, NaNInputsAreNotSkipped) {
    const double v[3] = {0.3, -0.4, 0.5};
    double out[3];
    pnsw(0.0, NAN, 0.0, 0.0, v, out);
    EXPECT_TRUE(std::isnan(out[0]));
    pnsw(0.0, 0.0, NAN, 0.0, v, out);
    EXPECT_TRUE(std::isnan(out[2]));
}

TEST(Terra, PublishedPositions) {
    struct Case {
        double lat, lon, height, st, pos[3];
    };
    constexpr Case kCases[] = {
        {0.0, 0.0, 0.0, 0.0, {4.2635232707524516e-05, 0.0, 0.0}},
        {45.0, -90.0, 1000.0, 6.0, {3.020297086454579e-05, 0.0, 3.0000812383200225e-05}},
    };
    for (const auto &c : kCases) {
        const site_info site = {c.lat, c.lon, c.height, 10.0, 1010.0};
        double pos[3], vel[3];
        terra(&site, c.st, pos, vel);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pos[i], c.pos[i]) << c.lat << ' ' << i;
        EXPECT_EQ(vel[2], 0.0);
    }
    const site_info equator = {0.0, 0.0, 0.0, 0.0, 0.0};
    double pos[3], vel[3];
    terra(&equator, 0.0, pos, vel);
    EXPECT_EQ(pos[0], 6378.14 / KMAU);
    EXPECT_EQ(vel[0], 0.0);
    EXPECT_EQ(vel[1], 0.00026861848124114604);
    EXPECT_EQ(vel[2], 0.0);
    const site_info west = {45.0, -90.0, 1000.0, 0.0, 0.0};
    terra(&west, 6.0, pos, vel);
    EXPECT_EQ(vel[0], 0.0); // local sidereal angle 0
}

TEST(Terra, PoleAndIndependenceOfSiderealTime) {
    const site_info pole = {90.0, 0.0, 0.0, 0.0, 0.0};
    double pos[3], vel[3];
    terra(&pole, 3.0, pos, vel);
    EXPECT_EQ(pos[2], 4.2492284872950396e-05);
    EXPECT_NEAR(pos[2] * KMAU, 6356.7553, 1e-4); // the polar radius
    EXPECT_LT(std::fabs(pos[0]) + std::fabs(pos[1]), 1e-20);
    EXPECT_LT(std::fabs(vel[0]) + std::fabs(vel[1]), 1e-19); // of 2.7e-4 at the equator
    const site_info site = {-33.9, 18.4, 50.0, 0.0, 0.0};
    double z0 = 0.0;
    for (double st : {0.0, 3.3, 12.0, 23.9}) {
        terra(&site, st, pos, vel);
        if (st == 0.0) z0 = pos[2];
        EXPECT_EQ(pos[2], z0) << st;
        EXPECT_EQ(vel[2], 0.0) << st;
    }
}

} // namespace
