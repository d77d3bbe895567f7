// ISO-8601 text of UTC: the text of a date is the nearest one at the digits asked (carried into
// minutes, hours and days, a leap second kept as :60), years are four signed digits, the
// parser refuses what is not a date and time of UTC, and text and date go back and forth.
// Also the seconds that exist at the end of a day with a step of 1961-1971.
#include <cmath>
#include <random>
#include <string>

#include "civil_test_support.hpp"

namespace {

using namespace civil_test;

class TimeText : public CivilTest {};

double jd_of(short y, short mo, short d, short h, short mi, double s) {
    double jd = 0.0;
    EXPECT_LE(utc_from_calendar(y, mo, d, h, mi, s, &jd), TELVA_CIVIL_BEFORE_UTC)
        << y << '-' << mo << '-' << d << ' ' << h << ':' << mi << ':' << s;
    return jd;
}

std::string text_of(double jd, int digits = 3) {
    char buf[64];
    const short st = utc_iso_text(jd, digits, buf, sizeof buf);
    EXPECT_LE(st, TELVA_CIVIL_BEFORE_UTC) << jd;
    return buf;
}

TEST_F(TimeText, NearestTextOfADate) {
    struct Case {
        short y, mo, d, h, mi;
        double s;
        int digits;
        const char *text;
    };
    const Case kCases[] = {
        // Inside a leap second, and its rounding up to the next day.
        {2016, 12, 31, 23, 59, 60.0, 3, "2016-12-31T23:59:60.000Z"},
        {2016, 12, 31, 23, 59, 60.5, 3, "2016-12-31T23:59:60.500Z"},
        {2016, 12, 31, 23, 59, 60.9999, 3, "2017-01-01T00:00:00.000Z"},
        {2016, 12, 31, 23, 59, 60.9994, 3, "2016-12-31T23:59:60.999Z"},
        // A whole hour: not 21:59:59.999.
        {2024, 10, 17, 22, 0, 0.0, 3, "2024-10-17T22:00:00.000Z"},
        {2024, 10, 17, 21, 59, 59.9996, 3, "2024-10-17T22:00:00.000Z"},
        {2024, 12, 31, 23, 59, 59.6, 0, "2025-01-01T00:00:00Z"},
        {2024, 10, 17, 21, 30, 15.26, 1, "2024-10-17T21:30:15.3Z"},
        {2024, 10, 17, 21, 30, 15.0, 4, "2024-10-17T21:30:15.0000Z"},  // a date holds ~40 us
        // A day without a leap second: 23:59:59.9999 is the next day, never :60.
        {2023, 6, 30, 23, 59, 59.9999, 3, "2023-07-01T00:00:00.000Z"},
        // 1961 July 31 ended 0.05 s early: its last tenth is 59.9.
        {1961, 7, 31, 23, 59, 59.94, 1, "1961-07-31T23:59:59.9Z"},
        {1961, 7, 31, 23, 59, 59.949, 2, "1961-08-01T00:00:00.00Z"},
        // Years: four digits, with a sign outside 0000-9999.
        {-1, 1, 1, 0, 0, 0.0, 3, "-0001-01-01T00:00:00.000Z"},
        {0, 3, 1, 12, 0, 0.0, 0, "0000-03-01T12:00:00Z"},
        {-4712, 1, 1, 12, 0, 0.0, 0, "-4712-01-01T12:00:00Z"},
        {12000, 6, 1, 0, 0, 0.0, 0, "+12000-06-01T00:00:00Z"},
        {999, 12, 31, 0, 0, 0.0, 0, "0999-12-31T00:00:00Z"},
    };
    for (const Case &c : kCases) {
        const double jd = jd_of(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(text_of(jd, c.digits), c.text) << c.y << '-' << c.mo << '-' << c.d << ' ' << c.h << ':' << c.mi
                                                 << ':' << c.s << " digits " << c.digits;
    }
}

TEST_F(TimeText, TextAndDateGoBackAndForth) {
    // Random instants from 1961 to 2030, and every second around the leap second of 2016:
    // the text reads back within half its last digit, and the text of that date is the same.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> day(2437300.6, 2462502.5);
    auto check = [](double jd, int digits) {
        char text[64];
        ASSERT_LE(utc_iso_text(jd, digits, text, sizeof text), TELVA_CIVIL_PAST_TABLE) << jd;
        double back = 0.0;
        ASSERT_LE(utc_from_iso(text, &back), TELVA_CIVIL_PAST_TABLE) << text;
        // UTC days of 86401 s: a day fraction is within 1.2e-5 of a second per 86400th.
        EXPECT_LE(std::fabs(back - jd) * 86400.0, 0.5 * std::pow(10.0, -digits) + 5e-5) << text;
        char again[64];
        ASSERT_LE(utc_iso_text(back, digits, again, sizeof again), TELVA_CIVIL_PAST_TABLE);
        EXPECT_STREQ(again, text) << jd;
    };
    for (int i = 0; i < 3000; ++i) check(day(rng), i % 4);
    const double start = jd_of(2016, 12, 31, 23, 59, 58.0);
    for (double s = 0.0; s < 4.0; s += 0.125) check(start + s / 86401.0, 3);
}

TEST_F(TimeText, ParserRefusesWhatIsNotADateAndTime) {
    const char *kRefused[] = {
        "2024-10-17T21:30:00+05:99",          // minutes of an offset above 59
        "2024-10-17T21:30:00+99:99",          // hours of an offset above 23
        "2024-10-17T21:30:00+24:00",
        "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x94-10-17",  // full-width digits
        "2024-1\xd9\xa1-17",                  // an Arabic-Indic digit
        "2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31",
        "2024-10-17T24:00", "2024-10-17T12:60", "2024-10-17T12:00:61",
        "2023-06-30T23:59:60Z",               // no leap second that day
        "1961-07-31T23:59:59.96Z",            // after the end of that shortened day
        "0x7e8-10-17", "2_024-10-17", "12024-01-01", "-024-01-01", "2024-10-17T12:00Zjunk",
        "2024-10-17T12:00:00.Z", "2024-10-17T12", "", "   ", "2024-10-17T12:00+5",
    };
    for (const char *t : kRefused) {
        double jd = 7.0;
        EXPECT_EQ(utc_from_iso(t, &jd), TELVA_CIVIL_BAD_ARGUMENT) << t;
        EXPECT_EQ(jd, 0.0) << t;
    }
    double jd = 7.0;
    EXPECT_EQ(utc_from_iso(nullptr, &jd), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(utc_from_iso("2024-10-17", nullptr), TELVA_CIVIL_BAD_ARGUMENT);
}

TEST_F(TimeText, OffsetsMoveWholeMinutes) {
    struct Case {
        const char *text, *same_as;
    };
    const Case kCases[] = {
        {"2024-10-17T21:30:00+02:00", "2024-10-17T19:30:00Z"},
        {"2024-10-17 21:30 +0200", "2024-10-17T19:30:00Z"},
        {"2024-01-01T01:00:00+05:30", "2023-12-31T19:30:00Z"},
        {"2024-12-31T20:00:00-05:00", "2025-01-01T01:00:00Z"},
        {"2024-02-28T23:30:00-01:00", "2024-02-29T00:30:00Z"},
        // A leap second written in another zone stays the 60th second of its minute.
        {"2017-01-01T05:29:60.5+05:30", "2016-12-31T23:59:60.5Z"},
        {"  2024-10-17  ", "2024-10-17T00:00:00Z"},
        {"-0001-03-01T00:00Z", "-0001-03-01T00:00:00.000Z"},
    };
    for (const Case &c : kCases) {
        double a = 0.0, b = 1.0;
        EXPECT_LE(utc_from_iso(c.text, &a), TELVA_CIVIL_BEFORE_UTC) << c.text;
        EXPECT_LE(utc_from_iso(c.same_as, &b), TELVA_CIVIL_BEFORE_UTC) << c.same_as;
        EXPECT_EQ(a, b) << c.text;
    }
}

TEST_F(TimeText, FractionDigitsBeyondADoubleStayInTheirSecond) {
    // Twenty nines round to the next whole second as a double; the second written is kept:
    // the last instant of an ordinary day, of a leap second, and no leap second where there
    // is none.
    struct Case {
        const char *text, *same_as;
    };
    const Case kCases[] = {
        {"2024-10-17T23:59:59.99999999999999999999Z", "2024-10-18T00:00:00Z"},
        {"2016-12-31T23:59:60.99999999999999999999Z", "2017-01-01T00:00:00Z"},
        {"2024-10-17T21:30:09.99999999999999999999+02:00", "2024-10-17T19:30:10Z"},
    };
    for (const Case &c : kCases) {
        double a = 0.0, b = 1.0;
        EXPECT_LE(utc_from_iso(c.text, &a), TELVA_CIVIL_BEFORE_UTC) << c.text;
        EXPECT_LE(utc_from_iso(c.same_as, &b), TELVA_CIVIL_BEFORE_UTC) << c.same_as;
        EXPECT_NEAR(a, b, 1e-11) << c.text;
        EXPECT_LE(a, b) << c.text;
    }
    double jd = 0.0;
    EXPECT_GT(utc_from_iso("2024-10-17T23:59:60.99999999999999999999Z", &jd), TELVA_CIVIL_BEFORE_UTC);
}

TEST_F(TimeText, BadArgumentsOfTheFormatter) {
    char buf[64] = "x";
    EXPECT_EQ(utc_iso_text(std::nan(""), 3, buf, sizeof buf), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(utc_iso_text(2451545.0, 10, buf, sizeof buf), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(utc_iso_text(2451545.0, -1, buf, sizeof buf), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(utc_iso_text(2451545.0, 3, nullptr, 64), TELVA_CIVIL_BAD_ARGUMENT);
    char small[10] = "x";
    EXPECT_EQ(utc_iso_text(2451545.0, 3, small, sizeof small), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(utc_iso_text(2451545.0, 3, buf, sizeof buf), TELVA_CIVIL_OK);
    EXPECT_STREQ(buf, "2000-01-01T12:00:00.000Z");
}

// The last second of a UTC day is as long as the day's step makes it: 61 s in the last minute
// with a leap second, 59.95 s on 1961 July 31 (UTC stepped back 0.05 s at its end).
TEST_F(TimeText, TheLastMinuteHoldsTheDaysStep) {
    struct Case {
        short y, mo, d;
        double second;
        short status;
    };
    const Case kCases[] = {
        {1961, 7, 31, 59.99, TELVA_CIVIL_BAD_ARGUMENT},
        {1961, 7, 31, 59.95, TELVA_CIVIL_BAD_ARGUMENT},
        {1961, 7, 31, 59.94, TELVA_CIVIL_OK},
        {1961, 7, 30, 59.99, TELVA_CIVIL_OK},
        {2016, 12, 31, 60.99, TELVA_CIVIL_OK},
        {2016, 12, 31, 61.0, TELVA_CIVIL_BAD_ARGUMENT},
        {2016, 12, 30, 60.0, TELVA_CIVIL_BAD_ARGUMENT},
    };
    for (const Case &c : kCases) {
        double jd = 7.0;
        EXPECT_EQ(utc_from_calendar(c.y, c.mo, c.d, 23, 59, c.second, &jd), c.status)
            << c.y << '-' << c.mo << '-' << c.d << " 23:59:" << c.second;
        if (c.status == TELVA_CIVIL_BAD_ARGUMENT) {
            EXPECT_EQ(jd, 0.0);
        }
    }
}

}  // namespace
