// UTC, TAI and TT: the leap-second table, the offsets of 1961-1971, the seconds around a leap
// second, and the tables that are refused or have expired.
#include <erfa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "civil/sha1.hpp"
#include "civil_test_support.hpp"

namespace {

using namespace civil_test;

class LeapSeconds : public CivilTest {};

double utc(short y, short mo, short d, short h = 0, short mi = 0, double s = 0.0) {
    double jd = 0.0;
    EXPECT_LE(utc_from_calendar(y, mo, d, h, mi, s, &jd), TELVA_CIVIL_PAST_TABLE)
        << y << '-' << mo << '-' << d << ' ' << h << ':' << mi << ':' << s;
    return jd;
}

TEST_F(LeapSeconds, TTminusUTCAtTableDates) {
    struct Case {
        short y, mo, d;
        double tt_utc;
    };
    constexpr Case kCases[] = {
        {1972, 1, 1, 42.184}, {1972, 7, 1, 43.184}, {1980, 1, 1, 51.184},
        {1990, 1, 1, 57.184}, {1999, 1, 1, 64.184}, {2012, 6, 30, 66.184},
        {2012, 7, 1, 67.184}, {2016, 12, 31, 68.184}, {2017, 1, 1, 69.184},
        {2026, 12, 21, 69.184},
    };
    for (const Case &c : kCases) {
        const double u = utc(c.y, c.mo, c.d);  // 0h: on a day with a leap second the
        // fraction of a later hour runs over 86401 s, and the date difference is not TT - UTC
        double tt = 0.0;
        ASSERT_EQ(utc_to_tt(u, &tt), TELVA_CIVIL_OK) << c.y << '-' << c.mo << '-' << c.d;
        // A Julian date near 2.45e6 resolves about 40 microseconds.
        EXPECT_NEAR(seconds_between(u, tt), c.tt_utc, 1e-4) << c.y << '-' << c.mo << '-' << c.d;
        double tai_utc = 0.0;
        ASSERT_EQ(tai_minus_utc(u, &tai_utc), TELVA_CIVIL_OK);
        EXPECT_EQ(tai_utc, c.tt_utc - 32.184 + 0.0) << c.y;
    }
}

// TT counts every SI second through the leap second at the end of 2016: from 23:59:58 to
// 00:00:01 it advances by one second per second, 23:59:60 included.
TEST_F(LeapSeconds, SecondsAroundALeapSecond) {
    struct Case {
        short y, mo, d, h, mi;
        double s;
        double tt_after_day_start;  // seconds of TT after 2016-12-31 0h UTC (+ 36 + 32.184)
    };
    constexpr double k = 36.0 + 32.184;
    constexpr Case kCases[] = {
        {2016, 12, 31, 23, 59, 58.0, 86398.0 + k}, {2016, 12, 31, 23, 59, 59.0, 86399.0 + k},
        {2016, 12, 31, 23, 59, 59.5, 86399.5 + k}, {2016, 12, 31, 23, 59, 60.0, 86400.0 + k},
        {2016, 12, 31, 23, 59, 60.5, 86400.5 + k}, {2017, 1, 1, 0, 0, 0.0, 86401.0 + k},
        {2017, 1, 1, 0, 0, 1.0, 86402.0 + k},
    };
    const double start = utc(2016, 12, 31);
    for (const Case &c : kCases) {
        const double u = utc(c.y, c.mo, c.d, c.h, c.mi, c.s);
        double tt = 0.0;
        ASSERT_EQ(utc_to_tt(u, &tt), TELVA_CIVIL_OK);
        EXPECT_NEAR(seconds_between(start, tt), c.tt_after_day_start, 1e-4) << c.h << ':' << c.mi << ':' << c.s;
        // And back: the calendar gives 23:59:60 during the leap second.
        short y, mo, d, h, mi;
        double s;
        ASSERT_EQ(utc_to_calendar(u, &y, &mo, &d, &h, &mi, &s), TELVA_CIVIL_OK);
        EXPECT_EQ(y * 10000 + mo * 100 + d, c.y * 10000 + c.mo * 100 + c.d);
        EXPECT_EQ(h * 100 + mi, c.h * 100 + c.mi) << c.s;
        EXPECT_NEAR(s, c.s, 1e-4);
        double back = 0.0;
        ASSERT_EQ(tt_to_utc(tt, &back), TELVA_CIVIL_OK);
        EXPECT_NEAR(seconds_between(u, back), 0.0, 1e-4) << c.h << ':' << c.mi << ':' << c.s;
    }
    // 23:59:60 exists only on a day that ends with a leap second.
    double jd = 1.0;
    EXPECT_EQ(utc_from_calendar(2016, 12, 31, 23, 59, 61.0, &jd), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(utc_from_calendar(2016, 12, 30, 23, 59, 60.0, &jd), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(jd, 0.0);
}

// TAI - UTC against ERFA's eraDat over 1961-2016, the offsets with a rate included.
TEST_F(LeapSeconds, AgreesWithErfaFrom1961) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> day(2437300.5, 2457754.5);
    double worst = 0.0, worst_jd = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double u = day(rng);
        int iy, im, id;
        double fd, dat;
        ASSERT_EQ(eraJd2cal(u, 0.0, &iy, &im, &id, &fd), 0);
        ASSERT_EQ(eraDat(iy, im, id, fd, &dat), 0);
        double ours = 0.0;
        ASSERT_EQ(tai_minus_utc(u, &ours), TELVA_CIVIL_OK) << u;
        if (std::fabs(ours - dat) > worst) worst = std::fabs(ours - dat), worst_jd = u;
    }
    std::printf("TAI-UTC vs eraDat 1961-2016: largest difference %.3g s (JD %.3f)\n", worst, worst_jd);
    EXPECT_LT(worst, 1e-9);
    // The calendar conversion agrees with eraDtf2d, and TT with eraUtctai + eraTaitt.
    for (int i = 0; i < 2000; ++i) {
        const double u = day(rng);
        double u1, u2, a1, a2, t1, t2;
        int iy, im, id, ihmsf[4];
        ASSERT_EQ(eraJd2cal(u, 0.0, &iy, &im, &id, &u1), 0);
        ASSERT_GE(eraD2dtf("UTC", 6, u, 0.0, &iy, &im, &id, ihmsf), 0);
        const double sec = ihmsf[2] + ihmsf[3] * 1e-6;
        ASSERT_GE(eraDtf2d("UTC", iy, im, id, ihmsf[0], ihmsf[1], sec, &u1, &u2), 0);
        ASSERT_GE(eraUtctai(u1, u2, &a1, &a2), 0);
        ASSERT_EQ(eraTaitt(a1, a2, &t1, &t2), 0);
        double ours_utc = 0.0, ours_tt = 0.0;
        ASSERT_LE(utc_from_calendar(iy, im, id, ihmsf[0], ihmsf[1], sec, &ours_utc), TELVA_CIVIL_OK);
        EXPECT_NEAR(seconds_between(u1 + u2, ours_utc), 0.0, 1e-4) << u;
        ASSERT_EQ(utc_to_tt(ours_utc, &ours_tt), TELVA_CIVIL_OK);
        EXPECT_NEAR(seconds_between(t1 + t2, ours_tt), 0.0, 1e-4) << u;
    }
}

// The two-part forms keep what one double Julian date rounds away: against ERFA's two-part
// eraDtf2d, eraUtctai and eraTaitt (the day's start and its fraction, stretched over a day
// with a leap second) to a nanosecond, from 1961 through the leap seconds' last minutes;
// their sums are the one-double functions' dates bit for bit.
TEST_F(LeapSeconds, TwoPartDatesAgreeWithErfaToTheNanosecond) {
    struct Instant {
        short y, mo, d, h, mi;
        double s;
    };
    std::vector<Instant> cases = {
        {2016, 12, 31, 23, 59, 60.5}, {2016, 12, 31, 23, 59, 60.999999}, {2017, 1, 1, 0, 0, 0.0},
        {1972, 6, 30, 23, 59, 60.25}, {1961, 1, 1, 0, 0, 0.0},        {1968, 2, 1, 0, 0, 0.123456789},
        {2024, 3, 1, 12, 34, 56.789012}, {2000, 1, 1, 11, 58, 55.816},
    };
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> year(1961, 2026), month(1, 12), dayno(1, 28), hour(0, 23), minute(0, 59);
    std::uniform_real_distribution<double> second(0.0, 60.0);
    for (int i = 0; i < 3000; ++i)
        cases.push_back({static_cast<short>(year(rng)), static_cast<short>(month(rng)), static_cast<short>(dayno(rng)),
                         static_cast<short>(hour(rng)), static_cast<short>(minute(rng)), second(rng)});
    double worst_utc = 0.0, worst_tt = 0.0;
    for (const Instant &c : cases) {
        double e1, e2, a1, a2, t1, t2;
        ASSERT_GE(eraDtf2d("UTC", c.y, c.mo, c.d, c.h, c.mi, c.s, &e1, &e2), 0) << c.y << '-' << c.mo;
        ASSERT_GE(eraUtctai(e1, e2, &a1, &a2), 0);
        ASSERT_EQ(eraTaitt(a1, a2, &t1, &t2), 0);
        double u1, u2, tt1, tt2, one = 0.0;
        ASSERT_LE(utc_from_calendar2(c.y, c.mo, c.d, c.h, c.mi, c.s, &u1, &u2), TELVA_CIVIL_PAST_TABLE);
        ASSERT_LE(utc_from_calendar(c.y, c.mo, c.d, c.h, c.mi, c.s, &one), TELVA_CIVIL_PAST_TABLE);
        EXPECT_EQ(one, u1 + u2) << c.y << '-' << c.mo << '-' << c.d;
        ASSERT_LE(utc_to_tt2(u1, u2, &tt1, &tt2), TELVA_CIVIL_PAST_TABLE);
        // Differences of the parts first: a sum of two parts near 2.4e6 would round them away.
        worst_utc = std::max(worst_utc, std::fabs(((u1 - e1) + (u2 - e2)) * 86400.0));
        worst_tt = std::max(worst_tt, std::fabs(((tt1 - t1) + (tt2 - t2)) * 86400.0));
        // Any split of the same instant gives it: the whole date as the first part.
        double s1, s2;
        ASSERT_LE(utc_to_tt2(u2, u1, &s1, &s2), TELVA_CIVIL_PAST_TABLE);
        EXPECT_NEAR(((s1 - tt1) + (s2 - tt2)) * 86400.0, 0.0, 1e-9);
    }
    std::printf("two-part UTC and TT vs ERFA, %zu instants 1961-2026: %.2g s, %.2g s\n", cases.size(),
                worst_utc, worst_tt);
    EXPECT_LT(worst_utc, 1e-9);
    EXPECT_LT(worst_tt, 1e-9);
    // The ISO-8601 text of an instant gives the same two parts as its calendar fields.
    double i1, i2, c1, c2;
    ASSERT_EQ(utc_from_iso2("2016-12-31T23:59:60.5Z", &i1, &i2), TELVA_CIVIL_OK);
    ASSERT_EQ(utc_from_calendar2(2016, 12, 31, 23, 59, 60.5, &c1, &c2), TELVA_CIVIL_OK);
    EXPECT_EQ(i1, c1);
    EXPECT_EQ(i2, c2);
    // Refusals leave both outputs 0.
    double o1 = 5.0, o2 = 5.0;
    EXPECT_EQ(utc_from_iso2("2016-12-30T23:59:60Z", &o1, &o2), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(o1 + o2, 0.0);
    o1 = o2 = 5.0;
    EXPECT_EQ(utc_to_tt2(2451545.0, std::nan(""), &o1, &o2), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(o1 + o2, 0.0);
    EXPECT_EQ(utc_to_tt2(2451545.0, 0.0, nullptr, &o2), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(utc_from_calendar2(2023, 1, 1, 0, 0, 0.0, &o1, nullptr), TELVA_CIVIL_BAD_ARGUMENT);
    // Before UTC, UT1 and delta_t as utc_to_tt.
    double b1, b2, one = 0.0;
    EXPECT_EQ(utc_to_tt2(2430000.5, 0.25, &b1, &b2), TELVA_CIVIL_BEFORE_UTC);
    EXPECT_EQ(utc_to_tt(2430000.75, &one), TELVA_CIVIL_BEFORE_UTC);
    EXPECT_NEAR(((b1 - one) + b2) * 86400.0, 0.0, 1e-4);
}

TEST_F(LeapSeconds, RoundTripAndStatuses) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> day(2437300.6, 2461000.0);
    for (int i = 0; i < 5000; ++i) {
        const double u = day(rng);
        double tt = 0.0, back = 0.0;
        ASSERT_EQ(utc_to_tt(u, &tt), TELVA_CIVIL_OK);
        ASSERT_EQ(tt_to_utc(tt, &back), TELVA_CIVIL_OK);
        EXPECT_NEAR(seconds_between(u, back), 0.0, 1e-6) << u;
    }
    double out = 5.0;
    EXPECT_EQ(utc_to_tt(std::nan(""), &out), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(utc_to_tt(2451545.0, nullptr), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(tt_to_utc(HUGE_VAL, &out), TELVA_CIVIL_BAD_ARGUMENT);
    // After the table's expiry (2027 June 28 for the bundled copy): computed, with a warning.
    const double later = utc(2030, 1, 1);
    EXPECT_EQ(utc_to_tt(later, &out), TELVA_CIVIL_PAST_TABLE);
    EXPECT_NEAR(seconds_between(later, out), 69.184, 1e-4);
    // Before UTC: UT1, and TT from delta_t.
    double before = 0.0, dt = 0.0;
    EXPECT_EQ(utc_from_calendar(1955, 6, 1, 0, 0, 0.0, &before), TELVA_CIVIL_BEFORE_UTC);
    EXPECT_EQ(utc_to_tt(before, &out), TELVA_CIVIL_BEFORE_UTC);
    EXPECT_EQ(delta_t(before, &dt, nullptr, nullptr), TELVA_CIVIL_OK);
    EXPECT_NEAR(seconds_between(before, out), dt, 1e-4);
    double back = 0.0;
    EXPECT_EQ(tt_to_utc(out, &back), TELVA_CIVIL_BEFORE_UTC);
    EXPECT_NEAR(seconds_between(before, back), 0.0, 1e-4);
    // Dates that do not exist.
    double jd = 1.0;
    for (auto bad : {std::array<short, 5>{2023, 2, 29, 0, 0}, {2023, 13, 1, 0, 0}, {2023, 4, 31, 0, 0},
                     {2023, 1, 1, 24, 0}, {2023, 1, 1, 0, 60}, {2023, 0, 1, 0, 0}}) {
        EXPECT_EQ(utc_from_calendar(bad[0], bad[1], bad[2], bad[3], bad[4], 0.0, &jd),
                  TELVA_CIVIL_BAD_ARGUMENT) << bad[0] << '-' << bad[1] << '-' << bad[2];
    }
    EXPECT_EQ(utc_from_calendar(2023, 1, 1, 0, 0, -0.5, &jd), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(utc_from_calendar(2023, 1, 1, 0, 0, std::nan(""), &jd), TELVA_CIVIL_BAD_ARGUMENT);
}

// A copy of the bundled table with one line replaced (or removed when with is empty).
std::string edited(const std::string &text, const std::string &line_start, const std::string &with) {
    const std::size_t at = text.find("\n" + line_start);
    EXPECT_NE(at, std::string::npos) << line_start;
    const std::size_t end = text.find('\n', at + 1);
    return text.substr(0, at + 1) + with + (with.empty() ? "" : "\n") + text.substr(end + 1);
}

TEST_F(LeapSeconds, MalformedTablesAreRefusedWithAMessage) {
    const std::string good = read_text(bundled_table());
    struct Case {
        const char *what;
        std::string text;
        const char *message;
    };
    const Case kCases[] = {
        {"not a number", edited(good, "2287785600", "2287785600\tX\t# 1 Jul 1972"), "expected an NTP time"},
        {"one field", edited(good, "2287785600", "2287785600"), "expected an NTP time"},
        {"two seconds at once", edited(good, "2287785600", "2287785600\t12"), "other than one second"},
        {"out of order", edited(good, "2303683200", "2287785600\t12"), "do not increase"},
        {"not midnight", edited(good, "2287785600", "2287785601\t11"), "start of a day"},
        {"first entry", edited(good, "2272060800", "2272060800\t9"), "the first entry"},
        {"no expiry", edited(good, "#@", ""), "no \"#@\" line"},
        {"no update", edited(good, "#$", ""), "no \"#$\" line"},
        {"bad expiry", edited(good, "#@", "#@\tsoon"), "\"#@\" is not followed"},
        {"empty", "# nothing here\n", "no entries"},
        // Well formed, but a date moved by a day: only the "#h" hash tells.
        {"damaged date", edited(good, "2287785600", "2287872000\t11"), "hash does not match"},
        {"damaged hash", edited(good, "#h", "#h\ta9bad145 84c31c70 758402aa b37bfd54 5923836b"), "hash does not match"},
        {"short hash", edited(good, "#h", "#h\ta9bad145 84c31c70"), "five hexadecimal words"},
    };
    for (const Case &c : kCases) {
        TempFile f(c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(civil_use_leap_table(f.path().c_str()), TELVA_CIVIL_BAD_FILE) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(f.path()), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(std::string(civil_last_message()).find(c.message), std::string::npos) << c.what;
        // The table in use stays the bundled one.
        char path[512];
        ASSERT_EQ(civil_leap_table_info(path, sizeof path, nullptr, nullptr, nullptr), TELVA_CIVIL_OK);
        EXPECT_EQ(std::string(path), bundled_table()) << c.what;
    }
    // The line number is the one of the bad line.
    TempFile f(edited(good, "2287785600", "2287785600\tX"));
    testing::internal::CaptureStderr();
    civil_use_leap_table(f.path().c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::size_t line = 1 + std::count(good.begin(), good.begin() + good.find("\n2287785600") + 1, '\n');
    EXPECT_NE(err.find("line " + std::to_string(line) + ":"), std::string::npos) << err;
    EXPECT_EQ(civil_use_leap_table("/nonexistent/leap-seconds.list"), TELVA_CIVIL_CANNOT_OPEN);
}

TEST_F(LeapSeconds, AnExpiredTableWarnsOnce) {
    // Expiry 2020 June 28 (NTP 3802291200): long past on the system clock.  (Without its
    // "#h" line: the hash would no longer match the edited expiry.)
    const std::string old = edited(edited(read_text(bundled_table()), "#@", "#@\t3802291200"), "#h", "");
    TempFile f(old);
    testing::internal::CaptureStderr();
    ASSERT_EQ(civil_use_leap_table(f.path().c_str()), TELVA_CIVIL_OK);
    double tt = 0.0;
    EXPECT_EQ(utc_to_tt(2459000.5, &tt), TELVA_CIVIL_OK);      // 2020 May 31: inside it
    EXPECT_EQ(utc_to_tt(2460000.5, &tt), TELVA_CIVIL_PAST_TABLE);  // 2023: after it
    EXPECT_EQ(utc_to_tt(2460000.5, &tt), TELVA_CIVIL_PAST_TABLE);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string want = "expired on 2020-06-28";
    ASSERT_NE(err.find(want), std::string::npos) << err;
    EXPECT_EQ(err.find(want), err.rfind(want)) << "warned more than once: " << err;
    double expires = 0.0;
    ASSERT_EQ(civil_leap_table_info(nullptr, 0, nullptr, &expires, nullptr), TELVA_CIVIL_OK);
    EXPECT_EQ(expires, 2459028.5);
}

TEST_F(LeapSeconds, TheNewerOfTwoTablesIsUsed) {
    const std::string good = edited(read_text(bundled_table()), "#h", "");
    // Same entries, updated 2000 and 2030 by their "#$" lines; and a malformed one.
    TempFile older(edited(good, "#$", "#$\t3155673600"));
    TempFile newer(edited(good, "#$", "#$\t4102444800"));
    TempFile broken(edited(good, "#$", "#$\t4200000000") + "1 2 3\n");
    for (const auto &order : {std::vector<std::string>{older.path(), newer.path()},
                              std::vector<std::string>{newer.path(), older.path(), broken.path()},
                              std::vector<std::string>{"/nonexistent", broken.path(), newer.path(), older.path()}}) {
        std::string messages;
        const auto t = telva::civil::newest_leap_table(order, messages);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->path, newer.path());
        EXPECT_EQ(t->updated, 2415020.5 + 4102444800.0 / 86400.0);
        EXPECT_EQ(messages.empty(), std::find(order.begin(), order.end(), broken.path()) == order.end()) << messages;
    }
    // The default search considers the system's copy first, then the bundled copies.
    const auto c = telva::civil::default_leap_table_candidates();
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0], "/usr/share/zoneinfo/leap-seconds.list");
    EXPECT_EQ(c[1], std::string(TELVAC_BINARY_DIR) + "/data/leap-seconds.list");
}

}  // namespace

namespace {

// SHA-1 against the published test vectors (FIPS 180 examples), and the bundled file's own
// "#h" line, which the parser accepted above.
TEST(Sha1, PublishedVectors) {
    struct Case {
        const char *text;
        std::array<std::uint32_t, 5> digest;
    };
    const Case kCases[] = {
        {"abc", {0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d}},
        {"", {0xda39a3ee, 0x5e6b4b0d, 0x3255bfef, 0x95601890, 0xafd80709}},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         {0x84983e44, 0x1c3bd26e, 0xbaae4aa1, 0xf95129e5, 0xe54670f1}},
    };
    for (const Case &c : kCases) EXPECT_EQ(telva::civil::sha1(c.text), c.digest) << c.text;
    EXPECT_EQ(telva::civil::sha1(std::string(1000000, 'a')),
              (std::array<std::uint32_t, 5>{0x34aa973c, 0xd4c4daa4, 0xf61eeb2b, 0xdbad2731, 0x6534016f}));
}

}  // namespace
