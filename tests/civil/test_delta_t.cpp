// TT - UT1: the model against published values, the bundled table against the daily IERS
// series, and an Earth-orientation series loaded, looked up and interpolated.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "civil/delta_t_model.hpp"
#include "civil_test_support.hpp"

namespace {

using namespace civil_test;

// Checks delta_t, eop_lookup and eop_load through the public C interface, whose loaded tables are
// state shared by the whole process. The fixture resets that state and loads the bundled leap
// table around each test, so a series loaded by one test does not reach the next. Without a series
// delta_t answers from its model sources, and with one it takes the series for dates inside it.
// Expected values come from literals or from a separate small parser of the same file, not from
// the loader under test.
class DeltaT : public CivilTest {};

// The C04 series that Debian's astropy ships, when it is installed.
const std::string kC04 = "/usr/lib/python3/dist-packages/astropy/utils/iers/data/eopc04_IAU2000.62-now";

// Hour 0 makes the result end in .5, because Julian days begin at noon: 2000 January 1 gives
// 2451544.5.
double jd_of(short y, short mo, short d) { return julian_date(y, mo, d, 0.0); }

// Published values of TT - UT1 (Espenak and Meeus 2006, table 1 of measured values, and
// the Astronomical Almanac), checked within the uncertainty delta_t states for the date.
TEST_F(DeltaT, ModelAgreesWithPublishedValues) {
    // The source is pinned as well as the value, so a date that moves to another source fails even
    // if its number still fits.
    struct Case {
        short year;
        double published;
        short source;
    };
    constexpr Case kCases[] = {
        {1700, 8.8, TELVA_DT_HISTORICAL},  {1750, 13.4, TELVA_DT_HISTORICAL},
        {1800, 13.7, TELVA_DT_HISTORICAL}, {1850, 7.1, TELVA_DT_HISTORICAL},
        {1900, -2.8, TELVA_DT_HISTORICAL}, {1910, 10.4, TELVA_DT_HISTORICAL},
        {1920, 21.2, TELVA_DT_HISTORICAL}, {1930, 24.0, TELVA_DT_HISTORICAL},
        {1940, 24.3, TELVA_DT_HISTORICAL}, {1950, 29.1, TELVA_DT_HISTORICAL},
        {1960, 33.2, TELVA_DT_HISTORICAL}, {1970, 40.2, TELVA_DT_TABLE},
        {1980, 50.5, TELVA_DT_TABLE},      {1990, 56.9, TELVA_DT_TABLE},
        {2000, 63.8, TELVA_DT_TABLE},      {2010, 66.1, TELVA_DT_TABLE},
    };
    for (const Case &c : kCases) {
        double dt = 0.0, sigma = 0.0;
        short source = 0;
        // The call must succeed before its outputs are compared, since the tolerance below is
        // built from the returned sigma.
        ASSERT_EQ(delta_t(jd_of(c.year, 1, 1), &dt, &sigma, &source), TELVA_CIVIL_OK) << c.year;
        EXPECT_EQ(source, c.source) << c.year;
        // The published values are rounded to 0.1 s.
        EXPECT_NEAR(dt, c.published, sigma + 0.05) << c.year << " (sigma " << sigma << ")";
    }
}

TEST_F(DeltaT, SourcesJoinAndUncertaintiesGrow) {
    struct Case {
        double jd;
        short source, status;
    };
    // The rows must stay in date order, because the loop compares each sigma with the one before.
    // Most sit in pairs one day apart, on either side of a change of source. Status 1 marks a
    // predicted date, which still returns a source and a sigma.
    const Case kCases[] = {
        {jd_of(1961, 12, 31), TELVA_DT_HISTORICAL, 0}, {jd_of(1962, 1, 1), TELVA_DT_TABLE, 0},
        {jd_of(2022, 11, 1), TELVA_DT_TABLE, 0},       {jd_of(2022, 11, 2), TELVA_DT_LEAP_TREND, 0},
        {jd_of(2027, 6, 28), TELVA_DT_LEAP_TREND, 0},  {jd_of(2027, 6, 29), TELVA_DT_PREDICTED, 1},
        {jd_of(2060, 1, 1), TELVA_DT_PREDICTED, 1},
    };
    double last_sigma = 0.0;
    for (const Case &c : kCases) {
        double dt, sigma;
        short source;
        EXPECT_EQ(delta_t(c.jd, &dt, &sigma, &source), c.status) << c.jd;
        EXPECT_EQ(source, c.source) << c.jd;
        // Growth is required only after the monthly table ends, so the first row compared is 2022
        // November 2, against the starting 0.
        if (c.jd > jd_of(2022, 11, 1)) {
            EXPECT_GE(sigma, last_sigma) << c.jd;
            last_sigma = sigma;
        }
    }
    // No jump worth its uncertainty where the sources meet.
    for (double seam : {jd_of(1962, 1, 1), jd_of(2022, 11, 1), jd_of(2027, 6, 28)}) {
        // Each seam is probed 0.001 day, or 86.4 s, to either side. The two values may differ by
        // less than the larger of their sigmas.
        double a, b, sa, sb;
        delta_t(seam - 1e-3, &a, &sa, nullptr);
        delta_t(seam + 1e-3, &b, &sb, nullptr);
        EXPECT_LT(std::fabs(a - b), std::max(sa, sb)) << seam;
    }
    // After the table UT1 - UTC stays within 0.9 s.
    for (double jd = jd_of(2022, 11, 2); jd < jd_of(2027, 6, 28); jd += 10.0) {
        double dt, tt;
        delta_t(jd, &dt, nullptr, nullptr);
        utc_to_tt(jd, &tt);
        // TT - UTC less TT - UT1 leaves UT1 - UTC. With TT - UTC at 69.184 s, for example, delta T
        // has to lie between 68.284 and 70.084 s.
        EXPECT_LE(std::fabs(seconds_between(jd, tt) - dt), 0.9 + 1e-9) << jd;
    }
    // The outputs start nonzero so that the zero sum below shows that the refused call cleared
    // them.
    double dt = 1.0, sigma = 1.0;
    short source = 9;
    EXPECT_EQ(delta_t(std::nan(""), &dt, &sigma, &source), TELVA_CIVIL_BAD_ARGUMENT);
    EXPECT_EQ(dt + sigma + source, 0.0);
    EXPECT_STREQ(delta_t_source_name(TELVA_DT_TABLE), "bundled monthly table (IERS C04)");
    EXPECT_STREQ(delta_t_source_name(0), "unknown");
}

struct C04Line {
    double mjd, x, y, ut1_utc;
};

// Lines that do not yield seven leading numbers, such as headers, are skipped, and further columns
// are ignored. The year, month and day are read only to reach the MJD in the fourth column.
std::vector<C04Line> c04_lines(const std::string &text) {
    std::vector<C04Line> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int y, m, d;
        C04Line l;
        if (std::sscanf(line.c_str(), "%d %d %d %lf %lf %lf %lf", &y, &m, &d, &l.mjd, &l.x, &l.y, &l.ut1_utc) == 7)
            out.push_back(l);
    }
    return out;
}

TEST_F(DeltaT, EarthOrientationSeriesValuesAndInterpolation) {
    if (!fs::exists(kC04)) GTEST_SKIP() << "no C04 series at " << kC04;
    double u, x, y;
    EXPECT_EQ(eop_lookup(2451545.0, &u, &x, &y), TELVA_CIVIL_NO_EOP);
    ASSERT_EQ(eop_load(kC04.c_str()), TELVA_CIVIL_OK);
    const auto lines = c04_lines(read_text(kC04));
    // Guards the sampling below: a parse that found few rows would leave little to compare.
    ASSERT_GT(lines.size(), 20000u);
    // The file's values at its dates, and the straight line between two days (no leap second).
    for (std::size_t i = 0; i + 1 < lines.size(); i += 997) {
        const C04Line &a = lines[i], &b = lines[i + 1];
        ASSERT_EQ(eop_lookup(a.mjd + 2400000.5, &u, &x, &y), TELVA_CIVIL_OK) << a.mjd;
        EXPECT_NEAR(u, a.ut1_utc, 1e-9) << a.mjd;
        EXPECT_NEAR(x, a.x, 1e-12) << a.mjd;
        EXPECT_NEAR(y, a.y, 1e-12) << a.mjd;
        double tai_a, tai_b;
        tai_minus_utc(a.mjd + 2400000.5, &tai_a);
        tai_minus_utc(b.mjd + 2400000.5, &tai_b);
        // A straight line through UT1 - UTC holds only while TAI - UTC is the same on both days,
        // so other pairs are left out here and the leap second is tested on its own below.
        if (tai_a != tai_b) continue;
        ASSERT_EQ(eop_lookup(a.mjd + 0.25 + 2400000.5, &u, &x, &y), TELVA_CIVIL_OK);
        EXPECT_NEAR(u, 0.75 * a.ut1_utc + 0.25 * b.ut1_utc, 1e-9) << a.mjd;
        EXPECT_NEAR(x, 0.75 * a.x + 0.25 * b.x, 1e-12) << a.mjd;
        EXPECT_NEAR(y, 0.75 * a.y + 0.25 * b.y, 1e-12) << a.mjd;
    }
    // Across the leap second at the end of 2016 UT1 - UTC is interpolated as UT1 - TAI.
    const double mjd = 57753.0;  // 2016 December 31
    // Exact comparison works because whole MJDs are represented exactly in a double. A missing day
    // records a failure and returns zeros.
    const auto at = [&](double m) {
        for (const auto &l : lines) if (l.mjd == m) return l;
        ADD_FAILURE() << m;
        return C04Line{};
    };
    const C04Line a = at(mjd), b = at(mjd + 1);
    ASSERT_GT(b.ut1_utc - a.ut1_utc, 0.9);  // the jump of the leap second
    ASSERT_EQ(eop_lookup(mjd + 0.5 + 2400000.5, &u, nullptr, nullptr), TELVA_CIVIL_OK);
    // Taking 1 s off the second day puts both ends on the same side of the leap second. With -0.4
    // and 0.6 the midpoint is -0.4, where a plain average would give 0.1.
    EXPECT_NEAR(u, 0.5 * (a.ut1_utc + b.ut1_utc - 1.0), 1e-9);
    // delta_t uses the series inside its dates.
    double dt, sigma;
    short source;
    ASSERT_EQ(delta_t(a.mjd + 2400000.5, &dt, &sigma, &source), TELVA_CIVIL_OK);
    EXPECT_EQ(source, TELVA_DT_EOP);
    // TT is TAI + 32.184 s, and TAI - UTC is still 36 s on this day, so UT1 - UTC of -0.4 would
    // give 68.584 s.
    EXPECT_NEAR(dt, 32.184 + 36.0 - a.ut1_utc, 1e-9);
    // Outside the series: a status; delta_t falls back to the model.
    EXPECT_EQ(eop_lookup(lines.front().mjd - 1.0 + 2400000.5, &u, &x, &y), TELVA_CIVIL_OUTSIDE_EOP);
    EXPECT_EQ(eop_lookup(lines.back().mjd + 1.0 + 2400000.5, &u, &x, &y), TELVA_CIVIL_OUTSIDE_EOP);
    EXPECT_EQ(u + x + y, 0.0);
    ASSERT_EQ(delta_t(lines.back().mjd + 10.0 + 2400000.5, &dt, &sigma, &source), TELVA_CIVIL_OK);
    // Holds while ten days past the end of the installed series falls within the leap-trend dates,
    // 2022 November 2 to 2027 June 28 in the test above.
    EXPECT_EQ(source, TELVA_DT_LEAP_TREND);
    // A null path unloads the series, after which lookups report that none is loaded.
    ASSERT_EQ(eop_load(nullptr), TELVA_CIVIL_OK);
    EXPECT_EQ(eop_lookup(2451545.0, &u, &x, &y), TELVA_CIVIL_NO_EOP);
}

// The bundled monthly table, interpolated, against the daily series it was made from: this is
// where the uncertainty delta_t states for it comes from.
TEST_F(DeltaT, MonthlyTableAgainstTheDailySeries) {
    // No series is loaded in this test: with one, delta_t would answer from it and the source
    // check below would fail.
    if (!fs::exists(kC04)) GTEST_SKIP() << "no C04 series at " << kC04;
    const auto lines = c04_lines(read_text(kC04));
    double worst = 0.0, worst_mjd = 0.0;
    for (const auto &l : lines) {
        const double jd = l.mjd + 2400000.5;
        if (!telva::civil::table_covers(jd)) continue;
        double tai_utc, dt;
        ASSERT_EQ(tai_minus_utc(jd, &tai_utc), TELVA_CIVIL_OK);
        short source;
        ASSERT_EQ(delta_t(jd, &dt, nullptr, &source), TELVA_CIVIL_OK);
        ASSERT_EQ(source, TELVA_DT_TABLE);
        // TT - UT1 rebuilt from the daily row as (TT - TAI) + (TAI - UTC) - (UT1 - UTC).
        const double daily = 32.184 + tai_utc - l.ut1_utc;
        if (std::fabs(dt - daily) > worst) worst = std::fabs(dt - daily), worst_mjd = l.mjd;
    }
    std::printf("monthly table vs daily C04 1962-2022: largest difference %.4f s (MJD %.0f)\n", worst, worst_mjd);
    EXPECT_LT(worst, 0.01);
}

TEST_F(DeltaT, MalformedSeriesIsRefused) {
    const std::string head = "  header line\n      Date      MJD      x\n";
    const std::string day1 = "2000   1   1  51544   0.043282   0.377909   0.3554408   0.0009\n";
    const std::string day2 = "2000   1   2  51545   0.043084   0.378370   0.3546048   0.0008\n";
    struct Case {
        const char *what;
        std::string text;
        const char *message;
    };
    // Every text begins with the valid header and first day, so the refusal comes from the second
    // row or its absence. Hexadecimal and infinite values are listed because the C library's own
    // number parsing would accept them.
    const Case kCases[] = {
        {"short line", head + day1 + "2000   1   2  51545   0.04\n", "expected year"},
        {"gap", head + day1 + "2000   1   3  51546   0.043   0.378   0.35   0.0\n", "one day"},
        {"fraction", head + day1 + "2000   1   2  51545.5   0.043   0.378   0.35   0.0\n", "whole day"},
        {"one day", head + day1, "fewer than two days"},
        {"wild value", head + day1 + "2000   1   2  51545   0.043   0.378   7.5   0.0\n", "out of range"},
        {"date not the MJD's", head + day1 + "2000   1   3  51545   0.043   0.378   0.35   0.0\n",
         "does not match the MJD (MJD 51545 is 2000-1-2)"},
        {"month not the MJD's", head + day1 + "2000   2   2  51545   0.043   0.378   0.35   0.0\n", "does not match"},
        {"hexadecimal value", head + day1 + "2000   1   2  51545   0x1p-3   0.378   0.35   0.0\n", "expected year"},
        {"infinite value", head + day1 + "2000   1   2  51545   inf   0.378   0.35   0.0\n", "expected year"},
        {"value glued to text", head + day1 + "2000   1   2  51545   0.043abc   0.378   0.35   0.0\n",
         "expected year"},
        {"fractional year", head + day1 + "2000.0   1   2  51545   0.043   0.378   0.35   0.0\n", "expected year"},
        {"thousands separator", head + day1 + "2_000   1   2  51545   0.043   0.378   0.35   0.0\n", "expected year"},
    };
    // A good series is loaded first so that each refused file can be shown to leave it in place.
    TempFile good(head + day1 + day2);
    ASSERT_EQ(eop_load(good.path().c_str()), TELVA_CIVIL_OK);
    for (const Case &c : kCases) {
        TempFile f(c.text);
        // Capture has to start before the load, as the reason for a refusal goes to stderr and not
        // into the status.
        testing::internal::CaptureStderr();
        EXPECT_EQ(eop_load(f.path().c_str()), TELVA_CIVIL_BAD_FILE) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        double u;
        EXPECT_EQ(eop_lookup(51544.5 + 2400000.5, &u, nullptr, nullptr), TELVA_CIVIL_OK) << "kept";
        // Halfway between the two good days is 0.3550228. Had the "gap" row's 0.35 replaced the
        // second day, the result would be 0.3527204.
        EXPECT_NEAR(u, 0.5 * (0.3554408 + 0.3546048), 1e-12);
    }
    EXPECT_EQ(eop_load("/nonexistent/eop"), TELVA_CIVIL_CANNOT_OPEN);
}

}  // namespace
