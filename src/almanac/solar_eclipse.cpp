// Solar eclipses (include/telva_almanac.h): over the whole Earth from the Moon's shadow on the
// geocentric apparent places, for a site from the Moon's disk over the Sun's on topocentric
// ones (almanac/disks.hpp).  The new moons are the conjunctions of the phases' smooth model.
//
// The shadow (Montenbruck and Pfleger, Astronomy on the Personal Computer, 4th ed., 8.2; the
// Explanatory Supplement to the Astronomical Almanac, 1992, 8.3): its axis is the line through
// the Moon from the Sun, its umbra and penumbra the cones tangent to both spheres, with the
// Moon's inner and outer radii.  The Earth's flattening is taken by stretching the polar
// coordinates of the true equator of date by 1 / (1 - f), where the ellipsoid is a sphere of
// the equatorial radius.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "almanac/almanac.hpp"
#include "almanac/disks.hpp"
#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephemeris/ephemeris.hpp"
#include "events/search.hpp"
#include "telva_almanac.h"
#include "telva_r.h"

namespace telva::almanac {

namespace {

constexpr double kTolerance = 0.001 / kSecondsPerDay;
constexpr double kGreatestTolerance = 0.1 / kSecondsPerDay;
// The Moon's latitude at a new moon beyond which no eclipse is seen anywhere (1.58 degrees
// at the nearest Moon), with room.
constexpr double kEclipseLatitude = 1.75;
// New moons are 29.3 days apart or more: nodes six days apart, as for the full moons.
constexpr double kNewNodeStep = 6.0, kNewGuess = 600.0 / kSecondsPerDay;
// The window about a new moon that holds its eclipse's greatest phase and its contacts
// anywhere on the Earth (the penumbra crosses the Earth in under six hours).
constexpr double kAround = 0.25;

body make_body(short number, const char *name) {
    body b{};
    set_body(0, number, name, &b);
    return b;
}

bool bad_common(const telva_context *ctx, double start, double end, const void *out, int capacity, const int *count) {
    return !ctx || !count || capacity < 0 || (capacity > 0 && !out) || !std::isfinite(start) || !std::isfinite(end) ||
           !(end > start);
}

template <typename T>
short deliver(const std::vector<T> &found, T *out, int capacity, int *count) {
    const std::size_t n = std::min(found.size(), static_cast<std::size_t>(capacity));
    std::copy(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), out);
    *count = static_cast<int>(n);
    return found.size() > n ? TELVA_ALMANAC_TRUNCATED : TELVA_ALMANAC_OK;
}

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }
Vec unit(Vec a) { return (1.0 / norm(a)) * a; }

// The new moons (rising crossings of the Moon's longitude less the Sun's through 0) within
// [from, to] days of tt1 whose Moon lies within kEclipseLatitude of the ecliptic.
short eclipse_new_moons(telva_context &ctx, double tt1, double from, double to, std::vector<double> &out) {
    const body sun = make_body(10, "Sun"), moon = make_body(11, "Moon");
    bool failed = false;
    const auto place = [&](const body &b, double t) {
        EclipticPlace p{};
        if (!failed && ecliptic_place(ctx, tt1, t, b, p) != 0) failed = true;
        return p;
    };
    const auto elongation = [&](double t) {
        const double d = std::fmod(place(moon, t).longitude - place(sun, t).longitude, 360.0);
        return d < 0.0 ? d + 360.0 : d;
    };
    // The new moons start the searches of the eclipse's instants: found to 10 s.
    const auto found = events::angle_crossings(elongation, from, to, kNewNodeStep, {0.0}, kNewGuess,
                                               10.0 / kSecondsPerDay);
    if (failed) return TELVA_ALMANAC_PLACE_FAILED;
    out.clear();
    for (const auto &c : found) {
        if (!c.rising) continue;
        const double beta = place(moon, c.t).latitude;
        if (failed) return TELVA_ALMANAC_PLACE_FAILED;
        if (std::fabs(beta) < kEclipseLatitude) out.push_back(c.t);
    }
    return TELVA_ALMANAC_OK;
}

// The Moon's shadow at one date: geocentric apparent vectors (km) on the true equator of date.
struct Shadow {
    Vec moon, sun;
    double gast;  // radians
};

class ShadowView {
public:
    ShadowView(telva_context &ctx, double tt1, double delta_t, const telva_disk_radii &radii)
        : ctx_(ctx), tt1_(tt1), delta_t_(delta_t), radii_(radii) {
        const telva::ephem::Ephemeris *file = telva::ephemeris_held(ctx);
        km_per_au_ = file ? file->km_per_au() : kKmPerAuDe405;
    }

    Shadow at(double t) {
        Shadow s{};
        if (failed) return s;
        const body earth = make_body(3, "Earth");
        const double tjd = tt1_ + t;
        Vec v[2]{};
        for (int k = 0; k < 2; ++k) {
            double ra = 0.0, dec = 0.0, dis = 0.0;
            if (ctx_.chain->body_place(ctx_, TELVA_PLACE_APPARENT, tjd, k == 0 ? sun_ : moon_, earth, 0.0, nullptr, ra,
                                       dec, dis) != 0) {
                failed = true;
                return Shadow{};
            }
            const double a = ra * 15.0 * kDeg2Rad, d = dec * kDeg2Rad, r = dis * km_per_au_;
            v[k] = {r * std::cos(d) * std::cos(a), r * std::cos(d) * std::sin(a), r * std::sin(d)};
        }
        s.sun = v[0];
        s.moon = v[1];
        s.gast = ctx_.chain->sidereal_hours(ctx_, tjd, delta_t_) * 15.0 * kDeg2Rad;
        return s;
    }

    // The axis's distance from the Earth's centre (km), signed by the side it passes.
    double axis_distance(const Shadow &s) const {
        const Vec d = unit(s.moon - s.sun);
        const Vec p = s.moon - dot(s.moon, d) * d;
        return norm(p);
    }

    // The axis through the stretched Earth: the closest point's distance from the centre
    // (equatorial radii; under 1 the axis meets the Earth) and the point where it meets it or
    // the point of the Earth nearest it, unstretched (km).
    struct Foot {
        double distance;
        Vec point;
    };
    Foot foot(const Shadow &s) const {
        const double q = 1.0 - kF;
        const auto stretch = [&](Vec v) { return Vec{v.x, v.y, v.z / q}; };
        const Vec m = stretch(s.moon), d = unit(stretch(s.moon - s.sun));
        const double along = dot(m, d);
        const Vec p = m - along * d;
        const double r = norm(p) / telva::kEarthRad;
        Vec f{};
        if (r < 1.0) {
            const double back = std::sqrt(kEarthRad * kEarthRad - dot(p, p));
            f = m + (-along - back) * d;  // the side facing the Moon
        } else {
            f = (kEarthRad / norm(p)) * p;
        }
        return {r, Vec{f.x, f.y, f.z * q}};
    }

    // At a point (km from the Earth's centre): its distance from the axis and the radii of the
    // umbra (negative: the antumbra) and of the penumbra there.
    struct Cones {
        double rho, umbra, penumbra;
    };
    Cones cones(const Shadow &s, Vec point) const {
        const Vec axis = s.moon - s.sun;
        const double dist = norm(axis);
        const Vec d = (1.0 / dist) * axis;
        const Vec rel = point - s.moon;
        const double w = dot(rel, d);
        const double rho = norm(rel - w * d);
        const double si = (radii_.sun - radii_.body_inner) / dist, so = (radii_.sun + radii_.body) / dist;
        const double ci = std::sqrt(1.0 - si * si), co = std::sqrt(1.0 - so * so);
        return {rho, radii_.body_inner / ci - w * si / ci, radii_.body / co + w * so / co};
    }

    // Geodetic latitude and longitude (degrees) of a point on the ellipsoid at a date.
    void geodetic(const Shadow &s, Vec p, double &lat, double &lon) const {
        const double q = 1.0 - kF;
        lat = std::atan2(p.z, q * q * std::hypot(p.x, p.y)) * kRad2Deg;
        lon = std::remainder(std::atan2(p.y, p.x) - s.gast, 2.0 * kPi) * kRad2Deg;
        if (lon <= -180.0) lon += 360.0;
    }

    bool failed = false;

private:
    telva_context &ctx_;
    double tt1_, delta_t_, km_per_au_ = kKmPerAuDe405;
    telva_disk_radii radii_;
    body sun_ = make_body(10, "Sun"), moon_ = make_body(11, "Moon");
};

telva_disk_radii radii_or_default(const telva_disk_radii *radii, short number) {
    return radii ? *radii : default_radii(number);
}

bool bad_radii(const telva_disk_radii *r) {
    return r && !(r->sun > 0.0 && r->body > 0.0 && r->body_inner > 0.0 && std::isfinite(r->sun) &&
                  std::isfinite(r->body) && std::isfinite(r->body_inner) && r->body < r->sun &&
                  r->body_inner < r->sun);
}

}  // namespace

}  // namespace telva::almanac

using namespace telva::almanac;

extern "C" {

short telva_solar_eclipses(telva_context *ctx, double tt_start, double tt_end, const telva_disk_radii *radii,
                           telva_solar_eclipse *eclipses, int capacity, int *count) {
    if (count) *count = 0;
    if (bad_common(ctx, tt_start, tt_end, eclipses, capacity, count) || bad_radii(radii))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        const telva_disk_radii r = radii_or_default(radii, 11);
        const double span = tt_end - tt_start;
        std::vector<double> new_moons;
        short st = eclipse_new_moons(*ctx, tt_start, -kAround, span + kAround, new_moons);
        if (st != TELVA_ALMANAC_OK) return st;
        std::vector<telva_solar_eclipse> out;
        for (double t0 : new_moons) {
            double dt = 0.0;
            if (!delta_t_at(tt_start + t0, dt)) return TELVA_ALMANAC_PLACE_FAILED;
            ShadowView view(*ctx, tt_start, dt, r);
            // Greatest eclipse: the least distance of the axis from the Earth's centre, the
            // lowest of samples an hour apart refined by a golden section.
            constexpr int kSamples = 13;
            double ts[kSamples], fs[kSamples];
            int low = 0;
            for (int k = 0; k < kSamples; ++k) {
                ts[k] = t0 - kAround + 2.0 * kAround * k / (kSamples - 1);
                fs[k] = view.axis_distance(view.at(ts[k]));
                if (fs[k] < fs[low]) low = k;
            }
            if (view.failed) return TELVA_ALMANAC_PLACE_FAILED;
            if (low == 0 || low == kSamples - 1) continue;
            const auto closeness = [&](double t) { return -view.axis_distance(view.at(t)); };
            const double tg =
                telva::events::refine_peak(closeness, ts[low - 1], ts[low], ts[low + 1], -fs[low], kGreatestTolerance).t;
            if (tg < 0.0 || tg > span) continue;
            const Shadow s = view.at(tg);
            if (view.failed) return TELVA_ALMANAC_PLACE_FAILED;
            const ShadowView::Foot f = view.foot(s);
            const ShadowView::Cones c = view.cones(s, f.point);
            const bool central = f.distance < 1.0;
            const bool umbral = central || c.rho < std::fabs(c.umbra);
            if (!umbral && !(c.rho < c.penumbra)) continue;  // the penumbra misses the Earth
            telva_solar_eclipse e{};
            e.tt1 = tt_start;
            e.greatest = tg;
            e.central = central ? 1 : 0;
            e.delta_t = dt;
            const double d = view.axis_distance(s);
            const Vec dir = unit(s.moon - s.sun);
            const Vec p = s.moon - dot(s.moon, dir) * dir;
            e.gamma = (p.z < 0.0 ? -d : d) / telva::kEarthRad;
            view.geodetic(s, f.point, e.latitude, e.longitude);
            e.kind = !umbral ? TELVA_SOLAR_PARTIAL : c.umbra > 0.0 ? TELVA_SOLAR_TOTAL : TELVA_SOLAR_ANNULAR;
            // Hybrid: total at greatest, annular where the axis meets the Earth's edge (the
            // point there is the farthest from the Moon along the path, the umbra narrowest).
            if (central && e.kind == TELVA_SOLAR_TOTAL) {
                const auto inside = [&](double t) { return view.foot(view.at(t)).distance - 1.0; };
                const double g0 = f.distance - 1.0;
                for (double side : {-1.0, 1.0}) {
                    const double far = tg + side * kAround;
                    const double gfar = inside(far);
                    if (!(gfar > 0.0)) continue;
                    const double edge = side < 0 ? telva::events::refine_crossing(inside, 0.0, far, gfar, tg, g0, kTolerance)
                                                 : telva::events::refine_crossing(inside, 0.0, tg, g0, far, gfar, kTolerance);
                    const double at = edge - side * 2.0 / telva::kSecondsPerDay;  // just inside the path
                    const Shadow se = view.at(at);
                    const ShadowView::Foot fe = view.foot(se);
                    if (fe.distance < 1.0 && view.cones(se, fe.point).umbra < 0.0) e.kind = TELVA_SOLAR_HYBRID;
                }
                if (view.failed) return TELVA_ALMANAC_PLACE_FAILED;
            }
            // The magnitude at the place of greatest eclipse, from the disks seen there.
            site_info here{e.latitude, e.longitude, 0.0, 10.0, 1010.0};
            const body moon = make_body(11, "Moon");
            DiskView disks(*ctx, tt_start, moon, &here, dt, r);
            const Disks m = disks.at(tg);
            if (disks.failed) return TELVA_ALMANAC_PLACE_FAILED;
            const bool inner = m.separation < std::fabs(m.sun - m.front_inner);
            e.magnitude = inner ? m.front_inner / m.sun : (m.sun + m.front - m.separation) / (2.0 * m.sun);
            out.push_back(e);
        }
        return deliver(out, eclipses, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

short telva_local_solar_eclipses(telva_context *ctx, const site_info *site, double tt_start, double tt_end,
                                 const telva_disk_radii *radii, telva_local_eclipse *eclipses, int capacity,
                                 int *count) {
    if (count) *count = 0;
    if (bad_common(ctx, tt_start, tt_end, eclipses, capacity, count) || bad_radii(radii) || !site ||
        !(std::fabs(site->latitude) <= 90.0) || !std::isfinite(site->longitude) || !std::isfinite(site->height))
        return TELVA_ALMANAC_BAD_ARGUMENT;
    try {
        const telva_disk_radii r = radii_or_default(radii, 11);
        const double span = tt_end - tt_start;
        std::vector<double> new_moons;
        short st = eclipse_new_moons(*ctx, tt_start, -kAround, span + kAround, new_moons);
        if (st != TELVA_ALMANAC_OK) return st;
        const body moon = make_body(11, "Moon");
        std::vector<telva_local_eclipse> out;
        for (double t0 : new_moons) {
            double dt = 0.0;
            if (!delta_t_at(tt_start + t0, dt)) return TELVA_ALMANAC_PLACE_FAILED;
            DiskView view(*ctx, tt_start, moon, site, dt, r);
            telva_local_eclipse e{};
            const bool seen = find_contacts(view, t0, kAround, e);
            if (view.failed) return TELVA_ALMANAC_PLACE_FAILED;
            if (!seen || e.maximum < 0.0 || e.maximum > span) continue;
            e.tt1 = tt_start;
            e.delta_t = dt;
            out.push_back(e);
        }
        return deliver(out, eclipses, capacity, count);
    } catch (const std::bad_alloc &) {
        return TELVA_ALMANAC_NO_MEMORY;
    }
}

const char *telva_solar_eclipse_name(short kind) {
    switch (kind) {
    case TELVA_SOLAR_PARTIAL: return "partial";
    case TELVA_SOLAR_ANNULAR: return "annular";
    case TELVA_SOLAR_TOTAL: return "total";
    case TELVA_SOLAR_HYBRID: return "hybrid";
    default: return "unknown";
    }
}

}  // extern "C"
