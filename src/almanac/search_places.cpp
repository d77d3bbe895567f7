// The searches' places (almanac/search_places.hpp).
#include "almanac/search_places.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "context/context.hpp"
#include "telva_r.h"

namespace telva::almanac {

// Supplies the searches with star and body places, either from the context's chain or from the
// cheaper model chain, and measures the angle between two of them. SearchPlaces::body and star
// look in a small ring of kept exact places before computing one; model places bypass the ring.
// The first failure sets failed, after which both return zeros without computing, so a search has
// to test the flag before trusting its result.
short star_ecliptic_place_on(PlaceChain &chain, telva_context &ctx, double tt1, double tt2, const cat_entry &star,
                             EclipticPlace &out) {
    out = EclipticPlace{};
    ::body earth{};
    set_body(0, 3, "Earth", &earth);
    const double tjd = tt1 + tt2;
    double ra = 0.0, dec = 0.0;
    const short s = chain.star_place(ctx, TELVA_PLACE_APPARENT, tjd, earth, 0.0, nullptr, star, ra, dec);
    if (s != 0) return s;
    const double eps = chain.true_obliquity(ctx, tjd) * kDeg2Rad;
    const double a = ra * 15.0 * kDeg2Rad, d = dec * kDeg2Rad;
    const double x = std::cos(d) * std::cos(a), y = std::cos(d) * std::sin(a), z = std::sin(d);
    // Turns the vector about the x axis, the equinox, by the obliquity, so x is unchanged. The
    // celestial pole (z = 1) goes to longitude 90 and latitude 90 - eps.
    const double ye = y * std::cos(eps) + z * std::sin(eps), ze = z * std::cos(eps) - y * std::sin(eps);
    double lon = std::fmod(std::atan2(ye, x) * kRad2Deg, 360.0);
    if (lon < 0.0) lon += 360.0;
    out.longitude = lon;
    // Rounding can push ze just past 1, where asin would give NaN.
    out.latitude = std::asin(std::clamp(ze, -1.0, 1.0)) * kRad2Deg;
    out.distance = 0.0;
    out.u[0] = x;
    out.u[1] = y;
    out.u[2] = z;
    return 0;
}

short ModelPlaces::star(telva_context &ctx, double tt1, double tt2, const cat_entry &s, EclipticPlace &out) {
    return star_ecliptic_place_on(*chain_, ctx, tt1, tt2, s, out);
}

double separation_degrees(const EclipticPlace &a, const EclipticPlace &b) {
    const double c = a.u[0] * b.u[0] + a.u[1] * b.u[1] + a.u[2] * b.u[2];
    const double x = a.u[1] * b.u[2] - a.u[2] * b.u[1], y = a.u[2] * b.u[0] - a.u[0] * b.u[2],
                 z = a.u[0] * b.u[1] - a.u[1] * b.u[0];
    return std::atan2(std::sqrt(x * x + y * y + z * z), c) * kRad2Deg;
}

SearchPlaces::SearchPlaces(telva_context &c, double start) : ctx(c), tt1(start) {
    set_body(0, 10, "Sun", &sun);
    set_body(0, 11, "Moon", &moon);
}

const SearchPlaces::Kept *SearchPlaces::find(bool is_star, short type, short number, double days) const {
    // Dates must be equal to the last bit, so a hit needs the same days value, not a nearby one.
    // Unused slots hold type -1 and number -1.
    for (const Kept &k : kept_)
        if (k.is_star == is_star && k.type == type && k.number == number && k.days == days) return &k;
    return nullptr;
}

void SearchPlaces::keep(bool is_star, short type, short number, double days, const EclipticPlace &p) {
    kept_[next_] = Kept{type, number, is_star, days, p};
    // Four slots in turn: the fifth place kept overwrites the first.
    next_ = (next_ + 1) % 4;
}

EclipticPlace SearchPlaces::body(const ::body &b, double days, bool model) {
    EclipticPlace p{};
    if (failed) return p;
    if (model) {
        if (model_places.place(ctx, tt1, days, b, p) != 0) failed = true;
        return failed ? EclipticPlace{} : p;
    }
    // The place is copied out, since a later keep may overwrite the slot.
    if (const Kept *k = find(false, b.type, b.number, days)) return k->place;
    if (ecliptic_place(ctx, tt1, days, b, p) != 0) {
        failed = true;
        return EclipticPlace{};
    }
    keep(false, b.type, b.number, days, p);
    return p;
}

EclipticPlace SearchPlaces::star(const cat_entry &s, double days, bool model) {
    EclipticPlace p{};
    if (failed) return p;
    if (model) {
        if (model_places.star(ctx, tt1, days, s, p) != 0) failed = true;
        return failed ? EclipticPlace{} : p;
    }
    // The key holds no star identity, only zeros and the date, so one SearchPlaces must serve a
    // single star; is_star keeps it apart from a body of type 0 and number 0.
    if (const Kept *k = find(true, 0, 0, days)) return k->place;
    if (star_ecliptic_place_on(*ctx.chain, ctx, tt1, days, s, p) != 0) {
        failed = true;
        return EclipticPlace{};
    }
    keep(true, 0, 0, days, p);
    return p;
}

}  // namespace telva::almanac
