// The star chain of the modern profile against ERFA's chains fed the same Earth state from
// the bundled ephemeris: astrometric, intermediate (CIRS), apparent (true equator and
// equinox), topocentric and observed places, over dates 1960-2060 and stars at the pole, of
// high proper motion, 5 degrees from the Sun and of large parallax.  Then the light-time
// iteration against an exact solution.
//
// Tolerance 1 microarcsecond; the chains are the same models, so the differences left are
// roundings and the deflector motion this chain leaves out far from a body (below 1e-13 rad);
// the largest measured are printed.
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modern/modern_frame.hpp"
#include "telva.h"

namespace {

using namespace telva::modern;
using telva::Vec3;

constexpr double kUas = ERFA_DAS2R * 1e-6;  // radians per microarcsecond
constexpr double kTolUas = 1.0;

void use_bundled_ephemeris() {
    static bool done = false;
    if (!done) {
        setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
        done = true;
    }
}

// File items: 2 the Earth, 4 Jupiter, 5 Saturn, 10 the Sun; centre 11 the barycentre, 10 the Sun.
void state(double jd, int targ, int cent, double pos[3], double vel[3]) {
    ASSERT_EQ(jpleph(jd, targ, cent, pos, vel), 0) << jd << ' ' << targ;
}

struct DateState {
    double d1, d2;
    double ebpv[2][3];
    double ehp[3];
    double sun[2][3], jup[2][3], sat[2][3];
};

DateState date_state(double d1, double d2) {
    use_bundled_ephemeris();
    DateState s{};
    s.d1 = d1;
    s.d2 = d2;
    double hv[3];
    state(d1 + d2, 2, 11, s.ebpv[0], s.ebpv[1]);
    state(d1 + d2, 2, 10, s.ehp, hv);
    state(d1 + d2, 10, 11, s.sun[0], s.sun[1]);
    state(d1 + d2, 4, 11, s.jup[0], s.jup[1]);
    state(d1 + d2, 5, 11, s.sat[0], s.sat[1]);
    return s;
}

EarthState earth_of(const DateState &s) {
    return {{s.ebpv[0][0], s.ebpv[0][1], s.ebpv[0][2]},
            {s.ebpv[1][0], s.ebpv[1][1], s.ebpv[1][2]},
            {s.ehp[0], s.ehp[1], s.ehp[2]}};
}

Deflector deflector(double pv[2][3], double mass, double limiter) {
    return {{pv[0][0], pv[0][1], pv[0][2]}, {pv[1][0], pv[1][1], pv[1][2]}, mass, limiter};
}

void ld_body(eraLDBODY &b, double pv[2][3], double mass, double limiter) {
    b.bm = mass;
    b.dl = limiter;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) b.pv[i][j] = pv[i][j];
}

struct Star {
    const char *name;
    ModernStar s;
};

// The table of stars; the one 5 degrees from the Sun is made per date.
std::vector<Star> stars_for(DateState &ds) {
    const double masyr = ERFA_DAS2R / 1000.0;  // radians per mas, per year
    std::vector<Star> v = {
        {"north pole", {0.0, ERFA_DPI / 2, 0.0, 0.0, 0.0, 0.0}},
        {"near south pole", {1.3, -ERFA_DPI / 2 + 1e-6, 0.0, 0.0, 0.0, 0.0}},
        // High proper motion and radial velocity (Barnard's star).
        {"high proper motion",
         {269.45207511 * ERFA_DD2R, 4.69339088 * ERFA_DD2R, -798.58 * masyr / std::cos(4.69339088 * ERFA_DD2R),
          10328.12 * masyr, 0.54831, -110.6}},
        // Large parallax (Proxima Centauri).
        {"parallax",
         {217.42894222 * ERFA_DD2R, -62.67949019 * ERFA_DD2R,
          -3781.741 * masyr / std::cos(-62.67949019 * ERFA_DD2R), 769.465 * masyr, 0.76820, -22.4}},
        {"generic", {1.7, 0.4, 1e-8, -2e-8, 0.05, 12.0}},
    };
    // 5 degrees from the Sun as seen from the Earth, north of it.
    double sun_dir[3];
    for (int i = 0; i < 3; ++i) sun_dir[i] = -ds.ehp[i];
    double ra, dec;
    eraC2s(sun_dir, &ra, &dec);
    v.push_back({"5 deg from the Sun", {eraAnp(ra), dec + 5.0 * ERFA_DD2R, 0.0, 0.0, 0.0, 0.0}});
    v.push_back({"5 deg from the Sun, with motion",
                 {eraAnp(ra + 5.0 * ERFA_DD2R / std::cos(dec)), dec, 2e-8, 1e-8, 0.1, -30.0}});
    return v;
}

std::vector<std::pair<double, double>> table_dates() {
    std::vector<std::pair<double, double>> d;
    // Every 0.73 years from 1960 to 2060, with a varying time of day.
    for (int k = 0; k <= 137; ++k) d.emplace_back(2436935.5 + std::floor(k * 266.6), std::fmod(0.31 * k, 1.0));
    return d;
}

struct Worst {
    explicit Worst(const char *n) : name(n) {}
    const char *name;
    double value = 0.0;
    std::string where;
    // A NaN counts as the worst possible difference.
    void add(double v, const char *star, double jd) {
        if (where.empty() || !(v <= value)) {
            value = std::isnan(v) ? HUGE_VAL : std::max(value, v);
            where = std::string(star) + " at JD " + std::to_string(jd);
        }
    }
};

void report(const Worst &w, double tol) {
    std::printf("[modern] %-34s max %.4f uas (%s)\n", w.name, w.value, w.where.c_str());
    EXPECT_LE(w.value, tol) << w.name << " worst: " << w.where;
}

double sep_uas(double a1, double d1, double a2, double d2) { return eraSeps(a1, d1, a2, d2) / kUas; }

double vec_sep_uas(const Vec3 &a, const double b[3]) {
    double pa[3] = {a[0], a[1], a[2]};
    return eraSepp(pa, const_cast<double *>(b)) / kUas;
}

struct SiteCase {
    const char *name;
    double elong, phi, hm;  // radians, radians, metres
};
constexpr SiteCase kSites[] = {
    {"mid-latitude west", -1.9, 0.55, 2100.0},
    {"southern", 2.6, -0.5, 40.0},
    {"polar", 0.3, 1.5, 0.0},
};

TEST(ModernStarChain, GeocentricPlacesMatchErfa) {
    // With the Sun alone, ERFA's eraAtciq deflects by the Sun at its place at the date of
    // observation, this chain (as eraAtciqn does) at its place when the light passed it: 0.3
    // microarcsecond apart for a star a degree from the Sun.
    Worst astrometric("astrometric (geocentric)"), cirs_sun("intermediate, Sun only (eraAtciq)"),
        cirs_all("intermediate, Sun+Jup+Sat (eraAtciqn)"), apparent("apparent of date (equinox)");
    for (auto [d1, d2] : table_dates()) {
        DateState ds = date_state(d1, d2);
        const EarthOrientation eo = earth_orientation(d1, d2);
        const EarthState earth = earth_of(ds);

        eraASTROM astrom;
        double x, y, s;
        eraXys06a(d1, d2, &x, &y, &s);
        eraApci(d1, d2, ds.ebpv, ds.ehp, x, y, s, &astrom);

        const Deflector sun_only[] = {deflector(ds.sun, 1.0, kSunLimiter)};
        const ModernFrame f1 = modern_frame(d1, d2, earth, eo, sun_only, 1, nullptr);
        // The whole date frame from the file, with the standard deflectors (Jupiter, Saturn, Sun).
        ModernFrame f3;
        ASSERT_EQ(modern_date_frame(d1, d2, jpleph, nullptr, &f3), 0);
        eraLDBODY b[3];
        ld_body(b[0], ds.jup, 1.0 / kSunJupiterMassRatio, kJupiterLimiter);
        ld_body(b[1], ds.sat, 1.0 / kSunSaturnMassRatio, kSaturnLimiter);
        ld_body(b[2], ds.sun, 1.0, kSunLimiter);

        // The equinox-based chain: ERFA's with the NPB matrix in place of the CIO-based one.
        eraASTROM astrom_eq = astrom;
        eraPnm06a(d1, d2, astrom_eq.bpn);

        const double jd = d1 + d2;
        for (const Star &st : stars_for(ds)) {
            const ModernStar &m = st.s;
            const ModernPlace p1 = modern_star_in_frame(f1, m);
            const ModernPlace p3 = modern_star_in_frame(f3, m);

            double pco[3];
            eraPmpx(m.ra, m.dec, m.pmra, m.pmdec, m.parallax, m.rv, astrom.pmt, astrom.eb, pco);
            astrometric.add(vec_sep_uas(p1.astrometric, pco), st.name, jd);

            double ri, di;
            eraAtciq(m.ra, m.dec, m.pmra, m.pmdec, m.parallax, m.rv, &astrom, &ri, &di);
            cirs_sun.add(sep_uas(p1.cirs_ra, p1.cirs_dec, ri, di), st.name, jd);
            eraAtciqn(m.ra, m.dec, m.pmra, m.pmdec, m.parallax, m.rv, &astrom, 3, b, &ri, &di);
            cirs_all.add(sep_uas(p3.cirs_ra, p3.cirs_dec, ri, di), st.name, jd);

            double ra_eq, dec_eq;
            eraAtciq(m.ra, m.dec, m.pmra, m.pmdec, m.parallax, m.rv, &astrom_eq, &ra_eq, &dec_eq);
            apparent.add(sep_uas(p1.true_ra, p1.cirs_dec, ra_eq, dec_eq), st.name, jd);
            // Right ascension itself too (the pole's separation hides it).
            if (std::fabs(dec_eq) < 1.5) {
                const double dra = std::fabs(std::remainder(p1.true_ra - ra_eq, 2 * ERFA_DPI)) * std::cos(dec_eq);
                apparent.add(dra / kUas, st.name, jd);
            }
        }
    }
    for (const Worst *w : {&astrometric, &cirs_sun, &cirs_all, &apparent}) report(*w, kTolUas);
}

TEST(ModernStarChain, GeodeticToItrsMatchesErfa) {
    struct Case {
        double elong, phi, h;
    };
    constexpr Case kCases[] = {{0.0, 0.0, 0.0},       {-1.9, 0.55, 2100.0}, {2.6, -0.5, 40.0},
                               {0.3, 1.5707963, 0.0}, {3.1, -1.2, -400.0},  {1.0, 0.7, 8848.0}};
    for (const Case &c : kCases) {
        double xyz[3];
        ASSERT_EQ(eraGd2gc(1, c.elong, c.phi, c.h, xyz), 0);
        const Vec3 v = geodetic_to_itrs(c.elong, c.phi, c.h);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], xyz[i], 1e-8) << c.elong << ' ' << c.phi << ' ' << i;
        // Another ellipsoid (GRS80's flattening) differs from WGS84 by a tenth of a millimetre.
        ASSERT_EQ(eraGd2gc(2, c.elong, c.phi, c.h, xyz), 0);
        const Vec3 g = geodetic_to_itrs(c.elong, c.phi, c.h, 6378137.0, 1.0 / 298.257222101);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(g[i], xyz[i], 1e-8) << "GRS80 " << c.phi << ' ' << i;
    }
}

TEST(ModernStarChain, DateFrameOutsideTheFileIsRefused) {
    use_bundled_ephemeris();
    ModernFrame f{};
    f.pmt = 12345.0;
    EXPECT_NE(modern_date_frame(2415020.5, 0.0, jpleph, nullptr, &f), 0);  // 1900, before the file
    EXPECT_EQ(f.pmt, 12345.0);  // unchanged
    EXPECT_EQ(modern_date_frame(2451545.0, 0.0, jpleph, nullptr, &f), 0);
    EXPECT_EQ(f.pmt, 0.0);
}

TEST(ModernStarChain, IntermediateHourAngleIsErfaObservedOneWithoutPolarMotion) {
    // Without polar motion and refraction, ERFA's observed hour angle is the intermediate one:
    // the Earth rotation angle plus the TIO locator s' and the longitude, less the CIRS right
    // ascension.
    Worst ha("intermediate hour angle");
    for (auto [d1, d2] : table_dates()) {
        DateState ds = date_state(d1, d2);
        const double theta = eraEra00(d1, d2 - 60.0 / 86400.0);
        const double sp = eraSp00(d1, d2);
        double x, y, s;
        eraXys06a(d1, d2, &x, &y, &s);
        for (const SiteCase &sc : kSites) {
            eraASTROM astrom;
            eraApco(d1, d2, ds.ebpv, ds.ehp, x, y, s, theta, sc.elong, sc.phi, sc.hm, 0, 0, sp, 0, 0, &astrom);
            for (const Star &st : stars_for(ds)) {
                double ri, di, aob, zob, hob, dob, rob;
                eraAtciq(st.s.ra, st.s.dec, st.s.pmra, st.s.pmdec, st.s.parallax, st.s.rv, &astrom, &ri, &di);
                eraAtioq(ri, di, &astrom, &aob, &zob, &hob, &dob, &rob);
                const double h = intermediate_hour_angle(
                    theta + tio_locator_sp(centuries_since_j2000(d1, d2)), sc.elong, ri);
                EXPECT_LE(std::fabs(h), ERFA_DPI);
                ha.add(std::fabs(std::remainder(h - hob, 2 * ERFA_DPI)) * std::cos(di) / kUas, st.name, d1 + d2);
            }
        }
    }
    report(ha, kTolUas);
}

TEST(ModernStarChain, JupiterDeflectionHasItsWeakFieldSize) {
    // A star 30 arcseconds from Jupiter's centre, where the planet bends light by about
    // 0.5 milliarcsecond: the chain with Jupiter must show it, and match ERFA's.
    DateState ds = date_state(2451545.0, 0.25);
    const EarthOrientation eo = earth_orientation(ds.d1, ds.d2);
    double toj[3];
    // Jupiter where the light passed it, about 40 minutes earlier (9" from its place now).
    for (int i = 0; i < 3; ++i) toj[i] = ds.jup[0][i] - ds.ebpv[0][i];
    const double lt = std::sqrt(toj[0] * toj[0] + toj[1] * toj[1] + toj[2] * toj[2]) / kLightAuPerDay;
    for (int i = 0; i < 3; ++i) toj[i] -= lt * ds.jup[1][i];
    double ra, dec;
    eraC2s(toj, &ra, &dec);
    const ModernStar m{eraAnp(ra), dec + 30.0 * ERFA_DAS2R, 0.0, 0.0, 0.0, 0.0};
    const Deflector with[] = {deflector(ds.jup, 1.0 / kSunJupiterMassRatio, kJupiterLimiter),
                              deflector(ds.sun, 1.0, kSunLimiter)};
    const ModernPlace pj = modern_star_in_frame(modern_frame(ds.d1, ds.d2, earth_of(ds), eo, with, 2, nullptr), m);
    const ModernPlace ps = modern_star_in_frame(modern_frame(ds.d1, ds.d2, earth_of(ds), eo, with + 1, 1, nullptr), m);
    const double shift = sep_uas(pj.cirs_ra, pj.cirs_dec, ps.cirs_ra, ps.cirs_dec);
    // The weak-field angle 4 GM / (c^2 b) at the impact distance b = D theta.
    const double dist = std::sqrt(toj[0] * toj[0] + toj[1] * toj[1] + toj[2] * toj[2]);
    const double expected = 2.0 * ERFA_SRS / kSunJupiterMassRatio / (dist * 30.0 * ERFA_DAS2R) / kUas;
    std::printf("[modern] Jupiter's deflection 30\" from its centre: %.1f uas (weak-field %.1f)\n", shift,
                expected);
    EXPECT_NEAR(shift, expected, 0.02 * expected);

    eraASTROM astrom;
    double x, y, s;
    eraXys06a(ds.d1, ds.d2, &x, &y, &s);
    eraApci(ds.d1, ds.d2, ds.ebpv, ds.ehp, x, y, s, &astrom);
    eraLDBODY b[2];
    ld_body(b[0], ds.jup, 1.0 / kSunJupiterMassRatio, kJupiterLimiter);
    ld_body(b[1], ds.sun, 1.0, kSunLimiter);
    double ri, di;
    eraAtciqn(m.ra, m.dec, 0, 0, 0, 0, &astrom, 2, b, &ri, &di);
    EXPECT_LT(sep_uas(pj.cirs_ra, pj.cirs_dec, ri, di), kTolUas);
}


TEST(ModernStarChain, TopocentricAndObservedPlacesMatchErfa) {
    Worst topo("topocentric intermediate (+Earth)"), topo_eq("topocentric apparent of date"),
        az("observed azimuth (x sin zd)"), zd("observed zenith distance"), ha("observed hour angle (x cos dec)"),
        dec("observed declination"), ra("observed RA (x cos dec)");
    const double refa = 58.0 * ERFA_DAS2R;  // about the refraction at sea level
    const double refb = -0.067 * ERFA_DAS2R;
    int k = 0;
    for (auto [d1, d2] : table_dates()) {
        if (k++ % 3) continue;  // a third of the dates, for all sites
        DateState ds = date_state(d1, d2);
        const EarthOrientation eo = earth_orientation(d1, d2);
        const double ut2 = d2 - 60.0 / 86400.0;
        const double xp = (0.1 + 0.15 * std::sin(d1 * 0.01)) * ERFA_DAS2R;
        const double yp = (0.3 + 0.15 * std::cos(d1 * 0.01)) * ERFA_DAS2R;
        const double theta = eraEra00(d1, ut2);
        const double sp = eraSp00(d1, d2);
        double x, y, s;
        eraXys06a(d1, d2, &x, &y, &s);
        const double earth_mass = 1.0 / kSunEarthMassRatio;

        for (const SiteCase &sc : kSites) {
            // The site's ITRS position from this side's own geodetic conversion; ERFA's eraApco
            // makes its own (WGS84) from the same coordinates.
            const TerrestrialSite site{geodetic_to_itrs(sc.elong, sc.phi, sc.hm), sc.elong, sc.phi, xp, yp, d1, ut2};

            eraASTROM astrom;
            eraApco(d1, d2, ds.ebpv, ds.ehp, x, y, s, theta, sc.elong, sc.phi, sc.hm, xp, yp, sp, refa, refb,
                    &astrom);
            double eb_geo[2][3] = {{ds.ebpv[0][0], ds.ebpv[0][1], ds.ebpv[0][2]},
                                         {ds.ebpv[1][0], ds.ebpv[1][1], ds.ebpv[1][2]}};
            // This side takes the Earth and the deflectors from the file through date_inputs_from.
            DateInputs in;
            ASSERT_EQ(date_inputs_from(d1 + d2, jpleph, true, &in), 0);
            ASSERT_EQ(in.nbodies, 4u);
            eraLDBODY b[4];
            ld_body(b[0], ds.jup, 1.0 / kSunJupiterMassRatio, kJupiterLimiter);
            ld_body(b[1], ds.sat, 1.0 / kSunSaturnMassRatio, kSaturnLimiter);
            ld_body(b[2], eb_geo, earth_mass, kEarthLimiter);
            ld_body(b[3], ds.sun, 1.0, kSunLimiter);
            const ModernFrame f = modern_frame(d1, d2, in.earth, eo, in.bodies.data(), in.nbodies, &site);

            eraASTROM astrom_eq = astrom;
            double npb[3][3];
            eraPnm06a(d1, d2, npb);
            eraCr(npb, astrom_eq.bpn);

            const double jd = d1 + d2;
            for (const Star &st : stars_for(ds)) {
                const ModernStar &m = st.s;
                const ModernPlace p = modern_star_in_frame(f, m);
                double ri, di;
                eraAtciqn(m.ra, m.dec, m.pmra, m.pmdec, m.parallax, m.rv, &astrom, 4, b, &ri, &di);
                topo.add(sep_uas(p.cirs_ra, p.cirs_dec, ri, di), st.name, jd);
                double re, de;
                eraAtciqn(m.ra, m.dec, m.pmra, m.pmdec, m.parallax, m.rv, &astrom_eq, 4, b, &re, &de);
                topo_eq.add(sep_uas(p.true_ra, p.cirs_dec, re, de), st.name, jd);

                double aob, zob, hob, dob, rob;
                eraAtioq(ri, di, &astrom, &aob, &zob, &hob, &dob, &rob);
                const ObservedPlace o = observed_place(f, ri, di, refa, refb);
                const double sz = std::sin(zob), cdo = std::cos(dob);
                az.add(std::fabs(std::remainder(o.azimuth - aob, 2 * ERFA_DPI)) * sz / kUas, st.name, jd);
                zd.add(std::fabs(o.zenith - zob) / kUas, st.name, jd);
                ha.add(std::fabs(std::remainder(o.ha - hob, 2 * ERFA_DPI)) * cdo / kUas, st.name, jd);
                dec.add(std::fabs(o.dec - dob) / kUas, st.name, jd);
                ra.add(std::fabs(std::remainder(o.ra - rob, 2 * ERFA_DPI)) * cdo / kUas, st.name, jd);
            }
        }
    }
    for (const Worst *w : {&topo, &topo_eq, &az, &zd, &ha, &dec, &ra}) report(*w, kTolUas);
}

TEST(ModernBodyChain, AFarStillBodyIsAStarWithItsParallax) {
    // A body 1e9 au away, at rest, has the place of a star in its direction with the parallax
    // of its distance: the light-time loop, the finite-distance deflection (whose source
    // direction from the deflector differs from the observer's by 1e-9 rad) and the aberration
    // must reduce to the star chain's.  (At 1e6 au the finite distance still moves a source a
    // degree from the Sun by a microarcsecond.)  What is left: the star chain leaves out the
    // motion of a deflector during the light's passage where it moves the bend by less than
    // 1e-13 rad (0.02 microarcsecond); the body chain always takes it.
    Worst far("far body vs star, CIRS");
    constexpr double kR = 1e9;  // au
    for (auto [d1, d2] : table_dates()) {
        DateState ds = date_state(d1, d2);
        DateInputs in;
        ASSERT_EQ(date_inputs_from(d1 + d2, jpleph, false, &in), 0);
        ASSERT_EQ(in.nbodies, 3u);
        const ModernFrame f =
            modern_frame(d1, d2, in.earth, earth_orientation(d1, d2), in.bodies.data(), in.nbodies, nullptr);
        for (const Star &st : stars_for(ds)) {
            const ModernStar m{st.s.ra, st.s.dec, 0.0, 0.0, 1.0 / (kR * ERFA_DAS2R), 0.0};
            const Vec3 pos = {kR * std::cos(m.ra) * std::cos(m.dec), kR * std::sin(m.ra) * std::cos(m.dec),
                              kR * std::sin(m.dec)};
            const ModernBodyPlace b = modern_body_in_frame(f, [&](double) { return pos; });
            const ModernPlace p = modern_star_in_frame(f, m);
            far.add(sep_uas(b.cirs_ra, b.cirs_dec, p.cirs_ra, p.cirs_dec), st.name, d1 + d2);
            EXPECT_NEAR(b.light_time, kR / kLightAuPerDay, 1e-4 * kR / kLightAuPerDay);
        }
    }
    report(far, 0.03);
}

TEST(ModernBodyChain, SunDeflectsAPlanetBehindItLessThanAStar) {
    // A source at a finite distance: one beyond the Sun is deflected less than a star in the
    // same direction, in the ratio of its distance beyond the Sun to its distance from the
    // observer; one in front of the Sun hardly at all.
    DateState ds = date_state(2451545.0, 0.0);
    DateInputs in;
    ASSERT_EQ(date_inputs_from(2451545.0, jpleph, false, &in), 0);
    const std::size_t sun = in.nbodies - 1;
    const ModernFrame f =
        modern_frame(2451545.0, 0.0, in.earth, earth_orientation(2451545.0, 0.0), in.bodies.data(), in.nbodies, nullptr);
    // The direction 2 degrees north of the Sun.
    Vec3 s = {-ds.ehp[0], -ds.ehp[1], -ds.ehp[2]};
    double ra, dec;
    eraC2s(s.data(), &ra, &dec);
    dec += 2.0 * ERFA_DD2R;
    const Vec3 u = {std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec)};
    const ModernPlace star = modern_star_in_frame(f, {ra, dec, 0, 0, 0, 0});
    auto place_at = [&](double dist, std::size_t skip) {
        const Vec3 pos = {f.eb[0] + dist * u[0], f.eb[1] + dist * u[1], f.eb[2] + dist * u[2]};
        return modern_body_in_frame(f, [&](double) { return pos; }, skip);
    };
    const ModernBodyPlace undeflected = place_at(2.0, sun);
    const double star_shift = sep_uas(star.cirs_ra, star.cirs_dec, undeflected.cirs_ra, undeflected.cirs_dec);
    const ModernBodyPlace beyond = place_at(2.0, kNoDeflector);   // 1 au beyond the Sun
    const ModernBodyPlace before = place_at(0.5, kNoDeflector);   // half way to the Sun
    const double beyond_shift = sep_uas(beyond.cirs_ra, beyond.cirs_dec, undeflected.cirs_ra, undeflected.cirs_dec);
    const ModernBodyPlace before_undeflected = place_at(0.5, sun);
    const double before_shift =
        sep_uas(before.cirs_ra, before.cirs_dec, before_undeflected.cirs_ra, before_undeflected.cirs_dec);
    std::printf("[modern] Sun's deflection 2 deg from it: star %.0f uas, source 1 au beyond the Sun %.0f uas, "
                "source half way %.1f uas\n",
                star_shift, beyond_shift, before_shift);
    // A star 2 degrees from the Sun: about 4 GM / (c^2 b) = 0.23".
    EXPECT_NEAR(star_shift, 234e3, 10e3);
    // For a source at distance L beyond the Sun (distance D from the observer) the angle is
    // the star's times L / (D + L), here about a half.
    EXPECT_NEAR(beyond_shift / star_shift, 0.5, 0.02);
    EXPECT_LT(before_shift, 0.02 * star_shift);
}

TEST(ModernStarChain, LightTimeConvergesOnThePosition) {
    // A body in uniform motion: the light-time equation |B0 - V tau - O| = c tau has a closed
    // solution, a quadratic in tau.
    struct Case {
        const char *name;
        Vec3 b0, v;  // au, au/day
    };
    const double c = kLightAuPerDay;
    const Case kCases[] = {
        {"Moon-like", {0.0025, 0.0007, 0.0002}, {-0.0002, 0.0006, 0.0001}},
        {"Mercury-like, fast", {0.4, -0.3, 0.1}, {0.02, 0.02, -0.005}},
        {"Neptune-like, far", {29.0, -8.0, -3.0}, {0.001, 0.003, 0.0011}},
    };
    const Vec3 obs = {0.0, 0.0, 0.0};
    for (const Case &k : kCases) {
        auto body = [&](double tau) {
            return Vec3{k.b0[0] - k.v[0] * tau, k.b0[1] - k.v[1] * tau, k.b0[2] - k.v[2] * tau};
        };
        // (|V|^2 - c^2) tau^2 - 2 (B0.V) tau + |B0|^2 = 0, the positive root.
        const double a = telva::dot(k.v, k.v) - c * c;
        const double bq = -2.0 * telva::dot(k.b0, k.v);
        const double cq = telva::dot(k.b0, k.b0);
        const double tau = (-bq - std::sqrt(bq * bq - 4 * a * cq)) / (2 * a);
        double lt;
        int n;
        const Vec3 d = light_time_vector(obs, body, &lt, &n);
        const Vec3 exact = body(tau);
        const double err_m = std::sqrt(std::pow(d[0] - exact[0], 2) + std::pow(d[1] - exact[1], 2) +
                                       std::pow(d[2] - exact[2], 2)) * 149597870700.0;
        std::printf("[modern] light time, %-20s %d iterations, position error %.2e m\n", k.name, n, err_m);
        EXPECT_LT(err_m, 1e-3) << k.name;
        EXPECT_NEAR(lt, tau, 1e-3 / 149597870700.0 / c * 10) << k.name;
        EXPECT_LE(n, 6) << k.name;
    }

    // The Moon from the geocentre with the bundled file: the converged vector satisfies its
    // own light-time equation to 1 mm.
    use_bundled_ephemeris();
    for (double jd : {2437000.5, 2451545.0, 2460000.5, 2472000.5}) {
        double e[3], ev[3];
        ASSERT_EQ(jpleph(jd, 2, 11, e, ev), 0);
        const Vec3 obs_e = {e[0], e[1], e[2]};
        auto moon = [&](double tau) {
            double p[3], v[3];
            EXPECT_EQ(jpleph(jd - tau, 9, 11, p, v), 0);
            return Vec3{p[0], p[1], p[2]};
        };
        double lt;
        int n;
        const Vec3 d = light_time_vector(obs_e, moon, &lt, &n);
        const Vec3 again = moon(telva::length(d) / c);
        const double resid_m = std::sqrt(std::pow(again[0] - obs_e[0] - d[0], 2) +
                                         std::pow(again[1] - obs_e[1] - d[1], 2) +
                                         std::pow(again[2] - obs_e[2] - d[2], 2)) * 149597870700.0;
        EXPECT_LT(resid_m, 1e-3) << jd;
        EXPECT_GT(lt, 1.1e-5);  // the Moon is 1.2 to 1.4 light-seconds away
        EXPECT_LT(lt, 1.7e-5);
    }
}

} // namespace
