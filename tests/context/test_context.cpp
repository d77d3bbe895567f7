// Contexts: their kept values follow the same reuse rules as the default context's, clone
// and reset do what they promise, the cheaper reset keeps the held record, and a context on
// a file that cannot be used fails every request by status.
#include <gtest/gtest.h>

#include <thread>

#include "context/context.hpp"
#include "place/frames.hpp"
#include "context_test_util.hpp"

using namespace context_test;

namespace {

// Checks what a context remembers between calls by asking at dates a fraction of 1e-6 day apart: a
// reused value comes back unchanged, a recomputed one differs in its last digits. The helpers take
// a context pointer and go through the unsuffixed functions when it is null, so one call sequence
// can run both ways and be compared. Later tests use the same small date steps to see what clone,
// reset and forget_computed_values drop, then turn to contexts with no usable file and to the pure
// frame functions. Call order inside a test matters, because a request also changes what is kept
// for the next.
const char *kBundled = TELVAC_EPHEMERIS_BUILD_PATH;

struct Tilt {
    double mobl, tobl, eq, dpsi, deps;
};

// A null ctx selects the calling thread's default context, so the result then depends on what that
// thread asked before.
Tilt tilt(telva_context *ctx, double d) {
    Tilt t;
    if (ctx)
        earthtilt_r(ctx, d, &t.mobl, &t.tobl, &t.eq, &t.dpsi, &t.deps);
    else
        earthtilt(d, &t.mobl, &t.tobl, &t.eq, &t.dpsi, &t.deps);
    return t;
}

// A sequence of calls that meets every reuse rule at its edge: dates within and beyond
// 1e-6 day of the previous one for earthtilt and get_earth, another home body at a kept date,
// a change of the pole offsets between two places at one date, and a date the file cannot
// answer between two it can.
std::vector<double> rule_sequence(telva_context *ctx) {
    std::vector<double> out;
    const body earth = major_body(3), mars = major_body(4);
    const cat_entry s = star(6.75, -16.7, -3.8, -121.0, 0.379, -7.6);
    // The step 1.8e-6 is 0.9e-6 after the call before it but 1.8e-6 after the first date, so
    // measuring from the last call and measuring from the last evaluation would give different
    // results. 3.1e-6 is 1.3e-6 past its predecessor, its repeat asks the identical date, and 1.0
    // + 1e-7 tests reuse again after a whole-day jump. Dates of this size are spaced about 4.7e-10
    // day apart in a double, so these steps survive the addition to base.
    const double steps[] = {0.0, 0.5e-6, 0.9e-6, 1.8e-6, 3.1e-6, 3.1e-6, 1.0, 1.0 + 1e-7};
    for (double base : {2455197.5, 2458849.9}) {
        for (double step : steps) {
            const double d = base + step;
            const Tilt t = tilt(ctx, d);
            out.insert(out.end(), {t.mobl, t.tobl, t.eq, t.dpsi, t.deps});
            for (const body *home : {&earth, &mars}) {
                double tdb, pb[3], vb[3], ph[3], vh[3];
                const short st = ctx ? get_earth_r(ctx, d, home, &tdb, pb, vb, ph, vh)
                                     : get_earth(d, home, &tdb, pb, vb, ph, vh);
                // One component of three of the vectors is enough here: the comparison is bit for
                // bit, so a state taken from another date or home body shows up.
                out.insert(out.end(), {double(st), tdb, pb[0], vb[1], ph[2]});
            }
            double ra, dec;
            const short st = ctx ? app_star_r(ctx, d, &earth, &s, &ra, &dec)
                                 : app_star(d, &earth, &s, &ra, &dec);
            out.insert(out.end(), {double(st), ra, dec});
        }
        if (ctx)
            cel_pole_r(ctx, 0.03, -0.02);
        else
            cel_pole(0.03, -0.02);
        double ra, dec;
        short st = ctx ? app_star_r(ctx, base, &earth, &s, &ra, &dec)
                       : app_star(base, &earth, &s, &ra, &dec);
        out.insert(out.end(), {double(st), ra, dec});
        st = ctx ? app_star_r(ctx, 2300000.5, &earth, &s, &ra, &dec)
                 : app_star(2300000.5, &earth, &s, &ra, &dec);
        out.insert(out.end(), {double(st), ra, dec});
        // Puts the offsets back to zero so that the second base date starts as the first did. With
        // a null ctx the offsets are process-wide, and leaving them set would also change later
        // tests in this program.
        if (ctx)
            cel_pole_r(ctx, 0.0, 0.0);
        else
            cel_pole(0.0, 0.0);
    }
    return out;
}

TEST(Context, ReuseRulesAreTheDefaultContextsRules) {
    setEphemeris(kBundled);
    std::vector<double> by_default;
    // The default context belongs to the thread, so a new thread starts with nothing kept from
    // earlier tests. The join must come before by_default is read.
    std::thread t([&] { by_default = rule_sequence(nullptr); });  // a fresh default context
    t.join();
    telva_context *ctx = telva_context_new(kBundled);
    const std::vector<double> by_context = rule_sequence(ctx);
    telva_context_free(ctx);
    // Two empty vectors compare as equal, so the comparison below proves something only if the
    // sequence produced values.
    ASSERT_FALSE(by_default.empty());
    EXPECT_EQ(first_difference(by_context, by_default), -1);
}

TEST(Context, KeptValuesFollowTheRules) {
    telva_context *ctx = telva_context_new(kBundled);
    const body earth = major_body(3);
    // earthtilt: within 1e-6 day of the previous call the series is not evaluated again.
    const Tilt a = tilt(ctx, 2455197.5);
    const Tilt b = tilt(ctx, 2455197.5 + 0.5e-6);
    EXPECT_EQ(b.dpsi, a.dpsi);
    EXPECT_EQ(b.deps, a.deps);
    EXPECT_NE(b.mobl, a.mobl) << "the obliquity is of the date asked";
    // This date is 2e-6 from the first call and 1.5e-6 from the second, beyond the limit whichever
    // of them the rule measures from.
    const Tilt c = tilt(ctx, 2455197.5 + 2e-6);
    EXPECT_NE(c.dpsi, a.dpsi);
    // get_earth: within 1e-6 day the kept TDB date is returned.
    double tdb1, tdb2, tdb3, p[3], v[3], ph[3], vh[3];
    ASSERT_EQ(get_earth_r(ctx, 2455197.5, &earth, &tdb1, p, v, ph, vh), 0);
    ASSERT_EQ(get_earth_r(ctx, 2455197.5 + 0.5e-6, &earth, &tdb2, p, v, ph, vh), 0);
    ASSERT_EQ(get_earth_r(ctx, 2455197.5 + 2e-6, &earth, &tdb3, p, v, ph, vh), 0);
    // Exact equality is the evidence of reuse: a TDB computed for the shifted date would differ,
    // as tdb3 does.
    EXPECT_EQ(tdb2, tdb1);
    EXPECT_NE(tdb3, tdb1);
    telva_context_free(ctx);
}

TEST(Context, CloneSharesTheFileAndTheOffsetsNotTheKeptValues) {
    telva_context *ctx = telva_context_new(kBundled);
    const body earth = major_body(3);
    // The offsets are made nonzero before cloning because a new context has zero offsets; with
    // zeros, a clone that lost them would still agree with its source.
    cel_pole_r(ctx, 0.1, -0.05);
    double tdb, p[3], v[3], ph[3], vh[3];
    ASSERT_EQ(get_earth_r(ctx, 2455197.5, &earth, &tdb, p, v, ph, vh), 0);
    telva_context *copy = telva_context_clone(ctx);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(telva_context_ephemeris_status(copy), 0);
    double f1, l1, f2, l2;
    EXPECT_EQ(telva_context_span(ctx, &f1, &l1), 0);
    EXPECT_EQ(telva_context_span(copy, &f2, &l2), 0);
    EXPECT_EQ(f1, f2);
    EXPECT_EQ(l1, l2);
    // The offsets came along.
    EXPECT_EQ(tilt(copy, 2455000.5).dpsi, tilt(ctx, 2455000.5).dpsi);
    // The kept Earth state did not: within 1e-6 day the clone computes its own.
    double tdb_copy, tdb_own;
    // Both contexts are asked at the same shifted date. The original still keeps the state of
    // 2455197.5 and returns its TDB, while the clone has to compute one, so the two answers tell
    // them apart.
    ASSERT_EQ(get_earth_r(copy, 2455197.5 + 0.5e-6, &earth, &tdb_copy, p, v, ph, vh), 0);
    ASSERT_EQ(get_earth_r(ctx, 2455197.5 + 0.5e-6, &earth, &tdb_own, p, v, ph, vh), 0);
    EXPECT_EQ(tdb_own, tdb);
    EXPECT_NE(tdb_copy, tdb);
    // The original is freed first, and the next request is at a date thousands of days away, so
    // the clone has to read another record from the shared file.
    telva_context_free(ctx);
    // The file stays open for the clone.
    ASSERT_EQ(get_earth_r(copy, 2462502.3, &earth, &tdb, p, v, ph, vh), 0);
    telva_context_free(copy);
    // Freeing null must be harmless; callers that use a context only in some cases rely on it.
    telva_context_free(nullptr);
    EXPECT_EQ(telva_context_clone(nullptr), nullptr);
}

TEST(Context, ResetDropsEveryKeptValue) {
    telva_context *ctx = telva_context_new(kBundled);
    const body earth = major_body(3);
    double tdb, tdb2, p[3], v[3], ph[3], vh[3];
    ASSERT_EQ(get_earth_r(ctx, 2455197.5, &earth, &tdb, p, v, ph, vh), 0);
    const Tilt a = tilt(ctx, 2455197.5);
    telva_context_reset(ctx);
    // Without the reset this request, 0.5e-6 day after the previous one, would return the kept TDB
    // unchanged.
    ASSERT_EQ(get_earth_r(ctx, 2455197.5 + 0.5e-6, &earth, &tdb2, p, v, ph, vh), 0);
    EXPECT_NE(tdb2, tdb) << "no kept Earth state";
    const Tilt b = tilt(ctx, 2455197.5 + 0.5e-6);
    EXPECT_NE(b.dpsi, a.dpsi) << "no kept nutation: the series is evaluated at the new date";
    // The reset context computes as a new one does.
    telva_context *fresh = telva_context_new(kBundled);
    // Resets again because the two calls above filled the context anew.
    telva_context_reset(ctx);
    std::vector<double> x, y;
    // Date number 3 is 2455197.5000004, within 1e-6 day of the dates ctx has just served. Anything
    // left over from them would be reused in the first requests and show as a difference from the
    // fresh context.
    run_table(ctx, 3, x);
    run_table(fresh, 3, y);
    EXPECT_EQ(first_difference(x, y), -1);
    telva_context_free(ctx);
    telva_context_free(fresh);
}

TEST(Context, ForgettingComputedValuesKeepsTheHeldRecord) {
    telva_context *ctx = telva_context_new(kBundled);
    const body earth = major_body(3);
    double tdb, tdb2, p[3], v[3], ph[3], vh[3];
    ASSERT_EQ(get_earth_r(ctx, 2455197.5, &earth, &tdb, p, v, ph, vh), 0);
    // Taken by value, so it stays a snapshot of the record's bookkeeping while the context goes on
    // working.
    const telva::ephem::HeldRecord held = ctx->reader.held;
    ASSERT_TRUE(held.held);
    telva::forget_computed_values(*ctx);
    EXPECT_EQ(ctx->reader.held.reads, held.reads);
    EXPECT_EQ(ctx->reader.held.t_beg, held.t_beg);
    // The date is close enough to need the same record, so an unchanged read count afterwards
    // means the new Earth state came from memory and not from the file.
    ASSERT_EQ(get_earth_r(ctx, 2455197.5 + 0.5e-6, &earth, &tdb2, p, v, ph, vh), 0);
    EXPECT_NE(tdb2, tdb) << "the Earth state is computed again";
    EXPECT_EQ(ctx->reader.held.reads, held.reads) << "from the record still held";
    telva_context_free(ctx);
}

TEST(Context, AContextWithoutAnEphemerisOpensNothingAndServesHorizonCoordinates) {
    testing::internal::CaptureStdout();
    telva_context *ctx = telva_context_new_without_ephemeris();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(ctx, nullptr);
    // The status is the same code as for a file that could not be opened, although no open was
    // tried and nothing was printed.
    EXPECT_EQ(telva_context_ephemeris_status(ctx), TELVA_EPH_LOAD_OPEN_OR_DENUM);
    double first = 7, last = 7;
    EXPECT_EQ(telva_context_span(ctx, &first, &last), TELVA_EPH_NOT_LOADED);
    double pos[3] = {7, 7, 7}, vel[3];
    EXPECT_EQ(solarsystem_r(ctx, 2455197.5, 3, 0, pos, vel), TELVA_EPH_NOT_LOADED);
    telva_context *base = telva_context_new(nullptr);
    ASSERT_NE(base, nullptr);
    const site_info site{52.38, 9.72, 60.0, 10.0, 1010.0};
    // One row per context; equ2hor_r writes its results through the row pointers.
    double zd[2][1], az[2][1], rr[2][1], dr[2][1];
    telva_context *ctxs[2] = {ctx, base};
    for (int k = 0; k < 2; ++k) {
        equ2hor_r(ctxs[k], 2455197.5, 66.0, 0.1, 0.2, &site, 6.75, -16.7, 1, zd[k], az[k], rr[k],
                  dr[k]);
    }
    // The results must agree exactly, which shows that the horizon conversion takes nothing from
    // an ephemeris.
    EXPECT_EQ(zd[0][0], zd[1][0]);
    EXPECT_EQ(az[0][0], az[1][0]);
    EXPECT_EQ(rr[0][0], rr[1][0]);
    EXPECT_EQ(dr[0][0], dr[1][0]);
    telva_context_free(base);
    telva_context_free(ctx);
}

TEST(Context, AFileThatCannotBeUsedFailsEveryRequest) {
    // Capture has to start before the context is made, since the message is printed during
    // creation.
    testing::internal::CaptureStdout();
    telva_context *ctx = telva_context_new("/nonexistent/telvac/de405.bin");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n Unable to open ephemeris file: /nonexistent/telvac/de405.bin.\n");
    // A failed load still yields a context that must be freed; the failure is reported through
    // statuses, not through a null pointer.
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(telva_context_ephemeris_status(ctx), TELVA_EPH_LOAD_OPEN_OR_DENUM);
    // Starting from 7 makes a written zero distinguishable from an output left alone.
    double first = 7, last = 7;
    EXPECT_EQ(telva_context_span(ctx, &first, &last), TELVA_EPH_NOT_LOADED);
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(last, 0.0);
    const body earth = major_body(3), mars = major_body(4);
    const cat_entry s = star(6.75, -16.7, 0, 0, 0, 0);
    double pos[3] = {7, 7, 7}, vel[3], ra = 7, dec = 7, dis = 7;
    EXPECT_EQ(solarsystem_r(ctx, 2455197.5, 3, 0, pos, vel), TELVA_EPH_NOT_LOADED);
    // The failure conventions differ: solarsystem_r leaves the position untouched, while the place
    // functions below set their outputs to zero.
    EXPECT_EQ(pos[0], 7.0);
    EXPECT_EQ(app_star_r(ctx, 2455197.5, &earth, &s, &ra, &dec), TELVA_EPH_NOT_LOADED);
    EXPECT_EQ(ra, 0.0);
    // Planet places add 10 to the ephemeris status, whereas app_star_r passes it on as it is.
    EXPECT_EQ(app_planet_r(ctx, 2455197.5, &mars, &earth, &ra, &dec, &dis),
              10 + TELVA_EPH_NOT_LOADED);
    EXPECT_EQ(dis, 0.0);
    telva_context_free(ctx);
}

// The frames made by the pure functions, from get_earth's state and earthtilt's values, give
// the places of the library bit for bit: apparent and topocentric stars, apparent planets.
TEST(Context, FramesMadeByPureFunctionsGiveThePlaces) {
    using namespace telva::place;
    const body earth = major_body(3);
    const cat_entry s = star(18.6, 38.8, 1.7, 28.6, 0.13, -13.5);
    const site_info where{-30.17, -70.8, 2200.0, 5.0, 780.0};
    for (double tjd : {2455197.5, 2462502.3}) {
        telva_context *ctx = telva_context_new(kBundled);
        HomeState e;
        ASSERT_EQ(get_earth_r(ctx, tjd, &earth, &e.tdb, e.peb.data(), e.veb.data(),
                              e.pes.data(), e.ves.data()), 0);
        // This local hides the helper function tilt() for the rest of the loop body.
        telva::EarthTilt tilt;
        // The angles are taken at the TDB date that get_earth_r returned, not at tjd; using tjd
        // would give slightly different angles and break the bit-for-bit match.
        earthtilt_r(ctx, e.tdb, &tilt.mobl, &tilt.tobl, &tilt.eq, &tilt.dpsi, &tilt.deps);
        // The context can go now: from here on the frames are built from e and tilt alone.
        telva_context_free(ctx);
        const DateFrame frame = make_date_frame(e, tilt);

        Vec3 p1, v1, p2, geo;
        double lt;
        star_vectors(s, p1, v1);
        // Moves the star from the epoch kT0 to the date. p2 does not depend on the observer, so
        // the topocentric part below reuses it.
        proper_motion(telva::kT0, p1, v1, e.tdb, p2);

        const ObserverFrame centre = make_observer_frame(e.peb, e.veb, e.pes);
        bary_to_geo(p2, centre.pob, geo, lt);
        double ra, dec, lra, ldec;
        observed_direction(frame, centre, geo, lt, PlaceKind::kApparent, ra, dec);
        // The library's answer comes from a fresh context, so no value kept by the calls above can
        // influence it.
        telva_context *fresh = telva_context_new(kBundled);
        ASSERT_EQ(app_star_r(fresh, tjd, &earth, &s, &lra, &ldec), 0);
        telva_context_free(fresh);
        EXPECT_EQ(ra, lra) << tjd;
        EXPECT_EQ(dec, ldec) << tjd;

        // The 69.0 must equal the value given to topo_star_r below. Site holds a pointer to where,
        // which therefore has to outlive it.
        const Site site{69.0, &where};
        Vec3 pog, vog, pob, vob, poh;
        // The site vectors take tjd, unlike the star and the tilt, which use e.tdb.
        site_vectors(frame, tjd, site, pog, vog);
        surface_position(e, pog, vog, pob, vob, poh);
        const ObserverFrame at_site = make_observer_frame(pob, vob, poh);
        // Only the observer has changed: the same star position is now seen from the site, which
        // gives a new direction and light time for the same date frame.
        bary_to_geo(p2, at_site.pob, geo, lt);
        observed_direction(frame, at_site, geo, lt, PlaceKind::kApparent, ra, dec);
        fresh = telva_context_new(kBundled);
        ASSERT_EQ(topo_star_r(fresh, tjd, &earth, 69.0, &s, &where, &lra, &ldec), 0);
        telva_context_free(fresh);
        EXPECT_EQ(ra, lra) << tjd;
        EXPECT_EQ(dec, ldec) << tjd;
    }
}

}  // namespace
