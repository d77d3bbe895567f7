// Catalog entries and transformations: make_cat_entry, transform_cat, transform_hip, with
// ERFA (eraPmat76, eraPrec76, eraStarpv, eraPvu) as the independent reference.
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "catalog/catalog.hpp"
#include "telva.h"

namespace {

using telva::catalog::Vec3;

// Each test builds cat_entry records, passes them through a transformation and compares the result
// with the input, with a second route through the library, or with ERFA. For ERFA an entry becomes
// a position-velocity pair, is rotated or moved there, and pv_to_entry turns it back into catalog
// numbers, so both sides are compared in the same units. The random sweeps start from fixed seeds,
// and their largest differences are printed as well as checked. The remaining tests pin down edge
// cases: text lengths, poles, absent parallax, NaN, infinities, and input and output in one
// record.
constexpr double kRad2Sec = TELVA_RAD2SEC;
// Kilometres in one AU. Together with 86400 seconds per day it turns km/s into AU/day and back.
constexpr double kKmAu = TELVA_KMAU;

// Arguments are in FK5 units: hours, degrees, seconds of time per century, arcseconds per century,
// arcseconds and km/s. The texts and the number are fixed, for tests where only the astrometry
// matters.
cat_entry star(double ra, double dec, double pmra, double pmdec, double parallax, double rv) {
    cat_entry s;
    make_cat_entry("FK5", "test star", 42, ra, dec, pmra, pmdec, parallax, rv, &s);
    return s;
}

// Largest relative difference of the six numbers of two entries (angles absolute).
void expect_same_entry(const cat_entry &a, const cat_entry &b, double tol, const std::string &what) {
    // Right ascensions are subtracted without wrapping at 24h, so two entries on either side of 0h
    // would count as almost 24 hours apart. Callers compare places that stay on one side of it.
    EXPECT_NEAR(a.ra, b.ra, tol * 24.0) << what;
    EXPECT_NEAR(a.dec, b.dec, tol * 90.0) << what;
    // The added 1.0 keeps a usable tolerance when the expected motion is zero: b = 0 allows tol, b
    // = 40 allows 41 tol. Parallax uses 1e-3 instead because its values are much smaller.
    EXPECT_NEAR(a.promora, b.promora, tol * (1.0 + std::abs(b.promora))) << what;
    EXPECT_NEAR(a.promodec, b.promodec, tol * (1.0 + std::abs(b.promodec))) << what;
    EXPECT_NEAR(a.parallax, b.parallax, tol * (1e-3 + std::abs(b.parallax))) << what;
    EXPECT_NEAR(a.radialvelocity, b.radialvelocity, tol * (1.0 + std::abs(b.radialvelocity)))
        << what;
}

// ERFA's position-velocity vector (AU, AU/day) of an entry, without any relativistic
// correction: the same linear model as the library's.
void entry_to_pv(const cat_entry &s, double pv[2][3]) {
    // Parallax in arcseconds to distance in AU: 0.5 gives 2 * kRad2Sec. The parallax must not be
    // zero here, so parallax-free stars cannot use this helper.
    const double r = kRad2Sec / s.parallax;
    // Seconds of time times 15 are arcseconds, then radians, then per day of a 36525-day century.
    // This is the rate of the coordinate itself, without a cos(dec) factor, which is what eraS2pv
    // takes.
    const double td = s.promora * 15.0 / kRad2Sec / 36525.0;  // rad/day in RA
    const double pd = s.promodec / kRad2Sec / 36525.0;        // rad/day in Dec
    const double rd = s.radialvelocity * 86400.0 / kKmAu;     // AU/day
    eraS2pv(s.ra * 15.0 * ERFA_DD2R, s.dec * ERFA_DD2R, r, td, pd, rd, pv);
}

// The catalog numbers of a position-velocity vector, from ERFA's eraPv2s.
cat_entry pv_to_entry(double pv[2][3]) {
    double theta, phi, r, td, pd, rd;
    eraPv2s(pv, &theta, &phi, &r, &td, &pd, &rd);
    // eraPv2s can return a negative longitude, so eraAnp first brings it into [0, 2 pi): -90
    // degrees becomes 270, which is 18h. The zeros are placeholders, and the four assignments
    // below replace them.
    cat_entry s = star(eraAnp(theta) * ERFA_DR2D / 15.0, phi * ERFA_DR2D, 0, 0, 0, 0);
    s.parallax = kRad2Sec / r;
    // Exact inverse of the scaling in entry_to_pv. A factor changed in one of the two must be
    // changed in the other, or the ERFA comparisons fail for reasons unrelated to the library.
    s.promora = td * kRad2Sec * 36525.0 / 15.0;
    s.promodec = pd * kRad2Sec * 36525.0;
    s.radialvelocity = rd * kKmAu / 86400.0;
    return s;
}

// A sweep of stars away from the poles, with ordinary motions and parallaxes: transverse
// speeds below about 20 km/s.
template <typename F>
void for_random_stars(int n, F f) {
    std::mt19937_64 rng(20261220);
    // The stated speed limit follows from the extremes: 1 s/cy is 15"/cy, or 0.15"/yr, and at a
    // parallax of 0.05" that is 3 AU/yr, about 14 km/s. With the same in declination the total is
    // about 20 km/s.
    std::uniform_real_distribution<double> ra(0.0, 24.0), dec(-80.0, 80.0), pm(-1.0, 1.0),
        pmd(-15.0, 15.0), px(0.05, 0.8), rv(-100.0, 100.0);
    for (int i = 0; i < n; ++i) {
        const cat_entry s = star(ra(rng), dec(rng), pm(rng), pmd(rng), px(rng), rv(rng));
        // The generator is handed on so that a test can draw its epochs from the same stream.
        // Drawing more or fewer numbers inside f therefore changes the stars that follow.
        f(s, rng);
    }
}

TEST(MakeCatEntry, CutsAndTerminatesTheTexts) {
    // Lengths on both sides of the 50-character limit. The case table keeps pointers into these
    // strings, so they must outlive it.
    const std::string name50(50, 'n'), name70(70, 'm');
    struct Case {
        const char *catalog, *name, *want_catalog;
        std::string want_name;
    };
    const Case cases[] = {
        {"FK5", "Polaris", "FK5", "Polaris"},
        {"HIPP", "Sirius", "HIP", "Sirius"},           // four characters: three kept
        {"ABCDEFGHIJ", name50.c_str(), "ABC", name50},  // a name of exactly 50 is kept whole
        {"", name70.c_str(), "", std::string(50, 'm')},  // more than 50: the first 50
        {nullptr, nullptr, "", ""},
    };
    for (const auto &c : cases) {
        cat_entry s;
        std::memset(&s, 'x', sizeof s);  // garbage, so a missing terminator shows
        make_cat_entry(c.catalog, c.name, -7, 1.5, -2.5, 3.5, -4.5, 0.25, -12.0, &s);
        EXPECT_STREQ(s.catalog, c.want_catalog) << (c.catalog ? c.catalog : "(null)");
        EXPECT_EQ(std::string(s.starname), c.want_name);
        EXPECT_EQ(s.starnumber, -7);
        // The numbers are stored without arithmetic, so exact equality is right. All six differ
        // from each other, so two swapped arguments would show.
        EXPECT_EQ(s.ra, 1.5);
        EXPECT_EQ(s.dec, -2.5);
        EXPECT_EQ(s.promora, 3.5);
        EXPECT_EQ(s.promodec, -4.5);
        EXPECT_EQ(s.parallax, 0.25);
        EXPECT_EQ(s.radialvelocity, -12.0);
    }
}

TEST(TransformCat, EpochsInYearsAndJulianDates) {
    struct Case {
        double date, jd;
    };
    // A date below 10000 is a year, anything from 10000 up is already a Julian date. For 1991.25:
    // 2451545 + (-8.75) * 365.25 = 2448349.0625, which a double holds exactly, hence the
    // comparison without tolerance.
    constexpr Case cases[] = {
        {2000.0, 2451545.0}, {1991.25, 2448349.0625}, {1950.0, 2433282.5},
        {2100.0, 2488070.0}, {9999.0, 2451545.0 + 7999.0 * 365.25}, {10000.0, 10000.0},
        {2451545.0, 2451545.0},
    };
    for (const auto &c : cases) EXPECT_EQ(telva::catalog::epoch_to_jd(c.date), c.jd) << c.date;

    // The same transformation with the dates given either way.
    const cat_entry in = star(5.5, 22.0, 1.2, -30.0, 0.12, 25.0);
    for (short option : {0, 1, 2, 3}) {
        for (const auto &c : cases) {
            // In these rows date and jd are the same number, so there are no two forms to compare.
            if (c.date >= 10000.0) continue;
            cat_entry by_year, by_jd;
            transform_cat(option, 2000.0, &in, c.date, "NEW", &by_year);
            transform_cat(option, 2451545.0, &in, c.jd, "NEW", &by_jd);
            // Comparing bytes covers the texts and the star number too, and is stricter than == in
            // that it tells 0.0 from -0.0.
            EXPECT_EQ(0, std::memcmp(&by_year, &by_jd, sizeof by_year))
                << "option " << option << " date " << c.date;
        }
    }
}

TEST(TransformCat, NoChangeOverNoTimeOrWithoutAnOption) {
    // Equal dates for options 1 to 3 and any date for the pass-through options: the entry
    // comes back within rounding, with the new catalog code and the old name and number.
    const cat_entry stars[] = {
        star(0.0, 0.0, 0.0, 0.0, 0.5, 0.0),
        star(23.9999999, -45.0, 3.0, 40.0, 0.02, -30.0),
        star(12.0, 89.0, -2.0, 5.0, 0.3, 10.0),
        star(18.0, -30.0, 0.5, -1.0, 1e-3, 5.0),  // atan2 gives -6h: must come back as 18h
        star(-1e-17, 10.0, 0.0, 0.0, 0.1, 0.0),   // -1e-17 h plus 24 rounds to 24: 0h, not 24h
    };
    struct Case {
        short option;
        double date1, date2;
    };
    // The first three rows run a real transformation over zero time. The others have dates far
    // apart, so an unknown option that moved or precessed the star would be noticed.
    constexpr Case cases[] = {{1, 1991.25, 1991.25}, {2, 1950.0, 1950.0},  {3, 2451545.0, 2451545.0},
                              {0, 2000.0, 2100.0},   {4, 1900.0, 2000.0},  {-1, 2000.0, 1800.0},
                              {257, 2000.0, 2050.0}};  // 257 is not 1 as a short
    for (const auto &c : cases) {
        for (const auto &s : stars) {
            cat_entry out;
            transform_cat(c.option, c.date1, &s, c.date2, "XYZ", &out);
            const std::string what = "option " + std::to_string(c.option) + " ra " +
                                     std::to_string(s.ra);
            expect_same_entry(out, s, 1e-12, what);
            // The tolerance above would accept -1e-17 h returned unchanged, so the half-open range
            // [0, 24) is checked separately.
            EXPECT_GE(out.ra, 0.0) << what;
            EXPECT_LT(out.ra, 24.0) << what;
            EXPECT_STREQ(out.catalog, "XYZ") << what;
            EXPECT_STREQ(out.starname, s.starname) << what;
            EXPECT_EQ(out.starnumber, s.starnumber) << what;
        }
    }
}

TEST(TransformCat, WithoutParallaxKeepsItsRadialVelocity) {
    // Zero, negative and tiny positive parallaxes must all come back as exactly 0.0, with the
    // radial velocity equal to the input and not a value rounded on its way through vectors and
    // back. This holds for the pass-through options 0 and 9 as well.
    for (double parallax : {0.0, -0.5, 1e-7}) {
        const cat_entry in = star(3.0, 40.0, 0.8, -12.0, parallax, -47.25);
        for (short option : {0, 1, 2, 3, 9}) {
            cat_entry out;
            transform_cat(option, 1950.0, &in, 2050.0, "FK5", &out);
            EXPECT_EQ(out.parallax, 0.0) << "parallax " << parallax << " option " << option;
            EXPECT_EQ(out.radialvelocity, -47.25) << "parallax " << parallax << " option " << option;
            EXPECT_TRUE(std::isfinite(out.promora) && std::isfinite(out.promodec));
        }
    }
    // With proper motion only, the motions of a parallax-free star survive the trip.
    const cat_entry in = star(3.0, 40.0, 0.8, -12.0, 0.0, -47.25);
    cat_entry out;
    // Equal dates leave only the conversion to vectors and back, so the motions must return even
    // though the star has no known distance.
    transform_cat(1, 2000.0, &in, 2000.0, "FK5", &out);
    EXPECT_NEAR(out.promora, 0.8, 1e-12);
    EXPECT_NEAR(out.promodec, -12.0, 1e-12);
}

TEST(TransformCat, NeverOverrunsTheNewRecord) {
    cat_entry in = star(1.0, 2.0, 0.0, 0.0, 0.1, 0.0);
    // Copying this name must stop at 50 characters and add the terminator itself. A copy that
    // searched for the end of the string would run into the fields behind it.
    std::memset(in.starname, 'q', sizeof in.starname);  // 51 characters, no terminator
    // Needs more than 32 bits, so passing the number through a narrower integer would change it.
    in.starnumber = 123456789012345L;
    // The guard bytes directly follow the record, so a write past its end changes their pattern.
    struct Guarded {
        cat_entry entry;
        char guard[16];
    };
    for (const char *id : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCD", "AB", ""}) {
        Guarded g;
        std::memset(g.guard, 0x5a, sizeof g.guard);
        // Precession between equal epochs is no rotation, so the right ascension can be checked
        // against the input while the texts are under test.
        transform_cat(2, 2000.0, &in, 2000.0, id, &g.entry);
        EXPECT_EQ(std::string(g.entry.catalog), std::string(id).substr(0, 3));
        EXPECT_EQ(std::string(g.entry.starname), std::string(50, 'q'));
        EXPECT_EQ(g.entry.starnumber, 123456789012345L);
        EXPECT_NEAR(g.entry.ra, 1.0, 1e-12);
        for (char c : g.guard) EXPECT_EQ(c, 0x5a);
    }
}

TEST(TransformCat, IncatAndNewcatMayBeOneRecord) {
    const cat_entry stars[] = {star(7.25, -33.0, 2.0, -50.0, 0.4, 60.0),
                               star(20.0, 10.0, 0.3, 4.0, 0.0, -15.0)};  // no parallax
    for (short option : {0, 1, 2, 3}) {
        for (const auto &s : stars) {
            // One record serves as both input and output in the second call, so every input value
            // must be read before it is overwritten. The separate output is the reference.
            cat_entry apart, same = s;
            transform_cat(option, 1900.0, &s, 2100.0, "NEWCAT", &apart);
            transform_cat(option, 1900.0, &same, 2100.0, "NEWCAT", &same);
            EXPECT_EQ(0, std::memcmp(&apart, &same, sizeof same)) << "option " << option;
            // Matters most for the star without parallax, whose radial velocity is taken from the
            // input entry: it has to survive the writes to the same record.
            EXPECT_EQ(same.radialvelocity, apart.radialvelocity);
        }
    }
    cat_entry hip;
    make_cat_entry("HIP", "hip star", 1, 150.0, 60.0, 100.0, -200.0, 50.0, 12.0, &hip);
    cat_entry apart;
    // Has to run before the in-place call, which replaces the Hipparcos values in hip with FK5
    // ones.
    transform_hip(&hip, &apart);
    transform_hip(&hip, &hip);
    EXPECT_EQ(0, std::memcmp(&apart, &hip, sizeof hip));
}

TEST(TransformCat, StarOnAPoleHasFiniteMotion) {
    // Exactly on the pole, including zeros of either sign, which would steer atan2 to 12h.
    const double d = kRad2Sec / 0.25;
    struct Case {
        Vec3 pos, vel;
        double dec;
    };
    const Case cases[] = {
        {{0.0, 0.0, d}, {1e-6, 2e-6, 3e-5}, 90.0},
        {{-0.0, -0.0, d}, {-1e-6, 0.0, 0.0}, 90.0},
        {{-0.0, 0.0, -d}, {0.0, 1e-6, -3e-5}, -90.0},
    };
    for (const auto &c : cases) {
        // Filled with fives beforehand, so a field that vectors_to_entry fails to set shows up.
        cat_entry out = star(5, 5, 5, 5, 5, 5);
        // Called directly because the cosine of 90 degrees in floating point is not exactly zero.
        // Only hand-made vectors put the star precisely on the pole.
        telva::catalog::vectors_to_entry(c.pos, c.vel, out);
        EXPECT_EQ(out.ra, 0.0);
        // 0.0 == -0.0 holds, so the comparison above cannot see a negative zero.
        EXPECT_FALSE(std::signbit(out.ra));
        EXPECT_EQ(out.dec, c.dec);
        EXPECT_EQ(out.promora, 0.0);
        // The motion along the meridian of 0h and along the line of sight.
        const double sdc = c.dec > 0 ? 1.0 : -1.0;
        // At the north pole, increasing declination along the 0h meridian points to -x, at the
        // south pole to +x. kRad2Sec / d is 0.25, so the first case gives -1e-6 * 0.25 * 36525 =
        // -0.00913 arcseconds per century.
        EXPECT_NEAR(out.promodec, -c.vel[0] * sdc * 0.25 * 36525.0, 1e-9);
        EXPECT_NEAR(out.radialvelocity, c.vel[2] * sdc * kKmAu / 86400.0, 1e-9);
        EXPECT_NEAR(out.parallax, 0.25, 1e-15);
    }
    // Declination 90 through the public function gives finite values all the same.
    for (short option : {0, 1, 2, 3}) {
        const cat_entry in = star(0.0, 90.0, 0.0, 100.0, 0.2, 10.0);
        cat_entry out;
        transform_cat(option, 2000.0, &in, 2050.0, "FK5", &out);
        for (double v : {out.ra, out.dec, out.promora, out.promodec, out.parallax,
                         out.radialvelocity})
            EXPECT_TRUE(std::isfinite(v)) << "option " << option;
    }
}

TEST(TransformCat, NaNInputGivesNaN) {
    const double nan = std::nan("");
    for (short option : {0, 1, 2, 3}) {
        // Each round spoils a single input. Even option 0 must carry a NaN right ascension into
        // the declination and its motion, so no half-valid place is returned.
        for (int field = 0; field < 4; ++field) {
            cat_entry in = star(6.0, 30.0, 1.0, 10.0, 0.1, 20.0);
            double date1 = 2000.0, date2 = 2050.0;
            if (field == 0) in.ra = nan;
            if (field == 1) in.dec = nan;
            if (field == 2) in.parallax = nan;
            if (field == 3) date2 = nan;
            if (field == 3 && option == 0) continue;  // no date used without an option
            cat_entry out;
            transform_cat(option, date1, &in, date2, "FK5", &out);
            EXPECT_TRUE(std::isnan(out.dec)) << "option " << option << " field " << field;
            EXPECT_TRUE(std::isnan(out.promodec)) << "option " << option << " field " << field;
        }
    }
}

TEST(TransformCat, InfinitiesGiveNoMadeUpPlace) {
    const double inf = std::numeric_limits<double>::infinity();
    // All six numbers must be NaN together: a finite value next to NaNs could be taken for a
    // usable result.
    auto all_nan = [](const cat_entry &e) {
        return std::isnan(e.ra) && std::isnan(e.dec) && std::isnan(e.promora) &&
               std::isnan(e.promodec) && std::isnan(e.parallax) && std::isnan(e.radialvelocity);
    };
    struct Case {
        short option;
        double date2;
        int field;  // 0 parallax, 1 promora, 2 promodec, 3 radial velocity, -1 none
        double value;
    };
    // An infinite parallax means distance zero, which has no direction. The last row is the
    // smallest positive double: kRad2Sec divided by it exceeds the largest double, about 1.8e308,
    // so the distance becomes infinite.
    const Case nan_cases[] = {
        {0, 2050.0, 0, inf},  {2, 2050.0, 0, inf}, {3, 2050.0, 0, inf},  // star at the observer
        {1, 2050.0, 1, inf},  {3, 2050.0, 2, -inf}, {1, 2050.0, 3, inf},  // moved to infinity
        {1, inf, -1, 0.0},    {3, -inf, -1, 0.0},
        {1, 2050.0, 0, 4.9e-324},  // the distance overflows
    };
    for (const auto &c : nan_cases) {
        cat_entry in = star(6.0, 30.0, 1.0, 10.0, 0.1, 20.0);
        if (c.field == 0) in.parallax = c.value;
        if (c.field == 1) in.promora = c.value;
        if (c.field == 2) in.promodec = c.value;
        if (c.field == 3) in.radialvelocity = c.value;
        cat_entry out;
        transform_cat(c.option, 2000.0, &in, c.date2, "FK5", &out);
        EXPECT_TRUE(all_nan(out)) << "option " << c.option << " field " << c.field << ": ra "
                                  << out.ra << " dec " << out.dec << " parallax " << out.parallax;
        // The new catalog code is written even when the numbers are unusable.
        EXPECT_STREQ(out.catalog, "FK5");
    }
    // Infinite motion without time to act: the place stands, the motion is not finite.
    cat_entry in = star(6.0, 30.0, inf, 10.0, 0.1, 20.0), out;
    // Option 2 only rotates, so the infinite motion is never multiplied by a time span and cannot
    // reach the position.
    transform_cat(2, 2000.0, &in, 2050.0, "FK5", &out);
    EXPECT_TRUE(std::isfinite(out.ra) && std::isfinite(out.dec) && std::isfinite(out.parallax));
    EXPECT_FALSE(std::isfinite(out.promora));
    // Hipparcos entries likewise.
    for (int field = 0; field < 4; ++field) {
        cat_entry hip;
        make_cat_entry("HIP", "", 1, 82.5, -20.25, 12.0, -30.0, 40.0, 12.0, &hip);
        if (field == 0) hip.parallax = inf;
        if (field == 1) hip.promora = -inf;
        if (field == 2) hip.promodec = inf;
        if (field == 3) hip.radialvelocity = -inf;
        cat_entry fk5;
        transform_hip(&hip, &fk5);
        EXPECT_TRUE(all_nan(fk5)) << "field " << field;
    }
}

// Precession only, against ERFA: eraPmat76 from J2000.0, eraPrec76 between any two epochs,
// applied to the same position and velocity vectors.
TEST(TransformCatErfa, PrecessionAgreesWithPmat76AndPrec76) {
    double worst_pos = 0.0, worst_pm = 0.0, worst_rv = 0.0;
    for_random_stars(2000, [&](const cat_entry &s, std::mt19937_64 &rng) {
        std::uniform_real_distribution<double> year(1800.0, 2200.0);
        // About half the stars start at J2000.0 and go through eraPmat76, the rest start at a
        // random epoch and need the general angles of eraPrec76.
        const bool from_j2000 = rng() % 2 == 0;
        const double y1 = from_j2000 ? 2000.0 : year(rng), y2 = year(rng);
        const double jd1 = (y1 - 2000.0) * 365.25 + 2451545.0;
        const double jd2 = (y2 - 2000.0) * 365.25 + 2451545.0;
        double rmat[3][3];
        if (from_j2000) {
            eraPmat76(jd2, 0.0, rmat);
        } else {
            double zeta, z, theta;
            eraPrec76(jd1, 0.0, jd2, 0.0, &zeta, &z, &theta);
            // The ERFA rotation routines apply each turn to the matrix already there, so this
            // starts from the identity and builds Rz(-z) Ry(theta) Rz(-zeta). The order of the
            // calls is part of the result.
            eraIr(rmat);
            eraRz(-zeta, rmat);
            eraRy(theta, rmat);
            eraRz(-z, rmat);
        }
        double pv[2][3], pv2[2][3];
        entry_to_pv(s, pv);
        // Position and velocity get the same constant rotation. The velocity has no term for a
        // turning frame, as the motion is only expressed in new axes.
        eraRxpv(rmat, pv, pv2);
        const cat_entry want = pv_to_entry(pv2);

        cat_entry got;
        transform_cat(2, y1, &s, y2, "FK5", &got);
        double ra_diff = std::abs(got.ra - want.ra);
        // Takes the short way round at 0h: 23.9999h against 0.0001h is 0.0002h and not 23.9998h.
        ra_diff = std::min(ra_diff, 24.0 - ra_diff);
        // One hour is 15 * 3600 = 54000 arcseconds, and cos(dec) shrinks it to an arc on the sky,
        // so stars at high declination are not judged more harshly.
        const double pos = std::hypot(ra_diff * 54000.0 * std::cos(want.dec * ERFA_DD2R),
                                      (got.dec - want.dec) * 3600.0);  // arcsec
        worst_pos = std::max(worst_pos, pos);
        worst_pm = std::max({worst_pm, std::abs(got.promora - want.promora) * 15.0,
                             std::abs(got.promodec - want.promodec)});  // arcsec/cy
        worst_rv = std::max(worst_rv, std::abs(got.radialvelocity - want.radialvelocity));
        EXPECT_LT(pos, 1e-8) << "ra " << s.ra << " dec " << s.dec << " " << y1 << " -> " << y2;
        EXPECT_NEAR(got.parallax, want.parallax, 1e-13 * want.parallax);
    });
    // The two use the same IAU 1976 angles: the differences are rounding.
    EXPECT_LT(worst_pm, 1e-9);
    EXPECT_LT(worst_rv, 1e-9);
    RecordProperty("worst_position_arcsec", std::to_string(worst_pos));
    std::printf("option 2 vs eraPmat76/eraPrec76: position %.3g\", motion %.3g\"/cy, rv %.3g km/s\n",
                worst_pos, worst_pm, worst_rv);
}

// Proper motion only, against ERFA's space motion: eraStarpv, then eraPvu.  ERFA's eraStarpv
// corrects the space motion for the relativistic Doppler effect; with no radial velocity that
// correction is of order (v/c)^2 ~ 1e-8 of the transverse motion (and it invents a radial
// velocity of -v^2/2c, a few metres per second), which sets the tolerances below.  Against the
// plain linear motion of eraS2pv + eraPvu the agreement is rounding.
TEST(TransformCatErfa, ProperMotionAgreesWithStarpvAndPvu) {
    double worst_pos = 0.0, worst_pos_linear = 0.0, worst_pm = 0.0, worst_rv = 0.0;
    // The entry is taken by value because its radial velocity is set to zero below.
    for_random_stars(2000, [&](cat_entry s, std::mt19937_64 &rng) {
        std::uniform_real_distribution<double> year(1800.0, 2200.0);
        s.radialvelocity = 0.0;
        const double y1 = year(rng), y2 = year(rng);
        const double dt = (y2 - y1) * 365.25;

        double pv[2][3], pv2[2][3];
        // eraStarpv takes radians per year, hence the division by 100 years. As in entry_to_pv,
        // the motion in right ascension carries no cos(dec).
        const int status = eraStarpv(s.ra * 15.0 * ERFA_DD2R, s.dec * ERFA_DD2R,
                                     s.promora * 15.0 / kRad2Sec / 100.0,
                                     s.promodec / kRad2Sec / 100.0, s.parallax, 0.0, pv);
        // ASSERT leaves only this lambda, so a failure skips the rest of this star and the sweep
        // goes on with the next.
        ASSERT_EQ(status, 0);
        eraPvu(dt, pv, pv2);
        const cat_entry want = pv_to_entry(pv2);

        double lin[2][3], lin2[2][3];
        // Second reference without the relativistic step. It isolates the library's own rounding,
        // which the eraStarpv comparison would hide.
        entry_to_pv(s, lin);
        eraPvu(dt, lin, lin2);
        const cat_entry want_linear = pv_to_entry(lin2);

        cat_entry got;
        transform_cat(1, y1, &s, y2, "FK5", &got);
        auto sep = [&](const cat_entry &w) {
            double ra_diff = std::abs(got.ra - w.ra);
            ra_diff = std::min(ra_diff, 24.0 - ra_diff);
            return std::hypot(ra_diff * 54000.0 * std::cos(w.dec * ERFA_DD2R),
                              (got.dec - w.dec) * 3600.0);
        };
        const double pos = sep(want), pos_linear = sep(want_linear);
        worst_pos = std::max(worst_pos, pos);
        worst_pos_linear = std::max(worst_pos_linear, pos_linear);
        worst_pm = std::max({worst_pm, std::abs(got.promora - want.promora) * 15.0,
                             std::abs(got.promodec - want.promodec)});
        worst_rv = std::max(worst_rv, std::abs(got.radialvelocity - want.radialvelocity));
        const std::string what = "ra " + std::to_string(s.ra) + " dec " + std::to_string(s.dec);
        // The relativistic part is small but visible: 15"/cy over at most four centuries is 60"
        // per axis, and 1e-8 of that is still well above the 1e-8" allowed against the linear
        // motion.
        EXPECT_LT(pos, 1e-5) << what;
        EXPECT_LT(pos_linear, 1e-8) << what;
        EXPECT_NEAR(got.parallax, want.parallax, 1e-8 * want.parallax) << what;
        expect_same_entry(got, want_linear, 1e-10, what);
    });
    EXPECT_LT(worst_pm, 1e-4);
    EXPECT_LT(worst_rv, 0.05);
    std::printf("option 1 vs eraStarpv+eraPvu: position %.3g\" (linear %.3g\"), motion %.3g\"/cy, "
                "rv %.3g km/s\n",
                worst_pos, worst_pos_linear, worst_pm, worst_rv);
}

TEST(TransformCat, BothIsProperMotionThenPrecession) {
    for_random_stars(200, [&](const cat_entry &s, std::mt19937_64 &) {
        cat_entry moved, both, twostep;
        transform_cat(1, 1950.0, &s, 2100.0, "A", &moved);
        // Proper motion comes first because the catalog motion refers to the axes of the first
        // epoch. The moved star is still on the 1950 axes, so the second call precesses from 1950
        // again.
        transform_cat(2, 1950.0, &moved, 2100.0, "A", &twostep);
        transform_cat(3, 1950.0, &s, 2100.0, "A", &both);
        expect_same_entry(both, twostep, 1e-11, "ra " + std::to_string(s.ra));
    });
}

TEST(TransformHip, UnitsAndEpoch) {
    struct Case {
        double ra_deg, dec_deg, parallax_mas;
    };
    constexpr Case cases[] = {{0.0, 0.0, 100.0}, {101.287, -16.716, 379.21}, {359.9, 89.0, 7.5},
                              {270.0, -60.0, 1.0}};
    for (const auto &c : cases) {
        cat_entry hip, fk5;
        // Motions and radial velocity are zero, so the 8.75 years between the catalog epochs
        // change nothing and only the unit conversions remain.
        make_cat_entry("HIP", "no motion", 32349, c.ra_deg, c.dec_deg, 0.0, 0.0, c.parallax_mas,
                       0.0, &hip);
        transform_hip(&hip, &fk5);
        // Degrees to hours and milliarcseconds to arcseconds: 101.287 becomes 6.752467h, and a
        // parallax of 379.21 becomes 0.37921.
        EXPECT_NEAR(fk5.ra, c.ra_deg / 15.0, 1e-12) << c.ra_deg;
        EXPECT_NEAR(fk5.dec, c.dec_deg, 1e-11) << c.ra_deg;
        EXPECT_NEAR(fk5.parallax, c.parallax_mas / 1000.0, 1e-15) << c.ra_deg;
        EXPECT_NEAR(fk5.promora, 0.0, 1e-12);
        EXPECT_NEAR(fk5.promodec, 0.0, 1e-12);
        // transform_hip takes no catalog argument and sets this code itself, while name and number
        // carry over from the input.
        EXPECT_STREQ(fk5.catalog, "FK5");
        EXPECT_STREQ(fk5.starname, "no motion");
        EXPECT_EQ(fk5.starnumber, 32349);
    }
}

// Hipparcos to FK5 against ERFA's space motion from J1991.25 to J2000.0 (no radial velocity,
// see above for the relativistic part of eraStarpv).
TEST(TransformHipErfa, AgreesWithStarpvAndPvu) {
    std::mt19937_64 rng(1991);
    // Transverse speeds below about 70 km/s, where the relativistic part stays small.
    std::uniform_real_distribution<double> ra(0.0, 360.0), dec(-85.0, 85.0), pm(-200.0, 200.0),
        px(20.0, 800.0);
    double worst_pos = 0.0, worst_pm = 0.0;
    for (int i = 0; i < 2000; ++i) {
        cat_entry hip, fk5;
        make_cat_entry("HIP", "", i, ra(rng), dec(rng), pm(rng), pm(rng), px(rng), 0.0, &hip);
        transform_hip(&hip, &fk5);

        const double mas = 1e-3 / kRad2Sec;  // radians per milliarcsecond
        double pv[2][3], pv2[2][3];
        // A Hipparcos motion in right ascension already includes cos(dec), but eraStarpv wants the
        // rate of the coordinate, so it is divided out. Declinations stop at 85 degrees, which
        // keeps the divisor away from zero.
        ASSERT_EQ(0, eraStarpv(hip.ra * ERFA_DD2R, hip.dec * ERFA_DD2R,
                               hip.promora * mas / std::cos(hip.dec * ERFA_DD2R),
                               hip.promodec * mas, hip.parallax / 1000.0, 0.0, pv));
        // 3195.9375 days, which is 8.75 Julian years, from J1991.25 to J2000.0.
        eraPvu(2451545.0 - 2448349.0625, pv, pv2);
        const cat_entry want = pv_to_entry(pv2);
        double ra_diff = std::abs(fk5.ra - want.ra);
        ra_diff = std::min(ra_diff, 24.0 - ra_diff);
        const double pos = std::hypot(ra_diff * 54000.0 * std::cos(want.dec * ERFA_DD2R),
                                      (fk5.dec - want.dec) * 3600.0);
        worst_pos = std::max(worst_pos, pos);
        worst_pm = std::max({worst_pm, std::abs(fk5.promora - want.promora) * 15.0,
                             std::abs(fk5.promodec - want.promodec)});
        // Tighter than the 1e-5" of the proper motion sweep, since the span is 8.75 years instead
        // of up to 400.
        EXPECT_LT(pos, 1e-6) << "ra " << hip.ra << " dec " << hip.dec;
        EXPECT_NEAR(fk5.parallax, want.parallax, 1e-8 * want.parallax);
    }
    EXPECT_LT(worst_pm, 1e-4);
    std::printf("transform_hip vs eraStarpv+eraPvu: position %.3g\", motion %.3g\"/cy\n", worst_pos,
                worst_pm);
}

} // namespace
