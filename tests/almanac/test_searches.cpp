// The almanac's stationary points, nodes, apsides, least separations and occultations through
// the C interface: the events at their definitions on exact places, the kinds in turn, a
// window split in two giving the same events, the same bits on contexts in threads, and the
// statuses.  (Their tables against Skyfield and the brute-force search of occultations are in
// tests/python/telva/test_almanac_searches.py.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "almanac/almanac.hpp"
#include "almanac/search_places.hpp"
#include "context/context.hpp"
#include "telva_almanac.h"
#include "telva_model.h"
#include "telva_r.h"

namespace {

// Runs searches of the C interface over fixed windows and judges each event against places
// computed afresh at its date. A table gives each search one common call form, its expected kinds
// and a window length; a shared runner supplies the buffer and trims it to the count, and the
// tests loop over the table. Occultations take a site and report other fields, so they have a
// runner of their own. Contexts are held by an owning pointer that frees them at the end of the
// scope, after the searches and place lookups that use them.
struct CtxFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using Ctx = std::unique_ptr<telva_context, CtxFree>;

// When telva_context_new gives null the model call is skipped and the empty pointer returned;
// unique_ptr does not run its deleter on null. The model is chosen here, before any search, so a
// test sees one model throughout the life of its context.
Ctx context(int model) {
    Ctx c(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
    if (c) telva_context_set_model(c.get(), model);
    return c;
}

// The zero initialisation gives a defined value to whatever set_body leaves alone. The name is the
// same for all, so only the number tells these bodies apart.
body make_body(short number) {
    body b{};
    set_body(0, number, "body", &b);
    return b;
}

// Right ascension is in hours and declination in degrees: 13.41988313 h is 201.298 degrees. The
// star lies about 2 degrees from the ecliptic, inside the band of some 5 degrees that the Moon's
// path sweeps, so the Moon can cover it.
cat_entry spica() {
    cat_entry s{};
    make_cat_entry("FK5", "Spica", 0, 13.41988313, -11.16132203, -0.278, -2.83, 0.0131, 1.0, &s);
    return s;
}

// One search of a window: (ctx, start, end, events, capacity, count).
using Window = std::function<short(telva_context *, double, double, telva_almanac_event *, int, int *)>;

// The count starts at -1 and is clamped at zero, so a search that never writes it yields an empty
// vector instead of a huge size. Status is overwritten by each call; read it before reusing the
// same variable.
std::vector<telva_almanac_event> run(const Window &search, telva_context *ctx, double a, double b, short &status) {
    std::vector<telva_almanac_event> out(2000);
    int n = -1;
    status = search(ctx, a, b, out.data(), static_cast<int>(out.size()), &n);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

// The span must hold at least two events from 2451544.5, which the definition test demands, and at
// least one from 2451545.0, or the zero-capacity call in Statuses would not report truncation. The
// second letter of the name also matters: the definition test uses it to tell Mars from Mercury.
struct Case {
    const char *name;
    Window search;
    short first_kind, second_kind;  // the kinds in turn (least separations: one kind)
    double span;                    // days of the window
};

// Static storage lets the lambdas of kCases take the addresses of these bodies without capturing
// anything.
const body kMars = make_body(4), kMercury = make_body(1), kMoon = make_body(11), kVenus = make_body(2),
           kJupiter = make_body(5);

// std::function gives the lambdas that bind a body and the plain function telva_moon_nodes one
// type. Putting the same kind in both slots, as the last entry does, turns off the check that
// kinds alternate.
const std::vector<Case> kCases = {
    {"Mars stations",
     [](telva_context *c, double a, double b, telva_almanac_event *e, int n, int *k) {
         return telva_stationary_points(c, &kMars, a, b, e, n, k);
     },
     TELVA_ALMANAC_STATIONARY_RETROGRADE, TELVA_ALMANAC_STATIONARY_DIRECT, 3000.0},
    {"Mercury stations",
     [](telva_context *c, double a, double b, telva_almanac_event *e, int n, int *k) {
         return telva_stationary_points(c, &kMercury, a, b, e, n, k);
     },
     TELVA_ALMANAC_STATIONARY_RETROGRADE, TELVA_ALMANAC_STATIONARY_DIRECT, 700.0},
    {"Moon nodes", telva_moon_nodes, TELVA_ALMANAC_ASCENDING_NODE, TELVA_ALMANAC_DESCENDING_NODE, 400.0},
    {"Mercury apsides",
     [](telva_context *c, double a, double b, telva_almanac_event *e, int n, int *k) {
         return telva_planet_apsides(c, &kMercury, a, b, e, n, k);
     },
     TELVA_ALMANAC_PERIHELION, TELVA_ALMANAC_APHELION, 700.0},
    {"Venus and Jupiter",
     [](telva_context *c, double a, double b, telva_almanac_event *e, int n, int *k) {
         // The second object is either a body or a star; the null here is the star's place.
         // Statuses checks that giving both or neither is refused.
         return telva_least_separations(c, &kVenus, &kJupiter, nullptr, a, b, e, n, k);
     },
     TELVA_ALMANAC_LEAST_SEPARATION, TELVA_ALMANAC_LEAST_SEPARATION, 3000.0},
};

// At every event the quantity that defines it is at its level on exact places: the
// longitude's rate at zero (its values 0.1 day on both sides on either side of the event's),
// the Moon's latitude zero, the distance and the separation above their values 0.01 day
// away (below for aphelia); the kinds alternate.
TEST(AlmanacSearches, EveryEventIsAtItsDefinitionAndTheKindsAlternate) {
    const double a = 2451544.5;
    for (int model : {TELVA_MODEL_IAU1976, TELVA_MODEL_IAU2006}) {
        Ctx ctx = context(model);
        for (const Case &c : kCases) {
            SCOPED_TRACE(std::string(c.name) + " model " + std::to_string(model));
            short st = -1;
            const auto found = run(c.search, ctx.get(), a, a + c.span, st);
            ASSERT_EQ(st, TELVA_ALMANAC_OK);
            ASSERT_GE(found.size(), 2u);
            // Places are asked for in days from this origin, so an event's tt2 can be passed on
            // directly. The origin must therefore equal the start of the window.
            telva::almanac::SearchPlaces p{*ctx, a};
            for (std::size_t i = 0; i < found.size(); ++i) {
                const telva_almanac_event &e = found[i];
                // tt1 repeats the window's start and tt2 carries the days since. A single double
                // near 2451544.5 resolves only about 4.7e-10 day (40 microseconds); the split
                // keeps a finer fraction.
                EXPECT_EQ(e.tt1, a);
                if (i > 0) {
                    EXPECT_GT(e.tt2, found[i - 1].tt2);
                    if (c.first_kind != c.second_kind) {
                        EXPECT_NE(e.kind, found[i - 1].kind);
                    }
                }
                EXPECT_TRUE(e.kind == c.first_kind || e.kind == c.second_kind);
                const double t = e.tt2;
                switch (e.kind) {
                case TELVA_ALMANAC_STATIONARY_RETROGRADE:
                case TELVA_ALMANAC_STATIONARY_DIRECT: {
                    // Both station cases report the same kinds, so the name decides the body: the
                    // second letter is 'a' in Mars and 'e' in Mercury. A new station case needs
                    // this choice extended.
                    const body &b = c.name[1] == 'a' ? kMars : kMercury;
                    const double l0 = p.body(b, t - 0.1, false).longitude, l1 = p.body(b, t, false).longitude,
                                 l2 = p.body(b, t + 0.1, false).longitude;
                    // The remainder keeps a step across 0 degrees small: from 359.99 to 0.01 the
                    // plain difference is -359.98, which becomes 0.02. Without it the sign would
                    // be wrong there.
                    const double before = std::remainder(l1 - l0, 360.0), after = std::remainder(l2 - l1, 360.0);
                    // Retrograde: growing before, falling after; direct: the reverse.
                    EXPECT_EQ(before > 0.0, e.kind == TELVA_ALMANAC_STATIONARY_RETROGRADE);
                    EXPECT_EQ(after < 0.0, e.kind == TELVA_ALMANAC_STATIONARY_RETROGRADE);
                    EXPECT_NEAR(e.quantity, l1, 1e-9);
                    break;
                }
                case TELVA_ALMANAC_ASCENDING_NODE:
                case TELVA_ALMANAC_DESCENDING_NODE: {
                    // To the 1 ms of the refinement (the latitude turns 1.4e-5 degree a
                    // second); the default profile reuses an Earth state within 1e-6 day
                    // (its reuse rule), which moves the Moon's place by up to 1e-6 degree.
                    EXPECT_NEAR(p.body(kMoon, t, false).latitude, 0.0, model == TELVA_MODEL_IAU2006 ? 3e-8 : 3e-6);
                    // At 1.4e-5 degree a second, the 864 seconds of 0.01 day move the latitude by
                    // about 0.012 degree, far more than the tolerance above, so its sign is clear.
                    const double later = p.body(kMoon, t + 0.01, false).latitude;
                    EXPECT_EQ(later > 0.0, e.kind == TELVA_ALMANAC_ASCENDING_NODE);
                    break;
                }
                case TELVA_ALMANAC_PERIHELION:
                case TELVA_ALMANAC_APHELION: {
                    // The distance is in astronomical units; Mercury's runs from about 0.307 to
                    // 0.467.
                    EXPECT_TRUE(e.quantity > 0.30 && e.quantity < 0.47);
                    // The sign lets one inequality serve both kinds: neighbouring distances must
                    // be larger than a perihelion's and smaller than an aphelion's.
                    const double sign = e.kind == TELVA_ALMANAC_PERIHELION ? 1.0 : -1.0;
                    for (double dt : {-0.01, 0.01}) {
                        double pos[3], vel[3];
                        // This call takes the full Julian date, hence a + t + dt, unlike the place
                        // lookups that count from a. The 1 selects the Sun as origin, so the
                        // length of pos is the heliocentric distance.
                        ASSERT_EQ(telva::ephem::ephemeris_in(*ctx, a + t + dt, kMercury, 1, pos, vel), 0);
                        const double r = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
                        EXPECT_GT(sign * (r - e.quantity), 0.0);
                    }
                    break;
                }
                // Least separations land here. So would an unexpected kind, but the check before
                // the switch has then already failed.
                default: {
                    const double here = telva::almanac::separation_degrees(p.body(kVenus, t, false),
                                                                           p.body(kJupiter, t, false));
                    EXPECT_NEAR(e.quantity, here, 1e-12);
                    for (double dt : {-0.01, 0.01})
                        EXPECT_GT(telva::almanac::separation_degrees(p.body(kVenus, t + dt, false),
                                                                     p.body(kJupiter, t + dt, false)),
                                  here);
                }
                }
            }
        }
    }
}

// A window split in two gives the events of the whole (those more than a day from the cut:
// extremes need the function to turn within the window).
TEST(AlmanacSearches, AWindowSplitInTwoGivesTheSameEvents) {
    Ctx ctx = context(TELVA_MODEL_IAU2006);
    const double a = 2455000.5;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The cut is off the middle: 400 days of Moon nodes split at day 188.
        const double cut = a + 0.47 * c.span, b = a + c.span;
        short st = -1;
        const auto whole = run(c.search, ctx.get(), a, b, st);
        ASSERT_EQ(st, TELVA_ALMANAC_OK);
        auto parts = run(c.search, ctx.get(), a, cut, st);
        const auto second = run(c.search, ctx.get(), cut, b, st);
        std::vector<double> joined, all;
        // The parts have different tt1, the second one starting at the cut, so only the full dates
        // can be compared.
        for (const auto &e : parts) joined.push_back(e.tt1 + e.tt2);
        for (const auto &e : second) joined.push_back(e.tt1 + e.tt2);
        for (const auto &e : whole) all.push_back(e.tt1 + e.tt2);
        const auto far = [&](double t) { return std::fabs(t - cut) > 1.0; };
        std::vector<double> x, y;
        std::copy_if(joined.begin(), joined.end(), std::back_inserter(x), far);
        std::copy_if(all.begin(), all.end(), std::back_inserter(y), far);
        // Both lists are in time order, since the first part ends where the second begins, so
        // equal counts allow a comparison by index. The assertion also keeps y[i] in range.
        ASSERT_EQ(x.size(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 2.0 / 86400.0);
    }
}

TEST(AlmanacSearches, Statuses) {
    Ctx ctx = context(TELVA_MODEL_IAU1976);
    telva_almanac_event ev[4];
    int n = -1;
    const body earth = make_body(3), sun = make_body(10);
    const cat_entry star = spica();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.search(nullptr, 2451545.0, 2451645.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        // The count was -1 before the call, so this shows that a refused call still clears it.
        EXPECT_EQ(n, 0);
        EXPECT_EQ(c.search(ctx.get(), 2451545.0, 2451645.0, ev, 4, nullptr), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(c.search(ctx.get(), 2451545.0, 2451645.0, nullptr, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        EXPECT_EQ(c.search(ctx.get(), 2451645.0, 2451545.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        // Comparisons with NaN are false, so a test for end <= start alone would let this through.
        EXPECT_EQ(c.search(ctx.get(), NAN, 2451545.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
        n = -1;
        // The window starts in 2058 but ends in 2062, past the ephemeris file. The search then
        // fails as a whole and returns no events from the covered part.
        EXPECT_EQ(c.search(ctx.get(), 2473000.5, 2474500.5, ev, 4, &n), TELVA_ALMANAC_PLACE_FAILED);
        EXPECT_EQ(n, 0);
        // A null buffer is accepted with capacity 0, though refused above with capacity 4.
        EXPECT_EQ(c.search(ctx.get(), 2451545.0, 2451545.0 + c.span, nullptr, 0, &n), TELVA_ALMANAC_TRUNCATED);
        EXPECT_EQ(n, 0);
    }
    // Bodies the searches refuse.
    EXPECT_EQ(telva_stationary_points(ctx.get(), &kMoon, 2451545.0, 2451645.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    // The Earth is refused where places are seen from it, here and in least separations, yet
    // accepted for apsides below, which are measured from the Sun.
    EXPECT_EQ(telva_stationary_points(ctx.get(), &earth, 2451545.0, 2451645.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_planet_apsides(ctx.get(), &sun, 2451545.0, 2451645.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_planet_apsides(ctx.get(), nullptr, 2451545.0, 2451645.0, ev, 4, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    // The Earth's perihelion of 2000 January 3, 1.7 days after the window's start (nearer than
    // the smooth model's nodes can tell), its aphelion and its perihelion of 2001.
    EXPECT_EQ(telva_planet_apsides(ctx.get(), &earth, 2451545.0, 2452045.0, ev, 4, &n), TELVA_ALMANAC_OK);
    ASSERT_EQ(n, 3);
    // 2451545.0 is January 1 at noon, so 1.72 days later is January 3, about 5h; the tolerance is
    // 14 minutes.
    EXPECT_NEAR(ev[0].tt1 + ev[0].tt2, 2451546.72, 0.01);
    EXPECT_EQ(ev[0].kind, TELVA_ALMANAC_PERIHELION);
    EXPECT_EQ(telva_least_separations(ctx.get(), &kMoon, &kMoon, nullptr, 2451545.0, 2451645.0, ev, 4, &n),
              TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_least_separations(ctx.get(), &kMoon, &sun, &star, 2451545.0, 2451645.0, ev, 4, &n),
              TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_least_separations(ctx.get(), &kMoon, nullptr, nullptr, 2451545.0, 2451645.0, ev, 4, &n),
              TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_least_separations(ctx.get(), &earth, nullptr, &star, 2451545.0, 2451645.0, ev, 4, &n),
              TELVA_ALMANAC_BAD_ARGUMENT);
    // The Moon returns to a star about every 27.3 days, so 150 days hold at least five passages,
    // more than the four slots.
    EXPECT_EQ(telva_least_separations(ctx.get(), &kMoon, nullptr, &star, 2451545.0, 2451695.0, ev, 4, &n),
              TELVA_ALMANAC_TRUNCATED);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(telva_almanac_name(TELVA_ALMANAC_ASCENDING_NODE), "ascending node");
    EXPECT_STREQ(telva_almanac_name(TELVA_ALMANAC_STATIONARY_RETROGRADE), "stationary (retrograde)");
    EXPECT_STREQ(telva_almanac_name(TELVA_ALMANAC_LEAST_SEPARATION), "least separation");
    EXPECT_STREQ(telva_limb_name(TELVA_LIMB_BRIGHT), "bright");
    EXPECT_STREQ(telva_limb_name(7), "unknown");
}

short occult(telva_context *ctx, const body *object, const cat_entry *star, const site_info &site, double a, double b,
             std::vector<telva_occultation> &out, int capacity = 64) {
    // Assigning fresh elements wipes the results of an earlier call. At least one element is kept
    // even for capacity 0, when the search is handed null instead of the buffer.
    out.assign(static_cast<std::size_t>(std::max(capacity, 1)), telva_occultation{});
    int n = -1;
    const short st = telva_occultations(ctx, object, star, &site, 69.2, a, b, capacity ? out.data() : nullptr,
                                        capacity, &n);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return st;
}

TEST(Occultations, StatusesAndArguments) {
    Ctx ctx = context(TELVA_MODEL_IAU1976);
    const cat_entry star = spica();
    // Latitude and longitude are in degrees, east positive, and height in metres.
    const site_info tokyo{35.68, 139.69, 40.0, 10.0, 1010.0};
    const double a = 2460462.5, b = a + 730.0;  // 2024 June to 2026 June: the Spica series
    std::vector<telva_occultation> out;
    ASSERT_EQ(occult(ctx.get(), nullptr, &star, tokyo, a, b, out), TELVA_ALMANAC_OK);
    ASSERT_GE(out.size(), 4u);
    for (const auto &o : out) {
        EXPECT_LT(o.disappearance, o.greatest);
        EXPECT_LT(o.greatest, o.reappearance);
        EXPECT_LT(o.reappearance - o.disappearance, 0.1);
        // The value is signed and counted from the limb: negative means that the star is behind
        // the disc.
        EXPECT_LT(o.least_separation, 0.0);
        EXPECT_TRUE(o.disappearance_limb == TELVA_LIMB_DARK || o.disappearance_limb == TELVA_LIMB_BRIGHT);
        EXPECT_TRUE(o.fraction >= 0.0 && o.fraction <= 1.0);
    }
    std::vector<telva_occultation> two;
    EXPECT_EQ(occult(ctx.get(), nullptr, &star, tokyo, a, b, two, 2), TELVA_ALMANAC_TRUNCATED);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].disappearance, out[0].disappearance);
    const body moon = make_body(11), earth = make_body(3), saturn = make_body(6);
    // Only the latitude differs from the valid site, so the refusal below can come from nothing
    // else.
    site_info bad = tokyo;
    bad.latitude = 91.0;
    int n = -1;
    telva_occultation o[2];
    EXPECT_EQ(telva_occultations(ctx.get(), &moon, nullptr, &tokyo, 69.2, a, b, o, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_occultations(ctx.get(), &earth, nullptr, &tokyo, 69.2, a, b, o, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_occultations(ctx.get(), &saturn, &star, &tokyo, 69.2, a, b, o, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_occultations(ctx.get(), nullptr, nullptr, &tokyo, 69.2, a, b, o, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_occultations(ctx.get(), nullptr, &star, &bad, 69.2, a, b, o, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_occultations(ctx.get(), nullptr, &star, nullptr, 69.2, a, b, o, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_occultations(ctx.get(), nullptr, &star, &tokyo, NAN, a, b, o, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    EXPECT_EQ(telva_occultations(ctx.get(), nullptr, &star, &tokyo, 69.2, b, a, o, 2, &n), TELVA_ALMANAC_BAD_ARGUMENT);
    // The half day past the window's end lies outside the file.
    EXPECT_EQ(telva_occultations(ctx.get(), nullptr, &star, &tokyo, 69.2, 2473480.0, 2473488.2, o, 2, &n),
              TELVA_ALMANAC_PLACE_FAILED);
    EXPECT_EQ(n, 0);
}

// The same search on contexts of their own in threads gives the same bits as on one thread.
TEST(Occultations, ContextsInThreadsGiveTheSameBits) {
    const cat_entry star = spica();
    const site_info perth{-31.95, 115.86, 20.0, 10.0, 1010.0};
    const double a = 2460462.5, b = a + 365.0;
    std::vector<telva_occultation> alone;
    {
        Ctx ctx = context(TELVA_MODEL_IAU2006);
        ASSERT_EQ(occult(ctx.get(), nullptr, &star, perth, a, b, alone), TELVA_ALMANAC_OK);
        // An empty result would make the comparison with the threads pass without testing
        // anything.
        ASSERT_FALSE(alone.empty());
    }
    // The vector has its final size before the threads start, so the references they hold stay
    // valid and each thread writes to its own element.
    std::vector<std::vector<telva_occultation>> each(4);
    std::vector<std::thread> threads;
    for (auto &out : each)
        threads.emplace_back([&] {
            // The context is made and freed inside the thread and not shared. The star, site and
            // dates are shared by reference, but only read, and outlive the threads because of the
            // joins.
            Ctx ctx = context(TELVA_MODEL_IAU2006);
            occult(ctx.get(), nullptr, &star, perth, a, b, out);
        });
    for (auto &t : threads) t.join();
    for (const auto &out : each) {
        // The status is not looked at in the threads; a search that failed with no events shows up
        // here as a size mismatch.
        ASSERT_EQ(out.size(), alone.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].disappearance, alone[i].disappearance);
            EXPECT_EQ(out[i].reappearance, alone[i].reappearance);
            EXPECT_EQ(out[i].disappearance_angle, alone[i].disappearance_angle);
        }
    }
}

}  // namespace
