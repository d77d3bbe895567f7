// The bundled ephemeris against ERFA's analytical models (independent of the JPL
// integration): the Earth (eraEpv00), the Moon's geocentric direction (eraMoon98) and the
// planets (eraPlan94), over 2000-2040.  Each test reports the largest difference it found.
#include <erfa.h>

#include "ephem_test_support.hpp"

namespace {

using namespace ephem_test;

double angle_arcsec(const double *a, const double *b) {
    const double cx = a[1] * b[2] - a[2] * b[1];
    const double cy = a[2] * b[0] - a[0] * b[2];
    const double cz = a[0] * b[1] - a[1] * b[0];
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * 206264.80624709636;
}

class Erfa : public EphemerisTest {
protected:
    void SetUp() override {
        EphemerisTest::SetUp();
        if (!have_bundled()) GTEST_SKIP() << "bundled ephemeris missing";
        setEphemeris(bundled_path().c_str());
    }
};

// eraEpv00 is a series fit of a few km in position; its velocities differ from DE405's by
// up to 2.7e-9 AU/day (4.6 mm/s) over 2000-2040.  Tolerances: 1e-7 AU and 5e-9 AU/day.  Our
// own velocities are checked against central differences of our positions (h = 0.01 day,
// whose truncation error is below 1e-9 AU/day for the Earth).
TEST_F(Erfa, EarthAgreesWithEpv00) {
    double worst[4] = {0, 0, 0, 0};  // bary pos, bary vel, helio pos, helio vel
    double at[4] = {0, 0, 0, 0};
    for (double t = 2451545.0; t <= 2466154.5; t += 3.7) {
        double pvh[2][3], pvb[2][3];
        eraEpv00(2451545.0, t - 2451545.0, pvh, pvb);
        double bp[3], bv[3], hp[3], hv[3];
        ASSERT_EQ(solarsystem(t, 3, 0, bp, bv), 0) << t;
        ASSERT_EQ(solarsystem(t, 3, 1, hp, hv), 0) << t;
        double p1[3], v1[3], p2[3], v2[3];
        ASSERT_EQ(solarsystem(t - 0.01, 3, 1, p1, v1), 0);
        ASSERT_EQ(solarsystem(t + 0.01, 3, 1, p2, v2), 0);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NEAR(hv[i], (p2[i] - p1[i]) / 0.02, 1e-9) << "velocity vs positions, JD " << t;
        }
        const double *ours[4] = {bp, bv, hp, hv};
        const double *theirs[4] = {pvb[0], pvb[1], pvh[0], pvh[1]};
        for (int q = 0; q < 4; ++q) {
            const double d = std::hypot(ours[q][0] - theirs[q][0], ours[q][1] - theirs[q][1],
                                        ours[q][2] - theirs[q][2]);
            if (d > worst[q]) {
                worst[q] = d;
                at[q] = t;
            }
        }
    }
    std::printf("Earth vs eraEpv00, 2000-2040: barycentric %.3g AU (JD %.1f), %.3g AU/d (JD %.1f);"
                " heliocentric %.3g AU (JD %.1f), %.3g AU/d (JD %.1f)\n",
                worst[0], at[0], worst[1], at[1], worst[2], at[2], worst[3], at[3]);
    EXPECT_LT(worst[0], 1e-7);
    EXPECT_LT(worst[1], 5e-9);
    EXPECT_LT(worst[2], 1e-7);
    EXPECT_LT(worst[3], 5e-9);
}

// eraMoon98 is a truncated lunar theory good to about 10 arcseconds in direction (30 is the
// tolerance here) and a few tens of km in distance.
TEST_F(Erfa, MoonDirectionAgreesWithMoon98) {
    double worst = 0.0, worst_at = 0.0, worst_dist = 0.0;
    for (double t = 2451545.0; t <= 2466154.5; t += 0.61) {
        double pv[2][3];
        eraMoon98(2451545.0, t - 2451545.0, pv);
        double mp[3], mv[3], ep[3], ev[3];
        ASSERT_EQ(solarsystem(t, 11, 0, mp, mv), 0);
        ASSERT_EQ(solarsystem(t, 3, 0, ep, ev), 0);
        const double geo[3] = {mp[0] - ep[0], mp[1] - ep[1], mp[2] - ep[2]};
        const double a = angle_arcsec(geo, pv[0]);
        if (a > worst) {
            worst = a;
            worst_at = t;
        }
        const double dist = std::fabs(std::hypot(geo[0], geo[1], geo[2]) -
                                      std::hypot(pv[0][0], pv[0][1], pv[0][2])) * 149597870.691;
        worst_dist = std::max(worst_dist, dist);
    }
    std::printf("Moon vs eraMoon98, 2000-2040: direction %.3g arcsec (JD %.1f), distance %.3g km\n",
                worst, worst_at, worst_dist);
    EXPECT_LT(worst, 30.0);
    EXPECT_LT(worst_dist, 100.0);
}

// eraPlan94's own error table for 1800-2050 (heliocentric longitude + latitude in
// arcseconds, distance in km), doubled as the tolerance.
TEST_F(Erfa, PlanetsAgreeWithPlan94) {
    struct Planet {
        const char *name;
        int np;        // eraPlan94 number (3 is the Earth-Moon barycentre)
        double arcsec; // tolerance on the heliocentric direction
        double km;     // tolerance on the heliocentric distance
    };
    const Planet planets[] = {
        {"Mercury", 1, 2 * (4 + 1), 2 * 300},      {"Venus", 2, 2 * (5 + 1), 2 * 800},
        {"EMB", 3, 2 * (6 + 1), 2 * 1000},         {"Mars", 4, 2 * (17 + 2), 2 * 7700},
        {"Jupiter", 5, 2 * (71 + 5), 2 * 76000},   {"Saturn", 6, 2 * (81 + 13), 2 * 267000},
        {"Uranus", 7, 2 * (86 + 7), 2 * 712000},   {"Neptune", 8, 2 * (11 + 1), 2 * 253000},
    };
    for (const auto &p : planets) {
        double worst = 0.0, worst_at = 0.0, worst_km = 0.0;
        for (double t = 2451545.0; t <= 2466154.5; t += 5.3) {
            double pv[2][3];
            ASSERT_EQ(eraPlan94(2451545.0, t - 2451545.0, p.np, pv), 0);
            double hp[3], hv[3];
            if (p.np == 3) {
                double mp[3], mv[3];
                ASSERT_EQ(solarsystem(t, 3, 1, hp, hv), 0);
                ASSERT_EQ(solarsystem(t, 11, 1, mp, mv), 0);
                for (int i = 0; i < 3; ++i) hp[i] = (81.30056 * hp[i] + mp[i]) / 82.30056;
            } else {
                ASSERT_EQ(solarsystem(t, static_cast<short>(p.np), 1, hp, hv), 0);
            }
            const double a = angle_arcsec(hp, pv[0]);
            if (a > worst) {
                worst = a;
                worst_at = t;
            }
            worst_km = std::max(worst_km, std::fabs(std::hypot(hp[0], hp[1], hp[2]) -
                                                    std::hypot(pv[0][0], pv[0][1], pv[0][2])) *
                                              149597870.691);
        }
        std::printf("%-8s vs eraPlan94, 2000-2040: direction %.3g arcsec (JD %.1f), distance %.3g km\n",
                    p.name, worst, worst_at, worst_km);
        EXPECT_LT(worst, p.arcsec) << p.name;
        EXPECT_LT(worst_km, p.km) << p.name;
    }
}

}  // namespace
