// The almanac's searches (include/telva_almanac.h): each kind of event is an angle of the
// apparent places, handed as a function of time to the event engine's search on a smooth
// model with exact refinement (events/search.hpp: angle_crossings).
#include "almanac/almanac.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

#include "common/constants.hpp"
#include "context/context.hpp"
#include "telva_model.h"
#include "ephemeris/ephemeris.hpp"
#include "events/search.hpp"
#include "telva_almanac.h"

namespace telva::almanac {

namespace {

constexpr double kTolerance = 0.001 / kSecondsPerDay;  // the refinement's bracket, days
// The Moon's elongation turns by 360 degrees in a synodic month, its quarters at least 6.4
// days apart: nodes two days apart (under half of that) on which the cubic model errs by
// well under a minute of time.
constexpr double kPhaseNodeStep = 2.0;
constexpr double kPhaseGuess = 60.0 / kSecondsPerDay;
// The Sun's longitude: seasons at least 88 days apart; nodes 16 days apart.
constexpr double kSeasonNodeStep = 16.0;
constexpr double kSeasonGuess = 120.0 / kSecondsPerDay;
// A planet's longitude less the Sun's: Mercury's conjunctions at least 20 days apart (its
// greatest elongations at least 40), Venus's at least 140 days, the outer planets' at least
// 180; nodes 4, 8 and 16 days apart.  The bracket about the model's root or peak starts at
// two minutes (the model of Mercury about an inferior conjunction errs most).
constexpr double kGuess = 120.0 / kSecondsPerDay;
// The Moon's distance: perigee and apogee at least 12 days apart; nodes two days apart.
constexpr double kApsisNodeStep = 2.0;
// Peaks of a flat function are found to the square root of the precision of its values: the
// golden section stops at 1 s.
constexpr double kPeakTolerance = 1.0 / kSecondsPerDay;

double planet_node_step(short number) { return number == 1 ? 4.0 : number == 2 ? 8.0 : 16.0; }

bool is_planet(const body *b) {
    return b && b->type == 0 && b->number >= 1 && b->number <= 9 && b->number != 3;
}

body planet(short number, const char *name) {
    body b{};
    set_body(0, number, name, &b);
    return b;
}

// Searches run on one context; a place that fails stops them (the engine's function then
// gives zero, and the result is dropped).
struct Places {
    Places(telva_context &c, double start) : ctx(c), tt1(start) {}

    telva_context &ctx;
    double tt1;
    bool failed = false;
    body sun = planet(10, "Sun"), moon = planet(11, "Moon");

    // Every exact place asked, the Sun's and one other body's, by date: a search asks for the
    // Moon and the Sun at each date, and again at each event when it fills the event in,
    // after the search (a century of phases keeps 40,000, 3 MB).
    struct Kept {
        short number = -1;
        std::unordered_map<double, EclipticPlace> places;
    } kept[2];

    // The smooth model's place (ModelPlaces), for the searches' nodes.
    ModelPlaces model_places;
    EclipticPlace model(const body &b, double days) {
        EclipticPlace p{};
        if (failed) return p;
        if (model_places.place(ctx, tt1, days, b, p) != 0) {
            failed = true;
            return EclipticPlace{};
        }
        return p;
    }

    EclipticPlace of(const body &b, double days) {
        EclipticPlace p{};
        if (failed) return p;
        Kept &slot = kept[b.number == 10 ? 0 : 1];
        if (slot.number != b.number) {
            slot.places.clear();
            slot.number = b.number;
        }
        const auto hit = slot.places.find(days);
        if (hit != slot.places.end()) return hit->second;
        if (ecliptic_place(ctx, tt1, days, b, p) != 0) {
            failed = true;
            return EclipticPlace{};
        }
        slot.places.emplace(days, p);
        return p;
    }
};

double wrap360(double deg) {
    double a = std::fmod(deg, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

// The crossings of the four quarter levels of an angle of the places over [0, span] days,
// as events of kinds first_kind + level; fill completes each.
template <typename Angle, typename Fill>
short quarters(Places &places, double span, double node_step, double guess, short first_kind,
               Angle &&angle, Fill &&fill, std::vector<telva_almanac_event> &out) {
    const std::vector<double> levels{0.0, 90.0, 180.0, 270.0};
    const auto found = events::angle_crossings([&](double t) { return angle(t, false); },
                                               [&](double t) { return angle(t, true); }, 0.0, span, node_step,
                                               levels, guess, kTolerance);
    if (places.failed) return TELVA_ALMANAC_PLACE_FAILED;
    out.clear();
    for (const auto &c : found) {
        if (!c.rising) continue;  // these angles only grow; a falling crossing is the model's
        telva_almanac_event e{};
        e.kind = static_cast<short>(first_kind + static_cast<short>(c.level));
        e.tt1 = places.tt1;
        e.tt2 = c.t;
        fill(e);
        if (places.failed) return TELVA_ALMANAC_PLACE_FAILED;
        out.push_back(e);
    }
    return TELVA_ALMANAC_OK;
}

double separation(const EclipticPlace &a, const EclipticPlace &b) {
    const double c = a.u[0] * b.u[0] + a.u[1] * b.u[1] + a.u[2] * b.u[2];
    const double x = a.u[1] * b.u[2] - a.u[2] * b.u[1], y = a.u[2] * b.u[0] - a.u[0] * b.u[2],
                 z = a.u[0] * b.u[1] - a.u[1] * b.u[0];
    return std::atan2(std::sqrt(x * x + y * y + z * z), c) * kRad2Deg;
}

// The peaks of the function of the places value (for minima its negation, negate) over
// [0, span] days, as events of the kind that kind_of gives; fill completes each.
template <typename Value, typename Kind, typename Fill>
short peaks(Places &places, double span, double node_step, bool negate, Value &&value, Kind &&kind_of,
            Fill &&fill, std::vector<telva_almanac_event> &out) {
    const double sign = negate ? -1.0 : 1.0;
    const auto found = events::model_peaks([&](double t) { return sign * value(t); }, 0.0, span, node_step,
                                           kGuess, kPeakTolerance);
    if (places.failed) return TELVA_ALMANAC_PLACE_FAILED;
    for (const auto &pk : found) {
        telva_almanac_event e{};
        e.tt1 = places.tt1;
        e.tt2 = pk.t;
        e.kind = kind_of(e);
        fill(e);
        if (places.failed) return TELVA_ALMANAC_PLACE_FAILED;
        out.push_back(e);
    }
    return TELVA_ALMANAC_OK;
}

// The Earth's shadow at the Moon (include/telva_almanac.h): the angle between the Moon's
// centre and the shadow's axis, the Moon's angular radius and the radii of the umbra and the
// penumbra, radians, all seen from the geocentre (Explanatory Supplement to the Astronomical
// Almanac, 1992, 8.4; Danjon's enlargement as Espenak and Meeus give it in their canon).
constexpr double kEarthRadiusKm = 6378.1366;
constexpr double kMoonRadiusKm = 0.2725076 * kEarthRadiusKm;
constexpr double kSunSemidiameter = 959.63 / 3600.0 * kDeg2Rad;  // at 1 au, radians
constexpr double kEarthMeanRadius = 0.998340;  // of the equatorial, at the eclipses' latitudes

struct Shadow {
    double gamma, moon, umbra, penumbra;
};

Shadow shadow_at(Places &p, double t, int rule, double km_per_au) {
    const EclipticPlace m = p.of(p.moon, t), s = p.of(p.sun, t);
    const EclipticPlace anti{0.0, 0.0, 0.0, {-s.u[0], -s.u[1], -s.u[2]}};
    const double dm = m.distance * km_per_au, ds = s.distance * km_per_au;
    if (!(dm > 0.0) || !(ds > 0.0)) return Shadow{};
    const double pi1 = kEarthMeanRadius * std::asin(kEarthRadiusKm / dm);
    const double pis = std::asin(kEarthRadiusKm / ds), ss = kSunSemidiameter / s.distance;
    Shadow out{};
    out.gamma = separation(m, anti) * kDeg2Rad;
    out.moon = std::asin(kMoonRadiusKm / dm);
    if (rule == TELVA_SHADOW_DANJON) {
        out.umbra = 1.01 * pi1 + pis - ss;
        out.penumbra = 1.01 * pi1 + pis + ss;
    } else {
        out.umbra = 1.02 * (pi1 + pis - ss);
        out.penumbra = 1.02 * (pi1 + pis + ss);
    }
    return out;
}

bool bad_window(const telva_context *ctx, double start, double end, const telva_almanac_event *events,
                int capacity, const int *count) {
    return !ctx || !count || capacity < 0 || (capacity > 0 && !events) || !std::isfinite(start) ||
           !std::isfinite(end) || !(end > start);
}

short deliver(short status, const std::vector<telva_almanac_event> &found, telva_almanac_event *events,
              int capacity, int *count) {
    if (status != TELVA_ALMANAC_OK) return status;
    const std::size_t n = std::min(found.size(), static_cast<std::size_t>(capacity));
    std::copy(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), events);
    *count = static_cast<int>(n);
    return found.size() > n ? TELVA_ALMANAC_TRUNCATED : TELVA_ALMANAC_OK;
}

}  // namespace

short ecliptic_place(telva_context &ctx, double tt1, double tt2, const body &object, EclipticPlace &out) {
    return ecliptic_place_on(*ctx.chain, ctx, tt1, tt2, object, out);
}

ModelPlaces::ModelPlaces() : chain_(make_place_chain(TELVA_MODEL_IAU1976)) {
    if (!chain_) throw std::bad_alloc();
}

ModelPlaces::~ModelPlaces() = default;

short ModelPlaces::place(telva_context &ctx, double tt1, double tt2, const body &object, EclipticPlace &out) {
    return ecliptic_place_on(*chain_, ctx, tt1, tt2, object, out);
}

short ecliptic_place_on(PlaceChain &chain, telva_context &ctx, double tt1, double tt2, const body &object,
                        EclipticPlace &out) {
    out = EclipticPlace{};
    body earth{};
    set_body(0, 3, "Earth", &earth);
    const double tjd = tt1 + tt2;
    double ra = 0.0, dec = 0.0, dis = 0.0;
    const short s = chain.body_place(ctx, TELVA_PLACE_APPARENT, tjd, object, earth, 0.0, nullptr, ra, dec, dis);
    if (s != 0) return s;
    const double eps = chain.true_obliquity(ctx, tjd) * kDeg2Rad;
    const double a = ra * 15.0 * kDeg2Rad, d = dec * kDeg2Rad;
    const double x = std::cos(d) * std::cos(a), y = std::cos(d) * std::sin(a), z = std::sin(d);
    // From the true equator to the ecliptic of date: a turn by the obliquity about the
    // equinox's direction.
    const double ye = y * std::cos(eps) + z * std::sin(eps), ze = z * std::cos(eps) - y * std::sin(eps);
    out.longitude = wrap360(std::atan2(ye, x) * kRad2Deg);
    out.latitude = std::asin(std::clamp(ze, -1.0, 1.0)) * kRad2Deg;
    out.distance = dis;
    out.u[0] = x;
    out.u[1] = y;
    out.u[2] = z;
    return 0;
}

double illuminated_fraction(const EclipticPlace &object, const EclipticPlace &sun) {
    // The elongation psi from the geocentre, then the phase angle i at the body (Meeus,
    // Astronomical Algorithms, 48.2-48.3): tan i = R sin psi / (delta - R cos psi).
    const double c = std::clamp(object.u[0] * sun.u[0] + object.u[1] * sun.u[1] + object.u[2] * sun.u[2], -1.0, 1.0);
    const double psi = std::acos(c);
    const double i = std::atan2(sun.distance * std::sin(psi), object.distance - sun.distance * std::cos(psi));
    return 0.5 * (1.0 + std::cos(i));
}

}  // namespace telva::almanac

using namespace telva::almanac;

extern "C" {

short telva_moon_phases(telva_context *ctx, double tt_start, double tt_end, telva_almanac_event *events,
                        int capacity, int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count)) return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        Places p{*ctx, tt_start};
        const auto elongation = [&](double t, bool model) {
            const EclipticPlace m = model ? p.model(p.moon, t) : p.of(p.moon, t);
            const EclipticPlace s = model ? p.model(p.sun, t) : p.of(p.sun, t);
            return wrap360(m.longitude - s.longitude);
        };
        const auto fill = [&](telva_almanac_event &e) {
            const EclipticPlace m = p.of(p.moon, e.tt2), s = p.of(p.sun, e.tt2);
            e.quantity = wrap360(m.longitude - s.longitude);
            e.fraction = illuminated_fraction(m, s);
        };
        std::vector<telva_almanac_event> found;
        const short st = quarters(p, tt_end - tt_start, kPhaseNodeStep, kPhaseGuess, TELVA_ALMANAC_NEW_MOON,
                                  elongation, fill, found);
        return deliver(st, found, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_seasons(telva_context *ctx, double tt_start, double tt_end, telva_almanac_event *events, int capacity,
                    int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count)) return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        Places p{*ctx, tt_start};
        const auto longitude = [&](double t, bool model) { return (model ? p.model(p.sun, t) : p.of(p.sun, t)).longitude; };
        const auto fill = [&](telva_almanac_event &e) {
            e.quantity = p.of(p.sun, e.tt2).longitude;
            e.fraction = 0.0;
        };
        std::vector<telva_almanac_event> found;
        const short st = quarters(p, tt_end - tt_start, kSeasonNodeStep, kSeasonGuess, TELVA_ALMANAC_MARCH_EQUINOX,
                                  longitude, fill, found);
        return deliver(st, found, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_planet_conjunctions(telva_context *ctx, const body *planet, double tt_start, double tt_end,
                                telva_almanac_event *events, int capacity, int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count) || !is_planet(planet))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        Places p{*ctx, tt_start};
        const body object = *planet;
        const auto difference = [&](double t) {
            return wrap360(p.of(object, t).longitude - p.of(p.sun, t).longitude);
        };
        const auto found = telva::events::angle_crossings(difference, 0.0, tt_end - tt_start,
                                                   planet_node_step(object.number), {0.0, 180.0}, kGuess,
                                                   kTolerance);
        if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
        std::vector<telva_almanac_event> out;
        for (const auto &c : found) {
            telva_almanac_event e{};
            e.tt1 = tt_start;
            e.tt2 = c.t;
            const EclipticPlace b = p.of(object, c.t), s = p.of(p.sun, c.t);
            if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
            e.kind = c.level == 1 ? TELVA_ALMANAC_OPPOSITION
                     : b.distance < s.distance ? TELVA_ALMANAC_INFERIOR_CONJUNCTION
                                               : TELVA_ALMANAC_CONJUNCTION;
            e.quantity = wrap360(b.longitude - s.longitude);
            e.fraction = illuminated_fraction(b, s);
            out.push_back(e);
        }
        return deliver(TELVA_ALMANAC_OK, out, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_greatest_elongations(telva_context *ctx, const body *planet, double tt_start, double tt_end,
                                 telva_almanac_event *events, int capacity, int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count) || !is_planet(planet) || planet->number > 2)
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        Places p{*ctx, tt_start};
        const body object = *planet;
        const auto elongation = [&](double t) { return separation(p.of(object, t), p.of(p.sun, t)); };
        const auto kind = [&](const telva_almanac_event &e) {
            const double d = wrap360(p.of(object, e.tt2).longitude - p.of(p.sun, e.tt2).longitude);
            return static_cast<short>(d < 180.0 ? TELVA_ALMANAC_GREATEST_EAST : TELVA_ALMANAC_GREATEST_WEST);
        };
        const auto fill = [&](telva_almanac_event &e) {
            const EclipticPlace b = p.of(object, e.tt2), s = p.of(p.sun, e.tt2);
            e.quantity = separation(b, s);
            e.fraction = illuminated_fraction(b, s);
        };
        std::vector<telva_almanac_event> out;
        const short st = peaks(p, tt_end - tt_start, planet_node_step(object.number), false, elongation, kind, fill, out);
        return deliver(st, out, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_moon_apsides(telva_context *ctx, double tt_start, double tt_end, telva_almanac_event *events,
                         int capacity, int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count)) return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        Places p{*ctx, tt_start};
        const auto distance = [&](double t) { return p.of(p.moon, t).distance; };
        const telva::ephem::Ephemeris *file = telva::ephemeris_held(*ctx);
        const double km_per_au = file ? file->km_per_au() : telva::kKmPerAuDe405;
        const auto fill = [&](telva_almanac_event &e) {
            const EclipticPlace m = p.of(p.moon, e.tt2), s = p.of(p.sun, e.tt2);
            e.quantity = m.distance * km_per_au;
            e.fraction = illuminated_fraction(m, s);
        };
        std::vector<telva_almanac_event> out;
        const auto perigee = [](const telva_almanac_event &) { return static_cast<short>(TELVA_ALMANAC_PERIGEE); };
        const auto apogee = [](const telva_almanac_event &) { return static_cast<short>(TELVA_ALMANAC_APOGEE); };
        short st = peaks(p, tt_end - tt_start, kApsisNodeStep, true, distance, perigee, fill, out);
        if (st == TELVA_ALMANAC_OK) st = peaks(p, tt_end - tt_start, kApsisNodeStep, false, distance, apogee, fill, out);
        std::sort(out.begin(), out.end(),
                  [](const telva_almanac_event &a, const telva_almanac_event &b) { return a.tt2 < b.tt2; });
        return deliver(st, out, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_lunar_eclipses(telva_context *ctx, double tt_start, double tt_end, int shadow,
                           telva_lunar_eclipse *eclipses, int capacity, int *count) {
    if (count) *count = 0;
    if (!ctx || !count || capacity < 0 || (capacity > 0 && !eclipses) || !std::isfinite(tt_start) ||
        !std::isfinite(tt_end) || !(tt_end > tt_start) ||
        (shadow != TELVA_SHADOW_CHAUVENET && shadow != TELVA_SHADOW_DANJON))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        Places p{*ctx, tt_start};
        const telva::ephem::Ephemeris *file = telva::ephemeris_held(*ctx);
        const double km_per_au = file ? file->km_per_au() : telva::kKmPerAuDe405;
        const double span = tt_end - tt_start;
        // The full moons (the Moon's longitude less the Sun's at 180 degrees), from half a day
        // before the window to half a day after: the greatest phase lies within two hours of
        // its full moon.
        constexpr double kReach = 0.5;
        const auto elongation = [&](double t) {
            return wrap360(p.of(p.moon, t).longitude - p.of(p.sun, t).longitude);
        };
        // Full moons are 29.3 days apart or more: nodes six days apart, on which the model errs
        // by minutes.
        constexpr double kFullNodeStep = 6.0, kFullGuess = 600.0 / telva::kSecondsPerDay;
        const auto full = telva::events::angle_crossings(elongation, -kReach, span + kReach, kFullNodeStep,
                                                         {180.0}, kFullGuess, kTolerance);
        if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
        const auto at = [&](double t) { return shadow_at(p, t, shadow, km_per_au); };
        std::vector<telva_lunar_eclipse> out;
        constexpr double kAround = 0.25;  // days about the full moon holding the greatest phase
        constexpr double kContacts = 0.3; // days about the greatest phase holding the contacts
        constexpr double kGreatestTolerance = 0.5 / telva::kSecondsPerDay;
        for (const auto &f : full) {
            if (!f.rising) continue;
            const Shadow s0 = at(f.t);
            if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
            // The least angle is the angle at full moon times the cosine of the Moon's path's
            // inclination to the ecliptic, 5.3 degrees at most.
            if (0.99 * s0.gamma > s0.penumbra + s0.moon) continue;
            const auto closeness = [&](double t) { return -at(t).gamma; };
            const telva::events::Peak g = telva::events::refine_peak(closeness, f.t - kAround, f.t, f.t + kAround,
                                                                     -s0.gamma, kGreatestTolerance);
            const Shadow sg = at(g.t);
            if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
            if (!(sg.gamma < sg.penumbra + sg.moon) || g.t < 0.0 || g.t > span) continue;
            telva_lunar_eclipse e{};
            e.tt1 = tt_start;
            e.greatest = g.t;
            e.gamma = sg.gamma * telva::kRad2Deg;
            e.umbral_magnitude = (sg.umbra + sg.moon - sg.gamma) / (2.0 * sg.moon);
            e.penumbral_magnitude = (sg.penumbra + sg.moon - sg.gamma) / (2.0 * sg.moon);
            e.kind = sg.gamma < sg.umbra - sg.moon   ? TELVA_ECLIPSE_TOTAL
                     : sg.gamma < sg.umbra + sg.moon ? TELVA_ECLIPSE_PARTIAL
                                                     : TELVA_ECLIPSE_PENUMBRAL;
            // The contacts: where the angle is the shadow's radius and the Moon's (outer
            // contacts) or their difference (inner), before and after the greatest phase.
            struct Contact {
                double Shadow::*radius;
                double sign;  // of the Moon's radius
                double *before, *after;
            };
            const Contact contacts[] = {{&Shadow::penumbra, 1.0, &e.p1, &e.p4},
                                        {&Shadow::umbra, 1.0, &e.u1, &e.u4},
                                        {&Shadow::umbra, -1.0, &e.u2, &e.u3}};
            for (const Contact &c : contacts) {
                const auto inside = [&](double t) {
                    const Shadow sh = at(t);
                    return sh.gamma - (sh.*c.radius + c.sign * sh.moon);
                };
                const double mid = inside(g.t);
                if (!(mid < 0.0)) {
                    *c.before = *c.after = std::nan("");
                    continue;
                }
                const double a = g.t - kContacts, b = g.t + kContacts;
                *c.before = telva::events::refine_crossing(inside, 0.0, a, inside(a), g.t, mid, kTolerance);
                *c.after = telva::events::refine_crossing(inside, 0.0, g.t, mid, b, inside(b), kTolerance);
            }
            if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
            out.push_back(e);
        }
        const std::size_t n = std::min(out.size(), static_cast<std::size_t>(capacity));
        std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), eclipses);
        *count = static_cast<int>(n);
        return out.size() > n ? TELVA_ALMANAC_TRUNCATED : TELVA_ALMANAC_OK;
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

const char *telva_eclipse_name(short kind) {
    switch (kind) {
    case TELVA_ECLIPSE_PENUMBRAL: return "penumbral";
    case TELVA_ECLIPSE_PARTIAL: return "partial";
    case TELVA_ECLIPSE_TOTAL: return "total";
    default: return "unknown";
    }
}

const char *telva_almanac_name(short kind) {
    switch (kind) {
    case TELVA_ALMANAC_NEW_MOON: return "new moon";
    case TELVA_ALMANAC_FIRST_QUARTER: return "first quarter";
    case TELVA_ALMANAC_FULL_MOON: return "full moon";
    case TELVA_ALMANAC_LAST_QUARTER: return "last quarter";
    case TELVA_ALMANAC_MARCH_EQUINOX: return "March equinox";
    case TELVA_ALMANAC_JUNE_SOLSTICE: return "June solstice";
    case TELVA_ALMANAC_SEPTEMBER_EQUINOX: return "September equinox";
    case TELVA_ALMANAC_DECEMBER_SOLSTICE: return "December solstice";
    case TELVA_ALMANAC_CONJUNCTION: return "conjunction";
    case TELVA_ALMANAC_INFERIOR_CONJUNCTION: return "inferior conjunction";
    case TELVA_ALMANAC_OPPOSITION: return "opposition";
    case TELVA_ALMANAC_GREATEST_EAST: return "greatest eastern elongation";
    case TELVA_ALMANAC_GREATEST_WEST: return "greatest western elongation";
    case TELVA_ALMANAC_PERIGEE: return "perigee";
    case TELVA_ALMANAC_APOGEE: return "apogee";
    case TELVA_ALMANAC_STATIONARY_RETROGRADE: return "stationary (retrograde)";
    case TELVA_ALMANAC_STATIONARY_DIRECT: return "stationary (direct)";
    case TELVA_ALMANAC_ASCENDING_NODE: return "ascending node";
    case TELVA_ALMANAC_DESCENDING_NODE: return "descending node";
    case TELVA_ALMANAC_PERIHELION: return "perihelion";
    case TELVA_ALMANAC_APHELION: return "aphelion";
    case TELVA_ALMANAC_LEAST_SEPARATION: return "least separation";
    default: return "unknown";
    }
}

}  // extern "C"
