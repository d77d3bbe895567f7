// Transits of Mercury and Venus (include/telva_almanac.h): the planet's disk over the Sun's
// from the geocentre or a site (almanac/disks.hpp), about the inferior conjunctions in
// ecliptic longitude of the smooth model (as for telva_planet_conjunctions).
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "almanac/almanac.hpp"
#include "almanac/disks.hpp"
#include "common/constants.hpp"
#include "events/search.hpp"
#include "telva_almanac.h"

namespace {

// The conjunctions are where the search for the least separation starts: found to 10 s.
constexpr double kTolerance = 10.0 / telva::kSecondsPerDay;
constexpr double kGuess = 600.0 / telva::kSecondsPerDay;
// The planet's latitude less the Sun's at an inferior conjunction beyond which it passes
// beside the Sun's disk from anywhere on the Earth (16.3' and the parallax, with room).
constexpr double kTransitLatitude = 0.5;
// Days about the conjunction that hold the least separation and the contacts (a transit
// lasts under nine hours; the planet moves 1.5 degrees a day or more against the Sun).
constexpr double kReach = 0.6;

}  // namespace

using namespace telva::almanac;

extern "C" {

short telva_transits(telva_context *ctx, const body *planet, const site_info *site, double tt_start, double tt_end,
                     const telva_disk_radii *radii, telva_local_eclipse *transits, int capacity, int *count) {
    if (count) *count = 0;
    if (!ctx || !count || capacity < 0 || (capacity > 0 && !transits) || !std::isfinite(tt_start) ||
        !std::isfinite(tt_end) || !(tt_end > tt_start) || !planet || planet->type != 0 ||
        (planet->number != 1 && planet->number != 2))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    if (site && (!(std::fabs(site->latitude) <= 90.0) || !std::isfinite(site->longitude) || !std::isfinite(site->height)))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    if (radii && !(radii->sun > radii->body && radii->sun > radii->body_inner && radii->body > 0.0 &&
                   radii->body_inner > 0.0 && std::isfinite(radii->sun)))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        const telva_disk_radii r = radii ? *radii : default_radii(planet->number);
        const body object = *planet;
        body sun{};
        set_body(0, 10, "Sun", &sun);
        const double span = tt_end - tt_start;
        bool failed = false;
        const auto place = [&](const body &b, double t) {
            EclipticPlace p{};
            if (!failed && ecliptic_place(*ctx, tt_start, t, b, p) != 0) failed = true;
            return p;
        };
        const auto difference = [&](double t) {
            const double d = std::fmod(place(object, t).longitude - place(sun, t).longitude, 360.0);
            return d < 0.0 ? d + 360.0 : d;
        };
        // Mercury's conjunctions at least 20 days apart, Venus's 140: nodes 8 and 32 days apart
        // (under half of those, as the engine needs; the conjunctions to 10 s are starts).
        const double step = object.number == 1 ? 8.0 : 32.0;
        const auto found =
            telva::events::angle_crossings(difference, -kReach, span + kReach, step, {0.0}, kGuess, kTolerance);
        if (failed) return TELVA_ALMANAC_PLACE_FAILED;
        std::vector<telva_local_eclipse> out;
        for (const auto &c : found) {
            const EclipticPlace b = place(object, c.t), s = place(sun, c.t);
            if (failed) return TELVA_ALMANAC_PLACE_FAILED;
            if (!(b.distance < s.distance) || std::fabs(b.latitude - s.latitude) > kTransitLatitude) continue;
            double dt = 0.0;
            if (site && !delta_t_at(tt_start + c.t, dt)) return TELVA_ALMANAC_PLACE_FAILED;
            DiskView view(*ctx, tt_start, object, site, dt, r);
            telva_local_eclipse e{};
            const bool seen = find_contacts(view, c.t, kReach, e);
            if (view.failed) return TELVA_ALMANAC_PLACE_FAILED;
            if (!seen || e.maximum < 0.0 || e.maximum > span) continue;
            e.tt1 = tt_start;
            e.delta_t = dt;
            out.push_back(e);
        }
        const std::size_t n = std::min(out.size(), static_cast<std::size_t>(capacity));
        std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), transits);
        *count = static_cast<int>(n);
        return out.size() > n ? TELVA_ALMANAC_TRUNCATED : TELVA_ALMANAC_OK;
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

}  // extern "C"
