// A disk over the Sun's from one place (almanac/disks.hpp): exact topocentric or geocentric
// apparent places of the context's chain, the least separation by a golden section and the
// contacts by the event engine's refinement (events/search.hpp).
#include "almanac/disks.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephemeris/ephemeris.hpp"
#include "events/search.hpp"
#include "telva_civil.h"
#include "telva_r.h"

namespace telva::almanac {

namespace {

// Measures how far the front disk intrudes on the Sun's at given instants, and from that the
// timing, size and visibility of the event. find_contacts drives the work: it samples DiskView::at
// for the separation and semidiameters, closes in on the least separation, brackets the contacts
// outward from it, and last asks sun_altitude about the instants found. These calls share the
// view's failed flag: once a place fails it stays set and later values mean nothing, so it must be
// tested before a result is used.
constexpr double kContactTolerance = 0.001 / kSecondsPerDay;  // days
// About its least value the separation changes only to second order in time, so the maximum is
// less sharply defined than a contact, where the curve crosses zero at a slope.
constexpr double kMaximumTolerance = 0.1 / kSecondsPerDay;
constexpr double kArcsecPerRadian = 206264.80624709636;

struct Unit {
    double u[3];
    double distance;  // AU
};

// The fraction of a disk of radius a covered by one of radius b whose centre lies d away.
double covered_area(double a, double b, double d) {
    if (!(a > 0.0)) return 0.0;
    if (d >= a + b) return 0.0;
    // One disk lies wholly within the other: a = 1 and b = 0.5 give 0.25, and a larger b is cut to
    // full cover. Returning here also keeps d above zero for the divisions below.
    if (d <= std::fabs(a - b)) return std::min(1.0, (b * b) / (a * a));
    const double ca = std::clamp((d * d + a * a - b * b) / (2.0 * d * a), -1.0, 1.0);
    const double cb = std::clamp((d * d + b * b - a * a) / (2.0 * d * b), -1.0, 1.0);
    const double k = std::max(0.0, (-d + a + b) * (d + a - b) * (d - a + b) * (d + a + b));
    // Two circular sectors less the kite joining the centres and the crossing points. For a = b =
    // d = 1, ca = cb = 0.5 and k = 3, so lens is 2.094 - 0.866 = 1.228 and the fraction 0.391.
    const double lens = a * a * std::acos(ca) + b * b * std::acos(cb) - 0.5 * std::sqrt(k);
    return std::clamp(lens / (kPi * a * a), 0.0, 1.0);
}

}  // namespace

telva_disk_radii default_radii(short number) {
    constexpr double kSunKm = 959.63 / kArcsecPerRadian * kKmPerAuDe405;
    switch (number) {
    // The Moon's inner radius is the smaller, about 1736.6 km against 1738.1, which shortens a
    // total phase slightly; the planets use one radius for both.
    case 11: return {kSunKm, 0.2725076 * 6378.1366, 0.272281 * 6378.1366};
    case 1: return {kSunKm, 2439.7, 2439.7};
    case 2: return {kSunKm, 6051.8, 6051.8};
    default: return {kSunKm, 0.0, 0.0};
    }
}

bool delta_t_at(double tt, double &seconds) {
    seconds = 0.0;
    double utc = 0.0;
    // Statuses below TELVA_CIVIL_BAD_ARGUMENT count as usable, here and for delta_t.
    if (tt_to_utc(tt, &utc) >= TELVA_CIVIL_BAD_ARGUMENT) return false;
    return delta_t(utc, &seconds, nullptr, nullptr) < TELVA_CIVIL_BAD_ARGUMENT;
}

DiskView::DiskView(telva_context &ctx, double tt1, const body &front, const site_info *site, double delta_t,
                   const telva_disk_radii &radii)
    : ctx_(ctx), tt1_(tt1), front_(front), has_site_(site != nullptr), delta_t_(delta_t), radii_(radii) {
    set_body(0, 10, "Sun", &sun_);
    if (site) site_ = *site;
}

Disks DiskView::at(double t) {
    Disks out{};
    if (failed) return out;
    body earth{};
    set_body(0, 3, "Earth", &earth);
    const int kind = has_site_ ? TELVA_PLACE_TOPOCENTRIC : TELVA_PLACE_APPARENT;
    const site_info *where = has_site_ ? &site_ : nullptr;
    const double tjd = tt1_ + t;
    Unit places[2]{};
    const body *bodies[2] = {&sun_, &front_};
    for (int k = 0; k < 2; ++k) {
        double ra = 0.0, dec = 0.0, dis = 0.0;
        // The distance test also turns away NaN, and keeps the division in semidiameter from
        // meeting zero.
        if (ctx_.chain->body_place(ctx_, kind, tjd, *bodies[k], earth, delta_t_, where, ra, dec, dis) != 0 ||
            !(dis > 0.0)) {
            failed = true;
            return Disks{};
        }
        const double a = ra * 15.0 * kDeg2Rad, d = dec * kDeg2Rad;
        places[k] = Unit{{std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)}, dis};
    }
    const double *s = places[0].u, *f = places[1].u;
    const double cx = s[1] * f[2] - s[2] * f[1], cy = s[2] * f[0] - s[0] * f[2], cz = s[0] * f[1] - s[1] * f[0];
    // The arctangent of cross over dot product keeps its precision at the tiny angles near
    // mid-event, where an arccosine would lose digits.
    out.separation = std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), s[0] * f[0] + s[1] * f[1] + s[2] * f[2]);
    const telva::ephem::Ephemeris *file = telva::ephemeris_held(ctx_);
    // Radii in km must be scaled by the astronomical unit of the ephemeris that gave the
    // distances; the constant serves only when no file is held.
    const double km_per_au = file ? file->km_per_au() : kKmPerAuDe405;
    const auto semidiameter = [&](double radius, double au) {
        return std::asin(std::min(1.0, radius / (au * km_per_au)));
    };
    out.sun = semidiameter(radii_.sun, places[0].distance);
    out.front = semidiameter(radii_.body, places[1].distance);
    out.front_inner = semidiameter(radii_.body_inner, places[1].distance);
    return out;
}

double DiskView::sun_altitude(double t) {
    if (!has_site_ || failed) return std::nan("");
    body earth{};
    set_body(0, 3, "Earth", &earth);
    const double tjd = tt1_ + t;
    double ra = 0.0, dec = 0.0, dis = 0.0;
    if (ctx_.chain->body_place(ctx_, TELVA_PLACE_TOPOCENTRIC, tjd, sun_, earth, delta_t_, &site_, ra, dec, dis) != 0) {
        failed = true;
        return std::nan("");
    }
    double zd = 0.0, az = 0.0, rar = 0.0, decr = 0.0;
    ctx_.chain->equ2hor(ctx_, tjd, delta_t_, 0.0, 0.0, &site_, 1, &ra, &dec, 2, &zd, &az, &rar, &decr);
    return 90.0 - zd;
}

bool find_contacts(DiskView &view, double t0, double reach, telva_local_eclipse &out) {
    const double nan = std::nan("");
    // The least separation: the lowest of 13 samples over t0 +- reach, then a golden section
    // between its neighbours.
    constexpr int kSamples = 13;
    double ts[kSamples], fs[kSamples];
    int low = 0;
    for (int k = 0; k < kSamples; ++k) {
        // Samples lie reach / 6 apart with t0 at k = 6: a reach of 0.3 day gives steps of 0.05.
        ts[k] = t0 - reach + 2.0 * reach * k / (kSamples - 1);
        fs[k] = view.at(ts[k]).separation;
        if (view.failed) return false;
        if (fs[k] < fs[low]) low = k;
    }
    if (low == 0 || low == kSamples - 1) return false;  // no minimum about this conjunction
    // refine_peak seeks a greatest value, so the separation goes in negated, as does the sample
    // -fs[low].
    const auto closeness = [&](double t) { return -view.at(t).separation; };
    const events::Peak p = events::refine_peak(closeness, ts[low - 1], ts[low], ts[low + 1], -fs[low], kMaximumTolerance);
    const double tm = p.t;
    const Disks m = view.at(tm);
    if (view.failed || !(m.separation < m.sun + m.front)) return false;

    const auto outer = [&](double t) {
        const Disks d = view.at(t);
        return d.separation - (d.sun + d.front);
    };
    const auto inner = [&](double t) {
        const Disks d = view.at(t);
        return d.separation - std::fabs(d.sun - d.front_inner);
    };
    // The outer contacts: the disks apart at t0 -+ reach from the maximum (twice that when
    // not yet).
    double a = tm - reach, b = tm + reach;
    double ga = outer(a), gb = outer(b);
    // The assignment inside the call moves the bracket's end too, so a and ga stay a matching pair
    // for refine_crossing. A failed view yields zeros, which do not pass as positive.
    if (!(ga > 0.0)) ga = outer(a = tm - 2.0 * reach);
    if (!(gb > 0.0)) gb = outer(b = tm + 2.0 * reach);
    if (view.failed || !(ga > 0.0) || !(gb > 0.0)) return false;
    const double gm = m.separation - (m.sun + m.front);
    // The gap is positive at a and b and negative at tm, so each half holds a change of sign.
    out.c1 = events::refine_crossing(outer, 0.0, a, ga, tm, gm, kContactTolerance);
    out.c4 = events::refine_crossing(outer, 0.0, tm, gm, b, gb, kContactTolerance);
    out.maximum = tm;
    // Negative when one disk lies wholly inside the other at the maximum; only then do the inner
    // contacts exist, and they are sought between c1, tm and c4.
    const double im = m.separation - std::fabs(m.sun - m.front_inner);
    const bool central = im < 0.0;
    if (central) {
        out.c2 = events::refine_crossing(inner, 0.0, out.c1, inner(out.c1), tm, im,
                                         kContactTolerance);
        out.c3 = events::refine_crossing(inner, 0.0, tm, im, out.c4, inner(out.c4), kContactTolerance);
    } else {
        out.c2 = out.c3 = nan;
    }
    out.kind = !central ? TELVA_SOLAR_PARTIAL : m.front_inner > m.sun ? TELVA_SOLAR_TOTAL : TELVA_SOLAR_ANNULAR;
    // A central event takes the ratio of the diameters, a partial one the share of the Sun's
    // diameter covered. With sun 0.25 and front_inner 0.24 the magnitude is 0.96 and the
    // obscuration 0.9216.
    out.magnitude = central ? m.front_inner / m.sun : (m.sun + m.front - m.separation) / (2.0 * m.sun);
    out.obscuration = central ? std::min(1.0, (m.front_inner * m.front_inner) / (m.sun * m.sun))
                              : covered_area(m.sun, m.front, m.separation);
    out.separation = m.separation * kArcsecPerRadian;
    // This order fixes the meaning of altitude[]: index 2 is the maximum, and 1 and 3 stay NaN for
    // a partial event.
    const double when[5] = {out.c1, out.c2, out.maximum, out.c3, out.c4};
    for (int k = 0; k < 5; ++k) out.altitude[k] = std::isnan(when[k]) ? nan : view.sun_altitude(when[k]);
    // Catches a place that failed during the refinements or the altitudes; out is already partly
    // filled by then, so its contents count only when true is returned.
    if (view.failed) return false;
    // A NaN altitude at the maximum means a geocentric view, which counts as visible.
    out.visible = std::isnan(out.altitude[2]) || out.altitude[0] > 0.0 || out.altitude[2] > 0.0 ||
                          out.altitude[4] > 0.0
                      ? 1
                      : 0;
    return true;
}

}  // namespace telva::almanac
