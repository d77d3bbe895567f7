// Sidereal time and TDB - TT: published values, range, and ERFA (eraGmst82, eraDtdb).
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "telva.h"
#include "time_test_support.hpp"

namespace {

double gst_of(double jd_high, double jd_low, double ee) {
    double gst = -1.0;
    sidereal_time(jd_high, jd_low, ee, &gst);
    return gst;
}

TEST(SiderealTime, PublishedValues) {
    struct Case {
        double jd_high, jd_low, gst;
    };
    constexpr Case kCases[] = {
        {2451545.0, 0.0, 18.6973745583}, // mean sidereal time at J2000.0
        {2451544.5, 0.0, 6.6645196461},
        {2451544.0, 0.5, 6.6645196461},  // the same date split in two
    };
    for (const auto &c : kCases) {
        EXPECT_NEAR(gst_of(c.jd_high, c.jd_low, 0.0), c.gst, 5e-11) << c.jd_high << '+' << c.jd_low;
    }
    // Whole and split forms agree to the last few bits.
    EXPECT_NEAR(gst_of(2451544.5, 0.0, 0.0), gst_of(2451544.0, 0.5, 0.0), 1e-12);
}

TEST(SiderealTime, EquationOfTheEquinoxesShiftsBeforeTheReduction) {
    for (double jd : {2451545.0, 2451544.5, 2460000.3, 2415020.0}) {
        for (double ee : {1.0, -1.0, 3600.0 * 30.0}) {
            const double mean = gst_of(jd, 0.0, 0.0);
            double expect = std::fmod(mean + ee / 3600.0, 24.0);
            if (expect < 0.0) expect += 24.0;
            EXPECT_NEAR(gst_of(jd, 0.0, ee), expect, 1e-9) << jd << ' ' << ee;
        }
    }
}

// 0 <= gst < 24 for finite input, including a remainder a hair below zero that would
// otherwise round up to exactly 24 when the day is added.
TEST(SiderealTime, AlwaysInZeroToTwentyFour) {
    const double just_below_midnight = gst_of(2451545.0, -1e-20, -67310.54841);
    EXPECT_GE(just_below_midnight, 0.0);
    EXPECT_LT(just_below_midnight, 24.0);
    for (double jd = -1.0e7; jd <= 1.0e7; jd += 1234.5678) {
        for (double ee : {0.0, -1.2, 7.0e5}) {
            const double gst = gst_of(jd, 0.0, ee);
            ASSERT_GE(gst, 0.0) << jd << ' ' << ee;
            ASSERT_LT(gst, 24.0) << jd << ' ' << ee;
        }
    }
    EXPECT_TRUE(std::isnan(gst_of(NAN, 0.0, 0.0)));
    EXPECT_TRUE(std::isnan(gst_of(INFINITY, 0.0, 0.0)));
}

// eraGmst82 evaluates the same 1982 expression in another arrangement (in whole days plus
// fraction, radians).  Over 1800-2200 the two differ by the rounding of the large terms: two
// centuries from J2000.0 the sum in seconds is near 6.3e9, one unit in its last place 9.5e-7 s.
TEST(SiderealTime, MeanAgreesWithErfaGmst82) {
    time_test::MaxDiff diff;
    for (double jd = 2378496.5; jd <= 2524593.5; jd += 0.7310017) {
        const double ours = gst_of(jd, 0.0, 0.0) * 3600.0;              // seconds of time
        const double theirs = eraGmst82(jd, 0.0) * 86400.0 / ERFA_D2PI; // seconds of time
        double d = std::remainder(ours - theirs, 86400.0);
        diff.update(d, jd);
    }
    diff.report("gmst_vs_eraGmst82", "s");
    EXPECT_LT(diff.value, 4e-6); // a few units in the last place of the sum
}

TEST(Tdb2Tdt, AtJ2000) {
    double tdt = 0.0, secdiff = 0.0;
    tdb2tdt(T0, &tdt, &secdiff);
    EXPECT_NEAR(secdiff, -0.0000920, 5e-8);
    EXPECT_EQ(tdt, T0 - secdiff / 86400.0);
    EXPECT_NEAR(tdt, T0 + 0.0000920 / 86400.0, 1e-12);
}

TEST(Tdb2Tdt, BoundedByTheTwoAmplitudes) {
    const double bound = 0.001658 + 0.00002073;
    double largest = 0.0;
    for (double jd = -1.0e6; jd <= 5.0e6; jd += 3.7) {
        double tdt, secdiff;
        tdb2tdt(jd, &tdt, &secdiff);
        ASSERT_LE(std::fabs(secdiff), bound) << jd;
        largest = std::fmax(largest, std::fabs(secdiff));
    }
    EXPECT_GT(largest, 0.00167); // the bound is nearly reached
}

// eraDtdb is a much fuller model (hundreds of terms).  The two periodic terms kept here
// follow it to a few tens of microseconds.
TEST(Tdb2Tdt, CloseToErfaDtdb) {
    time_test::MaxDiff diff;
    for (double jd = 2415020.5; jd <= 2488069.5; jd += 0.913) {
        double tdt, secdiff;
        tdb2tdt(jd, &tdt, &secdiff);
        const double ut = jd + 0.5 - std::floor(jd + 0.5); // fraction of the UT day
        const double theirs = eraDtdb(jd, 0.0, ut, 0.0, 0.0, 0.0);
        diff.update(secdiff - theirs, jd);
    }
    diff.report("tdb2tdt_vs_eraDtdb_1900_2100", "s");
    EXPECT_LT(diff.value, 5e-5);
    EXPECT_GT(diff.value, 1e-6); // a different model: the difference is real, not zero
}

} // namespace
