// The date caches of the place chains are invisible: places computed with the kept matrices
// and site vectors are bit-for-bit those of the chain written out with the exported functions,
// and those computed with the caches switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "place/rotations.hpp"
#include "place_test_util.hpp"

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
    void SetUp() override {
        use_bundled_ephemeris();
        telva::place::set_date_caches(true);
    }
    void TearDown() override { telva::place::set_date_caches(true); }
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

// Every place function with the caches on and off, over the same sequence of calls.
std::vector<double> all_places() {
    std::vector<double> out;
    const body moon = major_body(11), mars = major_body(4), sun = major_body(10);
    for (double tjd : kDates) {
        for (const cat_entry &s : stars()) {
            double ra, dec;
            app_star(tjd, &kEarth, &s, &ra, &dec);
            out.insert(out.end(), {ra, dec});
            virtual_star(tjd, &kEarth, &s, &ra, &dec);
            out.insert(out.end(), {ra, dec});
            for (const site_info &site : kSites) {
                topo_star(tjd, &kEarth, 66.0, &s, &site, &ra, &dec);
                out.insert(out.end(), {ra, dec});
                local_star(tjd, &kEarth, 66.0, &s, &site, &ra, &dec);
                out.insert(out.end(), {ra, dec});
            }
        }
        double mra, mdec;
        mean_star(tjd, &kEarth, 3.3, -44.0, &mra, &mdec);
        out.insert(out.end(), {mra, mdec});
        for (const body *b : {&moon, &mars, &sun}) {
            double ra, dec, dis;
            app_planet(tjd, b, &kEarth, &ra, &dec, &dis);
            out.insert(out.end(), {ra, dec, dis});
            topo_planet(tjd, b, &kEarth, 66.0, &kSites[1], &ra, &dec, &dis);
            out.insert(out.end(), {ra, dec, dis});
            local_planet(tjd, b, &kEarth, 66.0, &kSites[0], &ra, &dec, &dis);
            out.insert(out.end(), {ra, dec, dis});
        }
    }
    return out;
}

TEST_F(DateCaches, CachedAndUncachedIdentical) {
    const std::vector<double> cached = all_places();
    telva::place::set_date_caches(false);
    const std::vector<double> uncached = all_places();
    telva::place::set_date_caches(true);
    const std::vector<double> again = all_places();
    ASSERT_EQ(cached.size(), uncached.size());
    for (std::size_t i = 0; i < cached.size(); ++i) {
        EXPECT_TRUE(same_bits(cached[i], uncached[i])) << "value " << i;
        EXPECT_TRUE(same_bits(cached[i], again[i])) << "value " << i;
        EXPECT_TRUE(std::isfinite(cached[i])) << "value " << i;
    }
}

// Calls of earthtilt and cel_pole from elsewhere between two place requests at one date: the
// nutation earthtilt remembers may then belong to another date within 1e-6 day, or the pole
// offsets may have changed, and the kept values must follow.
std::vector<double> interleaved() {
    std::vector<double> out;
    const cat_entry s = star(18.6, 38.8, 1.7, 28.6, 0.13, -13.5);
    const double d = 2458849.9;
    double tdb, pb[3], vb[3], ph[3], vh[3], m, t, e, p, o, ra, dec;
    get_earth(d, &kEarth, &tdb, pb, vb, ph, vh);
    earthtilt(2440000.5, &m, &t, &e, &p, &o);  // a known starting state
    auto place = [&] {
        app_star(d, &kEarth, &s, &ra, &dec);
        out.insert(out.end(), {ra, dec});
        topo_star(d, &kEarth, 69.0, &s, &kSites[0], &ra, &dec);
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
    return out;
}

TEST_F(DateCaches, OtherCallsOfEarthTiltBetweenPlaces) {
    const std::vector<double> cached = interleaved();
    telva::place::set_date_caches(false);
    const std::vector<double> uncached = interleaved();
    telva::place::set_date_caches(true);
    ASSERT_EQ(cached.size(), uncached.size());
    for (std::size_t i = 0; i < cached.size(); ++i)
        EXPECT_TRUE(same_bits(cached[i], uncached[i])) << "value " << i;
    // The pole offsets really moved the place (the comparison above has something to see).
    // Four values a round: the fourth round has the offsets, the fifth is the third again.
    EXPECT_NE(cached[12], cached[8]);
    EXPECT_TRUE(same_bits(cached[16], cached[8]) && same_bits(cached[17], cached[9]));
}

TEST_F(DateCaches, KeptMatricesAreThoseOfTheRotations) {
    // The kept matrices rotate exactly as precession() and nutate() do, also after the pole
    // offsets change the nutation angles at an unchanged date.
    const double v[3] = {0.3, -0.7, 0.648};
    for (double tdb : {2451545.0, 2455197.5007, 2462502.3, 2300000.5}) {
        for (double dpsi : {0.0, 0.01, -0.003}) {
            cel_pole(dpsi, -dpsi / 2);
            telva::place::DateRotations rot(tdb);
            telva::place::Vec3 in{v[0], v[1], v[2]}, a, b, c, d;
            rot.precess_from_t0(in, a);
            rot.precess_to_t0(in, b);
            rot.to_true(in, c);
            rot.to_mean(in, d);
            double ra[3], rb[3], rc[3], rd[3];
            precession(TELVA_T0, v, tdb, ra);
            precession(tdb, v, TELVA_T0, rb);
            nutate(tdb, TELVA_FN0, v, rc);
            nutate(tdb, TELVA_FN1, v, rd);
            for (int j = 0; j < 3; ++j) {
                EXPECT_TRUE(same_bits(a[j], ra[j])) << tdb;
                EXPECT_TRUE(same_bits(b[j], rb[j])) << tdb;
                EXPECT_TRUE(same_bits(c[j], rc[j])) << tdb << ' ' << dpsi;
                EXPECT_TRUE(same_bits(d[j], rd[j])) << tdb << ' ' << dpsi;
            }
        }
    }
    cel_pole(0.0, 0.0);
}

} // namespace
