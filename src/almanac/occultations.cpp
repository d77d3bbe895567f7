// Occultations by the Moon seen from a site (include/telva_almanac.h): the Moon's geocentric
// least separations from the target found first (searches.cpp's kind of search), then about
// each close one the topocentric angle between the centres less the Moon's semidiameter,
// handed to the event engine (events/search.hpp): its least value on a smooth model through
// the smooth model's places (ModelPlaces), refined on the context's own, and the two
// crossings of zero on both sides of it refined on the context's places.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "almanac/almanac.hpp"
#include "almanac/search_places.hpp"
#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephemeris/ephemeris.hpp"
#include "events/search.hpp"
#include "telva_almanac.h"
#include "telva_r.h"

namespace telva::almanac {

namespace {

constexpr double kTolerance = 0.001 / kSecondsPerDay;  // contacts, days
constexpr double kGreatestTolerance = 0.5 / kSecondsPerDay;
// The geocentric search reaches half a day past both ends of the window; a topocentric
// passage lies within 0.15 day of its geocentric least separation (the Moon's parallax,
// 1.03 degrees at most, over its motion less the site's, 0.3 degree an hour at least).
constexpr double kReach = 0.5;
constexpr double kAround = 0.3;
// Geocentric separations within which the Moon can cover the target from somewhere on the
// Earth: its parallax and semidiameter (1.03 + 0.29 degrees at perigee) with a margin.
constexpr double kClose = 1.5;
// The topocentric passage's model: nodes 0.025 day (36 min) apart over 0.6 day, on which the
// Moon moves 0.3 degree.
constexpr double kPassageStep = 0.025;
constexpr double kPassageGuess = 60.0 / kSecondsPerDay;

struct Sky {
    double u[3];  // unit vector of the topocentric apparent place, true equator of date
    double ra, dec;  // radians
    double distance;  // AU (0 for a star)
};

Sky sky_of(double ra_hours, double dec_deg, double dis) {
    Sky s{};
    s.ra = ra_hours * 15.0 * kDeg2Rad;
    s.dec = dec_deg * kDeg2Rad;
    s.u[0] = std::cos(s.dec) * std::cos(s.ra);
    s.u[1] = std::cos(s.dec) * std::sin(s.ra);
    s.u[2] = std::sin(s.dec);
    s.distance = dis;
    return s;
}

double angle_between(const Sky &a, const Sky &b) {
    const double c = a.u[0] * b.u[0] + a.u[1] * b.u[1] + a.u[2] * b.u[2];
    const double x = a.u[1] * b.u[2] - a.u[2] * b.u[1], y = a.u[2] * b.u[0] - a.u[0] * b.u[2],
                 z = a.u[0] * b.u[1] - a.u[1] * b.u[0];
    return std::atan2(std::sqrt(x * x + y * y + z * z), c) * kRad2Deg;
}

// The position angle of b from a (degrees from north through east, [0, 360)).
double position_angle(const Sky &a, const Sky &b) {
    const double d = b.ra - a.ra;
    const double pa = std::atan2(std::sin(d) * std::cos(b.dec),
                                 std::cos(a.dec) * std::sin(b.dec) - std::sin(a.dec) * std::cos(b.dec) * std::cos(d)) *
                      kRad2Deg;
    return pa < 0.0 ? pa + 360.0 : pa;
}

// The topocentric places of the Moon, the target and the Sun from the site.
struct Topocentric {
    telva_context &ctx;
    PlaceChain &model_chain;
    site_info site;
    double deltat, tt1;
    const body *object;
    const cat_entry *star;
    double moon_radius_au;
    bool failed = false;
    body moon{}, sun{}, earth{};

    Sky place(PlaceChain &chain, const body &b, double t) {
        double ra = 0.0, dec = 0.0, dis = 0.0;
        if (failed) return Sky{};
        if (chain.body_place(ctx, TELVA_PLACE_TOPOCENTRIC, tt1 + t, b, earth, deltat, &site, ra, dec, dis) != 0) {
            failed = true;
            return Sky{};
        }
        return sky_of(ra, dec, dis);
    }
    Sky target(PlaceChain &chain, double t) {
        if (object) return place(chain, *object, t);
        double ra = 0.0, dec = 0.0;
        if (failed) return Sky{};
        if (chain.star_place(ctx, TELVA_PLACE_TOPOCENTRIC, tt1 + t, earth, deltat, &site, *star, ra, dec) != 0) {
            failed = true;
            return Sky{};
        }
        return sky_of(ra, dec, 0.0);
    }
    double semidiameter(const Sky &m) const {
        return m.distance > moon_radius_au ? std::asin(moon_radius_au / m.distance) * kRad2Deg : 90.0;
    }
    // The angle between the centres less the Moon's semidiameter, degrees.
    double gap(double t, bool model) {
        PlaceChain &chain = model ? model_chain : *ctx.chain;
        const Sky m = place(chain, moon, t), x = target(chain, t);
        if (failed) return 0.0;
        return angle_between(m, x) - semidiameter(m);
    }
    // The contact's position angle, limb and the Moon's altitude.
    void contact(double t, double &angle, short &limb, double &altitude) {
        const Sky m = place(*ctx.chain, moon, t), x = target(*ctx.chain, t), s = place(*ctx.chain, sun, t);
        if (failed) return;
        angle = position_angle(m, x);
        // A point of the limb is sunlit when it lies within 90 degrees of the position angle
        // of the Sun from the Moon's centre (the lit hemisphere's pole seen on the sky).
        const double chi = position_angle(m, s);
        limb = std::cos((angle - chi) * kDeg2Rad) > 0.0 ? TELVA_LIMB_BRIGHT : TELVA_LIMB_DARK;
        double zd = 0.0, az = 0.0, rar = 0.0, decr = 0.0;
        const double ra_hours = m.ra * kRad2Deg / 15.0, dec_deg = m.dec * kRad2Deg;
        ctx.chain->equ2hor(ctx, tt1 + t, deltat, 0.0, 0.0, &site, 1, &ra_hours, &dec_deg, 0, &zd, &az, &rar, &decr);
        altitude = 90.0 - zd;
    }
};

}  // namespace

}  // namespace telva::almanac

using namespace telva;
using namespace telva::almanac;

extern "C" {

short telva_occultations(telva_context *ctx, const body *object, const cat_entry *star, const site_info *site,
                         double deltat, double tt_start, double tt_end, telva_occultation *occultations,
                         int capacity, int *count) {
    if (count) *count = 0;
    if (!ctx || !count || capacity < 0 || (capacity > 0 && !occultations) || !std::isfinite(tt_start) ||
        !std::isfinite(tt_end) || !(tt_end > tt_start) || (object == nullptr) == (star == nullptr) || !site ||
        !std::isfinite(site->latitude) || !std::isfinite(site->longitude) || !std::isfinite(site->height) ||
        std::fabs(site->latitude) > 90.0 || !std::isfinite(deltat))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    if (object && object->type == 0 && (object->number == 3 || object->number == 11))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        SearchPlaces p{*ctx, tt_start};
        const telva::ephem::Ephemeris *file = telva::ephemeris_held(*ctx);
        const double km_per_au = file ? file->km_per_au() : telva::kKmPerAuDe405;
        Topocentric topo{*ctx, p.model_places.chain(), *site, deltat, tt_start, object, star,
                         TELVA_OCCULTATION_MOON_K * TELVA_OCCULTATION_EARTH_KM / km_per_au};
        set_body(0, 11, "Moon", &topo.moon);
        set_body(0, 10, "Sun", &topo.sun);
        set_body(0, 3, "Earth", &topo.earth);

        // The geocentric least separations (the Moon's minima with anything 25 days apart or
        // more: nodes a day apart).
        const auto other = [&](double t, bool model) { return object ? p.body(*object, t, model) : p.star(*star, t, model); };
        const auto closeness = [&](double t, bool model) {
            return -separation_degrees(p.body(p.moon, t, model), other(t, model));
        };
        const double span = tt_end - tt_start;
        const auto near = events::model_peaks([&](double t) { return closeness(t, false); },
                                              [&](double t) { return closeness(t, true); }, -kReach, span + kReach, 1.0,
                                              120.0 / kSecondsPerDay, 1.0 / kSecondsPerDay);
        if (p.failed) return TELVA_ALMANAC_PLACE_FAILED;

        std::vector<telva_occultation> out;
        for (const auto &c : near) {
            if (-c.value > kClose) continue;
            const double a = c.t - kAround, b = c.t + kAround;
            const auto least = events::model_peaks([&](double t) { return -topo.gap(t, false); },
                                                   [&](double t) { return -topo.gap(t, true); }, a, b, kPassageStep,
                                                   kPassageGuess, kGreatestTolerance);
            if (topo.failed) return TELVA_ALMANAC_PLACE_FAILED;
            for (const auto &g : least) {
                const double depth = -g.value;
                if (!(depth < 0.0) || g.t < 0.0 || g.t > span) continue;
                const auto gap = [&](double t) { return topo.gap(t, false); };
                const double ga = gap(a), gb = gap(b);
                if (topo.failed) return TELVA_ALMANAC_PLACE_FAILED;
                if (!(ga > 0.0) || !(gb > 0.0)) continue;  // not one passage inside the reach
                telva_occultation o{};
                o.tt1 = tt_start;
                o.greatest = g.t;
                o.least_separation = depth;
                o.disappearance = events::refine_root(gap, a, ga, g.t, depth, kTolerance);
                o.reappearance = events::refine_root(gap, g.t, depth, b, gb, kTolerance);
                topo.contact(o.disappearance, o.disappearance_angle, o.disappearance_limb, o.disappearance_altitude);
                topo.contact(o.reappearance, o.reappearance_angle, o.reappearance_limb, o.reappearance_altitude);
                o.fraction = illuminated_fraction(p.body(p.moon, g.t, false), p.body(p.sun, g.t, false));
                if (topo.failed || p.failed) return TELVA_ALMANAC_PLACE_FAILED;
                out.push_back(o);
            }
        }
        std::sort(out.begin(), out.end(),
                  [](const telva_occultation &x, const telva_occultation &y) { return x.greatest < y.greatest; });
        const std::size_t n = std::min(out.size(), static_cast<std::size_t>(capacity));
        std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), occultations);
        *count = static_cast<int>(n);
        return out.size() > n ? TELVA_ALMANAC_TRUNCATED : TELVA_ALMANAC_OK;
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

const char *telva_limb_name(short limb) {
    switch (limb) {
    case TELVA_LIMB_DARK: return "dark";
    case TELVA_LIMB_BRIGHT: return "bright";
    default: return "unknown";
    }
}

}  // extern "C"
