// The batch functions of telva_r.h: every element equal, bit for bit, to the scalar _r
// function on a fresh context for the same inputs, whatever the thread count, batch size and
// order; statuses, zeroed failures, broadcasting columns and refused calls.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "batch/workers.hpp"
#include "telva_r.h"

namespace {

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using ContextPtr = std::unique_ptr<telva_context, ContextFree>;

constexpr int kKinds[] = {TELVA_PLACE_ASTROMETRIC, TELVA_PLACE_VIRTUAL, TELVA_PLACE_APPARENT,
                          TELVA_PLACE_TOPOCENTRIC, TELVA_PLACE_LOCAL};
const char *kind_name(int kind) {
    static const char *names[] = {"astrometric", "virtual", "apparent", "topocentric", "local"};
    return names[kind];
}
bool needs_site(int kind) { return kind == TELVA_PLACE_TOPOCENTRIC || kind == TELVA_PLACE_LOCAL; }

struct NamedSite {
    const char *name;
    site_info site;
};
const NamedSite kSites[] = {
    {"Greenwich", {51.4769, -0.0005, 46.0, 10.0, 1010.0}},
    {"high south", {-24.6272, -70.4042, 2635.0, 5.0, 740.0}},
    {"near pole", {89.99, 135.0, 0.0, -30.0, 1030.0}},
};

constexpr double kDeltaT = 69.184;  // TT - UT1, seconds
constexpr double kJ2000 = 2451545.0;

// DE405 records span 32 days from this date in the bundled file.
constexpr double kFirstRecord = 2451536.5;
constexpr double kRecordDays = 32.0;

body the_earth() {
    body b;
    set_body(0, 3, "Earth", &b);
    return b;
}

body major(short number) {
    body b;
    set_body(0, number, "body", &b);
    return b;
}

// Stars over the whole sky, with motions, parallaxes and radial velocities of every size the
// catalogs hold, and the awkward ones: a pole, RA 0 and 24, zero parallax.
std::vector<cat_entry> some_stars(std::size_t n, unsigned seed = 7) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<cat_entry> stars;
    const double fixed[][6] = {
        {2.530301028, 89.264109444, 19.877, -1.52, 0.0070, -17.4},  // Polaris
        {0.0, 90.0, 0.0, 0.0, 0.0, 0.0},
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {23.9999999, -45.0, 1.0, 1.0, 0.5, 100.0},
        {14.6601, -60.8356, -49.486, 69.60, 0.7421, -22.2},  // a near, fast star
        {12.0, -89.9, 0.0, 0.0, 1e-9, 0.0},
    };
    for (const auto &f : fixed) {
        cat_entry s;
        make_cat_entry("TST", "fixed", 0, f[0], f[1], f[2], f[3], f[4], f[5], &s);
        stars.push_back(s);
    }
    while (stars.size() < n) {
        cat_entry s;
        make_cat_entry("TST", "random", static_cast<long>(stars.size()), 24.0 * u(rng),
                       std::asin(2.0 * u(rng) - 1.0) * 57.29577951308232, 20.0 * (u(rng) - 0.5),
                       200.0 * (u(rng) - 0.5), u(rng) < 0.2 ? 0.0 : 0.3 * u(rng),
                       200.0 * (u(rng) - 0.5), &s);
        stars.push_back(s);
    }
    stars.resize(n);
    return stars;
}

class Batch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base_ = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
        ASSERT_NE(base_, nullptr);
        ASSERT_EQ(telva_context_span(base_, &first_, &last_), 0);
    }
    static void TearDownTestSuite() {
        telva_context_free(base_);
        base_ = nullptr;
    }

    // The reference: the scalar function on a fresh context.
    static short fresh_star(int kind, double tjd, double deltat, const site_info *site,
                            const cat_entry &star, double &ra, double &dec,
                            const body &earth = the_earth()) {
        ContextPtr c(telva_context_clone(base_));
        switch (kind) {
            case TELVA_PLACE_ASTROMETRIC: return astro_star_r(c.get(), tjd, &earth, &star, &ra, &dec);
            case TELVA_PLACE_VIRTUAL: return virtual_star_r(c.get(), tjd, &earth, &star, &ra, &dec);
            case TELVA_PLACE_APPARENT: return app_star_r(c.get(), tjd, &earth, &star, &ra, &dec);
            case TELVA_PLACE_TOPOCENTRIC:
                return topo_star_r(c.get(), tjd, &earth, deltat, &star, site, &ra, &dec);
            default: return local_star_r(c.get(), tjd, &earth, deltat, &star, site, &ra, &dec);
        }
    }

    static short fresh_body(int kind, double tjd, double deltat, const site_info *site,
                            const body &object, double &ra, double &dec, double &dis) {
        ContextPtr c(telva_context_clone(base_));
        const body earth = the_earth();
        switch (kind) {
            case TELVA_PLACE_ASTROMETRIC:
                return astro_planet_r(c.get(), tjd, &object, &earth, &ra, &dec, &dis);
            case TELVA_PLACE_VIRTUAL:
                return virtual_planet_r(c.get(), tjd, &object, &earth, &ra, &dec, &dis);
            case TELVA_PLACE_APPARENT:
                return app_planet_r(c.get(), tjd, &object, &earth, &ra, &dec, &dis);
            case TELVA_PLACE_TOPOCENTRIC:
                return topo_planet_r(c.get(), tjd, &object, &earth, deltat, site, &ra, &dec, &dis);
            default:
                return local_planet_r(c.get(), tjd, &object, &earth, deltat, site, &ra, &dec, &dis);
        }
    }

    static telva_context *base_;
    static double first_, last_;
};
telva_context *Batch::base_ = nullptr;
double Batch::first_ = 0.0;
double Batch::last_ = 0.0;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------------------
// Stars
// ---------------------------------------------------------------------------------------

TEST_F(Batch, StarRecordsEqualFreshScalarForEveryKindAndSite) {
    const auto stars = some_stars(300);
    const double dates[] = {kJ2000, 2458849.5 + 0.123456789};
    for (int kind : kKinds) {
        for (const auto &ns : kSites) {
            for (double tjd : dates) {
                std::vector<double> ra(stars.size(), -1.0), dec(stars.size(), -1.0);
                std::vector<short> st(stars.size(), -1);
                const long failed = telva_star_places(base_, kind, tjd, nullptr, kDeltaT, &ns.site,
                                                      stars.size(), stars.data(), ra.data(),
                                                      dec.data(), st.data(), 3);
                ASSERT_EQ(failed, 0) << kind_name(kind) << " at " << ns.name;
                for (std::size_t i = 0; i < stars.size(); ++i) {
                    double r, d;
                    const short s = fresh_star(kind, tjd, kDeltaT, &ns.site, stars[i], r, d);
                    ASSERT_TRUE(same_bits(ra[i], r) && same_bits(dec[i], d) && st[i] == s)
                        << kind_name(kind) << " at " << ns.name << " tjd " << tjd << " star " << i
                        << ": batch " << ra[i] << ' ' << dec[i] << " scalar " << r << ' ' << d;
                }
            }
            if (!needs_site(kind)) break;  // the site is not read: one pass is enough
        }
    }
}

// Bit equality, with every NaN equal to every NaN (a NaN's payload is not a result).
bool same_result(double a, double b) { return same_bits(a, b) || (std::isnan(a) && std::isnan(b)); }

// The stars after the first of a batch go through the blocks of the date frame: stars with
// every branch of the chain (toward the Sun and away from it, where deflection is skipped;
// parallaxes at and below zero, infinite and NaN; NaN and infinite positions and motions).
TEST_F(Batch, AwkwardStarsInBlocksEqualFreshScalar) {
    const double tjd = 2458000.5;
    ContextPtr probe(telva_context_clone(base_));
    double tdb, peb[3], veb[3], pes[3], ves[3];
    const body earth = the_earth();
    ASSERT_EQ(get_earth_r(probe.get(), tjd, &earth, &tdb, peb, veb, pes, ves), 0);
    double sun_ra, sun_dec, anti_ra, anti_dec;
    const double to_sun[3] = {-pes[0], -pes[1], -pes[2]};
    vector2radec(to_sun, &sun_ra, &sun_dec);
    vector2radec(pes, &anti_ra, &anti_dec);
    const double inf = INFINITY;
    const double rows[][6] = {
        {6.0, 10.0, 1.0, 2.0, 0.1, 5.0},  // an ordinary star first: it makes the frame
        {sun_ra, sun_dec, 0.0, 0.0, 0.0, 0.0},
        {sun_ra + 1e-9, sun_dec, 0.0, 0.0, 0.0, 0.0},
        {sun_ra, sun_dec + 0.01, 0.0, 0.0, 0.0, 0.0},
        {anti_ra, anti_dec, 0.0, 0.0, 0.0, 0.0},
        {1.0, 1.0, 0.0, 0.0, -0.5, 0.0},
        {1.0, 1.0, 0.0, 0.0, inf, 0.0},
        {1.0, 1.0, 0.0, 0.0, NAN, 0.0},
        {NAN, 1.0, 0.0, 0.0, 0.1, 0.0},
        {1.0, inf, 0.0, 0.0, 0.1, 0.0},
        {1.0, 90.0, 0.0, 0.0, 0.1, 0.0},
        {0.0, -90.0, 0.0, 0.0, 0.0, 0.0},
        {1.0, 1.0, 1e300, -1e300, 0.1, 1e300},
        {1.0, 1.0, inf, 0.0, 0.1, 0.0},
        {23.999999999, 0.0, 0.0, 0.0, 1e6, 0.0},  // a star almost at the barycentre
        {12.0, 45.0, -3.0, 4.0, 0.768, -300.0},
    };
    std::vector<cat_entry> stars;
    for (int rep = 0; rep < 3; ++rep) {  // more than one block
        for (const auto &r : rows) {
            cat_entry e;
            make_cat_entry("", "", 0, r[0], r[1], r[2], r[3], r[4], r[5], &e);
            stars.push_back(e);
        }
    }
    const std::size_t n = stars.size();
    for (int kind : kKinds) {
        std::vector<double> ra(n), dec(n);
        std::vector<short> st(n);
        ASSERT_EQ(telva_star_places(base_, kind, tjd, nullptr, kDeltaT, &kSites[1].site, n,
                                    stars.data(), ra.data(), dec.data(), st.data(), 1),
                  0);
        for (std::size_t i = 0; i < n; ++i) {
            double r, d;
            EXPECT_EQ(fresh_star(kind, tjd, kDeltaT, &kSites[1].site, stars[i], r, d), st[i]);
            EXPECT_TRUE(same_result(ra[i], r) && same_result(dec[i], d))
                << kind_name(kind) << " star " << i % std::size(rows) << ": batch " << ra[i]
                << ' ' << dec[i] << " scalar " << r << ' ' << d;
        }
    }
}

// Every home body (the Sun: an observer at its centre, where the deflection by the Sun has
// no geometry), every kind, stars at a pole, without parallax and with a huge proper motion,
// from the home body's centre and from sites on it: the batch equals the scalar function on a
// fresh context, bit for bit and status for status, and the places are finite.
TEST_F(Batch, EveryHomeBodyAndKindEqualsFreshScalar) {
    struct Home {
        const char *name;
        short number;
    };
    const Home homes[] = {{"Earth", 3}, {"Sun", 10}, {"Moon", 11}, {"Mars", 4}};
    const double rows[][6] = {
        {6.768, -16.7, -3.8, -120.0, 0.379, -5.5},  // ordinary
        {7.0, 90.0, 0.0, 0.0, 0.01, 0.0},           // at the north pole
        {18.0, -90.0, 1.0, 1.0, 0.2, 10.0},         // at the south pole
        {13.2, 20.5, 0.5, 0.7, 0.0, -12.0},         // no parallax
        {17.96, 4.69, -79.8, 1031.0, 0.549, -110.0},  // a huge proper motion
    };
    std::vector<cat_entry> stars;
    for (int rep = 0; rep < 4; ++rep) {  // more than one block of stars
        for (const auto &r : rows) {
            cat_entry e;
            make_cat_entry("", "", 0, r[0], r[1], r[2], r[3], r[4], r[5], &e);
            stars.push_back(e);
        }
    }
    const std::size_t n = stars.size();
    const double tjd = 2460676.5;
    for (const Home &h : homes) {
        body home;
        set_body(0, h.number, h.name, &home);
        for (int kind : kKinds) {
            for (const auto &ns : kSites) {
                std::vector<double> ra(n, -1.0), dec(n, -1.0);
                std::vector<short> st(n, -1);
                const long failed = telva_star_places(base_, kind, tjd, &home, kDeltaT, &ns.site,
                                                      n, stars.data(), ra.data(), dec.data(),
                                                      st.data(), 2);
                ASSERT_EQ(failed, 0) << h.name << ' ' << kind_name(kind);
                for (std::size_t i = 0; i < n; ++i) {
                    double r, d;
                    const short s = fresh_star(kind, tjd, kDeltaT, &ns.site, stars[i], r, d, home);
                    EXPECT_TRUE(same_bits(ra[i], r) && same_bits(dec[i], d) && st[i] == s)
                        << h.name << ' ' << kind_name(kind) << " at " << ns.name << " star " << i
                        << ": batch " << ra[i] << ' ' << dec[i] << " scalar " << r << ' ' << d;
                    EXPECT_TRUE(std::isfinite(ra[i]) && std::isfinite(dec[i]) && ra[i] >= 0.0 &&
                                ra[i] < 24.0)
                        << h.name << ' ' << kind_name(kind) << " star " << i;
                }
                if (!needs_site(kind)) break;
            }
        }
    }
    // The Sun-centred apparent place of the ordinary star is the Earth's one to within the
    // annual parallax and aberration (tens of arcseconds), not anything else.
    body sun, earth = the_earth();
    set_body(0, 10, "Sun", &sun);
    double rs, ds, re, de;
    ASSERT_EQ(fresh_star(TELVA_PLACE_APPARENT, tjd, 0.0, nullptr, stars[0], rs, ds, sun), 0);
    ASSERT_EQ(fresh_star(TELVA_PLACE_APPARENT, tjd, 0.0, nullptr, stars[0], re, de, earth), 0);
    EXPECT_NEAR(rs, re, 60.0 / 3600.0 / 15.0 / std::cos(ds * M_PI / 180.0));
    EXPECT_NEAR(ds, de, 60.0 / 3600.0);
}

// Stars whose direction is a hair below right ascension 0 (or 24) in every kind: the batch
// gives the scalar function's bits, in [0, 24).  Also the failure of a frame: every element
// of the batch fails with the scalar status, counted whether or not statuses are asked for.
TEST_F(Batch, RightAscensionInRangeAndFailuresCountedWithoutStatuses) {
    std::vector<cat_entry> stars;
    for (int k = -40; k <= 40; ++k) {
        cat_entry e;
        make_cat_entry("", "", 0, k * 1e-7, 30.0 - k, k * 0.02, -2.0, 0.02 + 1e-3 * (k + 40),
                       5.0, &e);
        stars.push_back(e);
        make_cat_entry("", "", 0, 24.0 + k * 1e-7, -30.0 + k, 1.0, 0.0, 0.0, 0.0, &e);
        stars.push_back(e);
    }
    cat_entry e;
    make_cat_entry("", "", 0, -6.62834754351097e-05 / 15.0, 30.0, 1.0, -2.0, 0.02, 5.0, &e);
    stars.push_back(e);
    const std::size_t n = stars.size();
    for (const double tjd : {2460310.5, 2451545.0, 2455000.25}) {
        for (int kind : kKinds) {
            std::vector<double> ra(n), dec(n);
            ASSERT_EQ(telva_star_places(base_, kind, tjd, nullptr, kDeltaT, &kSites[0].site, n,
                                        stars.data(), ra.data(), dec.data(), nullptr, 1),
                      0);
            for (std::size_t i = 0; i < n; ++i) {
                double r, d;
                ASSERT_EQ(fresh_star(kind, tjd, kDeltaT, &kSites[0].site, stars[i], r, d), 0);
                EXPECT_TRUE(ra[i] >= 0.0 && ra[i] < 24.0 && same_bits(ra[i], r) &&
                            same_bits(dec[i], d))
                    << kind_name(kind) << " star " << i << ": batch " << ra[i] << " scalar " << r;
            }
        }
    }
    const double outside = first_ - 1000.0;
    double r, d;
    const short s = fresh_star(TELVA_PLACE_APPARENT, outside, 0.0, nullptr, stars[0], r, d);
    EXPECT_NE(s, 0);
    std::vector<double> ra(n, 5.0), dec(n, 5.0);
    EXPECT_EQ(telva_star_places(base_, TELVA_PLACE_APPARENT, outside, nullptr, 0.0, nullptr, n,
                                stars.data(), ra.data(), dec.data(), nullptr, 3),
              static_cast<long>(n));
    for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(ra[i] == 0.0 && dec[i] == 0.0) << i;
    std::vector<short> st(n, 0);
    EXPECT_EQ(telva_star_places(base_, TELVA_PLACE_APPARENT, outside, nullptr, 0.0, nullptr, n,
                                stars.data(), ra.data(), dec.data(), st.data(), 3),
              static_cast<long>(n));
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(st[i], s) << i;
}

// Dates closer together than the tolerances of the kept Earth state and nutation (1e-6
// day): a batch that reused a neighbour's kept values would give that neighbour's frame.
TEST_F(Batch, StarColumnsAtNearbyDatesEqualFreshScalar) {
    const auto stars = some_stars(40);
    std::vector<double> tjd, ra_in, dec_in, pmra, pmdec, plx, rv, deltat;
    for (int rep = 0; rep < 3; ++rep) {
        for (std::size_t i = 0; i < stars.size(); ++i) {
            // Runs of equal dates, dates 1e-7 day apart, and a return to an earlier date.
            tjd.push_back(2455197.5 + static_cast<double>((i / 4) % 5) * 1e-7 + rep * 3.0);
            deltat.push_back(rep == 1 ? kDeltaT + 1e-3 * static_cast<double>(i % 3) : kDeltaT);
            ra_in.push_back(stars[i].ra);
            dec_in.push_back(stars[i].dec);
            pmra.push_back(stars[i].promora);
            pmdec.push_back(stars[i].promodec);
            plx.push_back(stars[i].parallax);
            rv.push_back(stars[i].radialvelocity);
        }
    }
    const std::size_t n = tjd.size();
    const telva_star_columns cols{{ra_in.data(), 1}, {dec_in.data(), 1}, {pmra.data(), 1},
                                  {pmdec.data(), 1}, {plx.data(), 1},    {rv.data(), 1}};
    for (int kind : kKinds) {
        for (int threads : {1, 2}) {
            std::vector<double> ra(n), dec(n);
            std::vector<short> st(n);
            ASSERT_EQ(telva_star_places_columns(base_, kind, {tjd.data(), 1}, nullptr,
                                                {deltat.data(), 1}, &kSites[1].site, n, &cols,
                                                ra.data(), dec.data(), st.data(), threads),
                      0);
            for (std::size_t i = 0; i < n; ++i) {
                double r, d;
                cat_entry s;
                make_cat_entry("", "", 0, ra_in[i], dec_in[i], pmra[i], pmdec[i], plx[i], rv[i], &s);
                const short fs = fresh_star(kind, tjd[i], deltat[i], &kSites[1].site, s, r, d);
                ASSERT_TRUE(same_bits(ra[i], r) && same_bits(dec[i], d) && st[i] == fs)
                    << kind_name(kind) << " threads " << threads << " element " << i << " tjd "
                    << tjd[i];
            }
        }
    }
}

TEST_F(Batch, ThreadCountsGiveIdenticalBytes) {
    const auto stars = some_stars(20000, 11);
    for (int kind : {TELVA_PLACE_APPARENT, TELVA_PLACE_TOPOCENTRIC}) {
        std::vector<double> ra1(stars.size()), dec1(stars.size());
        ASSERT_EQ(telva_star_places(base_, kind, 2459000.5, nullptr, kDeltaT, &kSites[0].site,
                                    stars.size(), stars.data(), ra1.data(), dec1.data(), nullptr, 1),
                  0);
        for (int threads : {2, 7, 0}) {
            std::vector<double> ra(stars.size()), dec(stars.size());
            ASSERT_EQ(telva_star_places(base_, kind, 2459000.5, nullptr, kDeltaT, &kSites[0].site,
                                        stars.size(), stars.data(), ra.data(), dec.data(), nullptr,
                                        threads),
                      0);
            EXPECT_EQ(std::memcmp(ra.data(), ra1.data(), ra.size() * sizeof(double)), 0)
                << kind_name(kind) << " threads " << threads;
            EXPECT_EQ(std::memcmp(dec.data(), dec1.data(), dec.size() * sizeof(double)), 0)
                << kind_name(kind) << " threads " << threads;
        }
    }
}

// The default count changes with the batch's size and dates (one worker for a short batch,
// some for a medium one, every core for a long one): at sizes on each side of those steps,
// stars at one date, stars whose date changes every few elements and horizon places give
// the bytes of one thread for 2, 7 and the default.
TEST_F(Batch, ThreadCountsAtTheDefaultPolicysStepsGiveIdenticalBytes) {
    const auto stars = some_stars(30000, 17);
    std::vector<double> tjd(stars.size()), ra_in(stars.size()), dec_in(stars.size());
    for (std::size_t i = 0; i < stars.size(); ++i) {
        tjd[i] = 2460000.5 + 0.01 * static_cast<double>(i / 7);
        ra_in[i] = stars[i].ra;
        dec_in[i] = stars[i].dec;
    }
    const telva_star_columns cols{{ra_in.data(), 1}, {dec_in.data(), 1}, {nullptr, 0},
                                  {nullptr, 0},      {nullptr, 0},        {nullptr, 0}};
    for (std::size_t n : {std::size_t{600}, std::size_t{4000}, std::size_t{12000}, stars.size()}) {
        std::vector<double> a1(n), b1(n), c1(n), d1(n);
        std::vector<double> a(n), b(n), c(n), d(n);
        const auto stars_at_one_date = [&](int threads, double *ra, double *dec) {
            return telva_star_places(base_, TELVA_PLACE_TOPOCENTRIC, 2459000.5, nullptr, kDeltaT,
                                     &kSites[1].site, n, stars.data(), ra, dec, nullptr, threads);
        };
        const auto stars_at_their_dates = [&](int threads, double *ra, double *dec) {
            return telva_star_places_columns(base_, TELVA_PLACE_APPARENT, {tjd.data(), 1}, nullptr,
                                             {&kDeltaT, 0}, nullptr, n, &cols, ra, dec, nullptr,
                                             threads);
        };
        const auto horizon = [&](int threads, double *zd, double *az, double *rar, double *decr) {
            return telva_horizon(base_, n, {tjd.data(), 1}, {&kDeltaT, 0}, 0.0, 0.0,
                                 &kSites[2].site, {ra_in.data(), 1}, {dec_in.data(), 1}, 1, zd, az,
                                 rar, decr, threads);
        };
        ASSERT_EQ(stars_at_one_date(1, a1.data(), b1.data()), 0);
        for (int threads : {2, 7, 0}) {
            ASSERT_EQ(stars_at_one_date(threads, a.data(), b.data()), 0);
            EXPECT_EQ(std::memcmp(a.data(), a1.data(), n * sizeof(double)), 0) << n << " " << threads;
            EXPECT_EQ(std::memcmp(b.data(), b1.data(), n * sizeof(double)), 0) << n << " " << threads;
        }
        ASSERT_EQ(stars_at_their_dates(1, a1.data(), b1.data()), 0);
        for (int threads : {2, 7, 0}) {
            ASSERT_EQ(stars_at_their_dates(threads, a.data(), b.data()), 0);
            EXPECT_EQ(std::memcmp(a.data(), a1.data(), n * sizeof(double)), 0) << n << " " << threads;
            EXPECT_EQ(std::memcmp(b.data(), b1.data(), n * sizeof(double)), 0) << n << " " << threads;
        }
        ASSERT_EQ(horizon(1, a1.data(), b1.data(), c1.data(), d1.data()), 0);
        for (int threads : {2, 7, 0}) {
            ASSERT_EQ(horizon(threads, a.data(), b.data(), c.data(), d.data()), 0);
            EXPECT_EQ(std::memcmp(a.data(), a1.data(), n * sizeof(double)), 0) << n << " " << threads;
            EXPECT_EQ(std::memcmp(b.data(), b1.data(), n * sizeof(double)), 0) << n << " " << threads;
            EXPECT_EQ(std::memcmp(c.data(), c1.data(), n * sizeof(double)), 0) << n << " " << threads;
            EXPECT_EQ(std::memcmp(d.data(), d1.data(), n * sizeof(double)), 0) << n << " " << threads;
        }
    }
}

// A batch's elements do not depend on the batch they are in: a prefix, a reversed copy and
// single elements give the bytes of the whole.
TEST_F(Batch, BatchSizeAndOrderDoNotChangeElements) {
    const auto stars = some_stars(3000, 5);
    const std::size_t n = stars.size();
    std::vector<double> ra(n), dec(n);
    ASSERT_EQ(telva_star_places(base_, TELVA_PLACE_LOCAL, 2462000.25, nullptr, kDeltaT,
                                &kSites[2].site, n, stars.data(), ra.data(), dec.data(), nullptr, 4),
              0);
    std::vector<cat_entry> reversed(stars.rbegin(), stars.rend());
    std::vector<double> rra(n), rdec(n);
    ASSERT_EQ(telva_star_places(base_, TELVA_PLACE_LOCAL, 2462000.25, nullptr, kDeltaT,
                                &kSites[2].site, n, reversed.data(), rra.data(), rdec.data(),
                                nullptr, 3),
              0);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(same_bits(ra[i], rra[n - 1 - i]) && same_bits(dec[i], rdec[n - 1 - i])) << i;
    }
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, n / 2, n - 1}) {
        double r, d;
        ASSERT_EQ(telva_star_places(base_, TELVA_PLACE_LOCAL, 2462000.25, nullptr, kDeltaT,
                                    &kSites[2].site, 1, &stars[i], &r, &d, nullptr, 0),
                  0);
        EXPECT_TRUE(same_bits(ra[i], r) && same_bits(dec[i], d)) << i;
    }
}

// Columns with stride 0 broadcast one value; a strided column reads every other double; a
// column with no data reads 0.  All give the records form's bytes.
TEST_F(Batch, ColumnsBroadcastStrideAndMissingColumns) {
    const auto stars = some_stars(500, 3);
    const std::size_t n = stars.size();
    std::vector<double> interleaved(2 * n), dec_in(n), pmra(n), pmdec(n);
    for (std::size_t i = 0; i < n; ++i) {
        interleaved[2 * i] = stars[i].ra;
        interleaved[2 * i + 1] = -99.0;  // never read
        dec_in[i] = stars[i].dec;
        pmra[i] = stars[i].promora;
        pmdec[i] = stars[i].promodec;
    }
    const double tjd = 2453000.75, parallax = 0.05, deltat = kDeltaT;
    const telva_star_columns cols{{interleaved.data(), 2}, {dec_in.data(), 1}, {pmra.data(), 1},
                                  {pmdec.data(), 1},       {&parallax, 0},     {nullptr, 0}};
    std::vector<cat_entry> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        make_cat_entry("", "", 0, stars[i].ra, stars[i].dec, stars[i].promora, stars[i].promodec,
                       parallax, 0.0, &records[i]);
    }
    for (int kind : kKinds) {
        std::vector<double> ra(n), dec(n), rra(n), rdec(n);
        ASSERT_EQ(telva_star_places_columns(base_, kind, {&tjd, 0}, nullptr, {&deltat, 0},
                                            &kSites[0].site, n, &cols, ra.data(), dec.data(),
                                            nullptr, 2),
                  0);
        ASSERT_EQ(telva_star_places(base_, kind, tjd, nullptr, deltat, &kSites[0].site, n,
                                    records.data(), rra.data(), rdec.data(), nullptr, 1),
                  0);
        EXPECT_EQ(std::memcmp(ra.data(), rra.data(), n * sizeof(double)), 0) << kind_name(kind);
        EXPECT_EQ(std::memcmp(dec.data(), rdec.data(), n * sizeof(double)), 0) << kind_name(kind);
    }
}

// Dates outside the file fail with the scalar function's status and zero outputs; the
// others in the same batch are unaffected; the return value counts the failures.
TEST_F(Batch, StarsOutsideTheEphemerisFailAloneWithZeroOutputs) {
    const auto stars = some_stars(8);
    std::vector<double> tjd = {first_ - 1.0, kJ2000, last_ + 1.0, NAN, kJ2000, first_ - 1.0,
                               2460000.5,    1e300};
    const std::size_t n = tjd.size();
    std::vector<double> ra_in(n), dec_in(n);
    for (std::size_t i = 0; i < n; ++i) {
        ra_in[i] = stars[i].ra;
        dec_in[i] = stars[i].dec;
    }
    const telva_star_columns cols{{ra_in.data(), 1}, {dec_in.data(), 1}, {}, {}, {}, {}};
    std::vector<double> ra(n, 7.0), dec(n, 7.0);
    std::vector<short> st(n, -1);
    EXPECT_EQ(telva_star_places_columns(base_, TELVA_PLACE_APPARENT, {tjd.data(), 1}, nullptr, {},
                                        nullptr, n, &cols, ra.data(), dec.data(), st.data(), 2),
              5);
    for (std::size_t i = 0; i < n; ++i) {
        const bool inside = std::isfinite(tjd[i]) && tjd[i] > first_ && tjd[i] < last_;
        if (inside) {
            EXPECT_EQ(st[i], 0) << i;
            EXPECT_NE(ra[i], 0.0) << i;
        } else {
            EXPECT_EQ(st[i], TELVA_EPH_OUT_OF_RANGE) << i;
            EXPECT_EQ(ra[i], 0.0) << i;
            EXPECT_EQ(dec[i], 0.0) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------------------

// Every body and kind over dates that cross a record boundary inside the batch, in an order
// that goes back and forth across it, with repeated and nearly equal dates.
TEST_F(Batch, BodyPlacesAcrossARecordBoundaryEqualFreshScalar) {
    const double boundary = kFirstRecord + 100 * kRecordDays;
    std::vector<double> tjd;
    for (int k = -20; k <= 20; ++k) tjd.push_back(boundary + 0.37 * k + 0.001);
    std::mt19937_64 rng(3);
    std::shuffle(tjd.begin(), tjd.end(), rng);
    tjd.push_back(tjd.back());
    tjd.push_back(tjd.back() + 2e-7);
    tjd.push_back(boundary - 40.0);  // a record back
    const std::size_t n = tjd.size();
    for (short number = 1; number <= 11; ++number) {
        if (number == 3) continue;  // the Earth from the Earth
        const body object = major(number);
        for (int kind : kKinds) {
            const site_info &site = kSites[number % 3].site;
            std::vector<double> ra(n), dec(n), dis(n);
            std::vector<short> st(n);
            ASSERT_EQ(telva_body_places(base_, kind, &object, nullptr, n, {tjd.data(), 1},
                                        {&kDeltaT, 0}, &site, ra.data(), dec.data(), dis.data(),
                                        st.data(), 3),
                      0)
                << number << ' ' << kind_name(kind);
            for (std::size_t i = 0; i < n; ++i) {
                double r, d, s;
                const short fs = fresh_body(kind, tjd[i], kDeltaT, &site, object, r, d, s);
                ASSERT_TRUE(same_bits(ra[i], r) && same_bits(dec[i], d) && same_bits(dis[i], s) &&
                            st[i] == fs)
                    << "body " << number << ' ' << kind_name(kind) << " tjd " << tjd[i];
            }
        }
    }
}

// A TT date whose TDB date is exactly the boundary of two records.  The two records give
// states that differ in the last bits there, and a fresh context takes the earlier one.
double tt_on_record_boundary(double boundary) {
    double tt = boundary;
    for (int step = 0; step < 1000000; ++step) {
        double unused, secdiff;
        tdb2tdt(tt, &unused, &secdiff);
        const double tdb = tt + secdiff / 86400.0;
        if (tdb == boundary) return tt;
        tt = std::nextafter(tt, tdb > boundary ? 0.0 : 1e10);
    }
    return NAN;
}

// Elements on a record boundary after elements that left the later (or a far) record held.
TEST_F(Batch, DatesExactlyOnARecordBoundaryEqualFreshScalar) {
    std::vector<double> tjd;
    for (int k : {37, 100, 233}) {
        const double boundary = kFirstRecord + k * kRecordDays;
        const double on = tt_on_record_boundary(boundary);
        ASSERT_TRUE(std::isfinite(on)) << boundary;
        for (double other : {boundary + 0.5, boundary + 33.0, boundary - 0.5, boundary - 31.0}) {
            tjd.push_back(other);
            tjd.push_back(on);
            tjd.push_back(on);  // the same inputs again, after the record the first one left
        }
    }
    const std::size_t n = tjd.size();
    const body moon = major(11);
    for (int kind : kKinds) {
        std::vector<double> ra(n), dec(n), dis(n);
        ASSERT_EQ(telva_body_places(base_, kind, &moon, nullptr, n, {tjd.data(), 1}, {&kDeltaT, 0},
                                    &kSites[0].site, ra.data(), dec.data(), dis.data(), nullptr, 1),
                  0);
        for (std::size_t i = 0; i < n; ++i) {
            double r, d, s;
            fresh_body(kind, tjd[i], kDeltaT, &kSites[0].site, moon, r, d, s);
            EXPECT_TRUE(same_bits(ra[i], r) && same_bits(dec[i], d) && same_bits(dis[i], s))
                << "Moon " << kind_name(kind) << " element " << i << " tjd " << tjd[i];
        }
    }
    // A near star, so that the Earth's position enters as well as its velocity.
    std::vector<double> ra_in(n, 14.66), dec_in(n, -60.8), plx(n, 0.74);
    const telva_star_columns cols{{ra_in.data(), 1}, {dec_in.data(), 1}, {}, {}, {plx.data(), 1}, {}};
    for (int kind : kKinds) {
        std::vector<double> ra(n), dec(n);
        ASSERT_EQ(telva_star_places_columns(base_, kind, {tjd.data(), 1}, nullptr, {&kDeltaT, 0},
                                            &kSites[0].site, n, &cols, ra.data(), dec.data(),
                                            nullptr, 1),
                  0);
        for (std::size_t i = 0; i < n; ++i) {
            double r, d;
            cat_entry st;
            make_cat_entry("", "", 0, ra_in[i], dec_in[i], 0.0, 0.0, plx[i], 0.0, &st);
            fresh_star(kind, tjd[i], kDeltaT, &kSites[0].site, st, r, d);
            EXPECT_TRUE(same_bits(ra[i], r) && same_bits(dec[i], d))
                << "star " << kind_name(kind) << " element " << i << " tjd " << tjd[i];
        }
    }
}

TEST_F(Batch, MoonOverManyDatesSameBytesForEveryThreadCount) {
    std::vector<double> tjd(20000), deltat(20000);
    for (std::size_t i = 0; i < tjd.size(); ++i) {
        tjd[i] = 2459215.5 + static_cast<double>(i) / 1440.0;  // every minute, two weeks
        deltat[i] = kDeltaT + 1e-6 * static_cast<double>(i);
    }
    const body moon = major(11);
    const std::size_t n = tjd.size();
    std::vector<double> ra1(n), dec1(n), dis1(n);
    ASSERT_EQ(telva_body_places(base_, TELVA_PLACE_TOPOCENTRIC, &moon, nullptr, n,
                                {tjd.data(), 1}, {deltat.data(), 1}, &kSites[0].site, ra1.data(),
                                dec1.data(), dis1.data(), nullptr, 1),
              0);
    for (int threads : {2, 7, 0}) {
        std::vector<double> ra(n), dec(n), dis(n);
        ASSERT_EQ(telva_body_places(base_, TELVA_PLACE_TOPOCENTRIC, &moon, nullptr, n,
                                    {tjd.data(), 1}, {deltat.data(), 1}, &kSites[0].site,
                                    ra.data(), dec.data(), dis.data(), nullptr, threads),
                  0);
        EXPECT_EQ(std::memcmp(ra.data(), ra1.data(), n * sizeof(double)), 0) << threads;
        EXPECT_EQ(std::memcmp(dec.data(), dec1.data(), n * sizeof(double)), 0) << threads;
        EXPECT_EQ(std::memcmp(dis.data(), dis1.data(), n * sizeof(double)), 0) << threads;
    }
    for (std::size_t i : {std::size_t{0}, std::size_t{777}, n - 1}) {
        double r, d, s;
        fresh_body(TELVA_PLACE_TOPOCENTRIC, tjd[i], deltat[i], &kSites[0].site, moon, r, d, s);
        EXPECT_TRUE(same_bits(ra1[i], r) && same_bits(dec1[i], d) && same_bits(dis1[i], s)) << i;
    }
}

TEST_F(Batch, BodyFailuresKeepTheScalarStatus) {
    const double tjd[] = {first_ + 0.01, kJ2000, last_ + 5.0, NAN};
    const body moon = major(11);
    double ra[4], dec[4], dis[4];
    short st[4];
    EXPECT_EQ(telva_body_places(base_, TELVA_PLACE_APPARENT, &moon, nullptr, 4, {tjd, 1}, {},
                                nullptr, ra, dec, dis, st, 0),
              2);  // the first: the Moon one light-second earlier is still inside
    for (int i = 0; i < 4; ++i) {
        double r, d, s;
        const short fs = fresh_body(TELVA_PLACE_APPARENT, tjd[i], 0.0, nullptr, moon, r, d, s);
        EXPECT_EQ(st[i], fs) << i;
        if (st[i] != 0) { EXPECT_TRUE(ra[i] == 0.0 && dec[i] == 0.0 && dis[i] == 0.0) << i; }
    }
    EXPECT_EQ(st[1], 0);
    EXPECT_EQ(st[2], 10 + TELVA_EPH_OUT_OF_RANGE);
    // A body record the ephemeris does not have fails every element with ephemeris's status.
    body minor;
    set_body(1, 433, "Eros", &minor);
    EXPECT_EQ(telva_body_places(base_, TELVA_PLACE_ASTROMETRIC, &minor, nullptr, 2, {tjd + 1, 0},
                                {}, nullptr, ra, dec, dis, st, 1),
              2);
    EXPECT_EQ(st[0], 20 + TELVA_READEPH_NO_MINOR_PLANETS);
    EXPECT_EQ(st[1], 20 + TELVA_READEPH_NO_MINOR_PLANETS);
}

// ---------------------------------------------------------------------------------------
// Horizon
// ---------------------------------------------------------------------------------------

TEST_F(Batch, HorizonEqualsEqu2horOnAFreshContext) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::size_t n = 2000;
    std::vector<double> tjd(n), ra(n), dec(n);
    for (std::size_t i = 0; i < n; ++i) {
        tjd[i] = 2460310.5 + 0.25 * static_cast<double>(i / 500) + (i % 7 == 0 ? 1e-7 : 0.0);
        ra[i] = 24.0 * u(rng);
        dec[i] = std::asin(2.0 * u(rng) - 1.0) * 57.29577951308232;
    }
    ra[5] = 0.0;
    dec[5] = 90.0;
    for (const auto &ns : kSites) {
        for (short ref : {0, 1, 2}) {
            std::vector<double> zd(n), az(n), rar(n), decr(n);
            ASSERT_EQ(telva_horizon(base_, n, {tjd.data(), 1}, {&kDeltaT, 0}, 0.1, -0.2, &ns.site,
                                    {ra.data(), 1}, {dec.data(), 1}, ref, zd.data(), az.data(),
                                    rar.data(), decr.data(), 3),
                      0);
            for (std::size_t i = 0; i < n; ++i) {
                ContextPtr c(telva_context_clone(base_));
                double z, a = 0.0, r, d;
                equ2hor_r(c.get(), tjd[i], kDeltaT, 0.1, -0.2, &ns.site, ra[i], dec[i], ref, &z, &a,
                          &r, &d);
                ASSERT_TRUE(same_bits(zd[i], z) && same_bits(az[i], a) && same_bits(rar[i], r) &&
                            same_bits(decr[i], d))
                    << ns.name << " ref " << ref << " element " << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Refused calls and the thread count
// ---------------------------------------------------------------------------------------

TEST_F(Batch, RefusedCallsWriteNothing) {
    const auto stars = some_stars(3);
    const body moon = major(11);
    const double tjd = kJ2000;
    struct Case {
        const char *what;
        telva_context *ctx;
        int kind;
        const site_info *site;
        int threads;
        long expected;
    };
    const Case cases[] = {
        {"null context", nullptr, TELVA_PLACE_APPARENT, nullptr, 0, TELVA_BATCH_BAD_ARGUMENT},
        {"kind -1", base_, -1, nullptr, 0, TELVA_BATCH_BAD_KIND},
        {"kind 5", base_, 5, &kSites[0].site, 0, TELVA_BATCH_BAD_KIND},
        {"topocentric, no site", base_, TELVA_PLACE_TOPOCENTRIC, nullptr, 0, TELVA_BATCH_NO_SITE},
        {"local, no site", base_, TELVA_PLACE_LOCAL, nullptr, 0, TELVA_BATCH_NO_SITE},
        {"negative threads", base_, TELVA_PLACE_APPARENT, nullptr, -2, TELVA_BATCH_BAD_THREADS},
    };
    for (const auto &c : cases) {
        double ra[3] = {5, 5, 5}, dec[3] = {5, 5, 5}, dis[3] = {5, 5, 5};
        short st[3] = {5, 5, 5};
        EXPECT_EQ(telva_star_places(c.ctx, c.kind, tjd, nullptr, 0.0, c.site, 3, stars.data(), ra,
                                    dec, st, c.threads),
                  c.expected)
            << c.what;
        EXPECT_EQ(telva_body_places(c.ctx, c.kind, &moon, nullptr, 3, {&tjd, 0}, {}, c.site, ra,
                                    dec, dis, st, c.threads),
                  c.expected)
            << c.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(ra[i] == 5 && dec[i] == 5 && dis[i] == 5 && st[i] == 5) << c.what;
        }
    }
    double out[1] = {5};
    EXPECT_EQ(telva_star_places(base_, TELVA_PLACE_APPARENT, tjd, nullptr, 0.0, nullptr, 1,
                                nullptr, out, out, nullptr, 1),
              TELVA_BATCH_BAD_ARGUMENT);
    const telva_star_columns no_dec{{&tjd, 0}, {nullptr, 0}, {}, {}, {}, {}};
    EXPECT_EQ(telva_star_places_columns(base_, TELVA_PLACE_APPARENT, {&tjd, 0}, nullptr, {},
                                        nullptr, 1, &no_dec, out, out, nullptr, 1),
              TELVA_BATCH_BAD_ARGUMENT);
    EXPECT_EQ(telva_body_places(base_, TELVA_PLACE_APPARENT, nullptr, nullptr, 1, {&tjd, 0}, {},
                                nullptr, out, out, out, nullptr, 1),
              TELVA_BATCH_BAD_ARGUMENT);
    EXPECT_EQ(telva_horizon(base_, 1, {&tjd, 0}, {}, 0, 0, nullptr, {&tjd, 0}, {&tjd, 0}, 0, out,
                            out, out, out, 1),
              TELVA_BATCH_NO_SITE);
    EXPECT_EQ(out[0], 5);
    // An empty batch is a success with nothing to do, even without arrays.
    EXPECT_EQ(telva_star_places(base_, TELVA_PLACE_APPARENT, tjd, nullptr, 0.0, nullptr, 0,
                                nullptr, nullptr, nullptr, nullptr, 0),
              0);
}

// A child of fork() after batches in the parent (whose worker threads then exist) runs
// batches on several threads itself and gets the parent's bytes.
TEST_F(Batch, ForkedChildrenRunBatchesOnThreads) {
    const auto stars = some_stars(5000, 13);
    const std::size_t n = stars.size();
    std::vector<double> ra(n), dec(n);
    ASSERT_EQ(telva_star_places(base_, TELVA_PLACE_APPARENT, 2458000.5, nullptr, 0.0, nullptr, n,
                                stars.data(), ra.data(), dec.data(), nullptr, 4),
              0);
    constexpr int kChildren = 3;
    pid_t pids[kChildren];
    int fds[kChildren];
    for (int k = 0; k < kChildren; ++k) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        pids[k] = fork();
        ASSERT_GE(pids[k], 0);
        if (pids[k] == 0) {
            close(p[0]);
            std::vector<double> r(n), d(n);
            const long rc = telva_star_places(base_, TELVA_PLACE_APPARENT, 2458000.5, nullptr, 0.0,
                                              nullptr, n, stars.data(), r.data(), d.data(),
                                              nullptr, 4);
            const bool same = rc == 0 && std::memcmp(r.data(), ra.data(), n * sizeof(double)) == 0 &&
                              std::memcmp(d.data(), dec.data(), n * sizeof(double)) == 0;
            const char verdict = same ? 'y' : 'n';
            if (write(p[1], &verdict, 1) != 1) _exit(2);
            _exit(0);
        }
        close(p[1]);
        fds[k] = p[0];
    }
    for (int k = 0; k < kChildren; ++k) {
        char verdict = '?';
        EXPECT_EQ(read(fds[k], &verdict, 1), 1) << "child " << k;  // the test's time limit
        EXPECT_EQ(verdict, 'y') << "child " << k;                   // catches a hang
        close(fds[k]);
        int wstatus = 0;
        waitpid(pids[k], &wstatus, 0);
        EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "child " << k;
    }
}

TEST(BatchThreads, AllCoresMeansTheAffinityMask) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    if (std::getenv("OMP_NUM_THREADS") == nullptr) {
        EXPECT_EQ(telva_batch_threads(), CPU_COUNT(&set));
    } else {
        EXPECT_GE(telva_batch_threads(), 1);
    }
}

// The workers a call gets: threads = 0 never more than the work pays for (a short batch runs
// on the calling thread) nor than chunks; an explicit count honoured up to the cores and the
// chunks; one worker inside a parallel region of the caller's that OpenMP would not nest.
TEST(BatchThreads, WorkersAsTheWorkAndTheCountAllow) {
    using telva::batch::kMinWorkPerWorkerNs;
    using telva::batch::worker_count;
    const int cores = telva::batch::available_cores();
    const int all = telva_batch_threads();
    const struct {
        int threads;
        std::size_t chunks;
        double work_ns;
        int busy;
        int want;
    } cases[] = {
        {0, 1000, 0.0, 0, 1},
        {0, 1000, 1.99 * kMinWorkPerWorkerNs, 0, 1},
        {0, 1000, 2.0 * kMinWorkPerWorkerNs, 0, std::min(2, all)},
        {0, 1000, 5.5 * kMinWorkPerWorkerNs, 0, std::min(5, all)},
        {0, 3, 1e15, 0, std::min(3, all)},
        {0, 1000000, 1e15, 0, all},
        {0, 1000000, 1e15, cores - 2, std::max(1, std::min(2, all))},
        {0, 1000000, 1e15, cores, 1},
        {1, 1000000, 1e15, 0, 1},
        {7, 1000, 0.0, 0, std::min(7, cores)},
        {7, 1000, 0.0, cores, std::min(7, cores)},
        {7, 2, 1e15, 0, std::min(2, cores)},
        {4 * cores, 1000000, 0.0, 0, cores},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(worker_count(c.threads, c.chunks, c.work_ns, c.busy), c.want)
            << "threads " << c.threads << " chunks " << c.chunks << " work " << c.work_ns
            << " busy " << c.busy;
    }
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    int inside = -1;
    bool active = false;
#pragma omp parallel num_threads(2)
    {
#pragma omp master
        {
            active = omp_in_parallel() != 0;
            inside = worker_count(7, 1000, 1e15);
        }
    }
    omp_set_max_active_levels(levels);
    if (active) {
        EXPECT_EQ(inside, 1);
    }
    EXPECT_EQ(worker_count(7, 1000, 1e15), std::min(7, cores));
}

// Calls running at once share the cores under threads = 0: a second call while a first one
// holds its share gets at most the default again and no more than what is left (at least
// its own thread), an explicit count is honoured all the same, and the cores come back when
// the calls end.  The default is the cores, or fewer under OMP_NUM_THREADS (then the first
// call leaves cores free for the second).
TEST(BatchThreads, CallsAtOnceShareTheCores) {
    using telva::batch::WorkerShare;
    const int cores = telva::batch::available_cores();
    const int all = telva_batch_threads();
    {
        const WorkerShare first(0, 1000000, 1e15);
        EXPECT_EQ(first.count(), all);
        {
            const WorkerShare second(0, 1000000, 1e15);
            EXPECT_EQ(second.count(), std::max(1, std::min(all, cores - all)));
            const WorkerShare explicit_count(3, 1000000, 0.0);
            EXPECT_EQ(explicit_count.count(), std::min(3, cores));
        }
        EXPECT_EQ(telva::batch::busy_workers().load(), all);
    }
    EXPECT_EQ(telva::batch::busy_workers().load(), 0);
    const WorkerShare again(0, 1000000, 1e15);
    EXPECT_EQ(again.count(), all);
}

}  // namespace
