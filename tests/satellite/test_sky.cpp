// A satellite's places on the sky (telva_satellite_radec): the direct route from TEME to the
// true equator and equinox of date is the route through the terrestrial frame of the site,
// in both model profiles; the threads change no bit; the arguments are checked.  The
// comparisons with independent references are the Python rows of
// tests/python/telva/test_satellite.py (Skyfield for IAU 2006, ERFA's pieces for IAU 1976).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "context/context.hpp"
#include "satellite/geometry.hpp"
#include "satellite/sky.hpp"
#include "telva_model.h"
#include "telva_r.h"
#include "telva_satellite.h"

using namespace telva::satellite;

namespace {

const char *kLine1 = "1 25544U 98067A   26364.50000000  .00016717  00000-0  10270-3 0  9005";
const char *kLine2 = "2 25544  51.6400 208.9163 0006317  69.9862 290.2136 15.49560532 12345";

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using ContextPtr = std::unique_ptr<telva_context, ContextFree>;

ContextPtr context(int model) {
    ContextPtr c(telva_context_new_without_ephemeris());
    EXPECT_EQ(telva_context_set_model(c.get(), model), 0);
    return c;
}

std::vector<telva_satellite_sky_instant> instants(int m) {
    std::vector<telva_satellite_sky_instant> out;
    for (int j = 0; j < m; ++j) {
        const double f = 0.5 + j * 1e-3;  // 86 s apart, from the epoch on
        out.push_back({2461403.5, f, 2461403.5, f + 0.1 / 86400.0, 2461403.5, f + 69.184 / 86400.0, 0.12, 0.35});
    }
    return out;
}

}  // namespace

TEST(SatelliteSky, DirectRouteIsTheRouteThroughTheTerrestrialFrame) {
    telva_satellite_elements el{};
    ASSERT_EQ(telva_tle_parse(kLine1, kLine2, 0, &el, nullptr, 0), 0);
    const Satellite sat(ElementSet{[&] {
        ElementSet s;
        parse_tle(kLine1, kLine2, false, s);
        return s;
    }()});
    const site_info site{-33.9, 18.4, 1200.0, 10.0, 1010.0};
    for (int model : {TELVA_MODEL_IAU1976, TELVA_MODEL_IAU2006}) {
        ContextPtr ctx = context(model);
        for (const auto &c : instants(20)) {
            const SkyInstant t{c.utc_high, c.utc_low, c.ut1_high, c.ut1_low, c.tt_high, c.tt_low, c.xp, c.yp};
            const SkyFrame f = sky_frame(*ctx, t);
            const Vec3 site_itrs = site_position(site.latitude, site.longitude, site.height, kWgs84);
            const Vec3 from = site_in_teme(f, site_itrs);
            Vec3 direct{};
            ASSERT_EQ(sky_vector(sat, t, f, &from, true, direct), kSgp4Ok);
            // Through the terrestrial frame: the satellite there, less the site, turned back
            // by the apparent sidereal time of the chain (polar motion to first order, as the
            // satellite's frames take it).
            State teme;
            ASSERT_EQ(sat.teme(t.utc_high, t.utc_low, teme), kSgp4Ok);
            const State itrs = teme_to_itrs(teme, t.ut1_high, t.ut1_low, t.xp, t.yp);
            const Vec3 d = {itrs.r[0] - site_itrs[0], itrs.r[1] - site_itrs[1], itrs.r[2] - site_itrs[2]};
            const double x = f.xp, y = f.yp;
            const Vec3 pef = {d[0] - x * d[2], d[1] + y * d[2], x * d[0] - y * d[1] + d[2]};
            const double gast = ctx->chain->true_of_date(*ctx, t.tt_high, t.tt_low, t.ut1_high, t.ut1_low).gast;
            const Vec3 tod = {std::cos(gast) * pef[0] - std::sin(gast) * pef[1],
                              std::sin(gast) * pef[0] + std::cos(gast) * pef[1], pef[2]};
            // 0.1 mm: the first-order polar motion there and back leaves its second order,
            // (0.35")^2 of 7,000 km, some 20 um.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(direct[i], tod[i], 1e-7) << model;
            // The celestial axes are the of-date axes turned back.
            Vec3 cel{}, back{};
            ASSERT_EQ(sky_vector(sat, t, f, &from, false, cel), kSgp4Ok);
            telva::rotate(f.from_celestial, cel.data(), back.data());
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], direct[i], 1e-9) << model;
        }
    }
}

TEST(SatelliteSky, ThreadsAndArguments) {
    telva_satellite_elements el{};
    ASSERT_EQ(telva_tle_parse(kLine1, kLine2, 0, &el, nullptr, 0), 0);
    int status = -9;
    telva_satellite *s = telva_satellite_new(&el, TELVA_SGP4_WGS72, TELVA_SGP4_IMPROVED, &status);
    ASSERT_NE(s, nullptr);
    const site_info site{52.0, 4.0, 10.0, 10.0, 1010.0};
    const auto when = instants(300);
    const size_t m = when.size();
    for (int model : {TELVA_MODEL_IAU1976, TELVA_MODEL_IAU2006}) {
        ContextPtr ctx = context(model);
        std::vector<double> ra1(m), dec1(m), d1(m), ra8(m), dec8(m), d8(m);
        std::vector<int> st1(m), st8(m);
        ASSERT_EQ(telva_satellite_radec(ctx.get(), s, &site, TELVA_ELLIPSOID_WGS84, m, when.data(), TELVA_SKY_CELESTIAL,
                                        1, ra1.data(), dec1.data(), d1.data(), st1.data()),
                  0);
        ASSERT_EQ(telva_satellite_radec(ctx.get(), s, &site, TELVA_ELLIPSOID_WGS84, m, when.data(), TELVA_SKY_CELESTIAL,
                                        8, ra8.data(), dec8.data(), d8.data(), st8.data()),
                  0);
        EXPECT_EQ(ra1, ra8);
        EXPECT_EQ(dec1, dec8);
        EXPECT_EQ(d1, d8);
        // One instant alone gives the same bits as within the many.
        double ra, dec, dist;
        int st;
        ASSERT_EQ(telva_satellite_radec(ctx.get(), s, &site, TELVA_ELLIPSOID_WGS84, 1, &when[137], TELVA_SKY_CELESTIAL,
                                        0, &ra, &dec, &dist, &st),
                  0);
        EXPECT_EQ(ra, ra1[137]);
        EXPECT_EQ(dec, dec1[137]);
        for (size_t j = 0; j < m; ++j) {
            EXPECT_TRUE(ra1[j] >= 0.0 && ra1[j] < 24.0 && std::fabs(dec1[j]) <= 90.0);
            EXPECT_GT(d1[j], 300.0);
        }
    }
    ContextPtr ctx = context(TELVA_MODEL_IAU1976);
    double ra, dec, dist;
    int st;
    const site_info nan_site{NAN, 4.0, 10.0, 10.0, 1010.0};
    EXPECT_EQ(telva_satellite_radec(nullptr, s, &site, 0, 1, when.data(), 0, 0, &ra, &dec, &dist, &st),
              TELVA_SATELLITE_BAD_ARGUMENT);
    EXPECT_EQ(telva_satellite_radec(ctx.get(), s, &site, 7, 1, when.data(), 0, 0, &ra, &dec, &dist, &st),
              TELVA_SATELLITE_BAD_ARGUMENT);
    EXPECT_EQ(telva_satellite_radec(ctx.get(), s, &site, 0, 1, when.data(), 2, 0, &ra, &dec, &dist, &st),
              TELVA_SATELLITE_BAD_ARGUMENT);
    EXPECT_EQ(telva_satellite_radec(ctx.get(), s, &nan_site, 0, 1, when.data(), 0, 0, &ra, &dec, &dist, &st),
              TELVA_SATELLITE_BAD_ARGUMENT);
    EXPECT_EQ(telva_satellite_radec(ctx.get(), s, nullptr, 0, 1, when.data(), 0, -1, &ra, &dec, &dist, &st),
              TELVA_SATELLITE_BAD_ARGUMENT);
    // A model error gives NaN and is counted.
    telva_satellite_sky_instant far = when[0];
    far.utc_high += 3650.0;  // ten years on: decayed far below the surface, or the model fails
    const long failed = telva_satellite_radec(ctx.get(), s, nullptr, 0, 1, &far, 0, 0, &ra, &dec, &dist, &st);
    EXPECT_EQ(failed, st == 0 || st == TELVA_SGP4_DECAYED ? 0 : 1);
    if (failed) {
        EXPECT_TRUE(std::isnan(ra) && std::isnan(dec) && std::isnan(dist));
    }
    telva_satellite_free(s);
}
