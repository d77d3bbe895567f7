/*
 * Turns satellite states into geometry with plain functions that keep no state between calls. A
 * TEME state is first turned into the Earth-fixed frame, and that result feeds the look angles
 * from a site and the search for the point beneath. The shadow test works apart from this chain
 * and needs only two positions in one geocentric frame, which it reduces to two overlapping discs.
 * The orbital elements come straight from position and velocity, so they need a velocity that has
 * not had the Earth's rotation taken out.
 */
#include "satellite/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/constants.hpp"
#include "telva.h"
#include "time/timescales.hpp"

namespace telva::satellite {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSunRadiusKm = 695700.0;  // IAU 2015 nominal solar radius

double norm(const Vec3 &a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The area two discs of radii r1, r2 with centres d apart have in common.
double overlap(double r1, double r2, double d) {
    // Discs apart or one inside the other are settled first. This also keeps d = 0 out of the
    // divisions below, since it always meets the second test.
    if (d >= r1 + r2) return 0.0;
    const double rmin = std::min(r1, r2);
    if (d <= std::fabs(r1 - r2)) return kPi * rmin * rmin;
    const double c1 = std::clamp((d * d + r1 * r1 - r2 * r2) / (2.0 * d * r1), -1.0, 1.0);
    const double c2 = std::clamp((d * d + r2 * r2 - r1 * r1) / (2.0 * d * r2), -1.0, 1.0);
    const double k = (-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2);
    // Two circular sectors less the kite formed by the centres and the crossing points. For r1 =
    // r2 = d = 1 both cosines are 0.5 and k is 3, giving 1.047 + 1.047 - 0.866 = 1.228. Rounding
    // near tangency can push k below zero, hence the max.
    return r1 * r1 * std::acos(c1) + r2 * r2 * std::acos(c2) - 0.5 * std::sqrt(std::max(k, 0.0));
}

} // namespace

State teme_to_itrs(const State &teme, double ut1_high, double ut1_low, double xp, double yp) {
    // Hours to degrees to radians: 6 h gives a quarter turn, which takes the TEME x axis to minus
    // y.
    const double theta = sidereal_hours(ut1_high, ut1_low, 0.0) * 15.0 * kDeg2Rad;
    const double c = std::cos(theta), s = std::sin(theta);
    // The Earth's rate of rotation in sidereal time, radians per second.
    const double omega = kOmega;
    State pef;
    pef.r = {c * teme.r[0] + s * teme.r[1], -s * teme.r[0] + c * teme.r[1], teme.r[2]};
    const Vec3 v = {c * teme.v[0] + s * teme.v[1], -s * teme.v[0] + c * teme.v[1], teme.v[2]};
    // v in the rotating frame: minus omega x r.
    pef.v = {v[0] + omega * pef.r[1], v[1] - omega * pef.r[0], v[2]};
    if (xp == 0.0 && yp == 0.0) return pef;
    // From the frame of the true pole to the terrestrial frame: the transpose of the
    // terrestrial-to-true-pole rotation (first order in the offsets, as the library's).
    const double x = xp / kRad2Sec, y = yp / kRad2Sec;
    // First order only: an offset of 0.3 arcseconds is 1.5e-6 rad, so the terms dropped are near
    // 2e-12 of the vector's length.
    auto to_itrs = [&](const Vec3 &a) -> Vec3 {
        return {a[0] + x * a[2], a[1] - y * a[2], -x * a[0] + y * a[1] + a[2]};
    };
    return State{to_itrs(pef.r), to_itrs(pef.v)};
}

Vec3 site_position(double latitude, double longitude, double height_m, const Ellipsoid &e) {
    const double phi = latitude * kDeg2Rad, lam = longitude * kDeg2Rad;
    const double e2 = e.flattening * (2.0 - e.flattening);
    const double sp = std::sin(phi), cp = std::cos(phi);
    // Radius of curvature in the prime vertical, measured along the normal to the polar axis. The
    // z component shrinks it by 1 - e2: at a WGS-84 pole n is 6399.594 km and z comes to 6356.752
    // km.
    const double n = e.equatorial_radius_km / std::sqrt(1.0 - e2 * sp * sp);
    const double h = height_m / 1000.0;
    return {(n + h) * cp * std::cos(lam), (n + h) * cp * std::sin(lam), (n * (1.0 - e2) + h) * sp};
}

Look look_from(double latitude, double longitude, double height_m, const Ellipsoid &e, const State &itrs) {
    const Vec3 site = site_position(latitude, longitude, height_m, e);
    const Vec3 rho = {itrs.r[0] - site[0], itrs.r[1] - site[1], itrs.r[2] - site[2]};
    const double phi = latitude * kDeg2Rad, lam = longitude * kDeg2Rad;
    const double sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lam), cl = std::cos(lam);
    const double east = -sl * rho[0] + cl * rho[1];
    const double north = -sp * cl * rho[0] - sp * sl * rho[1] + cp * rho[2];
    const double up = cp * cl * rho[0] + cp * sl * rho[1] + sp * rho[2];
    Look look;
    look.range = norm(rho);
    look.altitude = std::atan2(up, std::hypot(east, north)) * kRad2Deg;
    double az = std::atan2(east, north) * kRad2Deg;
    // atan2 gives -180 to 180, so due west, -90, becomes 270. A tiny negative angle rounds to
    // exactly 360 here and is brought back to 0 by the next step.
    if (az < 0.0) az += 360.0;
    if (az >= 360.0) az -= 360.0;  // -0 and -1e-20 are north too
    look.azimuth = az;
    // The site is at rest in the rotating frame, so the satellite's velocity there, projected on
    // the line of sight, is the whole range rate.
    look.range_rate = dot(rho, itrs.v) / look.range;
    return look;
}

Geodetic subpoint(const Vec3 &r, const Ellipsoid &e) {
    const double a = e.equatorial_radius_km;
    const double e2 = e.flattening * (2.0 - e.flattening);
    const double p = std::hypot(r[0], r[1]);
    Geodetic g;
    g.longitude = std::atan2(r[1], r[0]) * kRad2Deg;
    // Latitude by fixed-point steps on the prime-vertical radius; converges to 1e-15 in a few.
    double phi = std::atan2(r[2], p * (1.0 - e2));
    double n = a;
    for (int k = 0; k < 10; ++k) {
        const double s = std::sin(phi);
        n = a / std::sqrt(1.0 - e2 * s * s);
        const double next = std::atan2(r[2] + e2 * n * s, p);
        if (std::fabs(next - phi) < 1e-15) {
            phi = next;
            break;
        }
        phi = next;
    }
    const double s = std::sin(phi), c = std::cos(phi);
    // The loop's n belongs to the latitude before its last step, so it is taken again for the
    // final one.
    n = a / std::sqrt(1.0 - e2 * s * s);
    g.latitude = phi * kRad2Deg;
    // Height along the normal; near the poles from z, elsewhere from p.
    g.height_km = std::fabs(c) > 1e-3 ? p / c - n : r[2] / s - n * (1.0 - e2);
    return g;
}

Shadow earth_shadow(const Vec3 &satellite, const Vec3 &sun) {
    const Vec3 to_sun = {sun[0] - satellite[0], sun[1] - satellite[1], sun[2] - satellite[2]};
    const Vec3 to_earth = {-satellite[0], -satellite[1], -satellite[2]};
    const double ds = norm(to_sun), de = norm(to_earth);
    // Angular radius of the Earth's disc. The min keeps asin defined for a position below the
    // equatorial radius, where the disc then spans a quarter turn.
    const double earth = std::asin(std::min(1.0, kWgs84.equatorial_radius_km / de));
    const double sun_r = std::asin(std::min(1.0, kSunRadiusKm / ds));
    const double apart = std::acos(std::clamp(dot(to_sun, to_earth) / (ds * de), -1.0, 1.0));
    const double covered = overlap(sun_r, earth, apart) / (kPi * sun_r * sun_r);
    Shadow sh;
    sh.sunlit_fraction = std::clamp(1.0 - covered, 0.0, 1.0);
    // At 400 km altitude the Earth's disc has a radius of about 70.2 degrees and the Sun's about
    // 0.27, so penumbra lasts from roughly 70.5 down to 69.95 degrees of separation. If the Earth
    // looks smaller than the Sun there is no umbra, even with the centres aligned.
    if (apart >= earth + sun_r)
        sh.light = Light::sunlit;
    else if (earth > sun_r && apart <= earth - sun_r)
        sh.light = Light::umbra;
    else
        sh.light = Light::penumbra;
    return sh;
}

} // namespace telva::satellite

namespace telva::satellite {

namespace {

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Covers 0 to pi only, so callers choose the other half of the circle by a sign test.
double angle_between(const Vec3 &a, const Vec3 &b) {
    const double m = norm(a) * norm(b);
    return std::acos(std::clamp(dot(a, b) / m, -1.0, 1.0));
}

} // namespace

Osculating osculating_elements(const State &s, double mu) {
    constexpr double small = 1.0e-8;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Osculating o{nan, nan, nan, nan, nan, nan, nan, nan};
    const double magr = norm(s.r), magv = norm(s.v);
    const Vec3 h = cross(s.r, s.v);
    const double magh = norm(h);
    // Without angular momentum there is no orbital plane, and every element stays NaN. Written
    // negated so that a NaN state also returns here.
    if (!(magh > small)) return o;
    const Vec3 n = {-h[1], h[0], 0.0};
    const double magn = norm(n);
    const double c1 = magv * magv - mu / magr;
    const double rdotv = dot(s.r, s.v);
    Vec3 e;
    for (int i = 0; i < 3; ++i) e[i] = (c1 * s.r[i] - rdotv * s.v[i]) / mu;
    o.eccentricity = norm(e);
    const double sme = magv * magv * 0.5 - mu / magr;
    // Negative for a hyperbola, whose energy is positive.
    o.a = std::fabs(sme) > small ? -mu / (2.0 * sme) : std::numeric_limits<double>::infinity();
    o.p = magh * magh / mu;
    o.inclination = std::acos(std::clamp(h[2] / magh, -1.0, 1.0));

    const bool circular = o.eccentricity < small;
    const bool equatorial = o.inclination < small || std::fabs(o.inclination - kPi) < small;
    if (magn > small) {
        o.node = std::acos(std::clamp(n[0] / magn, -1.0, 1.0));
        if (n[1] < 0.0) o.node = 2.0 * kPi - o.node;
    }
    if (!circular && !equatorial) {
        o.argument_of_perigee = angle_between(n, e);
        if (e[2] < 0.0) o.argument_of_perigee = 2.0 * kPi - o.argument_of_perigee;
    }
    if (!circular) {
        o.true_anomaly = angle_between(e, s.r);
        if (rdotv < 0.0) o.true_anomaly = 2.0 * kPi - o.true_anomaly;
        // The mean anomaly of an ellipse from its true anomaly.
        const double ecc = o.eccentricity, nu = o.true_anomaly;
        // Hyperbolic and nearly parabolic orbits leave the mean anomaly NaN. With ecc = 0.5 and nu
        // = 90 degrees, sine is 0.866 and cose 0.5, so ea is 60 degrees and m = 1.0472 - 0.4330 =
        // 0.6142 rad.
        if (ecc < 1.0 - small) {
            const double sine = std::sqrt(1.0 - ecc * ecc) * std::sin(nu) / (1.0 + ecc * std::cos(nu));
            const double cose = (ecc + std::cos(nu)) / (1.0 + ecc * std::cos(nu));
            const double ea = std::atan2(sine, cose);
            double m = std::fmod(ea - ecc * std::sin(ea), 2.0 * kPi);
            if (m < 0.0) m += 2.0 * kPi;
            o.mean_anomaly = m;
        }
    }
    return o;
}

} // namespace telva::satellite
