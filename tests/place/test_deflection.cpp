// Light deflection by the Sun and aberration, with ERFA's eraLd and eraAb as references.
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

#include "telva.h"

namespace {

double norm(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Angle between two vectors (radians), robust for tiny angles.
double angle(const double *a, const double *b) {
    double ua[3], ub[3], cr[3];
    for (int j = 0; j < 3; ++j) {
        ua[j] = a[j] / norm(a);
        ub[j] = b[j] / norm(b);
    }
    eraPxp(ua, ub, cr);
    return std::atan2(norm(cr), eraPdp(ua, ub));
}

// Schwarzschild radius of the Sun (AU) as our constants give it.
const double kSrs = 2.0 * TELVA_GS /
                    std::pow(TELVA_C * TELVA_MAU / 86400.0, 2) / TELVA_MAU;

TEST(SunField, PublishedDeflectionAtRightAngles) {
    const double earth[3] = {1.0, 0.0, 0.0};
    const double pos[3] = {0.0, 1e10, 0.0};
    double out[3];
    EXPECT_EQ(sun_field(pos, earth, out), 0);
    EXPECT_GT(out[0], 0.0);  // away from the Sun, which lies toward -x from the observer
    EXPECT_NEAR(std::atan2(out[0], out[1]), 1.97412572214412e-08, 1e-20);
    EXPECT_NEAR(norm(out), norm(pos), norm(pos) * 1e-15);  // length changes in the second order
}

TEST(SunField, CutOffNearSunAndAntiSun) {
    // Observer at (1,0,0) from the Sun; the Sun is toward -x, the anti-Sun toward +x.
    const double earth[3] = {1.0, 0.0, 0.0};
    const double limit = std::acos(0.9999999999);  // about 2.9 arcseconds
    struct Case {
        double sign;   // -1 toward the Sun, +1 toward the anti-Sun
        double angle;  // radians from that direction
        bool deflected;
    };
    const Case cases[] = {
        {-1, 0.0, false},           {+1, 0.0, false},           // exactly aligned
        {-1, limit * 0.999, false}, {-1, limit * 1.001, true},  // just inside / outside
        {+1, limit * 0.999, false}, {+1, limit * 1.001, true},
        {-1, 0.1, true},            {+1, 0.1, true},
    };
    for (const Case &c : cases) {
        const double pos[3] = {c.sign * 1e6 * std::cos(c.angle), 1e6 * std::sin(c.angle), 0.0};
        double out[3];
        EXPECT_EQ(sun_field(pos, earth, out), 0);
        const bool changed = out[0] != pos[0] || out[1] != pos[1] || out[2] != pos[2];
        EXPECT_EQ(changed, c.deflected) << c.sign << ' ' << c.angle;
        if (c.deflected) {
            // Full value, no tapering: compare with ERFA's model at this geometry (the two agree
            // to first order; deep inside the solar disc the bending reaches 1e-3 rad and the
            // second-order terms differ by a few parts in 1e6).
            double p[3] = {pos[0] / 1e6, pos[1] / 1e6, 0.0}, e[3] = {1.0, 0.0, 0.0};
            double q[3] = {earth[0] + pos[0], earth[1] + pos[1], 0.0}, qn = norm(q);
            for (double &x : q) x /= qn;
            double ref[3];
            eraLd(kSrs / ERFA_SRS, p, q, e, 1.0, 0.0, ref);
            EXPECT_NEAR(angle(out, pos) / angle(ref, p), 1.0, 1e-5) << c.sign << ' ' << c.angle;
        }
    }
}

TEST(SunField, MatchesEraLdOverTheSky) {
    // Observers at various heliocentric places; objects at finite and stellar distances, more
    // than 1 degree from the Sun.  ERFA's finite-distance formula is the same model.
    double worst = 0.0;
    for (int i = 0; i < 400; ++i) {
        const double eang = 0.37 * i, elat = 0.2 * std::sin(1.3 * i);
        const double em = 0.98 + 0.04 * std::sin(0.11 * i);
        const double e[3] = {em * std::cos(elat) * std::cos(eang),
                             em * std::cos(elat) * std::sin(eang), em * std::sin(elat)};
        const double dist = std::pow(10.0, -1.0 + (i % 17));  // 0.1 AU to 1e15 AU
        const double ra = 0.731 * i, dec = std::asin(std::sin(2.17 * i));
        const double pos[3] = {dist * std::cos(dec) * std::cos(ra),
                               dist * std::cos(dec) * std::sin(ra), dist * std::sin(dec)};
        double ehat[3] = {e[0] / em, e[1] / em, e[2] / em}, phat[3];
        for (int j = 0; j < 3; ++j) phat[j] = pos[j] / dist;
        if (-eraPdp(ehat, phat) > std::cos(1.0 * ERFA_DD2R)) continue;
        double q[3] = {e[0] + pos[0], e[1] + pos[1], e[2] + pos[2]}, qn = norm(q);
        for (double &x : q) x /= qn;
        double ours[3], ref[3];
        sun_field(pos, e, ours);
        eraLd(kSrs / ERFA_SRS, phat, q, ehat, em, 0.0, ref);
        worst = std::max(worst, angle(ours, ref));
    }
    // 1e-12 rad = 0.2 microarcseconds.
    EXPECT_LT(worst, 1e-12);
    RecordProperty("worst_rad", std::to_string(worst));
}

TEST(Aberration, PublishedAngleAndLightTimeForms) {
    const double pos[3] = {1.0, 0.0, 0.0};
    const double ve[3] = {0.0, 0.0172, 0.0};
    double out0[3], outm[3], outx[3];
    EXPECT_EQ(aberration(pos, ve, 0.0, out0), 0);
    const double sinang = out0[1] / norm(out0);
    EXPECT_GT(out0[1], 0.0);
    EXPECT_NEAR(sinang, 9.933891483842483e-05, 1e-18);
    // Matched light time: the same result; mismatched: the light time sets the distance.
    aberration(pos, ve, norm(pos) / TELVA_C, outm);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(outm[j], out0[j], 1e-16);
    aberration(pos, ve, 10.0 * norm(pos) / TELVA_C, outx);
    EXPECT_GT(std::fabs(outx[1] - out0[1]), 5e-4);
}

TEST(Aberration, MatchesEraAb) {
    double worst = 0.0;
    for (int i = 0; i < 300; ++i) {
        const double ra = 0.913 * i, dec = std::asin(std::sin(1.77 * i));
        const double dist = std::pow(10.0, (i % 13) - 2.0);
        const double pos[3] = {dist * std::cos(dec) * std::cos(ra),
                               dist * std::cos(dec) * std::sin(ra), dist * std::sin(dec)};
        const double ve[3] = {0.0172 * std::cos(0.3 * i), 0.0158 * std::sin(0.3 * i),
                              0.0069 * std::sin(0.3 * i)};
        double ours[3], ref[3], pnat[3], v[3];
        aberration(pos, ve, 0.0, ours);
        for (int j = 0; j < 3; ++j) {
            pnat[j] = pos[j] / dist;
            v[j] = ve[j] / TELVA_C;
        }
        // A huge Sun distance removes ERFA's small gravitational term, which is not modelled.
        eraAb(pnat, v, 1e300, std::sqrt(1.0 - eraPdp(v, v)), ref);
        worst = std::max(worst, angle(ours, ref));
        // Annual aberration never exceeds about 20.5 arcseconds.
        EXPECT_LT(angle(ours, pos) * ERFA_DR2AS, 20.6);
    }
    EXPECT_LT(worst, 1e-15);
}

} // namespace
