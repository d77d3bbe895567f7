// A satellite's body record through the functions that take a body: the batches and the
// scalar place functions give telva_satellite_radec's places to the bit, for each kind of
// place and both model profiles; a freed handle's record, a decayed orbit and a kind that is
// not a satellite's give their statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "telva.h"
#include "telva_civil.h"
#include "telva_minor.h"
#include "telva_model.h"
#include "telva_r.h"
#include "telva_satellite.h"

namespace {

// In the two-line element format the field 08264.51782528 is the epoch: day 264.518 of 2008, or 20
// September about 12:26 UTC. The dates used in the tests below lie one to two days after it.
const char *kLeo[2] = {"1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
                       "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"};
// The drag field 13519-0 reads as 0.13519, a very strong drag, which is why this orbit can serve
// as one that ends within half a day of its epoch.
const char *kDecaying[2] = {"1 29141U 85108AA  06170.26783845  .99999999  00000-0  13519-0 0   718",
                            "2 29141  82.4288 273.4882 0015848 277.2124  83.9133 15.93343074  6828"};

// The deleters free the handles even when an ASSERT leaves a test early. Tests also call reset()
// to end a handle at a chosen moment while its body record lives on.
struct SatFree {
    void operator()(telva_satellite *s) const { telva_satellite_free(s); }
};
struct CtxFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using SatPtr = std::unique_ptr<telva_satellite, SatFree>;
using CtxPtr = std::unique_ptr<telva_context, CtxFree>;

// GoogleTest's ASSERT macros need a function returning void, so a parse failure is only recorded
// here and callers must check the returned pointer themselves.
SatPtr make(const char *const lines[2]) {
    telva_satellite_elements e;
    EXPECT_EQ(telva_tle_parse(lines[0], lines[1], 0, &e, nullptr, 0), 0);
    int status = -1;
    return SatPtr(telva_satellite_new(&e, TELVA_SGP4_WGS72, TELVA_SGP4_IMPROVED, &status));
}

void split(double jd, double low, double &day, double &fraction) {
    // Julian days begin at noon, so the half-day shifts find the preceding midnight: 2454731.27
    // gives day 2454730.5 and fraction 0.77. The low part is added to the small fraction only,
    // because a double near 2.45 million resolves no better than about 40 microseconds.
    day = std::floor(jd - 0.5) + 0.5;
    fraction = (jd - day) + low;
}

// The instant the record's place takes for a TT date (telva_satellite.h): UTC with the rest
// its double leaves, UT1 as an exact sum.
telva_satellite_sky_instant instant_of(double tjd, double deltat, bool site_kind) {
    telva_satellite_sky_instant t{};
    double utc = 0.0, tt1 = 0.0, tt2 = 0.0;
    tt_to_utc(tjd, &utc);
    double dt = deltat;
    // Kinds without a site have no delta T argument in their scalar functions, so it is looked up
    // for the date. Site kinds use the caller's value.
    if (!site_kind) {
        double sigma;
        short source;
        delta_t(utc, &dt, &sigma, &source);
    }
    // Converting the rounded UTC back to TT in two parts shows how much of tjd it failed to carry.
    // That remainder, (tjd - tt1) - tt2, becomes the low part of UTC.
    const double start = std::floor(utc - 0.5) + 0.5;
    utc_to_tt2(start, utc - start, &tt1, &tt2);
    split(utc, (tjd - tt1) - tt2, t.utc_high, t.utc_low);
    // This is the error-free sum of two doubles: bp is the part of b that reached ut1, and the
    // next line's expression recovers exactly what rounding dropped. The order of operations
    // matters, since algebraic simplification would turn the correction into zero.
    const double b = -dt / 86400.0, ut1 = tjd + b, bp = ut1 - tjd;
    split(ut1, (tjd - (ut1 - bp)) + (b - bp), t.ut1_high, t.ut1_low);
    split(tjd, 0.0, t.tt_high, t.tt_low);
    return t;
}

// The reference places come from telva_satellite_radec at instants rebuilt by instant_of. The
// threaded batch, the scalar functions and the batch of several bodies are then compared with
// exact equality, so even a different order of arithmetic would show.
TEST(SatelliteBody, PlacesOfTheRecordAreThoseOfRadec) {
    SatPtr sat = make(kLeo);
    ASSERT_TRUE(sat);
    body rec, again;
    ASSERT_EQ(telva_satellite_body_record(sat.get(), &rec), 0);
    ASSERT_EQ(telva_satellite_body_record(sat.get(), &again), 0);
    EXPECT_EQ(rec.type, TELVA_BODY_SATELLITE);
    // memcmp covers every byte, padding and the unused end of the name included, so two records of
    // one handle must be identical throughout.
    EXPECT_EQ(std::memcmp(&rec, &again, sizeof rec), 0);
    site_info site{51.48, -0.3, 46.0, 10.0, 1010.0};
    body earth;
    set_body(0, 3, "Earth", &earth);

    const size_t n = 40;
    std::vector<double> tjd(n), deltat(n);
    for (size_t i = 0; i < n; ++i) {
        tjd[i] = 2454731.27 + 0.0007 * static_cast<double>(i);  // a pass over the site, a minute apart
        // Delta T changes from element to element, from 65.60 to 65.99 s, so a batch that reused
        // the first value for the whole array would fail.
        deltat[i] = 65.6 + 0.01 * static_cast<double>(i);
    }
    struct Case {
        int kind;
        bool site, of_date;
    };
    // The site flag decides whether an observer is passed and where delta T comes from, and
    // of_date picks the frame asked of the reference function. Apparent and topocentric places are
    // of date, while the other three are in the celestial frame.
    const Case cases[] = {{TELVA_PLACE_ASTROMETRIC, false, false}, {TELVA_PLACE_VIRTUAL, false, false},
                          {TELVA_PLACE_APPARENT, false, true}, {TELVA_PLACE_TOPOCENTRIC, true, true},
                          {TELVA_PLACE_LOCAL, true, false}};
    for (int model : {TELVA_MODEL_IAU1976, TELVA_MODEL_IAU2006}) {
        // A new context for each model keeps state from one profile out of the other. It has no
        // ephemeris, so these places must be computable without one.
        CtxPtr ctx(telva_context_new_without_ephemeris());
        ASSERT_TRUE(ctx);
        ASSERT_EQ(telva_context_set_model(ctx.get(), model), 0);
        for (const Case &c : cases) {
            std::vector<telva_satellite_sky_instant> when(n);
            for (size_t i = 0; i < n; ++i) when[i] = instant_of(tjd[i], deltat[i], c.site);
            std::vector<double> ra0(n), dec0(n), km(n);
            std::vector<int> st0(n);
            ASSERT_EQ(telva_satellite_radec(ctx.get(), sat.get(), c.site ? &site : nullptr, TELVA_ELLIPSOID_WGS84, n,
                                            when.data(), c.of_date ? TELVA_SKY_OF_DATE : TELVA_SKY_CELESTIAL, 1,
                                            ra0.data(), dec0.data(), km.data(), st0.data()),
                      0);
            // The thread count may not change a single bit of the result.
            for (int threads : {1, 3, 0}) {
                std::vector<double> ra(n), dec(n), dis(n);
                // Starting from -1 makes an element that the batch never reached fail the status
                // check.
                std::vector<short> st(n, -1);
                ASSERT_EQ(telva_body_places(ctx.get(), c.kind, &rec, nullptr, n, {tjd.data(), 1},
                                            {deltat.data(), 1}, c.site ? &site : nullptr, ra.data(), dec.data(),
                                            dis.data(), st.data(), threads),
                          0);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(st[i], 0);
                    ASSERT_EQ(ra[i], ra0[i]) << "kind " << c.kind << " model " << model << " element " << i;
                    ASSERT_EQ(dec[i], dec0[i]);
                    // The reference gives kilometres and the batch gives astronomical units. Exact
                    // equality needs this very division, since multiplying by a reciprocal could
                    // differ in the last bit.
                    ASSERT_EQ(dis[i], km[i] / TELVA_KMAU);
                }
            }
            // The scalar functions of the kind, the same bits.
            const size_t i = 17;
            double ra = 0, dec = 0, dis = 0;
            // If no case of the switch matched, the -1 would remain and fail the check below.
            short s = -1;
            switch (c.kind) {
            case TELVA_PLACE_ASTROMETRIC: s = astro_planet_r(ctx.get(), tjd[i], &rec, &earth, &ra, &dec, &dis); break;
            case TELVA_PLACE_VIRTUAL: s = virtual_planet_r(ctx.get(), tjd[i], &rec, &earth, &ra, &dec, &dis); break;
            case TELVA_PLACE_APPARENT: s = app_planet_r(ctx.get(), tjd[i], &rec, &earth, &ra, &dec, &dis); break;
            case TELVA_PLACE_TOPOCENTRIC:
                s = topo_planet_r(ctx.get(), tjd[i], &rec, &earth, deltat[i], &site, &ra, &dec, &dis);
                break;
            case TELVA_PLACE_LOCAL:
                s = local_planet_r(ctx.get(), tjd[i], &rec, &earth, deltat[i], &site, &ra, &dec, &dis);
                break;
            }
            EXPECT_EQ(s, 0);
            EXPECT_EQ(ra, ra0[i]);
            EXPECT_EQ(dec, dec0[i]);
        }
        // One date, the record twice among other records of satellites.
        std::vector<body> many = {rec, rec};
        // Giving the same record twice checks that a repeated satellite gets its full result in
        // both places, equal to the single call for the same date, delta T and site.
        double ra[2], dec[2], dis[2];
        short st[2];
        ASSERT_EQ(telva_bodies_places(ctx.get(), TELVA_PLACE_TOPOCENTRIC, tjd[5], nullptr, deltat[5], &site, 2,
                                      many.data(), ra, dec, dis, st, 0),
                  0);
        double one_ra, one_dec, one_dis;
        ASSERT_EQ(topo_planet_r(ctx.get(), tjd[5], &rec, &earth, deltat[5], &site, &one_ra, &one_dec, &one_dis), 0);
        EXPECT_EQ(ra[0], one_ra);
        EXPECT_EQ(ra[1], one_ra);
        EXPECT_EQ(dis[1], one_dis);
    }
}

TEST(SatelliteBody, FailuresAsStatuses) {
    CtxPtr ctx(telva_context_new_without_ephemeris());
    ASSERT_TRUE(ctx);
    body earth;
    set_body(0, 3, "Earth", &earth);
    // The ones make the zeros checked after the failed call meaningful: a failure has to clear the
    // outputs, not leave them as they were.
    double ra = 1, dec = 1, dis = 1;

    // A decaying orbit: a place near its epoch, none once below the surface.
    SatPtr down = make(kDecaying);
    ASSERT_TRUE(down);
    body rec;
    ASSERT_EQ(telva_satellite_body_record(down.get(), &rec), 0);
    telva_satellite_elements e;
    ASSERT_EQ(telva_satellite_elements_of(down.get(), &e), 0);
    // The epoch is in UTC. In June 2006 TT was ahead of it by 33 leap seconds plus 32.184 s, which
    // is 65.184 s or about 0.00075 day.
    const double epoch_tt = e.epoch_jd + e.epoch_fraction + 65.184 / 86400.0;
    EXPECT_EQ(app_planet_r(ctx.get(), epoch_tt + 0.01, &rec, &earth, &ra, &dec, &dis), 0);
    EXPECT_GT(dis, 0.0);
    const short late = app_planet_r(ctx.get(), epoch_tt + 0.5, &rec, &earth, &ra, &dec, &dis);
    // The status is a base value plus the propagator's own code. The two bounds accept any code
    // from 1 up to TELVA_SGP4_DECAYED, so the test does not insist on which one ends this orbit.
    EXPECT_GT(late, TELVA_SATELLITE_PLACE);
    EXPECT_LE(late, TELVA_SATELLITE_PLACE + TELVA_SGP4_DECAYED);
    EXPECT_EQ(ra, 0.0);
    EXPECT_EQ(dis, 0.0);

    // The modern profile's intermediate kinds are not a satellite's.
    ASSERT_EQ(telva_context_set_model(ctx.get(), TELVA_MODEL_IAU2006), 0);
    const double t = epoch_tt + 0.01;
    short st = -1;
    // The call returns 1 here, and the reason is found in the element's own status.
    EXPECT_EQ(telva_body_places(ctx.get(), TELVA_PLACE_INTERMEDIATE, &rec, nullptr, 1, {&t, 0}, {nullptr, 0},
                                nullptr, &ra, &dec, &dis, &st, 1),
              1);
    EXPECT_EQ(st, TELVA_SATELLITE_NOT_A_KIND);

    // A freed handle's record names nothing.
    down.reset();
    // The date is one that gave a place while the handle lived, so the freed handle is the only
    // reason left for the failure. The record itself is a plain copy and still holds its old
    // bytes.
    EXPECT_EQ(app_planet_r(ctx.get(), t, &rec, &earth, &ra, &dec, &dis), TELVA_SATELLITE_NO_BODY);
    // Nor does a record of the type with a name no handle gave.
    body forged = rec;
    // The type stays that of a satellite and only the name is changed, so the type alone must not
    // be enough to find one. The \x1b escape ends before the s, which is not a hex digit.
    std::strcpy(forged.name, "\x1bsatellite ffffff");
    EXPECT_EQ(app_planet_r(ctx.get(), t, &forged, &earth, &ra, &dec, &dis), TELVA_SATELLITE_NO_BODY);
    EXPECT_EQ(telva_satellite_body_record(nullptr, &rec), TELVA_SATELLITE_BAD_ARGUMENT);
}

} // namespace

namespace {

// rise_transit_set_r takes the record and gives the satellite's passes: rise and set where
// the window does not cut the pass, the culmination as the transit, in time order.
TEST(SatelliteBody, EventsAreThePasses) {
    SatPtr sat = make(kLeo);
    ASSERT_TRUE(sat);
    body rec;
    ASSERT_EQ(telva_satellite_body_record(sat.get(), &rec), 0);
    CtxPtr ctx(telva_context_new_without_ephemeris());
    ASSERT_TRUE(ctx);
    const site_info site{51.48, -0.3, 46.0, 10.0, 1010.0};
    const double t0 = 2454731.0, t1 = t0 + 1.0;  // 2008-09-21 12h UTC, a day

    // The passes with the time scales the events take (those of the window's start).
    double tt = 0, dt = 0, sigma = 0;
    short source = 0;
    // Both time scale offsets are taken once, at t0, and kept for the whole day. Exact equality
    // with the events depends on using the same fixed offsets.
    utc_to_tt(t0, &tt);
    delta_t(t0, &dt, &sigma, &source);
    telva_pass_options opt{};
    opt.tt_minus_utc = (tt - t0) * 86400.0;
    // UT1-UTC is (TT-UTC) minus (TT-UT1): with 65.184 s and a delta T near 65.6 s it comes to
    // about -0.4 s.
    opt.ut1_minus_utc = opt.tt_minus_utc - dt;
    opt.standard_magnitude = NAN;
    opt.ellipsoid = TELVA_ELLIPSOID_WGS84;
    std::vector<telva_satellite_pass> passes(32);
    int model = -1;
    const long n = telva_satellite_passes(ctx.get(), sat.get(), &site, t0, 0.0, t1, 0.0, &opt, passes.data(),
                                          passes.size(), &model);
    ASSERT_GE(n, 3);
    ASSERT_EQ(model, 0);
    std::vector<telva_event> want;
    for (long k = 0; k < n; ++k) {
        const telva_satellite_pass &p = passes[static_cast<size_t>(k)];
        // A pass already under way at t0 has no rise to report, just as one still under way at t1
        // has no set. Pushing rise, culmination and set pass by pass keeps the list in time order.
        // Adding the high and low parts rounds each instant to the single double that an event
        // carries.
        if (!p.rise_at_start) want.push_back({TELVA_EVENT_RISE, p.rise.utc_high + p.rise.utc_low, p.rise.altitude, p.rise.azimuth});
        want.push_back({TELVA_EVENT_TRANSIT, p.culmination.utc_high + p.culmination.utc_low, p.culmination.altitude,
                        p.culmination.azimuth});
        if (!p.set_at_end) want.push_back({TELVA_EVENT_SET, p.set.utc_high + p.set.utc_low, p.set.altitude, p.set.azimuth});
    }
    std::vector<telva_event> got(64);
    int count = -1;
    short always = -1;
    EXPECT_EQ(rise_transit_set_r(ctx.get(), &rec, nullptr, &site, t0, t1, TELVA_EV_RISE_SET | TELVA_EV_TRANSIT,
                                 got.data(), static_cast<int>(got.size()), &count, &always),
              TELVA_CIVIL_OK);
    ASSERT_EQ(count, static_cast<int>(want.size()));
    EXPECT_EQ(always, TELVA_EV_RISES_AND_SETS);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].jd_utc, want[i].jd_utc) << i;
        EXPECT_EQ(got[i].altitude, want[i].altitude) << i;
        if (i > 0) {
            EXPECT_LT(got[i - 1].jd_utc, got[i].jd_utc);
        }
    }
    // Fewer places than events: the first ones and the warning.
    EXPECT_EQ(rise_transit_set_r(ctx.get(), &rec, nullptr, &site, t0, t1, TELVA_EV_RISE_SET, got.data(), 2, &count,
                                 nullptr),
              TELVA_EV_TRUNCATED);
    // The count is the number of events stored, not the number found. The call also shows that the
    // last output may be null.
    EXPECT_EQ(count, 2);
    // Never above a site beyond its reach.
    const site_info north{85.0, 0.0, 0.0, 10.0, 1010.0};
    // The orbit's inclination of 51.6 degrees keeps the satellite at least 33 degrees of arc from
    // latitude 85. From roughly 350 km up it can be seen only within about 19 degrees, so it never
    // rises there.
    EXPECT_EQ(rise_transit_set_r(ctx.get(), &rec, nullptr, &north, t0, t1, TELVA_EV_RISE_SET, got.data(), 4, &count,
                                 &always),
              TELVA_CIVIL_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(always, TELVA_EV_NEVER_UP);
    // Twilight and the weather's refraction are not a satellite's; nor is a freed handle's record.
    for (short options : {short(TELVA_EV_RISE_SET | TELVA_EV_TWILIGHT), short(TELVA_EV_RISE_SET | TELVA_EV_WEATHER)}) {
        // Each refused flag is joined to TELVA_EV_RISE_SET, which was accepted on its own above,
        // so the refusal must come from the added flag.
        EXPECT_EQ(rise_transit_set_r(ctx.get(), &rec, nullptr, &site, t0, t1, options, got.data(), 4, &count, nullptr),
                  TELVA_CIVIL_BAD_ARGUMENT);
    }
    // Here the record outlives its handle again, but the event search reports a bad argument where
    // the place functions give TELVA_SATELLITE_NO_BODY.
    sat.reset();
    EXPECT_EQ(rise_transit_set_r(ctx.get(), &rec, nullptr, &site, t0, t1, TELVA_EV_RISE_SET, got.data(), 4, &count,
                                 nullptr),
              TELVA_CIVIL_BAD_ARGUMENT);
}

} // namespace
