// The star chain of the modern profile.
#include "modern/modern_frame.hpp"

#include <algorithm>
#include <cmath>

namespace telva::modern {
namespace {

constexpr double kJ2000 = 2451545.0;                       // Julian date of J2000.0
constexpr double kDaysPerYear = 365.25;                    // Julian year, days
constexpr double kSecondsPerDay = 86400.0;
constexpr double kAuM = 149597870700.0;                    // astronomical unit, m (IAU 2012)
constexpr double kCms = 299792458.0;                       // speed of light, m/s
constexpr double kAuLightSec = kAuM / kCms;                // light time for 1 au, s
constexpr double kAuLightDay = kAuLightSec / kSecondsPerDay;          // ... days
constexpr double kAuLightYear = kAuLightDay / kDaysPerYear;           // ... Julian years
constexpr double kKmsToAuYear = kSecondsPerDay * kDaysPerYear * 1000.0 / kAuM;  // km/s -> au/yr
constexpr double kAs2Rad = 4.848136811095359935899141e-6;  // radians per arcsecond
constexpr double kTwoPi = 6.283185307179586476925287;
// Schwarzschild radius of the Sun, au: 2 GM_sun / c^2.
constexpr double kSunSchwarzschildAu = 1.97412574336e-8;
// Sidereal rotation rate of the Earth, rad/s (the Earth rotation angle's rate).
constexpr double kEarthRate = 1.00273781191135448 * kTwoPi / kSecondsPerDay;

Vec3 unit(const Vec3 &v, double *len = nullptr) {
    const double r = length(v);
    if (len) *len = r;
    if (r == 0.0) return {0.0, 0.0, 0.0};
    const double inv = 1.0 / r;
    return {v[0] * inv, v[1] * inv, v[2] * inv};
}

// An angle a little outside [0, 2 pi) (an atan2 result, or one less a small angle) brought
// into it without a division.
double wrap_once(double a) {
    if (a < 0.0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

Vec3 apply(const Matrix3 &m, const Vec3 &v) {
    Vec3 out;
    rotate(m, v.data(), out.data());
    return out;
}
Vec3 apply_t(const Matrix3 &m, const Vec3 &v) {
    Vec3 out;
    rotate_transposed(m, v.data(), out.data());
    return out;
}

double angle_0_2pi(double a) {
    double w = std::fmod(a, kTwoPi);
    if (w < 0.0) w += kTwoPi;
    return w;
}

} // namespace


Vec3 geodetic_to_itrs(double elong, double phi, double h, double a, double f) {
    const double sp = std::sin(phi), cp = std::cos(phi);
    const double w = (1.0 - f) * (1.0 - f);
    // The radius of curvature in the prime vertical over a, and its polar counterpart.
    const double c = 1.0 / std::sqrt(cp * cp + w * sp * sp);
    const double s = w * c;
    const double r = (a * c + h) * cp;
    return {r * std::cos(elong), r * std::sin(elong), (a * s + h) * sp};
}

PosVel site_gcrs(const Vec3 &itrs, double era, const Matrix3 &pom, const Matrix3 &c2i) {
    // ITRS -> TIRS (the polar motion matrix rotates TIRS to ITRS), then about the CIP by the
    // Earth rotation angle to the CIRS, where the velocity is the rotation's; then to the GCRS.
    const Vec3 t = apply_t(pom, itrs);
    const double s = std::sin(era), c = std::cos(era);
    const Vec3 pc = {c * t[0] - s * t[1], s * t[0] + c * t[1], t[2]};
    const Vec3 vc = {-kEarthRate * (s * t[0] + c * t[1]), kEarthRate * (c * t[0] - s * t[1]), 0.0};
    return {apply_t(c2i, pc), apply_t(c2i, vc)};
}

ModernFrame modern_frame(double tdb_1, double tdb_2, const EarthState &earth, const EarthOrientation &eo,
                         const Deflector *bodies, std::size_t n, const TerrestrialSite *site) {
    ModernFrame f{};
    f.pmt = ((tdb_1 - kJ2000) + tdb_2) / kDaysPerYear;
    f.c2i = eo.c2i;
    f.eo = eo.eo;

    PosVel obs{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    f.topocentric = site != nullptr;
    if (site) {
        const double t = centuries_since_j2000(tdb_1, tdb_2);
        f.era = earth_rotation_angle(site->ut1_1, site->ut1_2);
        f.sp = tio_locator_sp(t);
        const Matrix3 pom = polar_motion_matrix(site->xp, site->yp, f.sp);
        obs = site_gcrs(site->itrs, f.era, pom, eo.c2i);
        // CIRS -> the site's equatorial axes: x toward the meridian on the site's equator,
        // y toward the east (hour angle -6h), z toward the site's pole.
        Matrix3 rot = {std::cos(f.era), std::sin(f.era), 0.0, -std::sin(f.era), std::cos(f.era), 0.0,
                       0.0, 0.0, 1.0};
        rot = multiply(pom, rot);
        const Matrix3 lon = {std::cos(site->elong), std::sin(site->elong), 0.0,
                             -std::sin(site->elong), std::cos(site->elong), 0.0, 0.0, 0.0, 1.0};
        f.cirs_to_local = multiply(lon, rot);
        f.sphi = std::sin(site->phi);
        f.cphi = std::cos(site->phi);
    }

    // The observer: the geocentre moved by the site's offset (metres to au, m/s to au/day).
    Vec3 ph, vb;
    for (int i = 0; i < 3; ++i) {
        const double dp = obs.pos[i] / kAuM;
        const double dv = obs.vel[i] / (kAuM / kSecondsPerDay);
        f.eb[i] = earth.pos[i] + dp;
        vb[i] = earth.vel[i] + dv;
        ph[i] = earth.helio[i] + dp;
    }
    f.eh = unit(ph, &f.em);
    double v2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        f.v[i] = vb[i] * kAuLightDay;
        v2 += f.v[i] * f.v[i];
    }
    f.bm1 = std::sqrt(1.0 - v2);

    f.nbodies = std::min(n, kMaxDeflectors);
    for (std::size_t i = 0; i < f.nbodies; ++i) {
        f.bodies[i] = bodies[i];
        for (int k = 0; k < 3; ++k) f.body_offset[i][k] = f.eb[k] - bodies[i].pos[k];
        // Where the body's motion during the light's passage can be left out: it turns the
        // body's direction by at most |vel| / c, which changes the bend m / (em g) (g the
        // geometry factor sn.(sn + e), about theta^2 / 2) by m |vel| / (c em g) at most.
        // Left out where that stays below 1e-13 rad, i.e. where g exceeds m |vel| / (c em 1e-13);
        // in the terms of the loop, where sn.e = g - 1 exceeds that less one.
        const double dist = length(f.body_offset[i]);
        f.body_dist[i] = dist;
        f.body_inv_dist[i] = dist > 0.0 ? 1.0 / dist : 0.0;
        const double g_min =
            dist > 0.0 ? bodies[i].mass * kSunSchwarzschildAu * length(bodies[i].vel) * kAuLightDay / (dist * 1e-13)
                       : HUGE_VAL;
        f.body_far[i] = g_min - 1.0;
    }
    return f;
}

Vec3 deflect_and_aberrate(const ModernFrame &f, const Vec3 &p) {
    // Light deflection, body after body, each at its place when the light passed it (far from
    // the body, at its place at the date: see modern_frame).
    Vec3 sn = p;
    for (std::size_t i = 0; i < f.nbodies; ++i) {
        const Deflector &b = f.bodies[i];
        const Vec3 &v = f.body_offset[i];
        // Minus the time since the light passed the body, days; none for a body behind the
        // observer.
        const double dv = dot(sn, v);
        double em;
        Vec3 ev;
        if (dv * f.body_inv_dist[i] > f.body_far[i]) {
            // Far from the body, its motion while the light passed moves the bend by less
            // than 1e-13 rad: its place at the date will do.
            ev = v;
            em = f.body_dist[i];
        } else {
            const double dt = std::min(dv * kAuLightDay, 0.0);
            ev = {v[0] - dt * b.vel[0], v[1] - dt * b.vel[1], v[2] - dt * b.vel[2]};
            em = length(ev);
        }
        // The deflection w sn x (e x sn) with e = ev / em and w = m / (em max(sn.(sn + e),
        // limiter)), the triple product expanded as e (sn.sn) - sn (sn.e) and both factors of
        // 1 / em gathered into one division.
        const double pp = dot(sn, sn);
        const double de = dot(sn, ev);  // em (sn.e)
        const double w = b.mass * kSunSchwarzschildAu / (em * std::max(em * pp + de, em * b.limiter));
        for (int k = 0; k < 3; ++k) sn[k] += w * (ev[k] * pp - sn[k] * de);
    }

    return aberrate(f, sn);
}

Vec3 aberrate(const ModernFrame &f, const Vec3 &sn) {
    // Aberration, relativistic, with the Sun's potential at the observer (the w2 term).
    const double pdv = dot(sn, f.v);
    const double w1 = 1.0 + pdv / (1.0 + f.bm1);
    const double w2 = kSunSchwarzschildAu / f.em;
    Vec3 ppr;
    for (int i = 0; i < 3; ++i) ppr[i] = sn[i] * f.bm1 + w1 * f.v[i] + w2 * (f.v[i] - pdv * sn[i]);
    return unit(ppr);
}

ModernPlace modern_star_in_frame(const ModernFrame &f, const ModernStar &star) {
    const double sr = std::sin(star.ra), cr = std::cos(star.ra);
    const double sd = std::sin(star.dec), cd = std::cos(star.dec);
    Vec3 p = {cr * cd, sr * cd, sd};

    // Proper-motion interval, with the light time across the observer's offset from the
    // barycentre (Roemer), Julian years.
    const double dt = f.pmt + dot(p, f.eb) * kAuLightYear;
    // Space motion, radians per year; the radial part from the radial velocity and parallax.
    const double pxr = star.parallax * kAs2Rad;
    const double w = kKmsToAuYear * star.rv * pxr;
    const double pdz = star.pmdec * p[2];
    const Vec3 pm = {-star.pmra * p[1] - pdz * cr + w * p[0], star.pmra * p[0] - pdz * sr + w * p[1],
                     star.pmdec * cd + w * p[2]};
    for (int i = 0; i < 3; ++i) p[i] += dt * pm[i] - pxr * f.eb[i];

    ModernPlace out;
    out.astrometric = unit(p);
    out.cirs = apply(f.c2i, deflect_and_aberrate(f, out.astrometric));
    cirs_angles(f, out.cirs, &out.cirs_ra, &out.cirs_dec, &out.true_ra);
    return out;
}

double intermediate_hour_angle(double era, double elong, double cirs_ra) {
    return std::remainder(era + elong - cirs_ra, kTwoPi);
}

void cirs_angles(const ModernFrame &f, const Vec3 &cirs, double *ra, double *dec, double *true_ra) {
    const double x = cirs[0], y = cirs[1], z = cirs[2];
    const double d2 = x * x + y * y;
    *ra = (d2 == 0.0) ? 0.0 : wrap_once(std::atan2(y, x));
    *dec = (z == 0.0) ? 0.0 : std::atan2(z, std::sqrt(d2));
    *true_ra = wrap_once(*ra - f.eo);
}

Vec3 deflect_and_aberrate_near(const ModernFrame &f, const Vec3 &p, const Vec3 &body, std::size_t self) {
    // Each deflector where the light passed it (as for stars); the source's direction from the
    // deflector q differs from p for a source at a finite distance.
    Vec3 sn = p;
    for (std::size_t i = 0; i < f.nbodies; ++i) {
        if (i == self) continue;
        const Deflector &b = f.bodies[i];
        const Vec3 &v = f.body_offset[i];
        const double dt = std::min(dot(p, v) * kAuLightDay, 0.0);
        const Vec3 at = {b.pos[0] + dt * b.vel[0], b.pos[1] + dt * b.vel[1], b.pos[2] + dt * b.vel[2]};
        double em;
        const Vec3 e = unit({f.eb[0] - at[0], f.eb[1] - at[1], f.eb[2] - at[2]}, &em);
        const Vec3 q = unit({body[0] - at[0], body[1] - at[1], body[2] - at[2]});
        const double qdqpe = dot(q, q) + dot(q, e);
        const double w = b.mass * kSunSchwarzschildAu / em / std::max(qdqpe, b.limiter);
        // sn x (e x q) = e (sn.q) - q (sn.e)
        const double sq = dot(sn, q), se = dot(sn, e);
        for (int k = 0; k < 3; ++k) sn[k] += w * (e[k] * sq - q[k] * se);
    }
    return aberrate(f, sn);
}

ObservedPlace observed_place(const ModernFrame &f, double cirs_ra, double cirs_dec, double refa, double refb) {
    // Refraction works from a floor of the horizontal distance and the altitude's sine, so that
    // the model stays finite at and below the horizon.
    constexpr double kCelMin = 1e-6;
    constexpr double kSelMin = 0.05;

    const double cd = std::cos(cirs_dec);
    const Vec3 vc = {std::cos(cirs_ra) * cd, std::sin(cirs_ra) * cd, std::sin(cirs_dec)};
    const Vec3 h = apply(f.cirs_to_local, vc);  // -HA, Dec axes of the site

    // To azimuth and elevation axes: x toward the south, y east, z the zenith.
    const double xaet = f.sphi * h[0] - f.cphi * h[2];
    const double yaet = h[1];
    const double zaet = f.cphi * h[0] + f.sphi * h[2];
    const double az = (xaet != 0.0 || yaet != 0.0) ? std::atan2(yaet, -xaet) : 0.0;

    // Refraction dZ = A tan z + B tan^3 z, with one Newton step.
    const double r = std::max(std::sqrt(xaet * xaet + yaet * yaet), kCelMin);
    const double zz = std::max(zaet, kSelMin);
    const double tz = r / zz;
    const double wb = refb * tz * tz;
    const double del = (refa + wb) * tz / (1.0 + (refa + 3.0 * wb) / (zz * zz));
    const double cosdel = 1.0 - del * del / 2.0;
    const double fr = cosdel - del * zz / r;
    const double xaeo = xaet * fr, yaeo = yaet * fr, zaeo = cosdel * zaet + del * r;

    ObservedPlace o;
    o.azimuth = angle_0_2pi(az);
    o.zenith = std::atan2(std::sqrt(xaeo * xaeo + yaeo * yaeo), zaeo);
    const Vec3 v = {f.sphi * xaeo + f.cphi * zaeo, yaeo, -f.cphi * xaeo + f.sphi * zaeo};
    const double d2 = v[0] * v[0] + v[1] * v[1];
    const double hm = (d2 == 0.0) ? 0.0 : std::atan2(v[1], v[0]);
    o.dec = (v[2] == 0.0) ? 0.0 : std::atan2(v[2], std::sqrt(d2));
    o.ha = -hm;
    // The local Earth rotation angle (the site meridian's CIRS right ascension).
    const double eral = std::atan2(f.cirs_to_local[1], f.cirs_to_local[0]);
    o.ra = angle_0_2pi(eral + hm);
    return o;
}

} // namespace telva::modern
