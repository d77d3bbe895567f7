// Minor bodies: the two-body propagator against the closed-form solution, the integrator
// against itself run backward, the element readers on real element lines, and the places of
// registered bodies through the minor-planet hook.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "context/context.hpp"
#include "ephemeris/ephem_test_support.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/spk_writer.hpp"
#include "minor/readers.hpp"
#include "minor_test_support.hpp"
#include "telva_ephem.h"
#include "telva_minor.h"
#include "telva_r.h"

using namespace minor_test;

namespace {

// Handles from the C interface are released through this deleter, so a body is freed even when a
// failed ASSERT leaves the test early.
struct BodyDeleter {
    void operator()(telva_minor_body *b) const { telva_minor_free(b); }
};
using BodyPtr = std::unique_ptr<telva_minor_body, BodyDeleter>;

// Value initialisation zeroes what is not set below, A2 among it, so no jet acts unless a test
// asks for one. The magnitude parameters become NaN instead, because zero is a legitimate
// magnitude. Angles stay in degrees: closed_form converts them itself, so one Kepler can feed both
// sides of a comparison.
telva_minor_elements elements(const Kepler &k, double epoch) {
    telva_minor_elements el{};
    el.epoch_tdb = epoch;
    el.q = k.q;
    el.e = k.e;
    el.i = k.i;
    el.node = k.node;
    el.peri = k.peri;
    el.tp = k.tp;
    el.H = el.G = el.M1 = el.K1 = NAN;
    return el;
}

std::string bundled() { return std::string(TELVAC_SOURCE_DIR) + "/data/minor_bodies.json"; }

// Looks a body up by exact, case-sensitive name and returns its elements by value. If the name is
// not found, `out` stays zeroed and the check of q reports it. The checks are EXPECTs because
// gtest's ASSERT macros need a function that returns void.
telva_minor_elements find_bundled(const char *name) {
    telva_minor_file f;
    EXPECT_EQ(telva_minor_read_file(bundled().c_str(), TELVA_MINOR_FORMAT_AUTO, &f), 0);
    telva_minor_elements out{};
    for (size_t i = 0; i < f.n; ++i)
        if (std::strcmp(f.elements[i].name, name) == 0) out = f.elements[i];
    // The match was copied to `out` in the loop, so the file's arrays can go before the return.
    telva_minor_file_free(&f);
    EXPECT_GT(out.q, 0.0) << name;
    return out;
}

}  // namespace

// The universal-variable propagator equals Kepler's equation solved in closed form, for every
// kind of conic, at dates around perihelion and many revolutions away.
TEST(MinorTwoBody, EqualsClosedFormKepler) {
    struct Case {
        const char *what;
        Kepler k;
        // Applies to positions only; velocities have one fixed limit, 1e-13 AU/day, for all cases.
        double tol;  // AU
    };
    // The first three and the last case take the elliptic branch of closed_form, the e = 1.2 case
    // the hyperbolic one. With e = 0.999 and q = 0.5 AU the semi-major axis is 0.5 / 0.001 = 500
    // AU, so the orbit is very long and the largest offset covers only a small part of one
    // revolution.
    const Case cases[] = {
        {"circular", {1.0, 0.0, 5.0, 40.0, 0.0, 2451545.0}, 1e-12},
        {"e = 0.9", {0.3, 0.9, 20.0, 100.0, 30.0, 2451600.0}, 1e-12},
        {"near-parabolic e = 0.999", {0.5, 0.999, 60.0, 200.0, 250.0, 2451700.0}, 1e-12},
        {"hyperbolic e = 1.2", {1.5, 1.2, 30.0, 10.0, 80.0, 2451800.0}, 1e-12},
        {"retrograde", {2.0, 0.3, 150.0, 300.0, 120.0, 2451545.0}, 1e-12},
    };
    // Days from perihelion, on both sides and at perihelion itself. For the circular orbit of 1
    // AU, whose period is about 365.26 days, 12345.6 days is some 33.8 revolutions.
    const double offsets[] = {-4000.0, -400.0, -3.0, 0.0, 0.5, 10.0, 1000.0, 12345.6};
    for (const Case &c : cases) {
        // The epoch lies 17.25 days after perihelion, which is none of the offsets, so no date
        // compared is simply the epoch of the elements.
        const telva_minor_elements el = elements(c.k, c.k.tp + 17.25);
        int st = -1;
        BodyPtr b(telva_minor_from_elements(&el, TELVA_MINOR_TWO_BODY, nullptr, &st));
        ASSERT_TRUE(b) << c.what << " status " << st;
        double worst = 0.0;
        for (double dt : offsets) {
            const double t = c.k.tp + dt;
            double p[3], v[3];
            ASSERT_EQ(telva_minor_state(b.get(), t, p, v), 0) << c.what << " dt " << dt;
            V3 re, ve;
            closed_form(c.k, t, re, ve);
            // telva_minor_state gives equatorial vectors and closed_form ecliptic ones, so the
            // reference is turned to the equator before the two are compared.
            const double err = dist(p, to_equator(re));
            worst = std::fmax(worst, err);
            EXPECT_LT(err, c.tol) << c.what << " at tp + " << dt;
            EXPECT_LT(dist(v, to_equator(ve)), 1e-13) << c.what << " velocity at tp + " << dt;
        }
        std::printf("[ two-body ] %-26s largest difference %.2e AU\n", c.what, worst);
    }
}

// A state turned into elements and back gives the state again (every conic of the table).
TEST(MinorTwoBody, StateAndElementsRoundTrip) {
    // A circular orbit has no place in this table: its perihelion has no defined direction or
    // time, so peri and tp could not be compared. The common date 2451650.0 is 50 days after the
    // first perihelion, 150 days before the second and 105 days after the third.
    const Kepler ks[] = {{0.3, 0.9, 20.0, 100.0, 30.0, 2451600.0},
                         {1.5, 1.2, 30.0, 10.0, 80.0, 2451800.0},
                         {2.0, 0.3, 150.0, 300.0, 120.0, 2451545.0}};
    for (const Kepler &k : ks) {
        V3 re, ve;
        closed_form(k, 2451650.0, re, ve);
        int st;
        // The fourth argument is 1 here, where the vectors come from closed_form in the ecliptic
        // frame. The integrator test passes 0 for vectors that telva_minor_state returned in the
        // equatorial frame. Mixing them up would tilt the orbit by the obliquity.
        BodyPtr b(telva_minor_from_state(2451650.0, re.data(), ve.data(), 1, 0, "x",
                                         TELVA_MINOR_TWO_BODY, nullptr, &st));
        ASSERT_TRUE(b);
        telva_minor_elements el;
        telva_minor_elements_of(b.get(), &el);
        // The limits are in the units of each element: AU for q, degrees for the angles, days for
        // tp. A double near 2451545 has steps of about 4.7e-10 day, so tp could never be held to
        // the 1e-12 used for q; 1e-7 day is about 9 ms.
        EXPECT_NEAR(el.q, k.q, 1e-12);
        EXPECT_NEAR(el.e, k.e, 1e-12);
        EXPECT_NEAR(el.i, k.i, 1e-10);
        EXPECT_NEAR(el.node, k.node, 1e-10);
        EXPECT_NEAR(el.peri, k.peri, 1e-9);
        EXPECT_NEAR(el.tp, k.tp, 1e-7);
    }
}

// Each case spoils one element and leaves the others usable, so a refusal can only come from that
// element. With q = 0 the semi-major axis would be 0 and the mean motion a division by zero.
TEST(MinorTwoBody, RefusesOrbitsThatAreNotOrbits) {
    struct Case { const char *what; Kepler k; };
    const Case cases[] = {{"q = 0", {0.0, 0.5, 1, 1, 1, 2451545.0}},
                          {"negative e", {1.0, -0.1, 1, 1, 1, 2451545.0}},
                          {"NaN angle", {1.0, 0.1, NAN, 1, 1, 2451545.0}}};
    for (const Case &c : cases) {
        const telva_minor_elements el = elements(c.k, 2451545.0);
        // Starts at 0, the success value, so a refusal that forgot to write its status would fail
        // the second check.
        int st = 0;
        EXPECT_EQ(telva_minor_from_elements(&el, 0, nullptr, &st), nullptr) << c.what;
        EXPECT_EQ(st, TELVA_MINOR_BAD_ARGUMENT) << c.what;
    }
}

// Ceres integrated 20 years back from its epoch, then from the state reached forward again,
// comes back to its epoch state within 1 m; and the planets do act (the two-body orbit is
// hundreds of thousands of km away after those 20 years).
TEST(MinorIntegrator, TwentyYearsBackAndForthWithinOneMetre) {
    const telva_minor_elements ceres = find_bundled("Ceres");
    int st;
    BodyPtr there(telva_minor_from_elements(&ceres, TELVA_MINOR_PERTURBED, nullptr, &st));
    ASSERT_TRUE(there) << st;
    double p0[3], v0[3];
    // The reference is what the body itself answers at its epoch, so the later comparison holds
    // only the integrator's own error and none from the conversion of elements.
    ASSERT_EQ(telva_minor_state(there.get(), ceres.epoch_tdb, p0, v0), 0);
    // 7305 days are 20 years of 365.25 days.
    const double t_back = ceres.epoch_tdb - 7305.0;
    double p1[3], v1[3];
    ASSERT_EQ(telva_minor_state(there.get(), t_back, p1, v1), 0);
    // The second body has its epoch at t_back and knows only the state reached there, so it must
    // integrate the whole way forward and cannot draw on the segments kept by `there`. The errors
    // of both legs end up in the difference.
    BodyPtr back(telva_minor_from_state(t_back, p1, v1, 0, 0, "Ceres again", TELVA_MINOR_PERTURBED,
                                        nullptr, &st));
    ASSERT_TRUE(back) << st;
    double p2[3], v2[3];
    ASSERT_EQ(telva_minor_state(back.get(), ceres.epoch_tdb, p2, v2), 0);
    // 1.495978707e11 is the number of metres in one AU; the factor 1.495978707e8 further down
    // gives kilometres.
    const double metres = dist(p2, V3{p0[0], p0[1], p0[2]}) * 1.495978707e11;
    std::printf("[ integrator ] Ceres 20 years back and forth: %.3f m\n", metres);
    EXPECT_LT(metres, 1.0);

    // The round trip alone would not notice a missing force, since it would be missing on both
    // legs. Comparing with a pure two-body orbit from the same elements shows that the planets
    // were included; 1e5 km is about 6.7e-4 AU.
    BodyPtr kepler(telva_minor_from_elements(&ceres, TELVA_MINOR_TWO_BODY, nullptr, &st));
    double pk[3], vk[3];
    ASSERT_EQ(telva_minor_state(kepler.get(), t_back, pk, vk), 0);
    const double km = dist(pk, V3{p1[0], p1[1], p1[2]}) * 1.495978707e8;
    std::printf("[ integrator ] Ceres after 20 years, two-body against integrated: %.0f km\n", km);
    EXPECT_GT(km, 1e5);

    // A later date inside the span integrated is answered from the kept segments: the same
    // bits as before, and the kept span did not move.
    double first, last;
    telva_minor_kept_span(there.get(), &first, &last);
    // The early edge may lie before the date asked but not after it, because the request for
    // t_back had to be covered.
    EXPECT_LE(first, t_back);
    double p3[3], v3[3];
    ASSERT_EQ(telva_minor_state(there.get(), t_back, p3, v3), 0);
    // A bit comparison, not a tolerance: an answer integrated anew by another path could differ in
    // the last digits and would be caught.
    EXPECT_EQ(std::memcmp(p1, p3, sizeof p1), 0);
    double first2, last2;
    telva_minor_kept_span(there.get(), &first2, &last2);
    EXPECT_EQ(first, first2);
}

// Optional forces act, each in its own direction: a comet's transverse jet (A2) moves it along
// its orbit and the opposite jet the other way; Ceres, Pallas and Vesta as perturbers move
// Pallas a little, and Ceres is not pulled by itself.
TEST(MinorIntegrator, OptionalForcesAct) {
    struct Run { const char *what; telva_minor_elements el; int options; };
    telva_minor_elements encke = find_bundled("2P/Encke");
    const double t = encke.epoch_tdb + 3 * 365.25;
    // Builds a new body for every run, so each orbit is integrated from the epoch with its own
    // forces and shares no kept segments. The result goes out by reference because the ASSERTs
    // need a lambda that returns void.
    auto position = [&](const telva_minor_elements &el, int options, V3 &out) {
        int st;
        BodyPtr b(telva_minor_from_elements(&el, options, nullptr, &st));
        ASSERT_TRUE(b) << st;
        double p[3], v[3];
        ASSERT_EQ(telva_minor_state(b.get(), t, p, v), 0);
        out = {p[0], p[1], p[2]};
    };
    V3 plain, ahead, behind;
    position(encke, TELVA_MINOR_PERTURBED, plain);
    // A copy of the elements in which A2 alone changes, so the differences from `plain` come from
    // the jet and nothing else.
    telva_minor_elements jet = encke;
    jet.A2 = 1e-9;
    position(jet, TELVA_MINOR_PERTURBED, ahead);
    jet.A2 = -1e-9;
    position(jet, TELVA_MINOR_PERTURBED, behind);
    const V3 da{ahead[0] - plain[0], ahead[1] - plain[1], ahead[2] - plain[2]};
    const V3 db{behind[0] - plain[0], behind[1] - plain[1], behind[2] - plain[2]};
    const double na = std::sqrt(da[0] * da[0] + da[1] * da[1] + da[2] * da[2]);
    const double nb = std::sqrt(db[0] * db[0] + db[1] * db[1] + db[2] * db[2]);
    std::printf("[ integrator ] 2P/Encke, A2 = +-1e-9 AU/d^2 over 3 years: %.0f and %.0f km\n",
                na * 1.495978707e8, nb * 1.495978707e8);
    // The shift must be well above numerical noise and yet small beside the orbit, which is what
    // makes the first-order comparison below meaningful.
    EXPECT_GT(na * 1.495978707e8, 1000.0);
    EXPECT_LT(na, 0.5);
    // Terms of second order in A2 have the same sign for both jets and make the two lengths
    // slightly unequal, hence the 5 percent.
    EXPECT_NEAR(na / nb, 1.0, 0.05);  // first order in A2: equal and opposite
    // The scalar product divided by na * nb is the cosine of the angle between the shifts; below
    // -0.9 means that they are more than about 154 degrees apart.
    EXPECT_LT(da[0] * db[0] + da[1] * db[1] + da[2] * db[2], -0.9 * na * nb);

    // Ceres is in the list because it is both the body and one of the perturbers. If it attracted
    // itself, the tiny separation would throw it far beyond the upper limit, or give NaN, which
    // fails both limits.
    for (const char *name : {"Pallas", "Ceres"}) {
        const telva_minor_elements el = find_bundled(name);
        const double t20 = el.epoch_tdb - 7305.0;
        double p0[3], p1[3], v[3];
        int st;
        BodyPtr a(telva_minor_from_elements(&el, TELVA_MINOR_PERTURBED, nullptr, &st));
        // The planets act in both runs, so the difference of the two positions is due to the three
        // asteroids alone.
        BodyPtr b(telva_minor_from_elements(&el, TELVA_MINOR_PERTURBED | TELVA_MINOR_BIG_THREE, nullptr, &st));
        ASSERT_EQ(telva_minor_state(a.get(), t20, p0, v), 0) << name;
        ASSERT_EQ(telva_minor_state(b.get(), t20, p1, v), 0) << name;
        const double km = dist(p0, V3{p1[0], p1[1], p1[2]}) * 1.495978707e8;
        std::printf("[ integrator ] %s after 20 years: Ceres, Pallas and Vesta move it %.1f km\n", name, km);
        // 0.01 km is 10 m, ten times the error allowed for Ceres in the round-trip test above, so
        // the effect stands clear of integration error.
        EXPECT_GT(km, 0.01) << name;
        EXPECT_LT(km, 50000.0) << name;
    }
}

// The kept segments depend only on the body, not on the order or the threads of the requests:
// one body asked from eight threads at once, far dates first, gives the bits that another
// body of the same elements gives for the dates asked one by one in order.
TEST(MinorIntegrator, ThreadsAndOrderOfRequestsChangeNoBit) {
    const telva_minor_elements vesta = find_bundled("Vesta");
    int st;
    // Two separate bodies from identical elements, so each builds its own segments: this one from
    // serial requests, `shared` from concurrent ones.
    BodyPtr in_order(telva_minor_from_elements(&vesta, TELVA_MINOR_PERTURBED, nullptr, &st));
    BodyPtr shared(telva_minor_from_elements(&vesta, TELVA_MINOR_PERTURBED, nullptr, &st));
    std::vector<double> dates;
    // Gives 801 dates, 3.7 days apart, up to 1480 days on either side of the epoch. The odd count
    // matters for the index mapping in the threads below.
    for (int k = -400; k <= 400; ++k) dates.push_back(vesta.epoch_tdb + 3.7 * k);
    std::vector<std::array<double, 6>> want(dates.size()), got(dates.size());
    // Positions fill the first three places of each array and velocities the last three, so one
    // memcmp per date covers both.
    for (std::size_t i = 0; i < dates.size(); ++i)
        ASSERT_EQ(telva_minor_state(in_order.get(), dates[i], want[i].data(), want[i].data() + 3), 0);
    std::vector<std::thread> threads;
    // The threads only store their status and the checks follow after the join. A date that no
    // thread visited would keep -1 and fail.
    std::vector<int> status(dates.size(), -1);
    for (int w = 0; w < 8; ++w) {
        // `w` is captured by value because the loop goes on changing it while the thread runs; the
        // rest is shared by reference.
        threads.emplace_back([&, w] {
            // Each thread from an end of the span inward, in its own stride.
            for (std::size_t j = w; j < dates.size(); j += 8) {
                // Odd j is used as it stands and even j is mirrored: with 801 dates j = 0 goes to
                // 800, j = 2 to 798. As 800 - j is even for even j, every index is written by
                // exactly one thread and no lock is needed. With an even count this would break:
                // for 800 dates, j = 0 and j = 799 would both give 799.
                const std::size_t i = (j % 2) ? j : dates.size() - 1 - j;
                status[i] = telva_minor_state(shared.get(), dates[i], got[i].data(), got[i].data() + 3);
            }
        });
    }
    // The results may be read only after every thread has ended.
    for (auto &t : threads) t.join();
    for (std::size_t i = 0; i < dates.size(); ++i) {
        EXPECT_EQ(status[i], 0) << dates[i];
        EXPECT_EQ(std::memcmp(want[i].data(), got[i].data(), sizeof want[i]), 0) << "date " << dates[i];
    }
}

// Beyond the window of segments a body keeps, a segment is integrated again from the state
// its block starts in: sweeps toward the epoch and away from it, and dates in no order, give
// the bits of a body whose dates were asked outward from the epoch (which never integrates a
// segment twice), over 16 years each way (some 180 segments an arc, three windows).
TEST(MinorIntegrator, SegmentsIntegratedAgainHaveTheirBits) {
    const telva_minor_elements vesta = find_bundled("Vesta");
    int st;
    BodyPtr outward(telva_minor_from_elements(&vesta, TELVA_MINOR_PERTURBED, nullptr, &st));
    BodyPtr other(telva_minor_from_elements(&vesta, TELVA_MINOR_PERTURBED, nullptr, &st));
    ASSERT_TRUE(outward && other) << st;
    constexpr int kFar = 600;
    auto date = [&](int k) { return vesta.epoch_tdb + 9.7 * k; };
    std::vector<std::array<double, 6>> want(2 * kFar + 1);
    for (int j = 0; j <= kFar; ++j)
        for (int k : {j, -j}) {
            auto &w = want[static_cast<std::size_t>(k + kFar)];
            ASSERT_EQ(telva_minor_state(outward.get(), date(k), w.data(), w.data() + 3), 0) << k;
        }
    std::vector<int> order;
    for (int k = -kFar; k <= kFar; ++k) order.push_back(k);   // from the far past toward the future
    for (int k = kFar; k >= -kFar; --k) order.push_back(k);   // and back
    for (int j = 0; j <= 2 * kFar; ++j) order.push_back((j * 337) % (2 * kFar + 1) - kFar);  // no order
    long compared = 0;
    for (int k : order) {
        std::array<double, 6> got;
        ASSERT_EQ(telva_minor_state(other.get(), date(k), got.data(), got.data() + 3), 0) << k;
        EXPECT_EQ(std::memcmp(got.data(), want[static_cast<std::size_t>(k + kFar)].data(), sizeof got), 0)
            << "day " << 9.7 * k << " from the epoch";
        ++compared;
    }
    EXPECT_EQ(compared, 3 * (2 * kFar + 1));
}

// Bodies integrated on one thread share its table of the perturbers' dates: what a body gets
// does not depend on what the thread integrated before, on which file, in which direction
// (a record boundary crossed backward and then forward is read alike), nor on the threads.
// Each body's states on a fresh thread are the reference; then all of them one after another
// on one thread, alternating the DE file and a kernel written from it (whose states differ
// from the file's in the last bits), and on four threads at once in other orders.
TEST(MinorIntegrator, ThreadsAndBodiesIntegratedBeforeOnTheThreadChangeNoBit) {
    const spk_test::De405 de = spk_test::read_de405(ephem_test::bundled_path());
    if (de.count == 0) GTEST_SKIP() << "bundled ephemeris missing";
    ephem_test::TempDir dir;
    // The kernel's Jupiter 1 km off the file's, so that every body's bits differ on the two.
    auto segments = spk_test::segments_from(de, 0, de.count);
    for (auto &seg : segments)
        if (seg.target == 5)
            for (long long r = 0; r < seg.count(); ++r) seg.data[static_cast<std::size_t>(r * seg.rsize() + 2)] += 1.0;
    const std::string kernel = dir.file("de405-jupiter-moved.bsp");
    spk_test::save(kernel, spk_test::write_spk(segments, false));
    struct CtxFree {
        void operator()(telva_context *c) const { telva_context_free(c); }
    };
    testing::internal::CaptureStdout();
    std::unique_ptr<telva_context, CtxFree> on_de(telva_context_new(ephem_test::bundled_path().c_str()));
    std::unique_ptr<telva_context, CtxFree> on_spk(telva_context_new(kernel.c_str()));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(on_de && on_spk);
    ASSERT_EQ(telva_context_ephemeris_status(on_spk.get()), TELVA_EPH_LOAD_OK);

    struct Case {
        const char *name;
        telva_context *ctx;
    };
    std::vector<Case> cases;
    for (const char *name : {"Vesta", "Ceres", "2P/Encke"})
        for (telva_context *c : {on_de.get(), on_spk.get()}) cases.push_back({name, c});
    // Dates back and forth from the epoch, the far ones first.
    auto run = [](const Case &c) {
        const telva_minor_elements el = find_bundled(c.name);
        int st;
        BodyPtr b(telva_minor_from_elements(&el, TELVA_MINOR_PERTURBED, c.ctx, &st));
        std::vector<double> out;
        for (int k : {-90, 90, -45, 45, -1, 1, 7}) {
            double p[3], v[3];
            const int s = telva_minor_state(b.get(), el.epoch_tdb + 37.1 * k, p, v);
            out.push_back(s);
            out.insert(out.end(), p, p + 3);
            out.insert(out.end(), v, v + 3);
        }
        return out;
    };
    std::vector<std::vector<double>> want(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) std::thread([&, i] { want[i] = run(cases[i]); }).join();
    for (std::size_t i = 0; i + 1 < cases.size(); i += 2)
        EXPECT_NE(std::memcmp(want[i].data(), want[i + 1].data(), want[i].size() * sizeof(double)), 0)
            << cases[i].name << ": the kernel gives the file's bits, so the alternation would show nothing";

    auto check = [&](std::size_t i, const std::vector<double> &got, const char *where) {
        ASSERT_EQ(got.size(), want[i].size());
        EXPECT_EQ(std::memcmp(got.data(), want[i].data(), got.size() * sizeof(double)), 0)
            << cases[i].name << (cases[i].ctx == on_de.get() ? " on the file" : " on the kernel") << ", " << where;
    };
    std::thread([&] {
        for (std::size_t i = 0; i < cases.size(); ++i) check(i, run(cases[i]), "one thread in order");
        for (std::size_t i = cases.size(); i-- > 0;) check(i, run(cases[i]), "one thread in reverse");
    }).join();
    std::vector<std::vector<std::vector<double>>> got(4, std::vector<std::vector<double>>(cases.size()));
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < 4; ++w)
        threads.emplace_back([&, w] {
            for (std::size_t j = 0; j < cases.size(); ++j) {
                const std::size_t k = (j + w) % cases.size();
                const std::size_t i = w % 2 ? cases.size() - 1 - k : k;
                got[w][i] = run(cases[i]);
            }
        });
    for (auto &t : threads) t.join();
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t i = 0; i < cases.size(); ++i) check(i, got[w][i], "four threads");
}

// An SPK kernel serves a perturbed body as the DE file it was written from: the kernel's
// perturbers and the masses it stands for (DE405's, which the DE file's header gives) move
// the body within 1 mas as seen from the Earth at every date of the span, and a date the
// integration refuses is refused alike.
TEST(MinorIntegrator, AnSpkKernelServesAPerturbedBodyAsTheDeFileDoes) {
    const spk_test::De405 de = spk_test::read_de405(ephem_test::bundled_path());
    if (de.count == 0) GTEST_SKIP() << "bundled ephemeris missing";
    ephem_test::TempDir dir;
    const std::string kernel = dir.file("de405.bsp");
    spk_test::save(kernel, spk_test::write_spk(spk_test::segments_from(de, 0, de.count), false));
    struct CtxFree {
        void operator()(telva_context *c) const { telva_context_free(c); }
    };
    testing::internal::CaptureStdout();
    std::unique_ptr<telva_context, CtxFree> on_de(telva_context_new(ephem_test::bundled_path().c_str()));
    std::unique_ptr<telva_context, CtxFree> on_spk(telva_context_new(kernel.c_str()));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(on_de && on_spk);
    ASSERT_EQ(telva_context_ephemeris_status(on_spk.get()), TELVA_EPH_LOAD_OK);
    double first, last;
    ASSERT_EQ(telva_context_span(on_spk.get(), &first, &last), 0);

    struct Case {
        const char *name;
        int options;
    };
    const Case cases[] = {
        {"Ceres", TELVA_MINOR_PERTURBED},
        {"Pallas", TELVA_MINOR_PERTURBED | TELVA_MINOR_BIG_THREE},
        {"67P/Churyumov-Gerasimenko", TELVA_MINOR_PERTURBED},
    };
    for (const Case &c : cases) {
        const telva_minor_elements el = find_bundled(c.name);
        int st_de = -1, st_spk = -1;
        BodyPtr a(telva_minor_from_elements(&el, c.options, on_de.get(), &st_de));
        BodyPtr b(telva_minor_from_elements(&el, c.options, on_spk.get(), &st_spk));
        ASSERT_TRUE(a && b) << c.name << " " << st_de << " " << st_spk;
        double worst_mas = 0.0, worst_at = 0.0;
        int compared = 0;
        for (double t = first + 0.5; t <= last - 0.5; t += 97.3) {
            double pa[3], va[3], pb[3], vb[3];
            const int sa = telva_minor_state(a.get(), t, pa, va);
            const int sb = telva_minor_state(b.get(), t, pb, vb);
            ASSERT_EQ(sb, sa) << c.name << " at " << t;
            if (sa != 0) continue;
            double earth[3], ev[3];
            ASSERT_EQ(jpleph_r(on_de.get(), t, 2, 10, earth, ev), 0);
            // The difference seen from the Earth: at most its length over the distance.
            const double mas = dist(pa, V3{pb[0], pb[1], pb[2]}) /
                               dist(pa, V3{earth[0], earth[1], earth[2]}) * 206264806.247;
            if (mas > worst_mas) {
                worst_mas = mas;
                worst_at = t;
            }
            ++compared;
        }
        std::printf("[ integrator ] %s on the kernel against the DE file: %.3g mas at most (%.1f), %d dates\n",
                    c.name, worst_mas, worst_at, compared);
        EXPECT_GT(compared, 300) << c.name;
        EXPECT_LT(worst_mas, 1.0) << c.name << " at " << worst_at;
    }

    // The body reads the kernel it was given: on a kernel of 1960-1969 only, a date after its
    // span is refused while the DE file serves it.
    const std::string short_kernel = dir.file("de405-1960s.bsp");
    spk_test::save(short_kernel, spk_test::write_spk(spk_test::segments_from(de, 0, 110), false));
    testing::internal::CaptureStdout();
    std::unique_ptr<telva_context, CtxFree> on_short(telva_context_new(short_kernel.c_str()));
    testing::internal::GetCapturedStdout();
    int st = -1;
    BodyPtr c(telva_minor_from_state(2437000.5, std::array<double, 3>{2.5, 0.5, 0.1}.data(),
                                     std::array<double, 3>{-0.002, 0.009, 0.001}.data(), 0, 0, "test",
                                     TELVA_MINOR_PERTURBED, on_short.get(), &st));
    ASSERT_TRUE(c) << st;
    double p[3], v[3];
    EXPECT_EQ(telva_minor_state(c.get(), 2437400.5, p, v), 0);
    EXPECT_EQ(telva_minor_state(c.get(), 2441000.5, p, v), TELVA_MINOR_OUT_OF_RANGE);
}

// The masses are the loaded file's: a copy of the bundled file with one header constant
// changed gives that mass (the Earth and the Moon from GMB and EMRAT), and a body integrated
// on it moves; a kernel, which carries no constants, counts with DE405's.
TEST(MinorIntegrator, TheMassesAreThoseOfTheFileLoaded) {
    std::vector<char> bytes = ephem_test::read_bytes(ephem_test::bundled_path());
    if (bytes.empty()) GTEST_SKIP() << "bundled ephemeris missing";
    constexpr std::size_t kRecordBytes = 1018 * 8;
    auto value_at = [&](const std::string &name) -> double * {
        for (std::size_t i = 0; i < 400; ++i) {
            std::string n(bytes.data() + 252 + 6 * i, 6);
            n.erase(n.find_last_not_of(' ') + 1);
            if (n == name) return reinterpret_cast<double *>(bytes.data() + kRecordBytes + 8 * i);
        }
        return nullptr;
    };
    struct CtxFree {
        void operator()(telva_context *c) const { telva_context_free(c); }
    };
    auto open = [](const std::string &path) {
        testing::internal::CaptureStdout();
        std::unique_ptr<telva_context, CtxFree> c(telva_context_new(path.c_str()));
        testing::internal::GetCapturedStdout();
        return c;
    };
    const auto de405 = telva::ephem::Masses::de405();
    auto bundled = open(ephem_test::bundled_path());
    ASSERT_TRUE(bundled && bundled->reader.file);
    {
        const auto &m = bundled->reader.file->masses();
        for (std::size_t b = 0; b < m.body.size(); ++b) EXPECT_EQ(m.body[b], de405.body[b]) << b;
        EXPECT_EQ(m.ceres, de405.ceres);
    }
    const telva_minor_elements ceres = find_bundled("Ceres");
    int st;
    BodyPtr on_bundled(telva_minor_from_elements(&ceres, TELVA_MINOR_PERTURBED | TELVA_MINOR_BIG_THREE,
                                                 bundled.get(), &st));
    ASSERT_TRUE(on_bundled) << st;
    double p0[3], v0[3];
    ASSERT_EQ(telva_minor_state(on_bundled.get(), ceres.epoch_tdb - 3652.5, p0, v0), 0);

    struct Case {
        const char *constant;
        double factor;
        double telva::ephem::Masses::*asteroid;  // null: a body of the ephemeris
        int body;                                // its index in Masses::body
        double km_moved_at_least;                // Ceres ten years before its epoch
    };
    const Case cases[] = {
        {"GM5", 1.001, nullptr, 4, 100.0},  // Jupiter
        {"GMS", 1.000001, nullptr, 10, 100.0},
        {"GMB", 1.01, nullptr, 2, 1.0},     // the Earth (and the Moon)
        {"EMRAT", 2.0, nullptr, 9, 0.01},   // the Moon's share: the Earth-Moon pull barely moves
        {"MA0004", 2.0, &telva::ephem::Masses::vesta, 0, 1.0},
    };
    ephem_test::TempDir dir;
    for (const Case &c : cases) {
        std::vector<char> saved = bytes;
        double *v = value_at(c.constant);
        ASSERT_NE(v, nullptr) << c.constant;
        *v *= c.factor;
        const std::string path = dir.file("changed.bin");
        ephem_test::write_bytes(path, bytes);
        bytes = saved;
        auto changed = open(path);
        ASSERT_TRUE(changed && changed->reader.file) << c.constant;
        const auto &m = changed->reader.file->masses();
        if (c.asteroid) {
            EXPECT_EQ(m.*c.asteroid, de405.*c.asteroid * c.factor) << c.constant;
        } else {
            EXPECT_NE(m.body[static_cast<std::size_t>(c.body)], de405.body[static_cast<std::size_t>(c.body)])
                << c.constant;
        }
        BodyPtr b(telva_minor_from_elements(&ceres, TELVA_MINOR_PERTURBED | TELVA_MINOR_BIG_THREE,
                                            changed.get(), &st));
        ASSERT_TRUE(b) << st;
        double p1[3], v1[3];
        ASSERT_EQ(telva_minor_state(b.get(), ceres.epoch_tdb - 3652.5, p1, v1), 0) << c.constant;
        const double km = dist(p1, V3{p0[0], p0[1], p0[2]}) * 1.495978707e8;
        std::printf("[ integrator ] Ceres ten years back with %s x %.7g: moved %.3g km\n", c.constant,
                    c.factor, km);
        EXPECT_GT(km, c.km_moved_at_least) << c.constant;
    }

    // A kernel: DE405's masses.
    const spk_test::De405 de = spk_test::read_de405(ephem_test::bundled_path());
    const std::string kernel = dir.file("k.bsp");
    spk_test::save(kernel, spk_test::write_spk(spk_test::segments_from(de, 0, 40), false));
    auto k = open(kernel);
    ASSERT_TRUE(k && k->reader.file);
    for (std::size_t b = 0; b < de405.body.size(); ++b) EXPECT_EQ(k->reader.file->masses().body[b], de405.body[b]);
}

// A body is built from valid elements here; the failure belongs to the request for a state, not to
// the construction. NaN is neither before nor after any limit, so it is asked separately and must
// get the same status as a date past the end.
TEST(MinorIntegrator, DatesOutsideTheEphemerisFail) {
    const telva_minor_elements ceres = find_bundled("Ceres");
    int st;
    BodyPtr b(telva_minor_from_elements(&ceres, TELVA_MINOR_PERTURBED, nullptr, &st));
    double p[3], v[3];
    EXPECT_EQ(telva_minor_state(b.get(), 2488070.0, p, v), TELVA_MINOR_OUT_OF_RANGE);  // 2100
    EXPECT_EQ(telva_minor_state(b.get(), NAN, p, v), TELVA_MINOR_OUT_OF_RANGE);
}

// Runs one row of a hostile table in its own thread and gives up on the whole program when it
// runs past a generous limit (a hang, not a speed check: rows take well under a second, and
// a few seconds under the sanitizers; the limit leaves room for a machine that runs many
// such builds at once).
template <class F>
void within_time_limit(const char *what, F f) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(600)) != std::future_status::ready) {
        std::fprintf(stderr, "row \"%s\" still running after 600 s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    done.get();
}

// The hostile integrator table: states that sit on a planet, a comet whose epoch is its
// perihelion, orbits that pass the Sun closely for the whole file, and a failure that must
// say why.  Each row is what used to go wrong; the comparisons with an independent
// integration of the same forces are the Python rows of tests/python/telva/test_minor.py.
TEST(MinorIntegrator, HostileStatesAndOrbits) {
    telva_context *ctx = telva_context_new(nullptr);
    ASSERT_NE(ctx, nullptr);
    double file_first, file_last;
    ASSERT_EQ(telva_context_span(ctx, &file_first, &file_last), 0);
    const double t0 = 2451545.0;
    auto helio = [&](short number, double t, double p[3], double v[3]) {  // heliocentric, ICRF
        body b;
        set_body(0, number, "planet", &b);
        ASSERT_EQ(ephemeris_r(ctx, t, &b, 1, p, v), 0);
    };

    // A state inside a planet is refused, with a context at once, without one at the first
    // date; the words say which body and how far (before: status 0 for both).
    struct Inside { const char *what; short planet; double km; const char *words; };
    const Inside inside[] = {
        {"1,000 km from the Earth's centre", 3, 1000.0, "from the Earth's centre, inside its radius of 6,378 km"},
        {"10,000 km from Jupiter's centre", 5, 10000.0, "from Jupiter's centre, inside its radius of 71,492 km"},
    };
    for (const Inside &c : inside) {
        within_time_limit(c.what, [&] {
            double p[3], v[3];
            helio(c.planet, t0, p, v);
            p[0] += c.km / 149597870.691;
            int st = -1;
            BodyPtr refused(telva_minor_from_numbered_state(t0, p, v, 0, 0, "inside", 0, TELVA_MINOR_PERTURBED, ctx, &st));
            EXPECT_FALSE(refused) << c.what;
            EXPECT_EQ(st, TELVA_MINOR_INSIDE_BODY) << c.what;
            BodyPtr lazy(telva_minor_from_state(t0, p, v, 0, 0, "inside", TELVA_MINOR_PERTURBED, nullptr, &st));
            ASSERT_TRUE(lazy) << c.what;
            double q[3], w[3];
            const int s = telva_minor_state(lazy.get(), t0 + 1.0, q, w);
            EXPECT_EQ(s, TELVA_MINOR_INSIDE_BODY) << c.what;
            char words[300];
            telva_minor_explain(lazy.get(), t0 + 1.0, s, words, sizeof words);
            EXPECT_NE(std::strstr(words, "inside: its state at the epoch 2000-01-01 lies "), nullptr) << words;
            EXPECT_NE(std::strstr(words, c.words), nullptr) << words;
        });
    }

    // Close to a planet, but outside it: every perturber at every step, so a ten-day round
    // trip comes back to its start (before: 8,000 km off at 0.003 AU from the Earth).
    // (distance AU, speed AU/day): the fast ones pass the Earth at 45,000 and 10,000 km,
    // unbound, in steps of seconds.
    struct Near { double au, dv; };
    for (const Near n : {Near{0.003, 0.002}, Near{0.0003, 0.004}, Near{10000.0 / 149597870.691, 0.01},
                         Near{0.02, 0.002}}) {
        const double au = n.au;
        within_time_limit("round trip near the Earth", [&] {
            double p[3], v[3];
            helio(3, t0, p, v);
            p[0] += au;
            v[1] += n.dv;
            int st;
            BodyPtr there(telva_minor_from_state(t0, p, v, 0, 0, "near the Earth", TELVA_MINOR_PERTURBED, ctx, &st));
            ASSERT_TRUE(there) << au << " status " << st;
            double p10[3], v10[3];
            ASSERT_EQ(telva_minor_state(there.get(), t0 + 10.0, p10, v10), 0) << au;
            BodyPtr back(telva_minor_from_state(t0 + 10.0, p10, v10, 0, 0, "back", TELVA_MINOR_PERTURBED, ctx, &st));
            ASSERT_TRUE(back) << au;
            double p0[3], v0[3];
            ASSERT_EQ(telva_minor_state(back.get(), t0, p0, v0), 0) << au;
            EXPECT_LT(dist(p0, V3{p[0], p[1], p[2]}) * 1.495978707e11, 10.0) << au << " AU from the Earth (metres)";
        });
    }

    // A comet at its perihelion 0.0055 AU from the Sun at the epoch keeps the Sun's pull:
    // ten days on it is where the same elements from an epoch 30 days earlier put it, to the
    // effect of 30 days of perturbations near the Sun (before: 480 million km away).
    within_time_limit("sungrazer at perihelion", [&] {
        telva_minor_elements el{};
        std::strcpy(el.name, "sungrazer");
        el.is_comet = 1;
        el.q = 0.0055;
        el.e = 0.9999;
        el.i = 144.0;
        el.node = 2.0;
        el.peri = 80.0;
        el.tp = el.epoch_tdb = t0;
        el.H = el.G = el.M1 = el.K1 = NAN;
        telva_minor_elements earlier = el;
        earlier.epoch_tdb = t0 - 30.0;
        int st;
        BodyPtr a(telva_minor_from_elements(&el, TELVA_MINOR_PERTURBED, ctx, &st));
        BodyPtr b(telva_minor_from_elements(&earlier, TELVA_MINOR_PERTURBED, ctx, &st));
        ASSERT_TRUE(a && b);
        double pa[3], pb[3], v[3];
        ASSERT_EQ(telva_minor_state(a.get(), t0 + 10.0, pa, v), 0);
        ASSERT_EQ(telva_minor_state(b.get(), t0 + 10.0, pb, v), 0);
        const double km = dist(pa, V3{pb[0], pb[1], pb[2]}) * 1.495978707e8;
        std::printf("[ integrator ] sungrazer, epoch at perihelion against 30 days earlier: %.0f km\n", km);
        EXPECT_LT(km, 1e5);
    });

    // Orbits that pass the Sun closely are integrated over the whole file both ways (before:
    // status 4 about 11.4 years from the epoch, the step ends rounded apart from the steps).
    struct NearSun { const char *what; double q, e; };
    const NearSun near_sun[] = {{"q 0.14 e 0.89", 0.14, 0.89}, {"q 0.187 e 0.827", 0.187, 0.827}};
    for (const NearSun &c : near_sun) {
        within_time_limit(c.what, [&] {
            telva_minor_elements el{};
            std::strcpy(el.name, "near the Sun");
            el.q = c.q;
            el.e = c.e;
            el.i = 22.26;
            el.node = 265.2;
            el.peri = 322.2;
            el.epoch_tdb = t0;
            el.tp = t0 + 50.0;
            el.H = el.G = el.M1 = el.K1 = NAN;
            int st;
            BodyPtr b(telva_minor_from_elements(&el, TELVA_MINOR_PERTURBED, ctx, &st));
            ASSERT_TRUE(b) << c.what;
            double p[3], v[3];
            for (const double t : {file_last - 0.5, file_first + 0.5}) {
                const int s = telva_minor_state(b.get(), t, p, v);
                char words[300];
                telva_minor_explain(b.get(), t, s, words, sizeof words);
                EXPECT_EQ(s, 0) << c.what << " at " << t << ": " << words;
            }
        });
    }

    // A failure says which body and why, in words (before: "status 3").
    within_time_limit("epoch before the file", [&] {
        telva_minor_elements el{};
        std::strcpy(el.name, "1927 LA");
        el.q = 2.228428232594491;
        el.e = .3336182473115783;
        el.i = 17.63149667231888;
        el.node = 191.7174183944741;
        el.peri = 341.109523002133;
        el.epoch_tdb = 2425051.5;
        el.tp = 2425051.5 - 400.0;
        el.H = el.G = el.M1 = el.K1 = NAN;
        int st;
        BodyPtr b(telva_minor_from_elements(&el, TELVA_MINOR_PERTURBED, ctx, &st));
        ASSERT_TRUE(b);
        double p[3], v[3];
        const int s = telva_minor_state(b.get(), 2439000.5, p, v);
        EXPECT_EQ(s, TELVA_MINOR_OUT_OF_RANGE);
        char words[300];
        const int n = telva_minor_explain(b.get(), 2439000.5, s, words, sizeof words);
        short y, m, d;
        double h;
        cal_date(file_first, &y, &m, &d, &h);
        char want[120];
        std::snprintf(want, sizeof want, "1927 LA: its epoch 1927-06-20 lies before the file's first date %04d-%02d-%02d", y, m, d);
        EXPECT_STREQ(words, want);
        EXPECT_EQ(n, static_cast<int>(std::strlen(want)));
        char small[8];
        EXPECT_EQ(telva_minor_explain(b.get(), 2439000.5, s, small, sizeof small), n);
        EXPECT_STREQ(small, "1927 LA");
        EXPECT_STREQ(telva_minor_status_text(TELVA_MINOR_OUT_OF_RANGE), "a date or the epoch lies outside the ephemeris file");
        EXPECT_STREQ(telva_minor_status_text(12345), "unknown status");
    });
    telva_context_free(ctx);
}

// A body is never its own perturber, by its number: Ceres from its own state with the number
// is the orbit its elements give; without the number (nobody in particular) the state sits
// on Ceres's two-body orbit and is refused; Pluto's elements (134340) ignore the ephemeris's
// Pluto and integrate.
TEST(MinorIntegrator, ABodyIsNeverItsOwnPerturber) {
    within_time_limit("own perturber", [] {
        const telva_minor_elements ceres = find_bundled("Ceres");
        int st;
        BodyPtr from_el(telva_minor_from_elements(&ceres, TELVA_MINOR_PERTURBED | TELVA_MINOR_BIG_THREE, nullptr, &st));
        double p0[3], v0[3];
        ASSERT_EQ(telva_minor_state(from_el.get(), ceres.epoch_tdb, p0, v0), 0);
        telva_context *ctx = telva_context_new(nullptr);
        BodyPtr own(telva_minor_from_numbered_state(ceres.epoch_tdb, p0, v0, 0, 0, "Ceres", 1,
                                                    TELVA_MINOR_PERTURBED | TELVA_MINOR_BIG_THREE, ctx, &st));
        ASSERT_TRUE(own) << st;
        telva_minor_elements el;
        telva_minor_elements_of(own.get(), &el);
        EXPECT_EQ(el.number, 1);
        const double t = ceres.epoch_tdb - 7305.0;
        double p1[3], p2[3], v[3];
        ASSERT_EQ(telva_minor_state(from_el.get(), t, p1, v), 0);
        ASSERT_EQ(telva_minor_state(own.get(), t, p2, v), 0);
        EXPECT_LT(dist(p1, V3{p2[0], p2[1], p2[2]}) * 1.495978707e8, 0.01);
        BodyPtr anon(telva_minor_from_numbered_state(ceres.epoch_tdb, p0, v0, 0, 0, "Ceres", 0,
                                                     TELVA_MINOR_PERTURBED | TELVA_MINOR_BIG_THREE, ctx, &st));
        EXPECT_FALSE(anon);
        EXPECT_EQ(st, TELVA_MINOR_INSIDE_BODY);
        telva_context_free(ctx);

        telva_minor_elements pluto{};
        std::strcpy(pluto.name, "Pluto");
        pluto.number = 134340;
        pluto.epoch_tdb = 2454000.5;
        pluto.e = 0.250248713478499;
        pluto.q = 29.5739917738007;
        pluto.i = 17.089000919562;
        pluto.node = 110.3769579554089;
        pluto.peri = 112.5971416774872;
        const double a = pluto.q / (1.0 - pluto.e);
        pluto.tp = pluto.epoch_tdb - 25.24718971218841 * kPi / 180.0 / std::sqrt(kGm / (a * a * a));
        pluto.H = pluto.G = pluto.M1 = pluto.K1 = NAN;
        BodyPtr b(telva_minor_from_elements(&pluto, TELVA_MINOR_PERTURBED, nullptr, &st));
        double p[3];
        EXPECT_EQ(telva_minor_state(b.get(), pluto.epoch_tdb + 3650.0, p, v), 0);
    });
}

// ---- Readers ------------------------------------------------------------------------------

TEST(MinorReaders, PackedDesignationsAndDates) {
    // `number` is 0 for a provisional designation, which has no permanent number.
    struct Case { const char *packed, *text; long number; };
    // Letters extend the digits: A is 10 and a is 36, so A0345 is 10 * 10000 + 345 = 100345 and
    // a0017 is 360017. After ~ the four characters count in base 62 from 620000, so 000z adds 61.
    // In K07Tf8A the pair f8 is 41 * 10 + 8 = 418, giving 2007 TA418.
    const Case cases[] = {
        {"00001", "1", 1},           {"A0345", "100345", 100345},   {"a0017", "360017", 360017},
        {"~0000", "620000", 620000}, {"~000z", "620061", 620061},   {"J95X00A", "1995 XA", 0},
        {"J95X01L", "1995 XL1", 0},  {"J95F13B", "1995 FB13", 0},   {"J98SA8Q", "1998 SQ108", 0},
        {"K07Tf8A", "2007 TA418", 0}, {"K03UV3B", "2003 UB313", 0}, {"PLS2040", "2040 P-L", 0},
        {"T1S3138", "3138 T-1", 0},
    };
    for (const Case &c : cases) {
        std::string out;
        // Starts at -1 so that a designation expected to give 0 fails if the reader never writes
        // the number.
        long n = -1;
        ASSERT_TRUE(telva::minor::unpack_designation(c.packed, out, n)) << c.packed;
        EXPECT_EQ(out, c.text) << c.packed;
        EXPECT_EQ(n, c.number) << c.packed;
    }
    // Covers wrong lengths, the letter I, which is not used for a half-month, an invalid first
    // character and century letter, and the number zero, which would be confused with "no number".
    for (const char *bad : {"", "0000", "J95I00A", "J95X00", "!0001", "Z95X00A", "00000"}) {
        std::string out;
        long n;
        EXPECT_FALSE(telva::minor::unpack_designation(bad, out, n)) << bad;
    }
    struct Date { const char *packed; double jd; };
    // Month and day are one character each, with letters from A = 10: K01AM is 2001, month 10, day
    // 22. J961A is nine days after J9611, as its Julian date shows. Days start at midnight, hence
    // the .5, which a double holds exactly, so EXPECT_EQ is right.
    const Date dates[] = {{"J9611", 2450083.5}, {"J961A", 2450092.5}, {"K01AM", 2452204.5},
                          {"K2289", 2459800.5}};
    for (const Date &d : dates) {
        double jd = 0;
        ASSERT_TRUE(telva::minor::unpack_epoch(d.packed, jd)) << d.packed;
        EXPECT_EQ(jd, d.jd) << d.packed;
    }
    double jd;
    // In turn: month 13, month 0, day 32, an unknown century letter, and a text one character
    // short.
    for (const char *bad : {"K22D9", "K2200", "K228W", "X2289", "K228"}) EXPECT_FALSE(telva::minor::unpack_epoch(bad, jd)) << bad;
}

// Real elements (JPL's for 2022-08-09 and its comet solutions) written in each format: the
// state of what each reader gives matches the closed-form orbit of the full-precision values
// within what the format's decimals carry.
TEST(MinorReaders, RealLinesOfEveryFormatGiveTheirOrbit) {
    // The fields are found by column, so the spacing inside these lines must not change. The blank
    // line between Ceres and Vesta is deliberate: it must be skipped without counting as a bad
    // line.
    const std::string mpcorb =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   2.7666190  0 MPO000000  1000  10 1990-2022 0.50 M-v 30h MPCW       0000      (1) Ceres                   20220801\n"
        "\n"
        "00004    3.20  0.32 K2289  61.19230  151.25778  103.80081    7.14078  0.0884019  0.27151121   2.3619872  0 MPO000000  1000  10 1990-2022 0.50 M-v 30h MPCW       0000      (4) Vesta                   20220801\n"
        "K03UV3B -1.21  0.15 K2289 208.10257  151.14818   36.05670   43.79366  0.4319675  0.00175313  68.1175851  0 MPO000000  1000  10 1990-2022 0.50 M-v 30h MPCW       0000      2003 UB313                  20220801\n";
    const std::string comets =
        "0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke                                                 MPC 00000\n"
        "    CJ68N010  1968 08  7.9240  1.160438  1.000716   88.7158  106.7473  143.2383  19680904   5.2  4.0  C/1968 N1 (Honda)                                        MPC 00000\n";
    // One row gives a and ma with q and tp null, the other q and tp with a and ma null, so both
    // ways of fixing the orbit are read. Numbers appear quoted and bare. The epoch is a modified
    // Julian date: 59800 + 2400000.5 = 2459800.5.
    const std::string json =
        "{\"signature\":{\"source\":\"NASA/JPL SBDB\"},\"fields\":[\"full_name\",\"epoch_mjd\",\"e\",\"a\",\"q\",\"i\",\"om\",\"w\",\"ma\",\"tp\",\"H\",\"G\",\"M1\"],\n"
        "\"data\":[[\"     1 Ceres (A801 AA)\",\"59800\",\".07863575691875528\",\"2.766619044655007\",null,\"10.58679512153367\",\"80.2664361119415\",\"73.53162522557164\",\"334.3271698971151\",null,\"3.33\",\"0.12\",null],\n"
        "[\"    C/1968 N1 (Honda)\",40103,\"1.000716341929664\",null,\"1.160438392435118\",\"143.2382540575698\",\"106.7472654107294\",\"88.71582764290039\",null,\"2440076.424021918399\",null,null,\"5.2\"]]}";
    // Here the epoch column is a full Julian date, unlike epoch_mjd in the JSON text, and some
    // numbers start with the decimal point.
    const std::string csv =
        "\"full_name\",\"epoch\",\"e\",\"q\",\"i\",\"om\",\"w\",\"tp\",\"M1\"\n"
        "\"    2P/Encke\",2457296.5,.8483394575302023,.335949506931661,11.78141839678284,334.5677847501931,186.5472789415125,2457822.536683651896,15.4\n";
    // The perihelion time is the epoch minus mean anomaly over mean motion. For Ceres, 334.33
    // degrees of a period of about 1681 days is about 1561 days, so tp is near 2458239.5. Any
    // other perihelion of the same orbit would serve as well.
    const double ceres_tp = 2459800.5 - (334.3271698971151 * kPi / 180.0) /
                                            std::sqrt(kGm / std::pow(2.766619044655007, 3));
    const double vesta_tp = 2459800.5 - (61.19229900418838 * kPi / 180.0) /
                                            std::sqrt(kGm / std::pow(2.361987199696643, 3));
    const double eris_tp = 2459800.5 - (208.102573839835 * kPi / 180.0) /
                                           std::sqrt(kGm / std::pow(68.11758508305886, 3));
    // q is a(1 - e), here about 2.549 AU. Kepler takes the node before the perihelion argument,
    // while the MPCORB lines above give them the other way round.
    const Kepler ceres{2.766619044655007 * (1 - .07863575691875528), .07863575691875528, 10.58679512153367,
                       80.2664361119415, 73.53162522557164, ceres_tp};
    const Kepler vesta{2.361987199696643 * (1 - .08840189374260063), .08840189374260063, 7.140782834645754,
                       103.800809741353, 151.2577798334132, vesta_tp};
    const Kepler eris{68.11758508305886 * (1 - .4319675434449865), .4319675434449865, 43.79365695687871,
                      36.05669656594603, 151.1481824704079, eris_tp};
    const Kepler encke{.335949506931661, .8483394575302023, 11.78141839678284, 334.5677847501931,
                       186.5472789415125, 2457822.536683651896};
    const Kepler honda{1.160438392435118, 1.000716341929664, 143.2382540575698, 106.7472654107294,
                       88.71582764290039, 2440076.424021918399};
    struct Expect { const char *name; long number; int comet; double epoch; Kepler k; double date; double tol; };
    struct Case { const char *what; const std::string *text; int format; std::vector<Expect> want; };
    // The tolerances follow the decimals printed. Half a unit in the fifth decimal of a degree is
    // 8.7e-8 radian: about 2.4e-7 AU at 2.77 AU, but 8.5e-6 AU at the 97 AU that 2003 UB313 can
    // reach, hence its wider limit. The comet lines have angles to four decimals, and the SBDB
    // texts carry full precision.
    const Case cases[] = {
        {"MPCORB", &mpcorb, TELVA_MINOR_FORMAT_MPCORB,
         {{"Ceres", 1, 0, 2459800.5, ceres, 2460000.5, 3e-6},
          {"Vesta", 4, 0, 2459800.5, vesta, 2460000.5, 3e-6},
          {"2003 UB313", 0, 0, 2459800.5, eris, 2460000.5, 3e-5}}},
        {"MPC comets", &comets, TELVA_MINOR_FORMAT_MPC_COMET,
         {{"2P/Encke", 0, 1, 2457296.5, encke, 2457900.5, 2e-5},
          {"C/1968 N1 (Honda)", 0, 1, 2440103.5, honda, 2440150.5, 2e-5}}},
        {"SBDB JSON", &json, TELVA_MINOR_FORMAT_SBDB_JSON,
         {{"Ceres", 1, 0, 2459800.5, ceres, 2460000.5, 1e-12},
          {"C/1968 N1 (Honda)", 0, 1, 2440103.5, honda, 2440150.5, 1e-12}}},
        {"SBDB CSV", &csv, TELVA_MINOR_FORMAT_SBDB_CSV,
         {{"2P/Encke", 0, 1, 2457296.5, encke, 2457900.5, 1e-12}}},
    };
    for (const Case &c : cases) {
        // Every text is read twice, with its format named and with the format detected, and must
        // give the same results.
        for (int format : {c.format, TELVA_MINOR_FORMAT_AUTO}) {
            telva_minor_file f;
            ASSERT_EQ(telva_minor_read_text(c.text->data(), c.text->size(), format, &f), 0) << c.what;
            // The reason is looked at only if there is a bad line, since otherwise bad[0] does not
            // exist.
            EXPECT_EQ(f.n_bad, 0u) << c.what << ": " << (f.n_bad ? f.bad[0].reason : "");
            // Fatal, because the loop below uses the same index for `want` and the file's
            // elements.
            ASSERT_EQ(f.n, c.want.size()) << c.what;
            for (std::size_t i = 0; i < f.n; ++i) {
                const Expect &w = c.want[i];
                const telva_minor_elements &el = f.elements[i];
                EXPECT_STREQ(el.name, w.name) << c.what;
                EXPECT_EQ(el.number, w.number) << c.what << " " << w.name;
                EXPECT_EQ(el.is_comet, w.comet) << c.what << " " << w.name;
                EXPECT_EQ(el.epoch_tdb, w.epoch) << c.what << " " << w.name;
                int st;
                BodyPtr b(telva_minor_from_elements(&el, TELVA_MINOR_TWO_BODY, nullptr, &st));
                ASSERT_TRUE(b) << c.what << " " << w.name;
                double p[3], v[3];
                ASSERT_EQ(telva_minor_state(b.get(), w.date, p, v), 0);
                V3 re, ve;
                closed_form(w.k, w.date, re, ve);
                EXPECT_LT(dist(p, to_equator(re)), w.tol) << c.what << " " << w.name;
            }
            telva_minor_file_free(&f);
        }
    }
}

TEST(MinorReaders, MalformedLinesGiveLineNumberAndReason) {
    const std::string ceres =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   2.7666190  0 MPO000000  1000  10 1990-2022 0.50 M-v 30h MPCW       0000      (1) Ceres                   20220801";
    auto with = [&](std::size_t col, const char *text) {
        std::string s = ceres;
        s.replace(col - 1, std::strlen(text), text);
        return s;
    };
    struct Case { const char *what; std::string text; int format; long line; const char *reason; };
    const Case cases[] = {
        {"short line", ceres + "\n" + ceres.substr(0, 80) + "\n", TELVA_MINOR_FORMAT_MPCORB, 2, "shorter than 103"},
        {"bad epoch", with(21, "K22Z9") + "\n", TELVA_MINOR_FORMAT_MPCORB, 1, "packed epoch"},
        {"bad designation", with(1, "0 001") + "\n", TELVA_MINOR_FORMAT_MPCORB, 1, "packed designation"},
        {"letters in e", "\n\n" + with(71, "0.07x6358") + "\n", TELVA_MINOR_FORMAT_MPCORB, 3, "eccentricity"},
        {"hyperbolic one-line orbit", with(71, "1.0786358") + "\n", TELVA_MINOR_FORMAT_MPCORB, 1, "not below 1"},
        {"comet type", "0002Q         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke\n",
         TELVA_MINOR_FORMAT_MPC_COMET, 1, "orbit type"},
        {"comet month", "0002P         2017 13 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke\n",
         TELVA_MINOR_FORMAT_MPC_COMET, 1, "perihelion date"},
        {"comet epoch year 2e15", "0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  2e151001  15.4  4.0  2P/Encke\n",
         TELVA_MINOR_FORMAT_MPC_COMET, 1, "bad epoch"},
        {"comet q = 0", "0002P         2017 03 10.0367  0.000000  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke\n",
         TELVA_MINOR_FORMAT_MPC_COMET, 1, "perihelion distance"},
        {"JSON missing e", "{\"fields\":[\"full_name\",\"epoch_mjd\",\"a\",\"i\",\"om\",\"w\",\"ma\"],\"data\":[[\"1 Ceres\",\"59800\",\"2.7\",\"10\",\"80\",\"73\",\"334\"]]}",
         TELVA_MINOR_FORMAT_SBDB_JSON, 1, "no e"},
        {"JSON short row", "{\"fields\":[\"full_name\",\"e\"],\"data\":[[\"a\",\"0.1\"],[\"b\"]]}",
         TELVA_MINOR_FORMAT_SBDB_JSON, 2, "1 values for 2 fields"},
        {"JSON inclination", "{\"fields\":[\"full_name\",\"epoch_mjd\",\"e\",\"a\",\"i\",\"om\",\"w\",\"ma\"],\"data\":[[\"1 Ceres\",\"59800\",\"0.1\",\"2.7\",\"190\",\"80\",\"73\",\"334\"]]}",
         TELVA_MINOR_FORMAT_SBDB_JSON, 1, "inclination"},
        {"JSON broken", "{\"fields\":[\"full_name\"],\"data\":[[\"x\"", TELVA_MINOR_FORMAT_SBDB_JSON, 0, "JSON"},
        {"CSV quote", "full_name,epoch,e,q,i,om,w,tp\n\"2P/Encke,1,2,3,4,5,6,7\n", TELVA_MINOR_FORMAT_SBDB_CSV, 2, "unterminated"},
        {"CSV number", "full_name,epoch,e,q,i,om,w,tp\n2P/Encke,2457296.5,0.85,0x1p-2,11,334,186,2457822.5\n",
         TELVA_MINOR_FORMAT_SBDB_CSV, 2, "no q or a"},
        // Elements that pass the range checks but give no state at their epoch: refused with
        // the line by every reader, as the constructor would refuse them.
        {"CSV q = 1e-300", "full_name,epoch,e,q,i,om,w,tp\n1 Ceres,2460000.5,0.0785,2.55,10.6,80.3,73.5,2459800.5\n"
                           "2 Pallas,2460000.5,0.23,1e-300,34.8,173,310,2459900.5\n",
         TELVA_MINOR_FORMAT_SBDB_CSV, 3, "no finite state"},
        {"JSON q = 1e-300", "{\"fields\":[\"full_name\",\"epoch\",\"e\",\"q\",\"i\",\"om\",\"w\",\"tp\"],\"data\":"
                            "[[\"2 Pallas\",\"2460000.5\",\"0.23\",\"1e-300\",\"34.8\",\"173\",\"310\",\"2459900.5\"]]}",
         TELVA_MINOR_FORMAT_SBDB_JSON, 1, "no finite state"},
        {"comet q = 1e-300", "0002P         2017 03 10.0367  1e-300    0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke\n",
         TELVA_MINOR_FORMAT_MPC_COMET, 1, "no finite state"},
        {"MPCORB a = 1e-300", with(93, "1.0000e-300") + "\n", TELVA_MINOR_FORMAT_MPCORB, 1, "no finite state"},
        {"MPCORB a below 0", with(93, " -2.7666190") + "\n", TELVA_MINOR_FORMAT_MPCORB, 1, "semimajor axis"},
        {"MPCORB node blank", with(49, "         ") + "\n", TELVA_MINOR_FORMAT_MPCORB, 1, "node"},
        // A header closed by dashes counts its lines; a first line that is no orbit, with no
        // dashes after it, is a bad line rather than a header.
        {"MPCORB after its header", "MPCORB\n\nDes'n  H\n-----\n" + ceres + "\n" + with(60, "1x.58680") + "\n",
         TELVA_MINOR_FORMAT_MPCORB, 6, "inclination"},
        {"MPCORB no header", "not an orbit\n" + ceres + "\n", TELVA_MINOR_FORMAT_MPCORB, 1, "shorter than 103"},
    };
    for (const Case &c : cases) {
        telva_minor_file f;
        ASSERT_EQ(telva_minor_read_text(c.text.data(), c.text.size(), c.format, &f), 0) << c.what;
        ASSERT_GE(f.n_bad, 1u) << c.what;
        const telva_minor_bad_line &bad = f.bad[f.n_bad - 1];
        EXPECT_EQ(bad.line, c.line) << c.what << ": " << bad.reason;
        EXPECT_NE(std::strstr(bad.reason, c.reason), nullptr) << c.what << ": " << bad.reason;
        telva_minor_file_free(&f);
    }
    telva_minor_file f;
    EXPECT_EQ(telva_minor_read_text("hello\n", 6, TELVA_MINOR_FORMAT_AUTO, &f), TELVA_MINOR_BAD_ARGUMENT);
    EXPECT_EQ(telva_minor_read_file("/nonexistent/elements", 0, &f), -ENOENT);
    EXPECT_EQ(telva_minor_read_file("/dev/null", 0, &f), -EINVAL);
}

TEST(MinorReaders, NamesAreKeptAsFarAsTheyCanBeRead) {
    // Every reader sets names through one function: UTF-8 as it is, bytes that are not UTF-8
    // read as Latin-1, a character cut by the end of the field dropped; the file is read
    // line by line whatever a name holds.
    const std::string long_ascii(98, 'x');
    const std::string csv_head = "full_name,epoch,e,q,i,om,w,tp\n";
    const std::string orbit = ",2460000.5,0.23,2.1,34.8,173,310,2459900.5\n";
    const std::string comet = "0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  ";
    struct Case { const char *what; std::string text; int format; const char *name; };
    const Case cases[] = {
        {"CSV Latin-1", csv_head + "Mus\xe9" "e" + orbit + "Ceres" + orbit, TELVA_MINOR_FORMAT_SBDB_CSV, "Mus\xc3\xa9" "e"},
        {"CSV Latin-1 at the end", csv_head + "Caf\xe9" + orbit, TELVA_MINOR_FORMAT_SBDB_CSV, "Caf\xc3\xa9"},
        {"CSV UTF-8", csv_head + "Mus\xc3\xa9" "e" + orbit, TELVA_MINOR_FORMAT_SBDB_CSV, "Mus\xc3\xa9" "e"},
        // 98 bytes and a two-byte character: the field ends inside it at byte 99.
        {"CSV UTF-8 cut at 99", csv_head + long_ascii + "\xc3\xa9" + orbit, TELVA_MINOR_FORMAT_SBDB_CSV, long_ascii.c_str()},
        {"comet Latin-1", comet + "C/2020 F3 (Jos\xe9)\n", TELVA_MINOR_FORMAT_MPC_COMET, "C/2020 F3 (Jos\xc3\xa9)"},
        {"comet cut character", comet + "C/2020 F3 (\xe2\x82\n", TELVA_MINOR_FORMAT_MPC_COMET, "C/2020 F3 ("},
        {"JSON Latin-1", "{\"fields\":[\"full_name\",\"epoch\",\"e\",\"q\",\"i\",\"om\",\"w\",\"tp\"],\"data\":"
                         "[[\"M\xfcller\",\"2460000.5\",\"0.23\",\"2.1\",\"34.8\",\"173\",\"310\",\"2459900.5\"]]}",
         TELVA_MINOR_FORMAT_SBDB_JSON, "M\xc3\xbcller"},
    };
    for (const Case &c : cases) {
        telva_minor_file f;
        ASSERT_EQ(telva_minor_read_text(c.text.data(), c.text.size(), c.format, &f), 0) << c.what;
        ASSERT_GE(f.n, 1u) << c.what << ": " << (f.n_bad ? f.bad[0].reason : "");
        EXPECT_STREQ(f.elements[0].name, c.name) << c.what;
        EXPECT_EQ(f.n_bad, 0u) << c.what;
        telva_minor_file_free(&f);
    }
    // The constructors keep the same rule for the names they are given.
    telva_minor_elements el{};
    std::memset(el.name, 'y', sizeof el.name);
    el.name[98] = '\xc3';
    el.name[99] = '\xa9';
    el.q = 2.0;
    el.e = 0.1;
    el.epoch_tdb = el.tp = 2451545.0;
    int st = -1;
    std::unique_ptr<telva_minor_body, BodyDeleter> b(telva_minor_from_elements(&el, TELVA_MINOR_TWO_BODY, nullptr, &st));
    ASSERT_TRUE(b) << st;
    telva_minor_elements back;
    telva_minor_elements_of(b.get(), &back);
    EXPECT_EQ(std::string(back.name), std::string(98, 'y'));
}

// ---- Places through the hook --------------------------------------------------------------

class MinorPlaces : public ::testing::Test {
protected:
    // Registrations outlive the test body, so they are cleared after every test, also after one
    // that a failed ASSERT ended early. Otherwise the check that nothing is registered yet would
    // depend on the order of the tests.
    void TearDown() override { telva_minor_clear(); }
};

TEST_F(MinorPlaces, RegisteredBodyAnswersEveryPlaceFunction) {
    body ceres, earth;
    set_body(1, 1, "Ceres", &ceres);
    set_body(0, 3, "Earth", &earth);
    double ra, dec, dis;
    const double tjd = 2460000.5;
    // 29 is 20 plus the error 9 that readeph reports just below; the batch test further down meets
    // the same offset of 20.
    EXPECT_EQ(app_planet(tjd, &ceres, &earth, &ra, &dec, &dis), 29);  // nothing registered yet
    int err = 0;
    double *six = readeph(1, "Ceres", tjd, &err);
    EXPECT_EQ(err, 9);
    // The caller owns the array that readeph returns. free accepts a null pointer, so the release
    // is right whether or not the error left an array.
    std::free(six);

    const telva_minor_elements el = find_bundled("Ceres");
    int st;
    BodyPtr b(telva_minor_from_elements(&el, TELVA_MINOR_PERTURBED, nullptr, &st));
    ASSERT_EQ(telva_minor_register(b.get(), 1, "Ceres"), 0);

    // readeph gives the body's state, ephemeris adds the Sun's for the barycentre.
    six = readeph(1, "Ceres", tjd, &err);
    ASSERT_EQ(err, 0);
    double p[3], v[3];
    ASSERT_EQ(telva_minor_state(b.get(), tjd, p, v), 0);
    EXPECT_EQ(std::memcmp(six, p, sizeof p), 0);
    std::free(six);
    double bp[3], bv[3], sp[3], sv[3];
    ASSERT_EQ(ephemeris(tjd, &ceres, 0, bp, bv), 0);
    ASSERT_EQ(solarsystem(tjd, 10, 0, sp, sv), 0);
    // Exact equality is meant: the barycentric position has to be this very sum of two doubles.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bp[k], p[k] + sp[k]);

    site_info site{52.0, 4.0, 0.0, 10.0, 1010.0};
    struct Kind { const char *what; short s; double ra, dec, dis; };
    std::vector<Kind> kinds;
    // Captures ra, dec and dis by reference. The place function is an argument of the call, so it
    // has finished and written them before the body of `add` copies them.
    auto add = [&](const char *w, short s) { kinds.push_back({w, s, ra, dec, dis}); };
    // The order of these calls is relied on below, where kinds[0] is the apparent place and
    // kinds[2] the astrometric one.
    add("app", app_planet(tjd, &ceres, &earth, &ra, &dec, &dis));
    add("virtual", virtual_planet(tjd, &ceres, &earth, &ra, &dec, &dis));
    add("astro", astro_planet(tjd, &ceres, &earth, &ra, &dec, &dis));
    add("topo", topo_planet(tjd, &ceres, &earth, 69.0, &site, &ra, &dec, &dis));
    add("local", local_planet(tjd, &ceres, &earth, 69.0, &site, &ra, &dec, &dis));
    for (const Kind &k : kinds) {
        EXPECT_EQ(k.s, 0) << k.what;
        EXPECT_TRUE(k.ra >= 0.0 && k.ra < 24.0 && std::fabs(k.dec) < 90.0) << k.what;
        // Ceres stays roughly 2.55 to 2.98 AU from the Sun and the Earth about 1 AU, so these
        // loose limits in AU would catch a wrong unit.
        EXPECT_GT(k.dis, 1.0) << k.what;
        EXPECT_LT(k.dis, 4.0) << k.what;
    }
    // Apparent and astrometric places differ by aberration, deflection and the date's
    // equator: arcseconds to a fraction of a degree, not more.
    EXPECT_GT(std::fabs(kinds[0].ra - kinds[2].ra) + std::fabs(kinds[0].dec - kinds[2].dec), 1e-4);
    EXPECT_LT(std::fabs(kinds[0].dec - kinds[2].dec), 0.5);
    // The _r function on a fresh context is the same place to the bit.
    telva_context *ctx = telva_context_new(nullptr);
    double ra_r, dec_r, dis_r;
    ASSERT_EQ(app_planet_r(ctx, tjd, &ceres, &earth, &ra_r, &dec_r, &dis_r), 0);
    EXPECT_EQ(ra_r, kinds[0].ra);
    EXPECT_EQ(dec_r, kinds[0].dec);
    EXPECT_EQ(dis_r, kinds[0].dis);

    double mag, phase, elong, r, delta;
    ASSERT_EQ(telva_minor_photometry_r(ctx, tjd, &ceres, &mag, &phase, &elong, &r, &delta), 0);
    EXPECT_GT(mag, 6.0);
    EXPECT_LT(mag, 10.0);
    EXPECT_GE(phase, 0.0);
    // The greatest phase angle of Ceres seen from the Earth is about asin(1.017 / 2.549) = 23.5
    // degrees.
    EXPECT_LT(phase, 25.0);
    EXPECT_GE(elong, 0.0);
    EXPECT_LE(elong, 180.0);
    // The photometry's distance from the Earth is compared with that of the astrometric place;
    // 1e-4 AU is about 15000 km.
    EXPECT_NEAR(delta, kinds[2].dis, 1e-4);
    telva_context_free(ctx);

    // By name alone, for a body without a usable number.
    EXPECT_EQ(telva_minor_unregister(1, "Ceres"), 0);
    // Shows that the first registration is really gone, so the success below can only come from
    // the new one.
    EXPECT_EQ(app_planet(tjd, &ceres, &earth, &ra, &dec, &dis), 29);
    // Registered in lower case and asked in upper case, both with number 0: the match must rest on
    // the name and ignore case. The same body answers, so ra agrees to the bit.
    ASSERT_EQ(telva_minor_register(b.get(), 0, "ceres"), 0);
    body by_name;
    set_body(1, 0, "CERES", &by_name);
    EXPECT_EQ(app_planet(tjd, &by_name, &earth, &ra, &dec, &dis), 0);
    EXPECT_EQ(ra, kinds[0].ra);
}

// A body record names one body, whatever its number and name: two bodies that share both
// keep their own places beside a registration of a third under the same key, and each is
// the place its body gives when registered alone.  The record keeps nothing alive.
TEST_F(MinorPlaces, BodyRecordsNameTheirBodyAndNoOther) {
    body earth;
    set_body(0, 3, "Earth", &earth);
    const double tjd = 2460000.5;
    telva_minor_elements el = find_bundled("Ceres");
    telva_minor_elements other = el;
    other.tp -= 400.0;  // the same orbit, a third of a revolution further on
    int st;
    BodyPtr a(telva_minor_from_elements(&el, TELVA_MINOR_PERTURBED, nullptr, &st));
    BodyPtr b(telva_minor_from_elements(&other, TELVA_MINOR_PERTURBED, nullptr, &st));
    ASSERT_TRUE(a && b);
    body ra_rec, rb_rec, again;
    ASSERT_EQ(telva_minor_body_record(a.get(), &ra_rec), 0);
    ASSERT_EQ(telva_minor_body_record(b.get(), &rb_rec), 0);
    ASSERT_EQ(telva_minor_body_record(a.get(), &again), 0);
    EXPECT_EQ(std::memcmp(&again, &ra_rec, sizeof again), 0);  // the same record every time
    EXPECT_EQ(ra_rec.type, 1);
    EXPECT_EQ(telva_minor_find(ra_rec.number, ra_rec.name), a.get());
    // A registration under (1, "Ceres") of b changes neither record's answer.
    ASSERT_EQ(telva_minor_register(b.get(), 1, "Ceres"), 0);
    body by_key;
    set_body(1, 1, "Ceres", &by_key);
    double ra1, dec1, dis1, ra2, dec2, dis2, rk, dk, sk;
    ASSERT_EQ(app_planet(tjd, &ra_rec, &earth, &ra1, &dec1, &dis1), 0);
    ASSERT_EQ(app_planet(tjd, &rb_rec, &earth, &ra2, &dec2, &dis2), 0);
    ASSERT_EQ(app_planet(tjd, &by_key, &earth, &rk, &dk, &sk), 0);
    EXPECT_GT(std::fabs(ra1 - ra2), 1.0);
    EXPECT_EQ(ra2, rk);
    EXPECT_EQ(dis2, sk);
    telva_minor_unregister(1, "Ceres");
    ASSERT_EQ(telva_minor_register(a.get(), 1, "Ceres"), 0);
    ASSERT_EQ(app_planet(tjd, &by_key, &earth, &rk, &dk, &sk), 0);
    EXPECT_EQ(ra1, rk);
    EXPECT_EQ(dec1, dk);
    telva_minor_clear();  // registrations only: the records still answer
    ASSERT_EQ(app_planet(tjd, &ra_rec, &earth, &rk, &dk, &sk), 0);
    EXPECT_EQ(rk, ra1);
    // The batch and the photometry take records too.
    const body both[2] = {ra_rec, rb_rec};
    double bra[2], bdec[2], bdis[2];
    short bst[2];
    telva_context *ctx = telva_context_new(nullptr);
    ASSERT_EQ(telva_bodies_places(ctx, TELVA_PLACE_APPARENT, tjd, nullptr, 0.0, nullptr, 2, both, bra, bdec, bdis, bst, 1), 0);
    EXPECT_EQ(bra[0], ra1);
    EXPECT_EQ(bra[1], ra2);
    double mag_a, mag_b;
    ASSERT_EQ(telva_minor_photometry_r(ctx, tjd, &ra_rec, &mag_a, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(telva_minor_photometry_r(ctx, tjd, &rb_rec, &mag_b, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(std::isfinite(mag_a) && std::isfinite(mag_b) && mag_a != mag_b);
    telva_context_free(ctx);
    // Gone with its last handle: the record then names nothing (code 9, status 29).
    a.reset();
    EXPECT_EQ(app_planet(tjd, &ra_rec, &earth, &rk, &dk, &sk), 29);
    EXPECT_EQ(telva_minor_find(ra_rec.number, ra_rec.name), nullptr);
    ASSERT_EQ(app_planet(tjd, &rb_rec, &earth, &rk, &dk, &sk), 0);
    EXPECT_EQ(rk, ra2);
    // No registration may take a record's name; null pointers are refused.
    EXPECT_EQ(telva_minor_register(b.get(), 0, ra_rec.name), TELVA_MINOR_BAD_ARGUMENT);
    EXPECT_EQ(telva_minor_body_record(nullptr, &again), TELVA_MINOR_BAD_ARGUMENT);
    EXPECT_EQ(telva_minor_body_record(b.get(), nullptr), TELVA_MINOR_BAD_ARGUMENT);
}

// Many bodies made, given records and freed: the sweeps of the expired records (each time
// the table doubles) leave the record of the body still alive answering.
TEST_F(MinorPlaces, RecordsOfFreedBodiesAreSwept) {
    telva_minor_elements el = find_bundled("Ceres");
    int st;
    BodyPtr keep(telva_minor_from_elements(&el, TELVA_MINOR_TWO_BODY, nullptr, &st));
    body kept;
    ASSERT_EQ(telva_minor_body_record(keep.get(), &kept), 0);
    for (int k = 0; k < 5000; ++k) {
        BodyPtr b(telva_minor_from_elements(&el, TELVA_MINOR_TWO_BODY, nullptr, &st));
        body r;
        ASSERT_EQ(telva_minor_body_record(b.get(), &r), 0);
    }
    double six_p[3], six_v[3];
    EXPECT_EQ(ephemeris(2460000.5, &kept, 1, six_p, six_v), 0);
}

// Records made, read and dropped from eight threads at once (the CI runs this under
// ThreadSanitizer): each thread's bodies answer with their own states, the shared body's
// record answers throughout, and the sweeps never take a live record.
TEST_F(MinorPlaces, RecordsFromManyThreadsAtOnce) {
    const telva_minor_elements el = find_bundled("Ceres");
    int st;
    BodyPtr shared(telva_minor_from_elements(&el, TELVA_MINOR_TWO_BODY, nullptr, &st));
    body shared_rec;
    ASSERT_EQ(telva_minor_body_record(shared.get(), &shared_rec), 0);
    double want[3], wv[3];
    ASSERT_EQ(telva_minor_state(shared.get(), 2460000.5, want, wv), 0);
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                telva_minor_elements mine = el;
                mine.tp -= t * 10.0 + k;
                int s;
                BodyPtr b(telva_minor_from_elements(&mine, TELVA_MINOR_TWO_BODY, nullptr, &s));
                body r;
                double p[3], v[3], q[3], w[3], sp[3], sv[3];
                if (!b || telva_minor_body_record(b.get(), &r) != 0 || telva_minor_state(b.get(), 2460000.5, q, w) != 0 ||
                    ephemeris(2460000.5, &r, 1, p, v) != 0 || std::memcmp(p, q, sizeof p) != 0 ||
                    ephemeris(2460000.5, &shared_rec, 1, sp, sv) != 0 || std::memcmp(sp, want, sizeof sp) != 0)
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

// Every asteroid of the kstars example file (JPL's small-body database export) at one date
// four years from the epoch: finite places, status 0, and each the same bits as its scalar
// place.
TEST_F(MinorPlaces, EveryKstarsAsteroidBatchEqualsScalar) {
    const char *path = "/usr/share/kstars/asteroids.dat";
    telva_minor_file f;
    // The file belongs to an installed program, so its absence skips the test instead of failing
    // it.
    if (telva_minor_read_file(path, TELVA_MINOR_FORMAT_AUTO, &f) != 0) GTEST_SKIP() << path << " absent";
    EXPECT_GT(f.n, 7000u);
    for (size_t k = 0; k < f.n_bad; ++k) std::printf("[ kstars ] line %ld skipped: %s\n", f.bad[k].line, f.bad[k].reason);
    std::vector<body> bodies(f.n);
    // Holds the handles until the end of the test, so the registered bodies are still there for
    // both the batch and the scalar calls.
    std::vector<BodyPtr> keep;
    for (size_t i = 0; i < f.n; ++i) {
        int st;
        keep.emplace_back(telva_minor_from_elements(&f.elements[i], TELVA_MINOR_PERTURBED, nullptr, &st));
        ASSERT_TRUE(keep.back()) << f.elements[i].name;
        // The body's number is a short, and 32768 would wrap to a negative value in the cast.
        // Larger numbers are therefore registered as 0 and found by name.
        const short number = f.elements[i].number <= 32767 ? static_cast<short>(f.elements[i].number) : 0;
        ASSERT_EQ(telva_minor_register(keep.back().get(), number, f.elements[i].name), 0);
        set_body(1, number, f.elements[i].name, &bodies[i]);
    }
    const double tjd = 2459800.5 + 4 * 365.25;
    telva_context *ctx = telva_context_new(nullptr);
    std::vector<double> ra(f.n), dec(f.n), dis(f.n);
    // -1 marks an entry that the batch call never filled in.
    std::vector<short> status(f.n, -1);
    const long failed = telva_bodies_places(ctx, TELVA_PLACE_APPARENT, tjd, nullptr, 0.0, nullptr,
                                            f.n, bodies.data(), ra.data(), dec.data(), dis.data(),
                                            status.data(), 0);
    body earth;
    set_body(0, 3, "Earth", &earth);
    double first, last;
    ASSERT_EQ(telva_context_span(ctx, &first, &last), 0);
    long mismatched = 0, outside = 0;
    for (size_t i = 0; i < f.n; ++i) {
        // An epoch outside the ephemeris file (1927 LA's is 1927) cannot be integrated from.
        const double ep = f.elements[i].epoch_tdb;
        // Only the epoch decides here, since tjd is the same for all. Such a body must fail with
        // its own status while the rest of the batch goes on.
        if (ep < first || ep > last) {
            ++outside;
            EXPECT_EQ(status[i], 20 + TELVA_MINOR_OUT_OF_RANGE) << f.elements[i].name;
        } else {
            EXPECT_EQ(status[i], 0) << f.elements[i].name;
            EXPECT_TRUE(std::isfinite(ra[i]) && std::isfinite(dec[i]) && dis[i] > 0.0) << f.elements[i].name;
        }
        // A new clone for each asteroid keeps anything that a context holds from one body from
        // affecting the next scalar result.
        telva_context *fresh = telva_context_clone(ctx);
        double r1, d1, s1;
        const short s = app_planet_r(fresh, tjd, &bodies[i], &earth, &r1, &d1, &s1);
        telva_context_free(fresh);
        // Exact comparison of status and place, for failed bodies too. NaN differs from itself, so
        // a NaN in any of the three values counts as a mismatch.
        if (s != status[i] || r1 != ra[i] || d1 != dec[i] || s1 != dis[i]) {
            ++mismatched;
            ADD_FAILURE() << f.elements[i].name << " batch differs from scalar";
        }
    }
    EXPECT_EQ(mismatched, 0);
    // The batch returns how many bodies failed, and that must be exactly those whose epoch lies
    // outside the ephemeris.
    EXPECT_EQ(failed, outside);
    std::printf("[ kstars ] %zu asteroids, %ld with an epoch outside the ephemeris\n", f.n, outside);
    telva_context_free(ctx);
    telva_minor_file_free(&f);
}

// A large MPCORB file (synthetic: one real line repeated, 100 MB) read as it comes: every
// line handed out, and the process's peak memory grows by far less than the file.
TEST(MinorReaders, AnMpcorbFileIsReadInBoundedMemory) {
    ephem_test::TempDir dir;
    const std::string path = dir.file("MPCORB.DAT");
    const std::string ceres =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   2.7666190  0 MPO000000  1000  10 1990-2022 0.50 M-v 30h MPCW       0000      (1) Ceres                   20220801\n";
    const long lines = 500000;
    {
        std::FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("MPCORB (synthetic: one line repeated)\n----------\n", f);
        for (long i = 0; i < lines; ++i) std::fputs(ceres.c_str(), f);
        ASSERT_EQ(std::fclose(f), 0);
    }
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    long got = 0, bad = 0;
    const int rc = telva::minor::read_file_each(
        path.c_str(), TELVA_MINOR_FORMAT_AUTO, [&](const telva_minor_elements &el) { got += el.number == 1; },
        [&](const telva::minor::BadLine &) { ++bad; });
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(got, lines);
    EXPECT_EQ(bad, 0);
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    std::printf("[ mpcorb ] %ld lines (%.0f MB) read, peak memory grown by %ld KiB\n", lines,
                lines * ceres.size() / 1e6, grown_kib);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)grown_kib;  // the sanitizers' own bookkeeping of what is freed grows with the work
#else
    EXPECT_LT(grown_kib, 8 * 1024);
#endif
}
