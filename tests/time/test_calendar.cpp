// Calendar dates and Julian dates: published values, round trips, and ERFA over the whole
// range of day numbers both libraries handle.
#include <gtest/gtest.h>

#include <erfa.h>

#include <climits>
#include <cmath>

#include "telva.h"
#include "time_test_support.hpp"

namespace {

struct DateCase {
    short y, m, d;
    double hour, jd;
};

TEST(JulianDate, PublishedDates) {
    constexpr DateCase kCases[] = {
        {2000, 1, 1, 12.0, 2451545.0},  // J2000.0
        {2000, 1, 1, 0.0, 2451544.5},
        {1858, 11, 17, 0.0, 2400000.5}, // modified Julian date zero
        {1582, 10, 4, 0.0, 2299149.5},  // both sides of 1582 October are Gregorian:
        {1582, 10, 15, 0.0, 2299160.5}, // eleven days apart, no calendar switch
        {-4712, 1, 1, 12.0, 38.0},
        {-4713, 11, 24, 12.0, 0.0},     // Julian date zero
        {2000, 13, 1, 0.0, 2451910.5},  // month 13 is January of the next year
        {2001, 1, 1, 0.0, 2451910.5},
        {2000, 3, 0, 0.0, 2451603.5},   // day 0 is the last day of the previous month
        {2000, 2, 29, 0.0, 2451603.5},
        {2000, 1, 1, 18.0, 2451545.25},
        // Before -4800 March 1, where the formula's truncating divisions alone miss the
        // calendar, down to the first day of the smallest short year.
        {-4800, 3, 1, 0.0, -32044.5},
        {-4800, 2, 29, 0.0, -32045.5},
        {-4801, 3, 1, 0.0, -32410.5},
        {-4900, 2, 28, 0.0, -68570.5},
        {-5000, 3, 1, 0.0, -105093.5},
        {-32768, 1, 1, 0.0, -10247206.5},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(julian_date(c.y, c.m, c.d, c.hour), c.jd)
            << c.y << '-' << c.m << '-' << c.d << ' ' << c.hour << 'h';
    }
}

TEST(CalDate, PublishedDates) {
    constexpr DateCase kCases[] = {
        {2000, 1, 1, 12.0, 2451545.0},
        {2000, 1, 1, 0.0, 2451544.5},
        {2000, 1, 1, 18.0, 2451545.25},
        {1582, 10, 15, 0.0, 2299160.5},
        // Below -0.5 the day number is truncated toward zero and the hour comes out negative.
        {-4713, 11, 24, -12.0, -1.0},
        // Before -4900 March 1 (day number -68569), where the formula alone leaves the
        // calendar (it gave -4900-02-30 and -4999--5--27).
        {-4900, 3, 1, 0.0, -68569.5},
        {-4900, 2, 28, 0.0, -68570.5},
        {-5000, 3, 1, -12.0, -105094.0},
        {-32768, 1, 1, 0.0, -10247206.5}, // the first day whose year fits a short
    };
    for (const auto &c : kCases) {
        short y = 0, m = 0, d = 0;
        double hour = -1.0;
        cal_date(c.jd, &y, &m, &d, &hour);
        EXPECT_EQ(y, c.y) << c.jd;
        EXPECT_EQ(m, c.m) << c.jd;
        EXPECT_EQ(d, c.d) << c.jd;
        EXPECT_EQ(hour, c.hour) << c.jd;
    }
}

// Dates whose year cannot be held in a short, and non-finite dates, give year, month and
// day 0 and a NaN hour instead of a wrapped or undefined value.
TEST(CalDate, OutOfRangeGivesZeroDateAndNaNHour) {
    const double last_day = julian_date(32767, 12, 31, 0.0);
    const double kCases[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 1e9, -1e9,
                             9.3e18, -9.3e18, last_day + 1.0, -2.0e7,
                             -10247207.5}; // -32769 December 31
    for (double jd : kCases) {
        short y = 1, m = 1, d = 1;
        double hour = 0.0;
        cal_date(jd, &y, &m, &d, &hour);
        EXPECT_EQ(y, 0) << jd;
        EXPECT_EQ(m, 0) << jd;
        EXPECT_EQ(d, 0) << jd;
        EXPECT_TRUE(std::isnan(hour)) << jd;
    }
    // The last representable year still converts.
    short y = 0, m = 0, d = 0;
    double hour = 0.0;
    cal_date(last_day + 0.75, &y, &m, &d, &hour);
    EXPECT_EQ(y, 32767);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(hour, 18.0);
}

// The hour is the remainder of (tjd + 0.5) / 1 with the sign of the dividend, times 24, to
// the last bit and down to the sign of a zero hour before -0.5.
TEST(CalDate, HourIsTheSignedRemainderOfTheDay) {
    for (double tjd = -3.0e6; tjd <= 6.0e6; tjd += 1234.56789) {
        for (double f : {0.0, 0.5, 0.125, 1e-9, 0.999999}) {
            const double x = tjd + f;
            short y, m, d;
            double hour;
            cal_date(x, &y, &m, &d, &hour);
            const double expect = std::fmod(x + 0.5, 1.0) * 24.0;
            ASSERT_EQ(hour, expect) << std::setprecision(17) << x;
            ASSERT_EQ(std::signbit(hour), std::signbit(expect)) << std::setprecision(17) << x;
        }
    }
    short y, m, d;
    double hour;
    cal_date(-2.5, &y, &m, &d, &hour);
    EXPECT_EQ(hour, 0.0);
    EXPECT_TRUE(std::signbit(hour));
}

TEST(CalDate, RoundTripEveryDayNumber) {
    for (long j = 0; j <= 5000000; ++j) {
        short y, m, d;
        double hour;
        cal_date(static_cast<double>(j), &y, &m, &d, &hour);
        const double back = julian_date(y, m, d, hour);
        if (back != static_cast<double>(j)) {
            FAIL() << "day number " << j << " came back as " << back;
        }
    }
}

// Below the range of ERFA's eraJd2cal (day number -68569, -4900 March 1), every day number
// down to the first of year -32768 gives a real proleptic Gregorian date, and each date is the
// day after the one before it (the month lengths and leap years of the Gregorian rules), so
// the days join the ERFA-checked range without a gap.
TEST(CalDate, EveryDayBeforeTheFormulasRangeFollowsTheDayBefore) {
    auto leap = [](long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    auto days_in = [&](long y, long m) {
        constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return m == 2 && leap(y) ? 29 : kDays[m - 1];
    };
    const long first = -10247206, join = -68569;
    short y, m, d;
    double hour;
    cal_date(first - 0.5, &y, &m, &d, &hour);
    ASSERT_EQ(y, -32768);
    ASSERT_EQ(m, 1);
    ASSERT_EQ(d, 1);
    long py = y, pm = m, pd = d;
    for (long j = first + 1; j <= join; ++j) {
        cal_date(j - 0.5, &y, &m, &d, &hour);
        long ey = py, em = pm, ed = pd + 1;
        if (ed > days_in(ey, em)) {
            ed = 1;
            if (++em > 12) {
                em = 1;
                ++ey;
            }
        }
        if (y != ey || m != em || d != ed) {
            FAIL() << "day number " << j << ": " << y << '-' << m << '-' << d << ", expected " << ey
                   << '-' << em << '-' << ed;
        }
        py = y, pm = m, pd = d;
    }
    EXPECT_EQ(py, -4900);
    EXPECT_EQ(pm, 3);
    EXPECT_EQ(pd, 1);
}

// The same back and forth for every day number before 0, down to -32768 January 1.
TEST(CalDate, RoundTripEveryDayNumberBeforeZero) {
    for (long j = -1; j >= -10247206; --j) {
        short y, m, d;
        double hour;
        cal_date(static_cast<double>(j), &y, &m, &d, &hour);
        const double back = julian_date(y, m, d, hour);
        if (back != static_cast<double>(j)) {
            FAIL() << "day number " << j << " came back as " << back;
        }
    }
}

// eraCal2jd accepts years from -4799; ours end at the largest short year.  Every valid
// date in between, at 0h, must give the same Julian date exactly.
TEST(JulianDate, AgreesWithErfaOnEveryDate) {
    long compared = 0;
    for (int y = -4799; y <= SHRT_MAX; ++y) {
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= 31; ++d) {
                double djm0, djm;
                if (eraCal2jd(y, m, d, &djm0, &djm) != 0) break; // past the month's end
                const double ours = julian_date(static_cast<short>(y), static_cast<short>(m),
                                                static_cast<short>(d), 0.0);
                if (ours != djm0 + djm) {
                    FAIL() << y << '-' << m << '-' << d << ": " << ours << " vs ERFA "
                           << djm0 + djm;
                }
                ++compared;
            }
        }
    }
    std::cout << "[ compared ] " << compared << " calendar dates, all exact" << std::endl;
}

// eraJd2cal handles Julian dates from -68569.5; ours follow the calendar from -0.5 on and end
// at the largest short year.  Every day number, at 0h and (every seventh) at 18h.
TEST(CalDate, AgreesWithErfaOnEveryDayNumber) {
    const long last = static_cast<long>(julian_date(SHRT_MAX, 12, 31, 12.0));
    time_test::MaxDiff hour_diff;
    for (long j = 0; j <= last; ++j) {
        for (double frac : {-0.5, 0.25}) {
            if (frac > 0.0 && j % 7 != 0) continue;
            const double tjd = static_cast<double>(j) + frac;
            short y, m, d;
            double hour;
            cal_date(tjd, &y, &m, &d, &hour);
            int ey, em, ed;
            double fd;
            ASSERT_EQ(eraJd2cal(tjd, 0.0, &ey, &em, &ed, &fd), 0) << tjd;
            if (y != ey || m != em || d != ed) {
                FAIL() << "Julian date " << tjd << ": " << y << '-' << m << '-' << d
                       << " vs ERFA " << ey << '-' << em << '-' << ed;
            }
            hour_diff.update(hour - fd * 24.0, tjd);
        }
    }
    hour_diff.report("cal_date_hour_vs_eraJd2cal", "h");
    EXPECT_LT(hour_diff.value, 1e-9);
}

} // namespace
