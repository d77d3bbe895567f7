// Precession: published values, reversibility, and ERFA (eraPmat76, eraPrec76).
#include <gtest/gtest.h>

#include <erfa.h>

#include <cmath>

#include "telva.h"
#include "time/precession.hpp"
#include "time_test_support.hpp"

namespace {

// Checks the rotation that carries a position vector from the mean equator and equinox of one
// epoch to those of another. The first tests pin it to exact identity, published vectors and
// published angles, and the round trip guards reversibility and length. Another ties the exported
// function to the matrix helper bit for bit, so results found through either one hold for both.
// The last two sweep 1800 to 2200 against ERFA, first from J2000.0 and then between arbitrary
// epoch pairs.
constexpr double kCentury = 36525.0;

TEST(Precession, EqualDatesAreTheIdentity) {
    const double pos[3] = {0.3, -0.8, 0.52};
    for (double jd : {T0, 2433282.4235, 2488069.5, 0.0}) {
        double out[3];
        precession(jd, pos, jd, out);
        // Exact equality is intended: with equal epochs not even the last bit may change,
        // including at Julian date 0.0, far from J2000.0.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], pos[i]) << jd << ' ' << i;
    }
}

TEST(Precession, PublishedVectors) {
    struct Case {
        double tjd1, tjd2, out[3];
    };
    const Case kCases[] = {
        {T0, T0 + kCentury, {0.99970264839, 0.02236627478, 0.00971414198}},
        {2433282.4235, T0, {0.99992570795, 0.01117893810, 0.00485900383}}, // B1950.0 to J2000.0
    };
    // The image of the x axis is the first column of the matrix, so each case checks elements 0, 3
    // and 6.
    const double x[3] = {1.0, 0.0, 0.0};
    for (const auto &c : kCases) {
        double out[3];
        precession(c.tjd1, x, c.tjd2, out);
        // The published values have eleven decimals, so rounding alone can account for 5e-12 of
        // the difference.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], 6e-12) << c.tjd1 << ' ' << i;
    }
}

// The published angles over one century, forward and back, seen through the matrix:
// xz = cos(zeta0) sin(theta), zz = cos(theta), zx = -sin(theta) cos(zee).
TEST(Precession, PublishedAnglesOverOneCentury) {
    const double zeta0 = 2306.537978 / RAD2SEC, zee = 2307.330983 / RAD2SEC,
                 theta = 2003.842417 / RAD2SEC;
    // Elements are stored row by row, input axis as column: index 6 is the z component of the x
    // axis image, about 0.0097141, as in the published vector above.
    const telva::Matrix3 fwd = telva::precession_matrix(T0, T0 + kCentury);
    EXPECT_NEAR(fwd[8], std::cos(theta), 1e-15);
    EXPECT_NEAR(fwd[6], std::cos(zeta0) * std::sin(theta), 1e-14);
    EXPECT_NEAR(fwd[2], -std::sin(theta) * std::cos(zee), 1e-14);
    EXPECT_NEAR(fwd[7], -std::sin(zeta0) * std::sin(theta), 1e-14);
    EXPECT_NEAR(fwd[5], -std::sin(theta) * std::sin(zee), 1e-14);
    // Backward the roles of zeta0 and zee swap and all three change sign.
    const telva::Matrix3 back = telva::precession_matrix(T0 + kCentury, T0);
    EXPECT_NEAR(back[8], std::cos(theta), 1e-15);
    // Putting -zee for zeta0 and -theta for theta in the forward formula gives cos(-zee)
    // sin(-theta), which is this product.
    EXPECT_NEAR(back[6], std::cos(zee) * -std::sin(theta), 1e-14);
    EXPECT_NEAR(back[7], std::sin(zee) * -std::sin(theta), 1e-14);
}

TEST(Precession, BackAndForthAndLength) {
    // This is (1, -2, 3) divided by the square root of 14, a unit vector, so the length check can
    // compare with 1.
    const double pos[3] = {0.2672612419124244, -0.5345224838248488, 0.8017837257372732};
    const double kDates[][2] = {{T0, T0 + kCentury}, {2433282.4235, T0}, {2415020.0, 2488070.0},
                                {T0, T0 - 5 * kCentury}};
    for (const auto &d : kDates) {
        double mid[3], back[3];
        precession(d[0], pos, d[1], mid);
        precession(d[1], mid, d[0], back);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], pos[i], 4e-16) << d[0] << ' ' << i;
        const double len = std::sqrt(mid[0] * mid[0] + mid[1] * mid[1] + mid[2] * mid[2]);
        EXPECT_NEAR(len, 1.0, 4e-16) << d[0];
    }
}

// The exported function is the matrix helper applied to the vector, bit for bit.
TEST(Precession, MatrixHelperIsBitIdentical) {
    const double pos[3] = {-0.41, 0.77, 0.2};
    for (double jd : {2433282.4235, 2455197.5, 2470000.25}) {
        double a[3], b[3];
        precession(T0, pos, jd, a);
        telva::rotate(telva::precession_matrix(T0, jd), pos, b);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
        // The return direction swaps the dates rather than transposing the matrix, so both
        // argument orders are covered.
        precession(jd, pos, T0, a);
        telva::rotate(telva::precession_matrix(jd, T0), pos, b);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
    }
}

// eraPmat76: J2000.0 to the date.  Columns of our matrix are the images of the axes.
TEST(Precession, AgreesWithErfaPmat76) {
    time_test::MaxDiff diff;
    for (double jd = 2378496.5; jd <= 2524593.5; jd += 17.3) {
        double rp[3][3];
        eraPmat76(jd, 0.0, rp);
        for (int j = 0; j < 3; ++j) {
            double e[3] = {0.0, 0.0, 0.0}, out[3];
            // A unit vector along axis j picks out column j, hence the comparison with rp[i][j].
            e[j] = 1.0;
            precession(T0, e, jd, out);
            for (int i = 0; i < 3; ++i) diff.update(out[i] - rp[i][j], jd);
        }
    }
    diff.report("precession_vs_eraPmat76_1800_2200", "(matrix element)");
    EXPECT_LT(diff.value, 1e-14);
}

// Between two arbitrary epochs: the matrix from eraPrec76's angles.
TEST(Precession, AgreesWithErfaPrec76BetweenAnyTwoEpochs) {
    time_test::MaxDiff diff;
    for (double jd1 = 2378496.5; jd1 <= 2524593.5; jd1 += 3001.7) {
        for (double jd2 = 2378496.5; jd2 <= 2524593.5; jd2 += 2503.1) {
            double zeta, z, theta, r[3][3];
            eraPrec76(jd1, 0.0, jd2, 0.0, &zeta, &z, &theta);
            // Each ERFA call rotates r in place by multiplying from the left, so the order
            // matters: zeta first, then theta, then z.
            eraIr(r);
            eraRz(-zeta, r);
            eraRy(theta, r);
            eraRz(-z, r);
            const telva::Matrix3 m = telva::precession_matrix(jd1, jd2);
            for (int i = 0; i < 3; ++i) {
                // Only jd1 is recorded, so the reported location names the starting epoch but not
                // jd2.
                for (int j = 0; j < 3; ++j) diff.update(m[3 * i + j] - r[i][j], jd1);
            }
        }
    }
    diff.report("precession_vs_eraPrec76_any_epochs", "(matrix element)");
    EXPECT_LT(diff.value, 1e-14);
}

} // namespace
