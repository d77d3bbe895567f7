// The constellation of a place: the boundaries as the lookup holds them (every place in one
// ring), places of known constellation at B1875.0 carried to J2000.0 with ERFA's IAU 1976
// precession (eraPrec76), the poles, the wrap of ra, and the places that are none.  The named
// stars' constellations are checked from Python (tests/python/telva/test_constellation.py).
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "catalog/constellation.hpp"
#include "catalog/constellation_bounds.hpp"
#include "telva_sky.h"

namespace {

constexpr double kB1875 = 2405889.258550475;

// J2000.0 ra (hours), dec (degrees) of a place given at B1875.0 (degrees), by ERFA.
void from_b1875(double ra_deg, double dec_deg, double &ra_h, double &dec) {
    double zeta, z, theta, r[3][3], p[3], q[3];
    eraPrec76(2451545.0, 0.0, kB1875, 0.0, &zeta, &z, &theta); // J2000.0 to B1875.0
    eraIr(r);
    eraRz(-zeta, r);
    eraRy(theta, r);
    eraRz(-z, r);
    eraS2c(ra_deg * ERFA_DD2R, dec_deg * ERFA_DD2R, p);
    eraTrxp(r, p, q); // back from B1875.0
    double a, d;
    eraC2s(q, &a, &d);
    ra_h = eraAnp(a) * ERFA_DR2D / 15.0;
    dec = d * ERFA_DR2D;
}

std::string at_b1875(double ra_deg, double dec_deg) {
    double ra, dec;
    from_b1875(ra_deg, dec_deg, ra, dec);
    char abbr[4] = "xxx";
    telva_constellation(ra, dec, abbr);
    return abbr;
}

TEST(Constellation, BoundariesTileTheSky) {
    const auto s = telva::constellation_table_stats();
    EXPECT_EQ(s.rings, 89); // 88, Serpens in two
    EXPECT_EQ(s.skew_edges, 0) << "edges neither along a parallel nor an hour circle at B1875.0";
    EXPECT_EQ(s.unnamed_rings, 0);
    EXPECT_GT(s.parallel_edges, 700);
    EXPECT_GT(s.hour_circle_edges, 700);
    // A grid at B1875.0, off the round values that boundaries keep.
    int bad = 0;
    for (double dec = -89.93; dec < 90.0; dec += 0.17)
        for (double ra = 0.013; ra < 360.0; ra += 0.23) {
            const int n = telva::constellation_rings_containing_b1875(ra, dec);
            if (n != 1 && ++bad <= 5) ADD_FAILURE() << "ra " << ra << " dec " << dec << ": " << n << " rings";
        }
    EXPECT_EQ(bad, 0);
    // Beside every vertex, where neighbours' edges meet: 0.3 arcseconds off in each quadrant.
    bad = 0;
    for (const auto &v : telva::sky_data::kBoundVertices)
        for (double da : {-1.0, 1.0})
            for (double dd : {-1.0, 1.0}) {
                const double dec = v.dec + dd * 1e-4;
                const double ra = v.ra + da * 1e-4 / std::cos(dec * ERFA_DD2R);
                // Through the J2000.0 entry: the place is the source's, offset.
                const int i = telva::constellation_index(ra / 15.0, dec);
                if (i < 0 && ++bad <= 5) ADD_FAILURE() << "beside vertex " << v.ra << " " << v.dec;
            }
    EXPECT_EQ(bad, 0);
}

TEST(Constellation, PlacesAtB1875) {
    // Delporte's boundaries at B1875.0: north of +88 degrees all is Ursa Minor, south of -82.5
    // all is Octans; the equinox of B1875.0 lies in Pisces, Orion's belt (5h 30m, -0.5 degrees)
    // in Orion, and the celestial equator at 12h runs through Virgo.
    struct Case { double ra_deg, dec_deg; const char *con; };
    constexpr Case kCases[] = {
        {0.0, 88.1, "UMi"},   {100.0, 88.1, "UMi"}, {250.0, 89.9, "UMi"}, {359.99, 88.5, "UMi"},
        {0.0, -82.6, "Oct"},  {120.0, -85.0, "Oct"}, {300.0, -89.9, "Oct"},
        {0.5, 1.0, "Psc"},    {82.5, -0.5, "Ori"},  {180.0, 1.0, "Vir"},
    };
    for (const auto &c : kCases) EXPECT_EQ(at_b1875(c.ra_deg, c.dec_deg), c.con) << c.ra_deg << " " << c.dec_deg;
}

TEST(Constellation, PolesWrapAndNoPlace) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case { double ra, dec; const char *con; };
    constexpr Case kCases[] = {
        {0.0, 90.0, "UMi"},  {13.0, 90.0, "UMi"},  {0.0, -90.0, "Oct"}, {7.0, -90.0, "Oct"},
        // ra 0 and 24 (and beyond) are one hour circle: Pisces at the equinox, Andromeda at +40.
        {0.0, 0.0, "Psc"},   {24.0, 0.0, "Psc"},   {-24.0, 0.0, "Psc"}, {48.0, 0.0, "Psc"},
        {23.99999, 40.0, "And"}, {0.00001, 40.0, "And"}, {-0.00001, 40.0, "And"},
        {kNaN, 0.0, ""},     {0.0, kNaN, ""},      {kInf, 0.0, ""},     {0.0, 90.0000001, ""},
        {0.0, -91.0, ""},
    };
    for (const auto &c : kCases) {
        char abbr[4] = "xxx";
        const int i = telva_constellation(c.ra, c.dec, abbr);
        EXPECT_STREQ(abbr, c.con) << c.ra << " " << c.dec;
        if (*c.con) EXPECT_STREQ(telva_constellation_abbr(i), c.con);
        else EXPECT_EQ(i, -1);
    }
    EXPECT_GE(telva_constellation(5.9, 7.4, nullptr), 0); // abbr may be NULL
    // The indices: 88 abbreviations in alphabetical order, none beyond.
    for (int i = 1; i < TELVA_CONSTELLATIONS; ++i)
        EXPECT_LT(std::strcmp(telva_constellation_abbr(i - 1), telva_constellation_abbr(i)), 0) << i;
    EXPECT_EQ(telva_constellation_abbr(-1), nullptr);
    EXPECT_EQ(telva_constellation_abbr(TELVA_CONSTELLATIONS), nullptr);
}

} // namespace
