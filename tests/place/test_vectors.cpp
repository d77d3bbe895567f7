// Star vectors, coordinate conversion, proper motion and the change of origin.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "telva.h"

namespace {

// Exercises the path from a catalogue entry to position and velocity vectors, from a vector to
// right ascension and declination and back, and then the steps that move a position in time and to
// a new origin. Right ascension is in hours, declination in degrees, parallax in arcseconds.
// Results that must come out as one particular double are compared exactly; results that pass
// through trigonometric functions or square roots mostly get a small tolerance.
cat_entry make_star(double ra, double dec, double pmra, double pmdec, double parallax,
                    double rv) {
    // Value initialisation zeroes any field that is not assigned below.
    cat_entry s{};
    s.ra = ra;
    s.dec = dec;
    s.promora = pmra;
    s.promodec = pmdec;
    s.parallax = parallax;
    s.radialvelocity = rv;
    return s;
}

double norm(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(StarVectors, UnitParallaxOnTheEquinox) {
    const cat_entry s = make_star(0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    double pos[3], vel[3];
    starvectors(&s, pos, vel);
    // A parallax of 1 arcsecond means a distance in AU equal to the number of arcseconds in a
    // radian, and at hour 0 on the equator all of it lies along x.
    EXPECT_EQ(pos[0], 206264.80624709636);
    EXPECT_EQ(pos[1], 0.0);
    EXPECT_EQ(pos[2], 0.0);
    EXPECT_EQ(vel[0], 0.0);
    EXPECT_EQ(vel[1], 0.0);
    EXPECT_EQ(vel[2], 0.0);
}

TEST(StarVectors, ParallaxFloorForZeroAndNegative) {
    // Zero and negative parallaxes both stand for 1e-7 arcseconds; 1"/cy in declination at
    // that distance is 1/0.0036525 AU/day, pointing north at the equator.
    double pos0[3], vel0[3], posn[3], veln[3];
    const cat_entry s0 = make_star(0.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    const cat_entry sn = make_star(0.0, 0.0, 0.0, 1.0, -5.0, 0.0);
    starvectors(&s0, pos0, vel0);
    starvectors(&sn, posn, veln);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(pos0[j], posn[j]);
        EXPECT_EQ(vel0[j], veln[j]);
    }
    // The distance above divided by the floor: 206264.806 / 1e-7.
    EXPECT_DOUBLE_EQ(pos0[0], 2062648062470.9636);
    // Proper motion over parallax is AU per century, so the divisor is 1e-7 * 36525 days =
    // 0.0036525.
    EXPECT_DOUBLE_EQ(vel0[2], 1.0 / 0.0036525);
    EXPECT_EQ(vel0[0], 0.0);
    EXPECT_EQ(vel0[1], 0.0);
}

TEST(StarVectors, RadialVelocityAlongThePosition) {
    const cat_entry s = make_star(5.5, -33.0, 0.0, 0.0, 0.2, 1.0);
    double pos[3], vel[3];
    starvectors(&s, pos, vel);
    // 1 km/s in AU per day. The 0.2 arcsecond parallax does not enter, because radial velocity
    // needs no distance to become a length per time.
    EXPECT_NEAR(norm(vel), 0.0005775483300664642, 1e-18);
    const double cosang =
        (pos[0] * vel[0] + pos[1] * vel[1] + pos[2] * vel[2]) / (norm(pos) * norm(vel));
    // A cosine of +1, not -1, also fixes the sign: positive radial velocity means moving away.
    EXPECT_NEAR(cosang, 1.0, 1e-15);
}

TEST(StarVectors, NanParallaxStaysNan) {
    // NaN is not "zero or below": it must not be turned into the parallax floor.
    const cat_entry s = make_star(1.0, 2.0, 0.0, 0.0, std::nan(""), 0.0);
    double pos[3], vel[3];
    starvectors(&s, pos, vel);
    EXPECT_TRUE(std::isnan(pos[0]));
    EXPECT_TRUE(std::isnan(norm(pos)));
}

TEST(Vector2Radec, Directions) {
    struct Case {
        double x, y, z;
        // 0 is an ordinary direction, 1 the zero vector, 2 a vector on the polar axis, where right
        // ascension is undefined and reported as 0.
        short status;
        double ra, dec;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0.0, 0.0},        // zero vector
        {0, 0, -3, 2, 0.0, -90.0},     // south pole
        {0, 0, 3, 2, 0.0, 90.0},       // north pole
        {0, 0, -0.0, 1, 0.0, 0.0},     // negative zero is still zero
        {1, 0, 0, 0, 0.0, 0.0},        // equinox
        {-1, 0, 0, 0, 12.0, 0.0},      // atan2 = pi
        {0, -1, 0, 0, 18.0, 0.0},      // negative angle plus 24
        {0, 1, 0, 0, 6.0, 0.0},
        {1, 0, 1, 0, 0.0, 45.0},
        {1, -1e-300, 0, 0, 24.0, 0.0}, // below half an ulp of 24: exactly 24, not reduced
    };
    for (const Case &c : cases) {
        const double v[3] = {c.x, c.y, c.z};
        // No case expects -1, so an output left unwritten fails the checks.
        double ra = -1, dec = -1;
        const short st = vector2radec(v, &ra, &dec);
        EXPECT_EQ(st, c.status) << c.x << ' ' << c.y << ' ' << c.z;
        EXPECT_NEAR(ra, c.ra, 1e-14) << c.x << ' ' << c.y << ' ' << c.z;
        EXPECT_NEAR(dec, c.dec, 1e-13) << c.x << ' ' << c.y << ' ' << c.z;
    }
    // The wrap case exactly.
    const double v[3] = {1, -1e-300, 0};
    double ra, dec;
    vector2radec(v, &ra, &dec);
    // Doubles just below 24 are about 3.6e-15 apart, so the 1e-14 tolerance above would accept
    // neighbours too.
    EXPECT_EQ(ra, 24.0);
}

TEST(Vector2Radec, NonFiniteGivesNan) {
    const double inf = std::numeric_limits<double>::infinity();
    const double vs[][3] = {{std::nan(""), 1.0, 0.0}, {inf, 0.0, 0.0}, {0.3, -inf, 0.2},
                            {0.0, 0.0, inf}, {1.0, 2.0, -inf}};
    for (const auto &v : vs) {
        double ra = 0, dec = 0;
        vector2radec(v, &ra, &dec);
        EXPECT_TRUE(std::isnan(ra)) << v[0] << ' ' << v[1] << ' ' << v[2];
        EXPECT_TRUE(std::isnan(dec)) << v[0] << ' ' << v[1] << ' ' << v[2];
    }
}

TEST(Radec2Vector, RoundTrip) {
    for (double ra = 0.0; ra < 24.0; ra += 1.37) {
        // The steps run from -89.5 to about 80 and so miss both poles, where the status would be 2
        // instead of 0.
        for (double dec = -89.5; dec < 90.0; dec += 11.3) {
            for (double dist : {1e-3, 1.0, 2062648062470.9636}) {
                double v[3], ra2, dec2;
                radec2vector(ra, dec, dist, v);
                // The distances span 15 orders of magnitude, so the tolerance has to scale with
                // them.
                EXPECT_NEAR(norm(v), dist, dist * 4e-16);
                ASSERT_EQ(vector2radec(v, &ra2, &dec2), 0);
                EXPECT_NEAR(ra2, ra, 1e-13) << ra << ' ' << dec;
                EXPECT_NEAR(dec2, dec, 1e-12) << ra << ' ' << dec;
            }
        }
    }
}

TEST(ProperMotion, LinearAndIdentity) {
    const double pos[3] = {1.5, -2.25, 1e12};
    const double vel[3] = {1e-3, 2e-3, -7.0};
    double out[3];
    proper_motion(2451545.0, pos, vel, 2451545.0, out);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], pos[j]);
    proper_motion(2451545.0, pos, vel, 2451545.0 + 36525.0, out);
    // The two dates differ by exactly 36525.0, so the same expression must match to the last bit.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], pos[j] + vel[j] * 36525.0);
}

TEST(BaryToGeo, OneLightDay) {
    const double earth[3] = {0.3, -0.9, 0.4};
    // Light covers 173.14463348 AU in a day, and the star is offset from the earth by that much
    // along x alone.
    const double pos[3] = {0.3 + 173.14463348, -0.9, 0.4};
    double out[3], lt;
    bary_to_geo(pos, earth, out, &lt);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_NEAR(lt, 1.0, 1e-15);
}

} // namespace
