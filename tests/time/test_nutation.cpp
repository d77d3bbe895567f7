// Fundamental arguments and the 1980 nutation series: published values, the series term by
// term from the published table, and ERFA (eraNut80).
#include <gtest/gtest.h>

#include <erfa.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "telva.h"
#include "time/nutation.hpp"
#include "time_test_support.hpp"

namespace {

TEST(FundArgs, AtJ2000AreTheConstantTerms) {
    double a[5];
    fund_args(0.0, a);
    constexpr double kExpected[5] = {2.3555483935439407, 6.240035939326023, 1.6279019339719611,
                                     5.198469513579922, 2.1824386243609943};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], kExpected[i]) << i;
}

TEST(FundArgs, AlwaysInZeroToTwoPi) {
    // Dates where an unreduced argument lies a hair below a whole turn: the remainder is a
    // tiny negative number that would round up to exactly 2 pi when the turn is added.
    const double kHairBelow[] = {-0.00028282334810531977, -0.00019302880967440248,
                                 -0.00019302880967440246, 0.06465135544514902};
    for (double t : kHairBelow) {
        double a[5];
        fund_args(t, a);
        for (int i = 0; i < 5; ++i) {
            EXPECT_GE(a[i], 0.0) << t << ' ' << i;
            EXPECT_LT(a[i], TWOPI) << t << ' ' << i;
        }
    }
    for (double t = -60.0; t <= 60.0; t += 0.0123) {
        double a[5];
        fund_args(t, a);
        for (int i = 0; i < 5; ++i) {
            ASSERT_GE(a[i], 0.0) << t << ' ' << i;
            ASSERT_LT(a[i], TWOPI) << t << ' ' << i;
        }
    }
}

TEST(FundArgs, NodeRegresses) {
    double a0[5], a1[5];
    fund_args(0.0, a0);
    fund_args(0.001, a1); // 36.5 days: the node moves back about 1.9 degrees
    EXPECT_NEAR(a1[4] - a0[4], -33.75704593375351 * 0.001, 1e-9);
}

TEST(NutationAngles, PublishedValues) {
    struct Case {
        double t, dpsi, deps;
    };
    constexpr Case kCases[] = {
        {0.0, -13.9233851695, -5.7738082638},
        {0.1, 16.4414792444, 2.8197788159},
    };
    for (const auto &c : kCases) {
        double dpsi = 0.0, deps = 0.0;
        EXPECT_EQ(nutation_angles(c.t, &dpsi, &deps), 0);
        EXPECT_NEAR(dpsi, c.dpsi, 5e-11) << c.t;
        EXPECT_NEAR(deps, c.deps, 5e-11) << c.t;
    }
}

TEST(NutationAngles, StatusIsZeroForAnyInput) {
    const double kInputs[] = {0.0, -1.0, 1e10, -1e300, NAN, INFINITY, -INFINITY};
    for (double t : kInputs) {
        double dpsi, deps;
        EXPECT_EQ(nutation_angles(t, &dpsi, &deps), 0) << t;
    }
    double dpsi = 0.0, deps = 0.0;
    nutation_angles(NAN, &dpsi, &deps);
    EXPECT_TRUE(std::isnan(dpsi) && std::isnan(deps));
}

struct Term {
    int mult[5];
    double sp, spt, ce, cet;
};

std::vector<Term> published_terms() {
    std::ifstream in(std::string(TELVAC_SOURCE_DIR) + "/tools/nutation_iau1980.tsv");
    std::vector<Term> terms;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("term", 0) == 0) continue;
        std::istringstream s(line);
        int number;
        Term t{};
        s >> number >> t.mult[0] >> t.mult[1] >> t.mult[2] >> t.mult[3] >> t.mult[4] >> t.sp >>
            t.spt >> t.ce >> t.cet;
        terms.push_back(t);
    }
    return terms;
}

// The published series summed term by term with the same fundamental arguments; only the
// order of the additions differs from the angle-addition evaluation.
TEST(NutationAngles, MatchesThePublishedSeriesTermByTerm) {
    const std::vector<Term> terms = published_terms();
    ASSERT_EQ(terms.size(), 106u);
    time_test::MaxDiff psi_diff, eps_diff;
    for (double t = -3.0; t <= 3.0; t += 0.000731) {
        const telva::FundArgs a = telva::fundamental_arguments(t);
        double psi = 0.0, eps = 0.0;
        for (const Term &term : terms) {
            double arg = 0.0;
            for (int i = 0; i < 5; ++i) arg += term.mult[i] * a[i];
            psi += (term.sp + term.spt * t) * std::sin(arg);
            eps += (term.ce + term.cet * t) * std::cos(arg);
        }
        double dpsi, deps;
        nutation_angles(t, &dpsi, &deps);
        psi_diff.update(dpsi - psi / 10000.0, t);
        eps_diff.update(deps - eps / 10000.0, t);
    }
    psi_diff.report("nutation_dpsi_vs_term_by_term", "arcsec");
    eps_diff.report("nutation_deps_vs_term_by_term", "arcsec");
    EXPECT_LT(psi_diff.value, 1e-13);
    EXPECT_LT(eps_diff.value, 1e-13);
}

// eraNut80 has its own copy of the coefficients and forms the arguments in arcseconds with
// the whole turns split off, so the comparison checks tables and arguments together.
TEST(NutationAngles, AgreesWithErfaNut80) {
    time_test::MaxDiff psi_diff, eps_diff;
    for (double jd = 2378496.5; jd <= 2524593.5; jd += 1.37) {
        const double t = (jd - T0) / 36525.0;
        double dpsi, deps, epsi, eeps;
        nutation_angles(t, &dpsi, &deps);
        eraNut80(jd, 0.0, &epsi, &eeps);
        psi_diff.update(dpsi - epsi * RAD2SEC, jd);
        eps_diff.update(deps - eeps * RAD2SEC, jd);
    }
    psi_diff.report("nutation_dpsi_vs_eraNut80_1800_2200", "arcsec");
    eps_diff.report("nutation_deps_vs_eraNut80_1800_2200", "arcsec");
    EXPECT_LT(psi_diff.value, 1e-9);
    EXPECT_LT(eps_diff.value, 1e-9);
}

} // namespace
