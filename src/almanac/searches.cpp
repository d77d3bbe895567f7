// The almanac's searches of stationary points, the Moon's nodes, the planets' perihelia and
// aphelia and the least separations of two places (include/telva_almanac.h): each a function
// of time handed to the event engine (events/search.hpp), its nodes on the smooth model's
// places (ModelPlaces), its events bracketed and refined on the context's own places.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "almanac/almanac.hpp"
#include "almanac/search_places.hpp"
#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephemeris/shared_file.hpp"
#include "events/search.hpp"
#include "telva_almanac.h"

namespace telva::almanac {

namespace {

constexpr double kTolerance = 0.001 / kSecondsPerDay;   // crossings, days
constexpr double kPeakTolerance = 1.0 / kSecondsPerDay;  // flat extremes, days
constexpr double kGuess = 120.0 / kSecondsPerDay;
// The half-interval of the longitude's central difference, days: the zero of the difference
// lies within h^2/6 L'''/L'' of the derivative's (under 0.1 s for Mercury), and the
// longitude's rounding (1e-11 degree) moves it by under 0.1 s for Neptune.
constexpr double kRateHalf = 0.005;
// Stations: Mercury's at least 20 days apart, Venus's 40, Mars's 60, the others' 120; nodes
// a fifth of that or less.
double station_node_step(short number) { return number == 1 ? 4.0 : number <= 4 ? 8.0 : 16.0; }
// The rate's root on the model lies within hours of its own (the rate is a difference of
// the model's longitudes): the bracket about it starts at an hour.
constexpr double kStationGuess = 1.0 / 24.0;
// Heliocentric distances: Mercury's extremes 44 days apart, Venus's 112, the others' half a
// year or more (the outer planets' ripples with Jupiter's and Saturn's pull on the Sun,
// months apart).
double apsis_node_step(short number) { return number == 1 ? 4.0 : number == 2 ? 8.0 : 16.0; }

bool is_planet(const body *b) {
    return b && b->type == 0 && b->number >= 1 && b->number <= 9 && b->number != 3;
}

bool is_earth(const body &b) { return b.type == 0 && b.number == 3; }

bool bad_window(const telva_context *ctx, double start, double end, const void *events, int capacity,
                const int *count) {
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

double wrap180(double deg) {
    double a = std::fmod(deg, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

// The node step of a least separation: the shortest interval between two minima of the
// angle over five (the Moon's minima with anything 25 days apart or more; Mercury's with a
// slower body 20, Venus's and the Sun's and Mars's 40, the others' 120).
double separation_node_step(const body &b) {
    if (b.type != 0) return 8.0;
    switch (b.number) {
    case 11: return 1.0;
    case 1: return 4.0;
    case 2: case 4: case 10: return 8.0;
    default: return 16.0;
    }
}

}  // namespace

}  // namespace telva::almanac

using namespace telva;
using namespace telva::almanac;

extern "C" {

short telva_stationary_points(telva_context *ctx, const body *planet, double tt_start, double tt_end,
                              telva_almanac_event *events, int capacity, int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count) || !is_planet(planet))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        SearchPlaces p{*ctx, tt_start};
        const body object = *planet;
        // The longitude's rate (degrees a day) by the central difference.
        const auto rate = [&](double t, bool model) {
            const double a = p.body(object, t - kRateHalf, model).longitude;
            const double b = p.body(object, t + kRateHalf, model).longitude;
            return wrap180(b - a) / (2.0 * kRateHalf);
        };
        const double span = tt_end - tt_start;
        const auto found = events::angle_crossings([&](double t) { return rate(t, false); },
                                                   [&](double t) { return rate(t, true); }, kRateHalf,
                                                   span - kRateHalf, station_node_step(object.number), {0.0},
                                                   kStationGuess, kPeakTolerance);
        if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
        std::vector<telva_almanac_event> out;
        for (const auto &c : found) {
            telva_almanac_event e{};
            e.kind = c.rising ? TELVA_ALMANAC_STATIONARY_DIRECT : TELVA_ALMANAC_STATIONARY_RETROGRADE;
            e.tt1 = tt_start;
            e.tt2 = c.t;
            const EclipticPlace b = p.body(object, c.t, false), s = p.body(p.sun, c.t, false);
            e.quantity = b.longitude;
            e.fraction = illuminated_fraction(b, s);
            if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
            out.push_back(e);
        }
        return deliver(TELVA_ALMANAC_OK, out, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_moon_nodes(telva_context *ctx, double tt_start, double tt_end, telva_almanac_event *events,
                       int capacity, int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count)) return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        SearchPlaces p{*ctx, tt_start};
        // Nodes 13.6 days apart or more, the latitude within 5.3 degrees: nodes of the model
        // two days apart.
        constexpr double kNodeStep = 2.0;
        const auto found = events::angle_crossings([&](double t) { return p.body(p.moon, t, false).latitude; },
                                                   [&](double t) { return p.body(p.moon, t, true).latitude; }, 0.0,
                                                   tt_end - tt_start, kNodeStep, {0.0}, kGuess, kTolerance);
        if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
        std::vector<telva_almanac_event> out;
        for (const auto &c : found) {
            telva_almanac_event e{};
            e.kind = c.rising ? TELVA_ALMANAC_ASCENDING_NODE : TELVA_ALMANAC_DESCENDING_NODE;
            e.tt1 = tt_start;
            e.tt2 = c.t;
            const EclipticPlace m = p.body(p.moon, c.t, false), s = p.body(p.sun, c.t, false);
            e.quantity = m.longitude;
            e.fraction = illuminated_fraction(m, s);
            if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
            out.push_back(e);
        }
        return deliver(TELVA_ALMANAC_OK, out, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_planet_apsides(telva_context *ctx, const body *planet, double tt_start, double tt_end,
                           telva_almanac_event *events, int capacity, int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count) || !planet || planet->type != 0 ||
        planet->number < 1 || planet->number > 9)
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        const body object = *planet;
        // The ephemeris of the context, loaded as a place would load it.
        bool failed = ephem::file_for_request(ctx->reader) == nullptr;
        // The distance from the Sun's centre (the ephemeris's heliocentric states): no place
        // chain, the smooth model's nodes are the exact values.
        const auto distance = [&](double t) {
            double pos[3], vel[3];
            if (failed) return 0.0;
            if (ephem::ephemeris_in(*ctx, tt_start + t, object, 1, pos, vel) != 0) {
                failed = true;
                return 0.0;
            }
            return std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
        };
        const double span = tt_end - tt_start, step = apsis_node_step(object.number);
        std::vector<telva_almanac_event> out;
        for (const bool least : {true, false}) {
            const double sign = least ? -1.0 : 1.0;
            const auto found = events::model_peaks([&](double t) { return sign * distance(t); }, 0.0, span, step,
                                                   kGuess, kPeakTolerance);
            if (failed) return TELVA_ALMANAC_PLACE_FAILED;
            for (const auto &pk : found) {
                telva_almanac_event e{};
                e.kind = least ? TELVA_ALMANAC_PERIHELION : TELVA_ALMANAC_APHELION;
                e.tt1 = tt_start;
                e.tt2 = pk.t;
                e.quantity = sign * pk.value;
                e.fraction = 0.0;
                out.push_back(e);
            }
        }
        std::sort(out.begin(), out.end(),
                  [](const telva_almanac_event &a, const telva_almanac_event &b) { return a.tt2 < b.tt2; });
        return deliver(TELVA_ALMANAC_OK, out, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_least_separations(telva_context *ctx, const body *first, const body *second, const cat_entry *star,
                              double tt_start, double tt_end, telva_almanac_event *events, int capacity,
                              int *count) {
    if (count) *count = 0;
    if (bad_window(ctx, tt_start, tt_end, events, capacity, count) || !first || (second == nullptr) == (star == nullptr) ||
        is_earth(*first) || (second && (is_earth(*second) ||
                                        (second->type == first->type && second->number == first->number))))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        SearchPlaces p{*ctx, tt_start};
        const body a = *first;
        const body b = second ? *second : body{};
        const cat_entry s = star ? *star : cat_entry{};
        const auto other = [&](double t, bool model) {
            return second ? p.body(b, t, model) : p.star(s, t, model);
        };
        const auto closeness = [&](double t, bool model) { return -separation_degrees(p.body(a, t, model), other(t, model)); };
        const double step = std::min(separation_node_step(a), second ? separation_node_step(b) : 16.0);
        const auto found = events::model_peaks([&](double t) { return closeness(t, false); },
                                               [&](double t) { return closeness(t, true); }, 0.0,
                                               tt_end - tt_start, step, kGuess, kPeakTolerance);
        if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
        std::vector<telva_almanac_event> out;
        for (const auto &pk : found) {
            telva_almanac_event e{};
            e.kind = TELVA_ALMANAC_LEAST_SEPARATION;
            e.tt1 = tt_start;
            e.tt2 = pk.t;
            e.quantity = -pk.value;
            const bool sun = a.type == 0 && a.number == 10;
            e.fraction = sun ? 0.0 : illuminated_fraction(p.body(a, pk.t, false), p.body(p.sun, pk.t, false));
            if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;
            out.push_back(e);
        }
        return deliver(TELVA_ALMANAC_OK, out, events, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

}  // extern "C"
