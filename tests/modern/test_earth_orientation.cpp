// Earth orientation of the modern profile against ERFA over 1960-2060: nutation, the
// precession angles and matrices, X and Y, s, s', the Earth rotation angle, the equation of
// the origins, GST, polar motion, the intermediate and terrestrial matrices, TDB - TT.
//
// Tolerance 1e-12 rad (0.2 microarcsecond): the models are the same, so what is left is the
// rounding of two different orders of evaluation of series whose terms reach 0.1 rad.
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modern/earth_orientation.hpp"

namespace {

using namespace telva::modern;

constexpr double kTol = 1e-12;  // radians

// Dates over the bundled span, as (whole-day part, fraction): every 37.3 days from 1960 to
// 2060 with a varying time of day, so that every nutation period is sampled at many phases.
std::vector<std::pair<double, double>> sweep_dates() {
    std::vector<std::pair<double, double>> d;
    const double start = 2436934.5;  // 1960-01-01
    const double end = 2473459.5;    // 2060-01-01
    int k = 0;
    for (double jd = start; jd <= end; jd += 37.3, ++k) {
        const double whole = std::floor(jd) + 0.5;
        d.emplace_back(whole, std::fmod(0.137 * k, 1.0));
    }
    d.emplace_back(2451545.0, 0.0);  // J2000.0 itself
    return d;
}

double matrix_diff(const telva::Matrix3 &m, double r[3][3]) {
    double worst = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(m[3 * i + j] - r[i][j]));
    return worst;
}

double angle_diff(double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * ERFA_DPI)); }

struct Worst {
    explicit Worst(const char *n) : name(n) {}
    const char *name;
    double value = 0.0;
    std::string where;
    // A NaN counts as the worst possible difference.
    void add(double v, double d1, double d2) {
        if (where.empty() || !(v <= value)) {
            value = std::isnan(v) ? HUGE_VAL : std::max(value, v);
            char buf[64];
            std::snprintf(buf, sizeof buf, "JD %.1f + %.4f", d1, d2);
            where = buf;
        }
    }
};

void report(const Worst &w, double tol) {
    std::printf("[modern] %-28s max |diff| %.3e (%s)\n", w.name, w.value, w.where.c_str());
    EXPECT_LE(w.value, tol) << w.name << " worst at " << w.where;
}

TEST(ModernEarthOrientation, SeriesAndAnglesMatchErfa) {
    Worst nut00{"nutation 2000A dpsi,deps"}, nut06{"nutation 2006A dpsi,deps"}, fw{"FW angles"},
        obl{"mean obliquity 2006"}, bp{"bias-precession matrix"}, npb{"NPB matrix"}, xy{"CIP X,Y"},
        s{"CIO locator s"}, sp{"TIO locator s'"};
    for (auto [d1, d2] : sweep_dates()) {
        const double t = centuries_since_j2000(d1, d2);
        double dp, de;
        eraNut00a(d1, d2, &dp, &de);
        const Nutation n0 = nutation_iau2000a(t);
        nut00.add(std::max(std::fabs(n0.dpsi - dp), std::fabs(n0.deps - de)), d1, d2);
        eraNut06a(d1, d2, &dp, &de);
        const Nutation n6 = nutation_iau2006a(t);
        nut06.add(std::max(std::fabs(n6.dpsi - dp), std::fabs(n6.deps - de)), d1, d2);

        double gamb, phib, psib, epsa;
        eraPfw06(d1, d2, &gamb, &phib, &psib, &epsa);
        const FwAngles a = precession_fw_iau2006(t);
        fw.add(std::max({std::fabs(a.gamb - gamb), std::fabs(a.phib - phib), std::fabs(a.psib - psib),
                         std::fabs(a.epsa - epsa)}),
               d1, d2);
        obl.add(std::fabs(mean_obliquity_iau2006(t) - eraObl06(d1, d2)), d1, d2);

        double r[3][3];
        eraPmat06(d1, d2, r);
        bp.add(matrix_diff(bp_matrix(t), r), d1, d2);
        eraPnm06a(d1, d2, r);
        const telva::Matrix3 m = npb_matrix(t, n6);
        npb.add(matrix_diff(m, r), d1, d2);

        double x, y;
        eraBpn2xy(r, &x, &y);
        const CipXY c = cip_xy(m);
        xy.add(std::max(std::fabs(c.x - x), std::fabs(c.y - y)), d1, d2);
        // s from each side's own X, Y, so that the whole chain is compared.
        s.add(std::fabs(cio_locator_s(t, c.x, c.y) - eraS06(d1, d2, x, y)), d1, d2);
        sp.add(std::fabs(tio_locator_sp(t) - eraSp00(d1, d2)), d1, d2);
    }
    for (const Worst *w : {&nut00, &nut06, &fw, &obl, &bp, &npb, &xy, &s, &sp}) report(*w, kTol);
}

TEST(ModernEarthOrientation, RotationAndSiderealTimeMatchErfa) {
    Worst era{"Earth rotation angle"}, eo{"equation of the origins"}, gst{"GST 2006A"},
        c2i{"GCRS->CIRS matrix"}, pom{"polar motion matrix"}, c2t{"GCRS->ITRS matrix"};
    for (auto [d1, d2] : sweep_dates()) {
        // UT1 some seconds behind TT, as it is over this span.
        const double ut2 = d2 - 55.0 / 86400.0;
        era.add(angle_diff(earth_rotation_angle(d1, ut2), eraEra00(d1, ut2)), d1, d2);
        // Both argument orders of the two-part date.
        era.add(angle_diff(earth_rotation_angle(ut2, d1), eraEra00(d1, ut2)), d1, d2);

        const EarthOrientation o = earth_orientation(d1, d2);
        eo.add(angle_diff(o.eo, eraEo06a(d1, d2)), d1, d2);
        const double g = gst_iau2006a(d1, ut2, d1, d2);
        EXPECT_GE(g, 0.0);
        EXPECT_LT(g, 2.0 * ERFA_DPI);
        gst.add(angle_diff(g, eraGst06a(d1, ut2, d1, d2)), d1, d2);

        double r[3][3], rp[3][3], rt[3][3];
        double x, y, s;
        eraXys06a(d1, d2, &x, &y, &s);
        eraC2ixys(x, y, s, r);
        c2i.add(matrix_diff(o.c2i, r), d1, d2);

        // Pole coordinates of a few hundred milliarcseconds, varying over the sweep.
        const double xp = (0.05 + 0.2 * std::sin(d1 * 0.017)) * ERFA_DAS2R;
        const double yp = (0.35 + 0.2 * std::cos(d1 * 0.017)) * ERFA_DAS2R;
        const double tio = eraSp00(d1, d2);
        eraPom00(xp, yp, tio, rp);
        const telva::Matrix3 w = polar_motion_matrix(xp, yp, tio);
        pom.add(matrix_diff(w, rp), d1, d2);
        const double theta = eraEra00(d1, ut2);
        eraC2tcio(r, theta, rp, rt);
        c2t.add(matrix_diff(celestial_to_terrestrial(o.c2i, theta, w), rt), d1, d2);
    }
    for (const Worst *w : {&era, &eo, &gst, &c2i, &pom, &c2t}) report(*w, kTol);
}

TEST(ModernEarthOrientation, TdbMinusTtMatchesErfa) {
    // Seconds: a geocentre and two sites (u, v in km), at varying UT.
    struct SiteCase {
        double elong, u, v;
    };
    constexpr SiteCase kSites[] = {{0.0, 0.0, 0.0}, {-1.9, 5500.0, 3000.0}, {2.6, 6378.0, 0.0}};
    Worst tdb{"TDB-TT, seconds"};
    for (auto [d1, d2] : sweep_dates())
        for (const SiteCase &c : kSites) {
            const double ut = std::fmod(d2 + 0.5, 1.0);
            tdb.add(std::fabs(tdb_minus_tt_full(d1, d2, ut, c.elong, c.u, c.v) - eraDtdb(d1, d2, ut, c.elong, c.u, c.v)),
                    d1, d2);
        }
    // The series' sum is of order 1.7e-3 s; the rounding of its terms stays far below 1e-15 s.
    report(tdb, 1e-15);
}

} // namespace
