// The modern profile on a context: the _r functions and the batches of a context set to it
// give telva_modern_star_place's and telva_modern_body_place's places to the bit, a change of
// model back gives the default profile's places to the bit, the statuses and refusals, the
// dates of two parts down to the ephemeris reader, and TDB - TT from a file's TT - TDB item.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "context/context.hpp"
#include "ephemeris/access.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/spk_writer.hpp"
#include "modern/modern_places.hpp"
#include "telva_model.h"
#include "telva_r.h"

namespace {

// Runs the same places through two routes and compares them. The `_r` functions and batches run on
// a context switched to the modern model, while the explicit-model functions usually run on a
// second context left at its default. Each test opens its own contexts from one bundled ephemeris,
// and the dates, delta T, site and stars are shared constants. Agreement is judged bit for bit
// where both routes should do the same arithmetic, and by a tolerance only where formulas differ.
// Dates go to the explicit-model functions split in two parts, so the split must lose nothing.
struct CtxFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using Ctx = std::unique_ptr<telva_context, CtxFree>;

// Opening a context may print to stdout, so the output is captured and dropped to keep the test
// log readable. The caller owns the result; each call gives an independent context, so changing
// the model of one leaves the others alone.
Ctx bundled() {
    testing::internal::CaptureStdout();
    Ctx c(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
    testing::internal::GetCapturedStdout();
    return c;
}

// Stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs of the same bits, which ==
// would call different.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Six dates spread over about a century, all inside the bundled file. 2451545.0 is J2000 itself,
// where the time argument in centuries is zero; the others make every time-dependent term count.
constexpr double kDates[] = {2436935.5 + 0.3, 2444239.5 + 0.71, 2451545.0, 2458849.5 + 0.05, 2466154.5 + 0.5,
                             2473400.5 + 0.93};
constexpr double kDeltat = 64.7;
// The second value is the longitude in degrees, positive east: the hour angle check below adds it
// to the Earth rotation angle.
const site_info kSite = {-30.2446, -70.7494, 2200.0, 10.0, 1010.0};

cat_entry star_at(double ra, double dec, double pmra, double pmdec, double px, double rv) {
    cat_entry s;
    make_cat_entry("", "", 0, ra, dec, pmra, pmdec, px, rv, &s);
    return s;
}

// Right ascensions are in hours and declinations in degrees. The four differ in what dominates
// their reduction, so a term dropped for one kind of star still shows up in another.
const cat_entry kStars[] = {
    star_at(17.963, 4.693, -0.0546 * 100, 10.328 * 100, 0.548, -110.6),  // high proper motion
    star_at(14.495, -62.679, -0.3776 * 100, 0.7694 * 100, 0.768, -22.4),  // large parallax
    star_at(2.53, 89.26, 0.0, 0.0, 0.0, 0.0),                              // near the pole
    star_at(6.75, -16.72, -0.0379 * 100, -1.2231 * 100, 0.379, -5.5),
};

// Type 0 with the usual body numbers: 3 is the Earth, 10 the Sun and 11 the Moon.
body body_of(short number) {
    body b;
    set_body(0, number, "", &b);
    return b;
}

TEST(ModernProfile, ScalarFunctionsOfAModernContextAreTheModernPlaces) {
    Ctx ctx = bundled();
    ASSERT_TRUE(ctx);
    ASSERT_EQ(telva_context_set_model(ctx.get(), TELVA_MODEL_IAU2006), 0);
    EXPECT_EQ(telva_context_model(ctx.get()), TELVA_MODEL_IAU2006);
    // This context is never switched, so agreement also shows that the explicit modern functions
    // do not depend on the model their context is set to.
    Ctx ref = bundled();
    const body earth = body_of(3);
    for (double tjd : kDates) {
        const telva::modern::PlaceDate d = telva::modern::split_date(tjd, kDeltat);
        // The split has to be lossless. If the two parts summed to a neighbouring double, the two
        // routes would be asked for different dates and equality to the bit would mean nothing.
        ASSERT_EQ(d.tt1 + d.tt2, tjd);
        for (const cat_entry &s : kStars) {
            // Geocentric functions take neither delta T nor a site, so the two signatures need two
            // pointers. Each row fills exactly one of them, and the call below picks whichever is
            // not null.
            struct Kind {
                int kind;
                short (*geo)(telva_context *, double, const body *, const cat_entry *, double *, double *);
                short (*top)(telva_context *, double, const body *, double, const cat_entry *, const site_info *,
                             double *, double *);
            };
            const Kind kinds[] = {{TELVA_PLACE_ASTROMETRIC, astro_star_r, nullptr},
                                  {TELVA_PLACE_VIRTUAL, virtual_star_r, nullptr},
                                  {TELVA_PLACE_APPARENT, app_star_r, nullptr},
                                  {TELVA_PLACE_TOPOCENTRIC, nullptr, topo_star_r},
                                  {TELVA_PLACE_LOCAL, nullptr, local_star_r}};
            for (const Kind &k : kinds) {
                double ra, dec, rra, rdec;
                const short st = k.geo ? k.geo(ctx.get(), tjd, &earth, &s, &ra, &dec)
                                       : k.top(ctx.get(), tjd, &earth, kDeltat, &s, &kSite, &ra, &dec);
                ASSERT_EQ(st, 0);
                // The site goes in for the geocentric kinds too. Since their `_r` functions never
                // receive one, equal bits show that it has no influence on those kinds.
                ASSERT_EQ(telva_modern_star_place(ref.get(), k.kind, d.tt1, d.tt2, kDeltat, &kSite, &s, &rra,
                                                  &rdec, nullptr),
                          0);
                EXPECT_TRUE(same(ra, rra) && same(dec, rdec)) << "kind " << k.kind << " at " << tjd;
            }
        }
        // Bodies: the Moon, the Sun, Mars, Jupiter.
        for (short number : {11, 10, 4, 5}) {
            const body obj = body_of(number);
            using Geo = short (*)(telva_context *, double, const body *, const body *, double *, double *, double *);
            using Top = short (*)(telva_context *, double, const body *, const body *, double, const site_info *,
                                  double *, double *, double *);
            const std::pair<int, Geo> geo[] = {{TELVA_PLACE_ASTROMETRIC, astro_planet_r},
                                               {TELVA_PLACE_VIRTUAL, virtual_planet_r},
                                               {TELVA_PLACE_APPARENT, app_planet_r}};
            const std::pair<int, Top> top[] = {{TELVA_PLACE_TOPOCENTRIC, topo_planet_r},
                                               {TELVA_PLACE_LOCAL, local_planet_r}};
            double ra, dec, dis, rra, rdec, rdis;
            for (const auto &[kind, f] : geo) {
                ASSERT_EQ(f(ctx.get(), tjd, &obj, &earth, &ra, &dec, &dis), 0);
                // For bodies the geocentric kinds get a null site instead, which must be accepted;
                // only the topocentric and local kinds further down need one.
                ASSERT_EQ(telva_modern_body_place(ref.get(), kind, d.tt1, d.tt2, kDeltat, nullptr, &obj, &earth, &rra,
                                                  &rdec, &rdis, nullptr),
                          0);
                EXPECT_TRUE(same(ra, rra) && same(dec, rdec) && same(dis, rdis)) << number << ' ' << kind;
            }
            // Distance is compared as well as direction, since moving the observer from the
            // geocentre to the site changes both, most visibly for the Moon.
            for (const auto &[kind, f] : top) {
                ASSERT_EQ(f(ctx.get(), tjd, &obj, &earth, kDeltat, &kSite, &ra, &dec, &dis), 0);
                ASSERT_EQ(telva_modern_body_place(ref.get(), kind, d.tt1, d.tt2, kDeltat, &kSite, &obj, &earth, &rra,
                                                  &rdec, &rdis, nullptr),
                          0);
                EXPECT_TRUE(same(ra, rra) && same(dec, rdec) && same(dis, rdis)) << number << ' ' << kind;
            }
        }
    }
}

// One context is switched to the modern model and back for every star and date, while a second
// stays at the default throughout. Anything kept from the modern computation and reused after the
// switch back would make the third place differ from the first.
TEST(ModernProfile, TheProfilesDifferByTheModelsAndAChangeBackGivesTheDefaultBitForBit) {
    Ctx ctx = bundled();
    Ctx plain = bundled();
    const body earth = body_of(3);
    for (double tjd : kDates) {
        for (const cat_entry &s : kStars) {
            double ra0, dec0, ra1, dec1, ra2, dec2;
            ASSERT_EQ(app_star_r(plain.get(), tjd, &earth, &s, &ra0, &dec0), 0);
            ASSERT_EQ(telva_context_set_model(ctx.get(), TELVA_MODEL_IAU2006), 0);
            ASSERT_EQ(app_star_r(ctx.get(), tjd, &earth, &s, &ra1, &dec1), 0);
            ASSERT_EQ(telva_context_set_model(ctx.get(), TELVA_MODEL_IAU1976), 0);
            ASSERT_EQ(app_star_r(ctx.get(), tjd, &earth, &s, &ra2, &dec2), 0);
            EXPECT_TRUE(same(ra0, ra2) && same(dec0, dec2)) << tjd;
            // The model difference: tens to a couple of hundred mas, never an arcsecond.
            const double cd = std::cos(dec0 * M_PI / 180.0);
            // Right ascension hours times 15 are degrees, and times 3600e3 milliarcseconds, so a
            // change of 1e-6 hour is 54 mas on the equator. The cosine shrinks it to an arc on the
            // sky: at declination 89.26 the same change is only about 0.7 mas, and without that
            // factor the polar star would exceed the limit for no real reason.
            const double sep_mas = std::hypot((ra1 - ra0) * 15.0 * cd, dec1 - dec0) * 3600e3;
            // The lower bound proves that the switch took effect; if both models gave one place,
            // the equality above would hold trivially.
            EXPECT_GT(sep_mas, 1.0) << tjd;
            EXPECT_LT(sep_mas, 1000.0) << tjd;
        }
    }
}

TEST(ModernProfile, AClonePlacesInItsOriginalsModel) {
    // A clone takes the model of its original (with nothing kept): the same places to the bit,
    // the same kinds in the batches (the intermediate ones in the modern model only), the same
    // horizon.
    const body earth = body_of(3);
    const cat_entry one[] = {kStars[0]};
    for (int model : {TELVA_MODEL_IAU1976, TELVA_MODEL_IAU2006}) {
        Ctx ctx = bundled();
        ASSERT_EQ(telva_context_set_model(ctx.get(), model), 0);
        Ctx clone(telva_context_clone(ctx.get()));
        ASSERT_TRUE(clone);
        EXPECT_EQ(telva_context_model(clone.get()), model);
        for (double tjd : kDates) {
            double ra0, dec0, ra1, dec1;
            // Original and clone are both alive and called in turn, so the clone must have a
            // working reader of its own or share one without disturbance.
            ASSERT_EQ(topo_star_r(ctx.get(), tjd, &earth, kDeltat, &kStars[1], &kSite, &ra0, &dec0), 0);
            ASSERT_EQ(topo_star_r(clone.get(), tjd, &earth, kDeltat, &kStars[1], &kSite, &ra1, &dec1), 0);
            EXPECT_TRUE(same(ra0, ra1) && same(dec0, dec1)) << model << ' ' << tjd;
            double h0[4], h1[4];
            // Both calls take ra0 and dec0 from the original, so a difference here can come only
            // from the horizon step. Nonzero pole coordinates and refraction option 1 bring those
            // corrections into the comparison.
            equ2hor_r(ctx.get(), tjd, kDeltat, 0.1, 0.2, &kSite, ra0, dec0, 1, &h0[0], &h0[1], &h0[2], &h0[3]);
            equ2hor_r(clone.get(), tjd, kDeltat, 0.1, 0.2, &kSite, ra0, dec0, 1, &h1[0], &h1[1], &h1[2], &h1[3]);
            for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(h0[i], h1[i])) << model << ' ' << tjd << ' ' << i;
        }
        double ra, dec;
        short st;
        // The clone's batch must accept or refuse the kind just as its model dictates: 0 means
        // that no place failed, while the default model rejects the whole call.
        const long want = model == TELVA_MODEL_IAU2006 ? 0 : TELVA_BATCH_BAD_KIND;
        EXPECT_EQ(telva_star_places(clone.get(), TELVA_PLACE_TOPO_INTERMEDIATE, kDates[2], nullptr, kDeltat, &kSite, 1,
                                    one, &ra, &dec, &st, 1),
                  want)
            << model;
    }
}

TEST(ModernProfile, BatchesOfAModernContextAreItsScalarPlaces) {
    Ctx ctx = bundled();
    ASSERT_EQ(telva_context_set_model(ctx.get(), TELVA_MODEL_IAU2006), 0);
    Ctx ref = bundled();
    const std::size_t n = std::size(kStars);
    // Stepping through the kinds with ++ relies on their constants being consecutive integers.
    for (int kind = TELVA_PLACE_ASTROMETRIC; kind <= TELVA_PLACE_TOPO_INTERMEDIATE; ++kind) {
        for (double tjd : kDates) {
            std::vector<double> ra(n), dec(n);
            // Filled with -1 so that a status the batch forgets to write cannot pass for the 0
            // expected below.
            std::vector<short> st(n, -1);
            ASSERT_EQ(telva_star_places(ctx.get(), kind, tjd, nullptr, kDeltat, &kSite, n, kStars, ra.data(),
                                        dec.data(), st.data(), 2),
                      0);
            const telva::modern::PlaceDate d = telva::modern::split_date(tjd, kDeltat);
            for (std::size_t i = 0; i < n; ++i) {
                double rra, rdec;
                ASSERT_EQ(telva_modern_star_place(ref.get(), kind, d.tt1, d.tt2, kDeltat, &kSite, &kStars[i], &rra,
                                                  &rdec, nullptr),
                          0);
                EXPECT_EQ(st[i], 0);
                EXPECT_TRUE(same(ra[i], rra) && same(dec[i], rdec)) << "kind " << kind << " star " << i;
            }
        }
        // The Moon at every date in one batch.
        const std::size_t m = std::size(kDates);
        std::vector<double> ra(m), dec(m), dis(m);
        const body moon = body_of(11);
        // The second member is the step between values: 1 walks through the dates, and 0 repeats
        // the single delta T for every row.
        const telva_column dates = {kDates, 1}, dts = {&kDeltat, 0};
        // The home body is null here and in the reference call, so both must settle on the same
        // default observer. The status array is null too, leaving the returned 0 as the only
        // report that no row failed.
        ASSERT_EQ(telva_body_places(ctx.get(), kind, &moon, nullptr, m, dates, dts, &kSite, ra.data(), dec.data(),
                                    dis.data(), nullptr, 3),
                  0);
        for (std::size_t i = 0; i < m; ++i) {
            const telva::modern::PlaceDate d = telva::modern::split_date(kDates[i], kDeltat);
            double rra, rdec, rdis;
            ASSERT_EQ(telva_modern_body_place(ref.get(), kind, d.tt1, d.tt2, kDeltat, &kSite, &moon, nullptr, &rra,
                                              &rdec, &rdis, nullptr),
                      0);
            EXPECT_TRUE(same(ra[i], rra) && same(dec[i], rdec) && same(dis[i], rdis)) << kind << ' ' << i;
        }
    }
}

TEST(ModernProfile, StatusesAndRefusals) {
    Ctx ctx = bundled();
    const body earth = body_of(3), mars = body_of(4), venus = body_of(2);
    const cat_entry &s = kStars[0];
    // Starting at 1 makes the zeros checked further down meaningful: they must have been written
    // by the refused calls.
    double ra = 1, dec = 1, dis = 1, ha = 1;
    EXPECT_EQ(telva_context_set_model(nullptr, TELVA_MODEL_IAU2006), TELVA_MODEL_BAD_ARGUMENT);
    EXPECT_EQ(telva_context_set_model(ctx.get(), 2), TELVA_MODEL_BAD_ARGUMENT);
    // A refused change leaves the model as it was, which for a new context is the default one.
    EXPECT_EQ(telva_context_model(ctx.get()), TELVA_MODEL_IAU1976);
    // The intermediate kinds belong to the modern profile.
    EXPECT_EQ(telva_star_places(ctx.get(), TELVA_PLACE_INTERMEDIATE, 2451545.0, nullptr, 0.0, nullptr, 1, &s, &ra,
                                &dec, nullptr, 1),
              TELVA_BATCH_BAD_KIND);
    ASSERT_EQ(telva_context_set_model(ctx.get(), TELVA_MODEL_IAU2006), 0);
    // With the modern model set the kind is valid, so the refusal now names the missing site. The
    // single-place function further down answers a missing site with its bad-kind code instead.
    EXPECT_EQ(telva_star_places(ctx.get(), TELVA_PLACE_TOPO_INTERMEDIATE, 2451545.0, nullptr, 0.0, nullptr, 1, &s,
                                &ra, &dec, nullptr, 1),
              TELVA_BATCH_NO_SITE);
    // 8: no kind (7 is TELVA_PLACE_TOPO_ASTROMETRIC, a kind of both profiles).
    EXPECT_EQ(telva_star_places(ctx.get(), 8, 2451545.0, nullptr, 0.0, &kSite, 1, &s, &ra, &dec, nullptr, 1),
              TELVA_BATCH_BAD_KIND);
    EXPECT_EQ(telva_modern_star_place(ctx.get(), 8, 2451545.0, 0.0, 0.0, &kSite, &s, &ra, &dec, &ha),
              TELVA_MODEL_BAD_KIND);
    EXPECT_EQ(telva_modern_star_place(ctx.get(), TELVA_PLACE_LOCAL, 2451545.0, 0.0, 0.0, nullptr, &s, &ra, &dec, &ha),
              TELVA_MODEL_BAD_KIND);
    EXPECT_TRUE(ra == 0.0 && dec == 0.0 && ha == 0.0);
    // Another home body.
    EXPECT_EQ(app_star_r(ctx.get(), 2451545.0, &mars, &s, &ra, &dec), TELVA_MODEL_NOT_EARTH);
    EXPECT_EQ(app_planet_r(ctx.get(), 2451545.0, &venus, &mars, &ra, &dec, &dis), TELVA_MODEL_NOT_EARTH);
    short st = -1;
    // A failure of one star does not refuse the batch: the return value counts the failed places,
    // here 1, and the reason is found in that star's status.
    EXPECT_EQ(telva_star_places(ctx.get(), TELVA_PLACE_APPARENT, 2451545.0, &mars, 0.0, nullptr, 1, &s, &ra, &dec,
                                &st, 1),
              1);
    EXPECT_EQ(st, TELVA_MODEL_NOT_EARTH);
    // The Earth from its centre; a date outside the file, for a star and for a body.
    EXPECT_EQ(app_planet_r(ctx.get(), 2451545.0, &earth, &earth, &ra, &dec, &dis), TELVA_PLANET_OBSERVER_AT_BODY);
    EXPECT_EQ(app_star_r(ctx.get(), 2400000.5, &earth, &s, &ra, &dec), TELVA_EPH_OUT_OF_RANGE);
    // The same unreadable date is reported differently by the two paths: a star returns the
    // reader's code as it is, a body returns it with an offset added. Callers must not compare the
    // two directly.
    EXPECT_EQ(app_planet_r(ctx.get(), 2400000.5, &venus, &earth, &ra, &dec, &dis),
              TELVA_EPH_OUT_OF_RANGE + TELVA_PLANET_EARTH_OFFSET);
    // NaN compares false with both ends of the file's range, so a check written as "before the
    // start or after the end" would let it through. It must be refused like a date outside the
    // file, with the outputs zeroed.
    EXPECT_EQ(app_star_r(ctx.get(), NAN, &earth, &s, &ra, &dec), TELVA_EPH_OUT_OF_RANGE);
    EXPECT_TRUE(ra == 0.0 && dec == 0.0);
    // The hour angle of the intermediate place at a site: the site's Earth rotation angle and the
    // TIO locator s' less the CIRS right ascension, within [-12, 12] hours.
    ASSERT_EQ(telva_modern_star_place(ctx.get(), TELVA_PLACE_TOPO_INTERMEDIATE, 2451545.0, 0.25, kDeltat, &kSite,
                                      &s, &ra, &dec, &ha),
              0);
    // Delta T is taken from the small part only, leaving the large part exact: 0.25 - 64.7 / 86400
    // is about 0.249251.
    const double ut1 = 0.25 - kDeltat / 86400.0;
    const double era = telva::modern::earth_rotation_angle(2451545.0, ut1) +
                       telva::modern::tio_locator_sp(telva::modern::centuries_since_j2000(2451545.0, 0.25));
    // Everything is summed in radians: longitude by pi/180, right ascension by pi/12. The
    // remainder brings the angle into [-pi, pi], and 12/pi turns it into hours. The site's
    // longitude of -70.7494 degrees contributes about -4.717 hours.
    const double want = std::remainder(era + kSite.longitude * M_PI / 180.0 - ra * M_PI / 12.0, 2 * M_PI) * 12 / M_PI;
    EXPECT_NEAR(ha, want, 1e-12);
    EXPECT_LE(std::fabs(ha), 12.0);
}

// A date of two parts reaches the reader: the state at jd + low is the state at jd carried by
// its velocity over low (to the curvature of the path, far below a millimetre over 1e-8 day).
TEST(ModernProfile, TheReaderTakesTheLowPartOfADate) {
    Ctx ctx = bundled();
    // Doubles near these dates are about 4.7e-10 day apart, so adding this to jd first could round
    // by up to 2.3e-10 day, some 0.6 m of the Earth's path. The millimetre limit therefore tells a
    // low part carried separately from one merged into the date.
    const double low = 1e-8;  // days: 26 m of the Earth's path
    for (double jd : kDates) {
        for (int targ : {2, 9, 10}) {
            double p0[3], v0[3], p1[3], v1[3];
            ASSERT_EQ(telva::ephem::jpleph_in(ctx->reader, jd, targ, 11, p0, v0), 0);
            ASSERT_EQ(telva::ephem::jpleph_in(ctx->reader, jd, targ, 11, p1, v1, low), 0);
            // Positions are in astronomical units, so the limit is one millimetre divided by the
            // length of the unit, about 6.7e-15.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p1[i], p0[i] + v0[i] * low, 1e-3 / 1.495978707e11) << jd << ' ' << targ;
            double q[3], w[3];
            // Leaving out the low part and passing an explicit zero must take the same arithmetic,
            // so callers with a date of one part keep their exact results.
            ASSERT_EQ(telva::ephem::jpleph_in(ctx->reader, jd, targ, 11, q, w, 0.0), 0);
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(q[i], p0[i]) && same(w[i], v0[i]));
        }
    }
}

// TDB - TT: the series for a file without the TT - TDB item, the item's value negated for a
// file with one (the tests' 15-item layout, whose TT - TDB series is a copy of another item's).
TEST(ModernProfile, TdbMinusTtFromTheFilesItemWhereItHasOne) {
    const spk_test::De405 de = spk_test::read_de405(TELVAC_EPHEMERIS_BUILD_PATH);
    ASSERT_GT(de.count, 0);
    // A writable array is required, because mkdtemp replaces the six X characters in place with
    // the name it chose.
    char dir[] = "/tmp/telva_modern_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/de430-like.bin";
    spk_test::save(path, spk_test::write_de(de, {430, 450, spk_test::host_big(),
                                                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}));
    testing::internal::CaptureStdout();
    Ctx with(telva_context_new(path.c_str()));
    testing::internal::GetCapturedStdout();
    Ctx without = bundled();
    ASSERT_TRUE(with && without);
    for (double tjd : kDates) {
        // Delta T plays no part in this quantity, so zero is passed; only the two parts of the
        // date are used.
        const telva::modern::PlaceDate d = telva::modern::split_date(tjd, 0.0);
        double s;
        ASSERT_EQ(telva::modern::tdb_minus_tt_in(*without, d.tt1, d.tt2, &s), 0);
        EXPECT_TRUE(same(s, telva::modern::tdb_minus_tt_full(d.tt1, d.tt2, 0.0, 0.0, 0.0, 0.0))) << tjd;
        ASSERT_EQ(telva::modern::tdb_minus_tt_in(*with, d.tt1, d.tt2, &s), 0);
        double item[1];
        // The order matters: the record covering the date must be in the held buffer before the
        // item is evaluated, since the evaluation reads from that buffer alone.
        ASSERT_EQ(telva::ephem::require_record(with->reader.file->de(), with->reader.held, tjd),
                  telva::ephem::Access::ok);
        ASSERT_TRUE(telva::ephem::values_from_held(*with->reader.file->de(), with->reader.held, tjd,
                                                   telva::ephem::kTtTdbItem, item));
        // The file stores TT - TDB and the function returns TDB - TT. Negation only flips the sign
        // bit, so equality to the bit is still a fair demand.
        EXPECT_TRUE(same(s, -item[0])) << tjd;
        // Shows that the value came from the file: falling back to the series would give exactly
        // the number excluded here.
        EXPECT_NE(s, telva::modern::tdb_minus_tt_full(d.tt1, d.tt2, 0.0, 0.0, 0.0, 0.0));
    }
    // The file has to go first, as rmdir removes only an empty directory. The context may still
    // have it open, which POSIX permits; its data last until the context is freed at the end of
    // the scope.
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace

namespace {

// The horizon of a modern context: its topocentric place (true equator and equinox) through
// equ2hor_r with the profile's sidereal time lands where the chain's own observed place does
// (observed_place of the intermediate place), to the TIO locator s' that equ2hor leaves out
// (0.03 mas by 2060); the batch telva_horizon gives equ2hor_r's values.
TEST(ModernProfile, TheHorizonOfAModernContextIsTheChainsObservedPlace) {
    Ctx ctx = bundled();
    ASSERT_EQ(telva_context_set_model(ctx.get(), TELVA_MODEL_IAU2006), 0);
    const body earth = body_of(3);
    double worst = 0.0;
    for (double tjd : kDates) {
        const telva::modern::PlaceDate d = telva::modern::split_date(tjd, kDeltat);
        telva::modern::PlaceFrame f;
        // The frame depends on the date and site but not on the star, so it is built once per date
        // and serves all the stars.
        ASSERT_EQ(telva::modern::place_frame(*ctx, TELVA_PLACE_TOPO_INTERMEDIATE, d, &kSite, &f), 0);
        for (const cat_entry &s : kStars) {
            double ra, dec, zd, az, rar, decr;
            ASSERT_EQ(topo_star_r(ctx.get(), tjd, &earth, kDeltat, &s, &kSite, &ra, &dec), 0);
            // Pole coordinates of zero and refraction option 0 match the zeros given to
            // observed_place below, so only the two routes to the horizon are compared.
            equ2hor_r(ctx.get(), tjd, kDeltat, 0.0, 0.0, &kSite, ra, dec, 0, &zd, &az, &rar, &decr);
            const telva::modern::ModernPlace p = telva::modern::modern_star_in_frame(f.frame, telva::modern::modern_star_of(s));
            const telva::modern::ObservedPlace o = telva::modern::observed_place(f.frame, p.cirs_ra, p.cirs_dec, 0.0, 0.0);
            const double dz = std::fabs(zd - o.zenith * 180.0 / M_PI) * 3600e3;
            // Azimuths wrap: 359.9999 against 0.0001 degrees differ by 0.0002, not by 359.9998,
            // and the remainder gives the short way round. The sine of the zenith distance turns
            // the azimuth difference into an arc on the sky, since azimuth changes fast near the
            // zenith.
            const double da = std::fabs(std::remainder(az - o.azimuth * 180.0 / M_PI, 360.0)) * 3600e3 *
                              std::sin(o.zenith);
            worst = std::max({worst, dz, da});
            // The batch.
            const telva_column t = {&tjd, 0}, dt = {&kDeltat, 0}, r = {&ra, 0}, de = {&dec, 0};
            double bzd, baz, brar, bdecr;
            // A batch of one row whose columns all have step 0, compared to the bit because it
            // should run the same computation as the single call.
            ASSERT_EQ(telva_horizon(ctx.get(), 1, t, dt, 0.0, 0.0, &kSite, r, de, 0, &bzd, &baz, &brar, &bdecr, 1), 0);
            EXPECT_TRUE(same(bzd, zd) && same(baz, az)) << tjd;
        }
    }
    std::printf("[modern] horizon of a modern context vs observed_place: max %.4f mas\n", worst);
    // The limit leaves room for the omitted locator and rounding, but not for a mismatch between
    // the sidereal time and the frame of the place.
    EXPECT_LT(worst, 0.1);
}

} // namespace
