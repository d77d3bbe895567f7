// Mean place by inversion of the apparent place.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <random>

#include "place_test_util.hpp"

using namespace place_test;

namespace {

const body kEarth = major_body(3, "Earth");

class MeanStar : public ::testing::Test {
protected:
    void SetUp() override { use_bundled_ephemeris(); }
};

// The iteration as described, on the exported app_star, counting its calls: a pass corrects
// the trial by the apparent place's difference from the place asked; the trial reached by a
// pass that moved both coordinates by at most 1e-10 h and 1e-9 degree is returned once its own
// apparent place reproduces the place asked within 1e-9 h and 1e-9 degree.
struct Reference {
    short status;
    double mra, mdec;
    int calls;
};
double wrap12(double d) {
    if (d < -12.0) d += 24.0;
    if (d > 12.0) d -= 24.0;
    return d;
}
Reference reference_mean_star(double tjd, double ra, double dec) {
    cat_entry s = star(0.0, 0.0);
    double oldmra = std::fmod(ra, 24.0);
    if (oldmra < 0.0) oldmra += 24.0;
    const double asked = oldmra;
    double olddec = dec;
    bool settled = false;
    int calls = 0;
    while (true) {
        s.ra = oldmra;
        s.dec = olddec;
        double ra2, dec2;
        const short st = app_star(tjd, &kEarth, &s, &ra2, &dec2);
        ++calls;
        if (st != 0) return {static_cast<short>(st + 10), 0.0, 0.0, calls};
        if (settled && std::fabs(wrap12(asked - ra2)) <= 1e-9 && std::fabs(dec - dec2) <= 1e-9) break;
        const double newmra = asked - wrap12(ra2 - oldmra);
        const double newdec = dec - (dec2 - olddec);
        if (calls == 21 || !std::isfinite(newmra) || !std::isfinite(newdec)) return {1, 0.0, 0.0, calls};
        settled = std::fabs(newmra - oldmra) <= 1e-10 && std::fabs(newdec - olddec) <= 1e-9;
        oldmra = newmra;
        olddec = newdec;
    }
    double m = oldmra;
    if (m < 0.0) m += 24.0;
    if (m >= 24.0) m -= 24.0;
    if (m == 0.0) m = 0.0;
    return {0, m, olddec, calls};
}

// The apparent place of a motionless star at (mra, mdec), minus the place asked (ra modulo
// 24 h).
void residual(double tjd, double ra, double dec, double mra, double mdec, double &dra, double &ddec) {
    const cat_entry s = star(mra, mdec);
    double ara, adec;
    ASSERT_EQ(app_star(tjd, &kEarth, &s, &ara, &adec), 0);
    dra = std::remainder(ara - ra, 24.0);
    ddec = adec - dec;
}

TEST_F(MeanStar, InvertsTheApparentPlace) {
    double worst_ra = 0.0, worst_dec = 0.0;
    for (double tjd : {2451545.0, 2455197.5, 2460000.25, 2465000.0}) {
        for (double dec = -80.0; dec <= 80.0; dec += 8.0) {
            for (double ra = 0.3; ra < 24.0; ra += 1.9) {
                const cat_entry s = star(ra, dec);
                double ara, adec, mra, mdec;
                ASSERT_EQ(app_star(tjd, &kEarth, &s, &ara, &adec), 0);
                ASSERT_EQ(mean_star(tjd, &kEarth, ara, adec, &mra, &mdec), 0) << ra << ' ' << dec;
                worst_ra = std::max(worst_ra, std::fabs(mra - ra) * std::cos(dec * M_PI / 180));
                worst_dec = std::max(worst_dec, std::fabs(mdec - dec));
            }
        }
    }
    EXPECT_LT(worst_ra, 1e-9);
    EXPECT_LT(worst_dec, 1e-9);
}

TEST_F(MeanStar, FollowsTheIterationExactly) {
    // Settling cases, the right-ascension wrap in both directions, an unreduced right
    // ascension, and places that never settle within the 21 calls.
    struct Case {
        double tjd, ra, dec;
        short status;
    };
    const Case cases[] = {
        {2455197.5, 5.0, 20.0, 0},
        {2455197.5, -1.0, 30.0, 0},       // starts at 23 h
        {2455197.5, 25.0, -30.0, 0},      // starts at 1 h
        {2462502.3, 0.0005, 10.0, 0},     // settles just below 0 h: returned near 24 h
        {2451545.0, 23.9995, -60.0, 0},
        {2455197.5, 1e20, 30.0, 0},       // 1e20 h is 16 h modulo 24, exactly
        {2455197.5, 7.0, 100.0, 1},       // beyond the pole: the declination runs away
        {2455197.5, 7.0, 1e20, 1},        // and so does one of 1e20 degrees
    };
    for (const Case &c : cases) {
        const Reference r = reference_mean_star(c.tjd, c.ra, c.dec);
        EXPECT_EQ(r.status, c.status) << c.ra << ' ' << c.dec;
        double mra = 9, mdec = 9;
        const short st = mean_star(c.tjd, &kEarth, c.ra, c.dec, &mra, &mdec);
        EXPECT_EQ(st, c.status) << c.ra << ' ' << c.dec;
        EXPECT_EQ(mra, r.mra) << c.ra;
        EXPECT_EQ(mdec, r.mdec) << c.ra;
        if (c.status == 1) {
            EXPECT_EQ(r.calls, 21);
            EXPECT_EQ(mra, 0.0);
            EXPECT_EQ(mdec, 0.0);
        } else {
            EXPECT_LE(r.calls, 21);
            EXPECT_GE(mra, 0.0);
            EXPECT_LT(mra, 24.0);
        }
    }
}

TEST_F(MeanStar, RightAscensionWrap) {
    const double tjd = 2462502.3;  // 2030: precession moves 0 h forward by about 0.02 h
    // Mean 23.999 h appears just after 0 h; its inversion settles slightly below 0 and is
    // returned increased by 24.
    const cat_entry s = star(23.999, 5.0);
    double ara, adec, mra, mdec;
    ASSERT_EQ(app_star(tjd, &kEarth, &s, &ara, &adec), 0);
    ASSERT_LT(ara, 1.0);
    ASSERT_EQ(mean_star(tjd, &kEarth, ara, adec, &mra, &mdec), 0);
    EXPECT_NEAR(mra, 23.999, 1e-9);
    // -1 h and 23 h, 25 h and 1 h are the same places.
    double a1, d1, a2, d2;
    ASSERT_EQ(mean_star(tjd, &kEarth, -1.0, 10.0, &a1, &d1), 0);
    ASSERT_EQ(mean_star(tjd, &kEarth, 23.0, 10.0, &a2, &d2), 0);
    EXPECT_NEAR(a1, a2, 1e-9);
    EXPECT_NEAR(d1, d2, 1e-9);
    ASSERT_EQ(mean_star(tjd, &kEarth, 25.0, 10.0, &a1, &d1), 0);
    ASSERT_EQ(mean_star(tjd, &kEarth, 1.0, 10.0, &a2, &d2), 0);
    EXPECT_NEAR(a1, a2, 1e-9);
    EXPECT_NEAR(d1, d2, 1e-9);
    // 40 h settles at 40 and comes back as 16 h.  49 h and -30 h lie more than a turn from
    // their first trials: the right ascension runs away by whole turns while the declination
    // settles, and the result is still the place reduced to [0, 24).
    const double same_as[][2] = {{40.0, 16.0}, {49.0, 1.0}, {-30.0, 18.0}, {1e6 + 5.0, 21.0}};
    for (const auto &p : same_as) {
        ASSERT_EQ(mean_star(tjd, &kEarth, p[0], 10.0, &a1, &d1), 0) << p[0];
        ASSERT_EQ(mean_star(tjd, &kEarth, p[1], 10.0, &a2, &d2), 0) << p[1];
        EXPECT_NEAR(a1, a2, 1e-9) << p[0];
        EXPECT_NEAR(d1, d2, 1e-9) << p[0];
        EXPECT_GE(a1, 0.0);
        EXPECT_LT(a1, 24.0);
    }
}

TEST_F(MeanStar, NanDoesNotSettle) {
    // A NaN place reproduces nothing: status 1 with zeros, not a NaN dressed as an answer.
    for (const auto &p : {std::array<double, 2>{std::nan(""), 10.0}, {3.0, std::nan("")},
                          {INFINITY, 10.0}, {3.0, -INFINITY}}) {
        double mra = 7, mdec = 7;
        EXPECT_EQ(mean_star(2455197.5, &kEarth, p[0], p[1], &mra, &mdec), 1) << p[0] << ' ' << p[1];
        EXPECT_EQ(mra, 0.0);
        EXPECT_EQ(mdec, 0.0);
    }
}

TEST_F(MeanStar, SettlesInBothCoordinates) {
    // At this place the first pass moves the right ascension by less than 1e-10 h while the
    // declination is still 11.8 arcseconds off; stopping on either coordinate returned it.
    const double tjd = 2466000.5, ra = 5.942102934562, dec = 60.0;
    double mra, mdec, dra, ddec;
    ASSERT_EQ(mean_star(tjd, &kEarth, ra, dec, &mra, &mdec), 0);
    residual(tjd, ra, dec, mra, mdec, dra, ddec);
    EXPECT_LE(std::fabs(dra), 1e-9);
    EXPECT_LE(std::fabs(ddec), 1e-9);
}

TEST_F(MeanStar, EveryAnswerOfStatusZeroRoundTrips) {
    // Random apparent places over the sphere, a quarter of them within a degree of a pole
    // (where the iteration converges slowly or not at all), at three dates.  Every status-0
    // answer must reproduce the place asked within 1e-9 h and 1e-9 degree; near the poles a
    // place may report status 1 instead, with zeros; away from them every place settles.
    std::mt19937_64 gen(20261221);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int settled = 0, unsettled = 0;
    double worst_ra = 0.0, worst_dec = 0.0;
    for (double tjd : {2451545.0, 2458849.5, 2466000.5}) {
        for (int i = 0; i < 2500; ++i) {
            const double ra = 24.0 * u(gen);
            const double dec = i % 4 == 0 ? (u(gen) < 0.5 ? -1 : 1) * (90.0 - std::pow(10.0, -6.0 * u(gen)))
                                     : std::asin(2.0 * u(gen) - 1.0) * 180.0 / M_PI;
            const bool polar = std::fabs(dec) > 89.0;
            double mra = 7, mdec = 7;
            const short st = mean_star(tjd, &kEarth, ra, dec, &mra, &mdec);
            if (st == 1 && polar) {
                ++unsettled;
                EXPECT_EQ(mra, 0.0);
                EXPECT_EQ(mdec, 0.0);
                continue;
            }
            ASSERT_EQ(st, 0) << tjd << ' ' << ra << ' ' << dec;
            ++settled;
            double dra, ddec;
            residual(tjd, ra, dec, mra, mdec, dra, ddec);
            EXPECT_LE(std::fabs(dra), 1e-9) << std::setprecision(17) << tjd << ' ' << ra << ' ' << dec;
            EXPECT_LE(std::fabs(ddec), 1e-9) << std::setprecision(17) << tjd << ' ' << ra << ' ' << dec;
            worst_ra = std::max(worst_ra, std::fabs(dra));
            worst_dec = std::max(worst_dec, std::fabs(ddec));
        }
    }
    std::printf("settled %d, status 1 %d; worst residual %.3g h, %.3g degree\n", settled, unsettled,
                worst_ra, worst_dec);
}

} // namespace
