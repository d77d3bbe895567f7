// Earth tilt, its nutation cache, the celestial pole offsets and the nutation rotation:
// published values, the cache rules, and ERFA (eraObl80, eraEqeq94, eraNutm80).
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstdlib>

#include "context/context.hpp"
#include "telva.h"
#include "time/earthtilt.hpp"
#include "time_test_support.hpp"

namespace {

struct Tilt {
    double mobl, tobl, eq, dpsi, deps;
};

Tilt tilt_at(double tjd) {
    Tilt r{};
    earthtilt(tjd, &r.mobl, &r.tobl, &r.eq, &r.dpsi, &r.deps);
    return r;
}

// A call far from tjd first, so that the call at tjd evaluates the series.
Tilt fresh_tilt_at(double tjd) {
    tilt_at(tjd - 10.0);
    return tilt_at(tjd);
}

double centuries(double tjd) { return (tjd - T0) / 36525.0; }

TEST(EarthTilt, AtJ2000) {
    const Tilt r = fresh_tilt_at(T0);
    EXPECT_EQ(r.mobl, 23.439291111111114);
    EXPECT_EQ(r.mobl, 84381.448 / 3600.0);
    EXPECT_EQ(r.tobl, 23.43768727548229);
    EXPECT_NEAR(r.eq, -0.85149026575, 5e-12);
    EXPECT_NEAR(r.dpsi, -13.9233851695, 5e-11);
    EXPECT_NEAR(r.deps, -5.7738082638, 5e-11);
}

// The first call of the process evaluates the series even at Julian date 0.0, the value the
// remembered date starts from.  Run in a fresh copy of the test program.
// Exits with 0 when the first earthtilt call of the process, at Julian date 0.0 (the value
// the remembered date starts from), returns the series evaluated at that date.
void first_call_at_date_zero() {
    const Tilt r = tilt_at(0.0);
    double dpsi, deps;
    nutation_angles(centuries(0.0), &dpsi, &deps);
    std::exit(r.dpsi == dpsi && r.deps == deps && dpsi != 0.0 ? 0 : 1);
}

// Run in a fresh copy of the test program, so that no earlier call has filled the cache.
TEST(EarthTiltDeathTest, FirstCallAlwaysEvaluates) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(first_call_at_date_zero(), ::testing::ExitedWithCode(0), "");
}

TEST(EarthTilt, SameDateEvaluatesOnce) {
    const double d0 = 2455197.5;
    const Tilt first = fresh_tilt_at(d0);
    const Tilt again = tilt_at(d0);
    EXPECT_EQ(again.dpsi, first.dpsi);
    EXPECT_EQ(again.deps, first.deps);
    EXPECT_EQ(again.mobl, first.mobl);
    EXPECT_EQ(again.eq, first.eq);
}

// Calls 0.9e-6 day apart: the angles of an evaluation serve only dates within 1e-6 day of
// it, so the second step (1.8e-6 day from the first date) evaluates again, and so on.  The
// obliquity follows each call's own date.
TEST(EarthTilt, SmallStepsReuseOnlyWithinTheToleranceOfTheEvaluation) {
    const double d0 = 2457000.25;
    const Tilt first = fresh_tilt_at(d0);
    double d = d0, evaluated_at = d0;
    Tilt last{};
    for (int k = 1; k <= 10; ++k) {
        d += 0.9e-6;
        last = tilt_at(d);
        if (std::fabs(d - evaluated_at) > 1e-6) evaluated_at = d;
        double dpsi, deps;
        nutation_angles(centuries(evaluated_at), &dpsi, &deps);
        EXPECT_EQ(last.dpsi, dpsi) << k;
        EXPECT_EQ(last.deps, deps) << k;
        if (k == 1) {
            EXPECT_EQ(last.dpsi, first.dpsi) << "one step: the first angles";
        }
    }
    EXPECT_NE(last.dpsi, first.dpsi);
    const Tilt own = fresh_tilt_at(d);
    EXPECT_EQ(last.mobl, own.mobl);
    EXPECT_NE(last.mobl, first.mobl);
}

// A caller at 20 Hz for half a day: every reused angle is at most 1e-6 day old, so the
// nutation stays within a few microarcseconds of a fresh evaluation (steps by the previous
// call's date would have kept the first angles all along, 0.01 arcsecond off by the end).
TEST(EarthTilt, TwentyHertzStaysFresh) {
    const double d0 = 2458849.5;
    const double step = 1.0 / (20.0 * 86400.0);
    fresh_tilt_at(d0);
    double worst = 0.0;
    for (long i = 0; i <= 20L * 43200; ++i) {
        const double d = d0 + i * step;
        const Tilt r = tilt_at(d);
        if (i % 997 != 0) continue;
        double dpsi, deps;
        nutation_angles(centuries(d), &dpsi, &deps);
        worst = std::fmax(worst, std::fmax(std::fabs(r.dpsi - dpsi), std::fabs(r.deps - deps)));
    }
    // The fastest terms of the series move the angles by under 1e-6 arcsecond in 1e-6 day.
    EXPECT_LT(worst, 1e-6);
}

// More than 1e-6 day from the last evaluation re-evaluates, also back at a date evaluated
// before.
TEST(EarthTilt, LargerStepReevaluates) {
    const double d0 = 2451000.5;
    const double dates[] = {d0, d0 + 1.5e-6, d0, d0 + 3.0, d0 + 3.0 - 1.1e-6};
    tilt_at(d0 - 10.0);
    for (double d : dates) {
        const Tilt r = tilt_at(d);
        double dpsi, deps;
        nutation_angles(centuries(d), &dpsi, &deps);
        EXPECT_EQ(r.dpsi, dpsi) << std::setprecision(17) << d;
        EXPECT_EQ(r.deps, deps) << std::setprecision(17) << d;
    }
}

TEST(EarthTilt, NaNDateGivesNaNAndDoesNotStickInTheCache) {
    fresh_tilt_at(T0);
    const Tilt bad = tilt_at(NAN);
    EXPECT_TRUE(std::isnan(bad.dpsi) && std::isnan(bad.deps) && std::isnan(bad.mobl) &&
                std::isnan(bad.eq));
    const Tilt after = tilt_at(T0);
    EXPECT_NEAR(after.dpsi, -13.9233851695, 5e-11);
}

TEST(CelPole, OffsetsAddToTheAnglesOnly) {
    time_test::PoleOffsetGuard guard;
    for (double d : {T0, 2448000.5, 2470000.75}) {
        cel_pole(0.0, 0.0);
        const Tilt plain = fresh_tilt_at(d);
        cel_pole(0.1, -0.05);
        const Tilt cached = tilt_at(d);       // same date: the remembered angles
        const Tilt evaluated = fresh_tilt_at(d); // and evaluated anew
        for (const Tilt &r : {cached, evaluated}) {
            EXPECT_EQ(r.dpsi, plain.dpsi + 0.1) << d;
            EXPECT_EQ(r.deps, plain.deps + -0.05) << d;
            EXPECT_EQ(r.mobl, plain.mobl) << d;
            EXPECT_NEAR(r.tobl - plain.tobl, -0.05 / 3600.0, 1e-14) << d;
            EXPECT_NEAR(r.eq - plain.eq, 0.1 * std::cos(plain.mobl * DEG2RAD) / 15.0, 1e-14) << d;
        }
        // Zero offsets restore the plain theory, also on the cached angles.
        cel_pole(0.0, 0.0);
        const Tilt back = tilt_at(d);
        EXPECT_EQ(back.dpsi, plain.dpsi);
        EXPECT_EQ(back.tobl, plain.tobl);
        EXPECT_EQ(back.eq, plain.eq);
    }
}

// Every call that reads or changes the tilt state moves the generation count; a repeated
// call at the same date gives the same values.
TEST(EarthTilt, GenerationCountsEveryCallAndOffsetChange) {
    time_test::PoleOffsetGuard guard;
    const double d = 2458000.5;
    const double v[3] = {1.0, 0.0, 0.0};
    double out[3];
    const unsigned long g0 = telva::earth_tilt_generation();
    const Tilt first = tilt_at(d);
    EXPECT_EQ(telva::earth_tilt_generation(), g0 + 1);
    const Tilt again = tilt_at(d);
    EXPECT_EQ(telva::earth_tilt_generation(), g0 + 2);
    EXPECT_EQ(again.dpsi, first.dpsi);
    EXPECT_EQ(again.eq, first.eq);
    EXPECT_EQ(again.tobl, first.tobl);
    nutate(d, FN0, v, out);
    EXPECT_EQ(telva::earth_tilt_generation(), g0 + 3);
    pnsw(d, 0.0, 0.0, 0.0, v, out);
    EXPECT_EQ(telva::earth_tilt_generation(), g0 + 4);
    pnsw(0.0, 1.0, 0.0, 0.0, v, out); // no nutation stage
    EXPECT_EQ(telva::earth_tilt_generation(), g0 + 4);
    cel_pole(0.0, 0.0);
    EXPECT_EQ(telva::earth_tilt_generation(), g0 + 5);
}

TEST(EarthTilt, AgreesWithErfaObl80AndEqeq94) {
    time_test::MaxDiff obl_diff, eq_diff;
    for (double jd = 2378496.5; jd <= 2524593.5; jd += 1.37) {
        const Tilt r = tilt_at(jd);
        obl_diff.update((r.mobl * DEG2RAD - eraObl80(jd, 0.0)) * RAD2SEC, jd);
        eq_diff.update(r.eq - eraEqeq94(jd, 0.0) * 86400.0 / ERFA_D2PI, jd);
    }
    obl_diff.report("mean_obliquity_vs_eraObl80_1800_2200", "arcsec");
    eq_diff.report("equation_of_equinoxes_vs_eraEqeq94_1800_2200", "s");
    EXPECT_LT(obl_diff.value, 1e-10);
    EXPECT_LT(eq_diff.value, 1e-10);
}

TEST(Nutate, PublishedVectorAtJ2000) {
    fresh_tilt_at(T0);
    const double x[3] = {1.0, 0.0, 0.0};
    double out[3];
    EXPECT_EQ(nutate(T0, FN0, x, out), 0);
    EXPECT_NEAR(out[0], 0.99999999772, 5e-12);
    EXPECT_NEAR(out[1], -6.1933063e-05, 5e-13);
    EXPECT_NEAR(out[2], -2.6849209e-05, 5e-13);
}

TEST(Nutate, ThereAndBackAndAnyNonzeroFlagIsTrueToMean) {
    const double pos[3] = {0.36, -0.48, 0.8};
    for (double jd : {T0, 2433282.5, 2466000.125}) {
        double fwd[3], back[3];
        EXPECT_EQ(nutate(jd, FN0, pos, fwd), 0);
        EXPECT_EQ(nutate(jd, FN1, fwd, back), 0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], pos[i], 2.3e-16) << jd << ' ' << i;
        for (short fn : {2, -1, 32767}) {
            double other[3];
            EXPECT_EQ(nutate(jd, fn, fwd, other), 0);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(other[i], back[i]) << fn;
        }
    }
}

TEST(Nutate, MatrixHelperIsBitIdentical) {
    const double pos[3] = {-0.41, 0.77, 0.2};
    for (double jd : {2433282.5, 2455197.5, 2470000.25}) {
        double a[3], b[3];
        nutate(jd, FN0, pos, a);
        telva::rotate(telva::nutation_matrix(jd), pos, b);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
        nutate(jd, FN1, pos, a);
        telva::rotate_transposed(telva::nutation_matrix(jd), pos, b);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
    }
}

// eraNutm80 is the matrix from mean to true; columns of ours are the images of the axes.
TEST(Nutate, AgreesWithErfaNutm80) {
    time_test::MaxDiff diff;
    for (double jd = 2378496.5; jd <= 2524593.5; jd += 7.77) {
        double rn[3][3];
        eraNutm80(jd, 0.0, rn);
        for (int j = 0; j < 3; ++j) {
            double e[3] = {0.0, 0.0, 0.0}, out[3], back[3];
            e[j] = 1.0;
            nutate(jd, FN0, e, out);
            nutate(jd, FN1, e, back);
            for (int i = 0; i < 3; ++i) {
                diff.update(out[i] - rn[i][j], jd);
                diff.update(back[i] - rn[j][i], jd);
            }
        }
    }
    diff.report("nutate_vs_eraNutm80_1800_2200", "(matrix element)");
    EXPECT_LT(diff.value, 1e-14);
}

} // namespace
