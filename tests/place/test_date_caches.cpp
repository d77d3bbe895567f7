// The date caches of the place chains are invisible: places computed with the kept matrices
// and site vectors are bit-for-bit those of the chain written out with the exported functions,
// and those of the same calls each made on a fresh context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "place_test_util.hpp"
#include "telva_r.h"

using namespace place_test;

namespace {

const body kEarth = major_body(3, "Earth");

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<cat_entry> stars() {
    std::vector<cat_entry> v;
    for (int i = 0; i < 40; ++i)
        v.push_back(star(std::fmod(i * 2.39996, 24.0), -85.0 + i * 4.3, 15.0 * std::sin(i),
                         300.0 * std::cos(i), (i % 4) ? 0.01 * i : 0.0, 40.0 * std::sin(3.0 * i)));
    return v;
}

const site_info kSites[] = {{51.48, 0.0, 46.0, 10.0, 1010.0}, {-30.17, -70.8, 2200.0, 5.0, 780.0}};

// The apparent and topocentric chains written out with the exported functions, step by step.
void literal_app_star(double tjd, const cat_entry &s, double &ra, double &dec) {
    double tdb, peb[3], veb[3], pes[3], ves[3], p1[3], v1[3], p2[3], p3[3], p4[3], p5[3], p6[3],
        p7[3], lt;
    ASSERT_EQ(get_earth(tjd, &kEarth, &tdb, peb, veb, pes, ves), 0);
    starvectors(&s, p1, v1);
    proper_motion(TELVA_T0, p1, v1, tdb, p2);
    bary_to_geo(p2, peb, p3, &lt);
    sun_field(p3, pes, p4);
    aberration(p4, veb, lt, p5);
    precession(TELVA_T0, p5, tdb, p6);
    nutate(tdb, TELVA_FN0, p6, p7);
    vector2radec(p7, &ra, &dec);
}

void literal_topo_star(double tjd, double deltat, const cat_entry &s, const site_info &site,
                       bool apparent, double &ra, double &dec) {
    double tdb, peb[3], veb[3], pes[3], ves[3];
    ASSERT_EQ(get_earth(tjd, &kEarth, &tdb, peb, veb, pes, ves), 0);
    double oblm, oblt, eqeq, psi, eps, gast, pos[3], vel[3], t[3], pog[3], vog[3];
    earthtilt(tdb, &oblm, &oblt, &eqeq, &psi, &eps);
    sidereal_time(tjd - deltat / 86400.0, 0.0, eqeq, &gast);
    terra(&site, gast, pos, vel);
    nutate(tdb, TELVA_FN1, pos, t);
    precession(tdb, t, TELVA_T0, pog);
    nutate(tdb, TELVA_FN1, vel, t);
    precession(tdb, t, TELVA_T0, vog);
    double pob[3], poh[3], vob[3];
    for (int j = 0; j < 3; ++j) {
        pob[j] = peb[j] + pog[j];
        poh[j] = pes[j] + pog[j];
        vob[j] = veb[j] + vog[j];
    }
    double p1[3], v1[3], p2[3], p3[3], p4[3], p5[3], p6[3], p7[3], lt;
    starvectors(&s, p1, v1);
    proper_motion(TELVA_T0, p1, v1, tdb, p2);
    bary_to_geo(p2, pob, p3, &lt);
    sun_field(p3, poh, p4);
    aberration(p4, vob, lt, p5);
    if (!apparent) {
        vector2radec(p5, &ra, &dec);
        return;
    }
    precession(TELVA_T0, p5, tdb, p6);
    nutate(tdb, TELVA_FN0, p6, p7);
    vector2radec(p7, &ra, &dec);
}

class DateCaches : public ::testing::Test {
protected:
    void SetUp() override { use_bundled_ephemeris(); }
};

// Dates alternate so that every kept matrix is replaced and found again; two of them lie
// within 1e-6 day of each other (one Earth state and one nutation evaluation, two matrices).
const double kDates[] = {2455197.5, 2458849.9, 2455197.5, 2455197.5000004, 2462502.3, 2458849.9};

TEST_F(DateCaches, StarPlacesEqualTheWrittenOutChain) {
    for (double tjd : kDates) {
        for (const cat_entry &s : stars()) {
            double ra, dec, lra, ldec;
            ASSERT_EQ(app_star(tjd, &kEarth, &s, &ra, &dec), 0);
            literal_app_star(tjd, s, lra, ldec);
            EXPECT_TRUE(same_bits(ra, lra) && same_bits(dec, ldec)) << tjd << ' ' << s.ra;
            for (const site_info &site : kSites) {
                for (bool apparent : {true, false}) {
                    const short st = apparent ? topo_star(tjd, &kEarth, 67.5, &s, &site, &ra, &dec)
                                              : local_star(tjd, &kEarth, 67.5, &s, &site, &ra, &dec);
                    ASSERT_EQ(st, 0);
                    literal_topo_star(tjd, 67.5, s, site, apparent, lra, ldec);
                    EXPECT_TRUE(same_bits(ra, lra) && same_bits(dec, ldec))
                        << tjd << ' ' << s.ra << ' ' << site.latitude << ' ' << apparent;
                }
            }
        }
    }
}

// Every place function over one sequence of calls, on one context (each call finding what
// the ones before it kept) and each call on a fresh context.  The dates lie more than the
// kept values' tolerance apart (1e-6 day), where a fresh context gives the same bits.
const double kDistinctDates[] = {2455197.5, 2458849.9, 2455197.5, 2462502.3, 2458849.9};

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using ContextPtr = std::unique_ptr<telva_context, ContextFree>;

std::vector<double> all_places(telva_context *shared) {
    std::vector<double> out;
    const body moon = major_body(11), mars = major_body(4), sun = major_body(10);
    ContextPtr fresh;
    auto ctx = [&]() -> telva_context * {
        if (shared) return shared;
        fresh.reset(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
        return fresh.get();
    };
    for (double tjd : kDistinctDates) {
        for (const cat_entry &s : stars()) {
            double ra, dec;
            app_star_r(ctx(), tjd, &kEarth, &s, &ra, &dec);
            out.insert(out.end(), {ra, dec});
            virtual_star_r(ctx(), tjd, &kEarth, &s, &ra, &dec);
            out.insert(out.end(), {ra, dec});
            for (const site_info &site : kSites) {
                topo_star_r(ctx(), tjd, &kEarth, 66.0, &s, &site, &ra, &dec);
                out.insert(out.end(), {ra, dec});
                local_star_r(ctx(), tjd, &kEarth, 66.0, &s, &site, &ra, &dec);
                out.insert(out.end(), {ra, dec});
            }
        }
        double mra, mdec;
        mean_star_r(ctx(), tjd, &kEarth, 3.3, -44.0, &mra, &mdec);
        out.insert(out.end(), {mra, mdec});
        for (const body *b : {&moon, &mars, &sun}) {
            double ra, dec, dis;
            app_planet_r(ctx(), tjd, b, &kEarth, &ra, &dec, &dis);
            out.insert(out.end(), {ra, dec, dis});
            topo_planet_r(ctx(), tjd, b, &kEarth, 66.0, &kSites[1], &ra, &dec, &dis);
            out.insert(out.end(), {ra, dec, dis});
            local_planet_r(ctx(), tjd, b, &kEarth, 66.0, &kSites[0], &ra, &dec, &dis);
            out.insert(out.end(), {ra, dec, dis});
        }
    }
    return out;
}

TEST_F(DateCaches, OneContextAndFreshContextsIdentical) {
    ContextPtr shared(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
    ASSERT_NE(shared, nullptr);
    const std::vector<double> kept = all_places(shared.get());
    const std::vector<double> fresh = all_places(nullptr);
    const std::vector<double> again = all_places(shared.get());
    ASSERT_EQ(kept.size(), fresh.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_TRUE(same_bits(kept[i], fresh[i])) << "value " << i;
        EXPECT_TRUE(same_bits(kept[i], again[i])) << "value " << i;
        EXPECT_TRUE(std::isfinite(kept[i])) << "value " << i;
    }
}

// Calls of earthtilt and cel_pole from elsewhere between two place requests at one date: the
// nutation earthtilt remembers may then belong to another date within 1e-6 day, or the pole
// offsets may have changed, and the kept values must follow.
// Each place is compared with the chain written out right after it, which finds the same
// kept nutation (its own earthtilt calls are at the same date).
void interleaved(std::vector<double> &out) {
    const cat_entry s = star(18.6, 38.8, 1.7, 28.6, 0.13, -13.5);
    const double d = 2458849.9;
    double tdb, pb[3], vb[3], ph[3], vh[3], m, t, e, p, o, ra, dec, lra, ldec;
    get_earth(d, &kEarth, &tdb, pb, vb, ph, vh);
    earthtilt(2440000.5, &m, &t, &e, &p, &o);  // a known starting state
    auto place = [&] {
        ASSERT_EQ(app_star(d, &kEarth, &s, &ra, &dec), 0);
        literal_app_star(d, s, lra, ldec);
        EXPECT_TRUE(same_bits(ra, lra) && same_bits(dec, ldec)) << "round " << out.size() / 4;
        out.insert(out.end(), {ra, dec});
        ASSERT_EQ(topo_star(d, &kEarth, 69.0, &s, &kSites[0], &ra, &dec), 0);
        literal_topo_star(d, 69.0, s, kSites[0], true, lra, ldec);
        EXPECT_TRUE(same_bits(ra, lra) && same_bits(dec, ldec)) << "round " << out.size() / 4;
        out.insert(out.end(), {ra, dec});
    };
    place();
    earthtilt(tdb + 0.9e-6, &m, &t, &e, &p, &o);  // within 1e-6: keeps the series of tdb
    place();
    earthtilt(2440000.5, &m, &t, &e, &p, &o);     // far away: evaluates there
    earthtilt(tdb + 0.9e-6, &m, &t, &e, &p, &o);  // and now evaluates at tdb + 0.9e-6
    place();                                      // which app_star at tdb then uses
    cel_pole(0.02, -0.01);
    place();
    cel_pole(0.0, 0.0);
    place();
}

TEST_F(DateCaches, OtherCallsOfEarthTiltBetweenPlaces) {
    std::vector<double> places;
    interleaved(places);
    ASSERT_EQ(places.size(), 20u);
    // The pole offsets really moved the place (the comparisons have something to see).
    // Four values a round: the fourth round has the offsets, the fifth is the third again.
    EXPECT_NE(places[12], places[8]);
    EXPECT_TRUE(same_bits(places[16], places[8]) && same_bits(places[17], places[9]));
    // The evaluation at tdb + 0.9e-6 gives other bits than the one at tdb.
    EXPECT_FALSE(same_bits(places[8], places[0]) && same_bits(places[9], places[1]));
}

// The frame of the last star place serves the next star of the same kind, date and site;
// calls between two such stars that change what the frame was made from (earthtilt at a date
// within 1e-6 day, then evaluated there; the pole offsets; a failed get_earth) have it made
// again.  Each place against the chain written out right after it.
TEST_F(DateCaches, KeptStarFrameFollowsTheCallsBetweenStars) {
    const cat_entry first = star(18.6, 38.8, 1.7, 28.6, 0.13, -13.5);
    const cat_entry second = star(3.2, -61.0, -0.4, 9.0, 0.02, 40.0);
    const double d = 2458849.9;
    double tdb, pb[3], vb[3], ph[3], vh[3], m, t, e, p, o;
    ASSERT_EQ(get_earth(d, &kEarth, &tdb, pb, vb, ph, vh), 0);
    earthtilt(2440000.5, &m, &t, &e, &p, &o);
    struct Step {
        const char *what;
        void (*between)(double tdb);
    };
    double m2, t2, e2, p2, o2;
    static double *sink[5] = {&m2, &t2, &e2, &p2, &o2};
    const Step steps[] = {
        {"nothing", [](double) {}},
        {"earthtilt within 1e-6 day",
         [](double tdb) { earthtilt(tdb + 0.9e-6, sink[0], sink[1], sink[2], sink[3], sink[4]); }},
        {"earthtilt evaluated within 1e-6 day",
         [](double tdb) {
             earthtilt(2440000.5, sink[0], sink[1], sink[2], sink[3], sink[4]);
             earthtilt(tdb + 0.9e-6, sink[0], sink[1], sink[2], sink[3], sink[4]);
         }},
        {"pole offsets", [](double) { cel_pole(0.02, -0.01); }},
        {"pole offsets back", [](double) { cel_pole(0.0, 0.0); }},
        {"failed get_earth",
         [](double) {
             double x, pb[3], vb[3], ph[3], vh[3];
             EXPECT_NE(get_earth(1e9, &kEarth, &x, pb, vb, ph, vh), 0);
         }},
    };
    std::vector<double> apparent;  // the second star's apparent place after each step
    for (const Step &step : steps) {
        for (bool topocentric : {false, true}) {
            // The first star makes the frame, the step runs, the second star finds the kept
            // frame or makes a new one; the written-out chain after it sees what it saw.
            double ra, dec, lra, ldec;
            if (topocentric) {
                ASSERT_EQ(topo_star(d, &kEarth, 69.0, &first, &kSites[1], &ra, &dec), 0);
                step.between(tdb);
                ASSERT_EQ(topo_star(d, &kEarth, 69.0, &second, &kSites[1], &ra, &dec), 0);
                literal_topo_star(d, 69.0, second, kSites[1], true, lra, ldec);
            } else {
                ASSERT_EQ(app_star(d, &kEarth, &first, &ra, &dec), 0);
                step.between(tdb);
                ASSERT_EQ(app_star(d, &kEarth, &second, &ra, &dec), 0);
                literal_app_star(d, second, lra, ldec);
                apparent.push_back(ra);
            }
            EXPECT_TRUE(same_bits(ra, lra) && same_bits(dec, ldec))
                << step.what << (topocentric ? ", topocentric" : ", apparent");
        }
    }
    // The steps reached the places: the evaluation within 1e-6 day and the pole offsets
    // moved the second star's place, and the offsets taken back restore it.
    EXPECT_NE(apparent[3], apparent[2]);
    EXPECT_TRUE(same_bits(apparent[4], apparent[2]));
    EXPECT_FALSE(same_bits(apparent[2], apparent[0]));
}

// The kept matrices rotate exactly as precession() and nutate() do (both directions: the
// site vectors go back to T0 through the true-to-mean nutation, the places forward), also
// after the pole offsets change the nutation angles at an unchanged date.
TEST_F(DateCaches, KeptMatricesAreThoseOfTheRotations) {
    const cat_entry s = star(5.5, -20.0, 1.0, -3.0, 0.05, 12.0);
    for (double tjd : {2451545.0, 2455197.5007, 2462502.3}) {
        for (double dpsi : {0.0, 0.01, -0.003}) {
            cel_pole(dpsi, -dpsi / 2);
            double ra, dec, lra, ldec;
            ASSERT_EQ(app_star(tjd, &kEarth, &s, &ra, &dec), 0);
            literal_app_star(tjd, s, lra, ldec);
            EXPECT_TRUE(same_bits(ra, lra) && same_bits(dec, ldec)) << tjd << ' ' << dpsi;
            for (bool apparent : {true, false}) {
                const short st = apparent
                                     ? topo_star(tjd, &kEarth, 67.5, &s, &kSites[1], &ra, &dec)
                                     : local_star(tjd, &kEarth, 67.5, &s, &kSites[1], &ra, &dec);
                ASSERT_EQ(st, 0);
                literal_topo_star(tjd, 67.5, s, kSites[1], apparent, lra, ldec);
                EXPECT_TRUE(same_bits(ra, lra) && same_bits(dec, ldec))
                    << tjd << ' ' << dpsi << ' ' << apparent;
            }
        }
    }
    cel_pole(0.0, 0.0);
}

} // namespace
