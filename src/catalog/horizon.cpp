// Refraction and horizon coordinates: refract and equ2hor.
#include "catalog/horizon.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "common/constants.hpp"
#include "common/vec.hpp"
#include "time/earthtilt.hpp"

using namespace telva;
using namespace telva::horizon;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using telva::catalog::HorizonFrame;

// The horizon frame f for a date and site, rebuilt unless its reuse rule holds
// (catalog/horizon.hpp), with the chain's sidereal time.
const HorizonFrame &horizon_frame(HorizonFrame &f, telva::catalog::SiderealTime sidereal, kept::Nutation &nutation,
                                  const kept::PoleOffsets &pole, double tjd, double deltat,
                                  double x, double y, const site_info &site) {
    if (f.valid && same_bits(f.tjd, tjd) && same_bits(f.deltat, deltat) && same_bits(f.x, x) &&
        same_bits(f.y, y) && same_bits(f.latitude, site.latitude) &&
        same_bits(f.longitude, site.longitude) && f.generation == earth_tilt_generation(nutation))
        return f;

    f.gast = sidereal.hours(sidereal.state, tjd, deltat);
    f.generation = earth_tilt_generation(nutation);
    f.tjd = tjd;
    f.deltat = deltat;
    f.x = x;
    f.y = y;
    f.latitude = site.latitude;
    f.longitude = site.longitude;

    const double lat = site.latitude * kDeg2Rad;
    const double lon = site.longitude * kDeg2Rad;
    const double sinlat = std::sin(lat), coslat = std::cos(lat);
    const double sinlon = std::sin(lon), coslon = std::cos(lon);
    // Zenith, north and west of the site in the Earth-fixed frame.
    f.uze = {coslat * coslon, coslat * sinlon, sinlat};
    f.une = {-sinlat * coslon, -sinlat * sinlon, coslat};
    f.uwe = {sinlon, -coslon, 0.0};

    // The angles of spin(-gast) and wobble(-x, -y), as those functions form them.
    f.spins = f.gast != 0.0;
    const double str = -f.gast * 15.0 * kDeg2Rad;
    f.cos_spin = std::cos(str);
    f.sin_spin = std::sin(str);
    f.wobbles = !(x == 0.0 && y == 0.0);
    f.xpole = -x / kRad2Sec;
    f.ypole = -y / kRad2Sec;

    // The zenith carried to the true equator and equinox of date, pnsw with a date of 0:
    // only the polar motion and the Earth's rotation.
    pnsw_in(nutation, pole, 0.0, f.gast, x, y, f.uze.data(), f.uz.data());
    f.valid = true;
    return f;
}

// The frame with the refraction constant of refract for an option and the site's weather.
const HorizonFrame &refraction_constant(HorizonFrame &f, short ref_option,
                                        const site_info &site) {
    if (f.refraction_valid && f.ref_option == ref_option && same_bits(f.pressure, site.pressure) &&
        same_bits(f.temperature, site.temperature) && same_bits(f.height, site.height))
        return f;
    f.ref_option = ref_option;
    f.pressure = site.pressure;
    f.temperature = site.temperature;
    f.height = site.height;
    double p = 0.0, t = 1.0;  // millibars, kelvins
    if (ref_option == 2) {
        f.weather_unknown = !std::isfinite(site.pressure) || !std::isfinite(site.temperature);
        if (!f.weather_unknown) {
            p = site.pressure;
            t = site.temperature + 273.0;
        }
    } else {
        f.weather_unknown = !std::isfinite(site.height);
        if (!f.weather_unknown) {
            p = 1010.0 * std::exp(-site.height / 9100.0);
            t = 283.0;
        }
    }
    f.scale = (0.28 * p) / t;
    f.refraction_valid = true;
    return f;
}

// refract(site, option, zd_obs) from the frame's refraction constant.
double refraction(const HorizonFrame &f, double zd_obs) {
    if (zd_obs < kMinZenithDistance || zd_obs > kMaxZenithDistance) return 0.0;
    if (f.weather_unknown) return kNaN;
    const double h = 90.0 - zd_obs;
    const double r = 0.016667 / std::tan((h + 7.31 / (h + 4.4)) * kDeg2Rad);
    return f.scale * r;
}

} // namespace

extern "C" {

TELVA_API double refract(const site_info *location, short ref_option, double zd_obs) {
    if (zd_obs < kMinZenithDistance || zd_obs > kMaxZenithDistance) return 0.0;

    double p, t;  // millibars, kelvins
    if (ref_option == 2) {
        // Weather that is not finite is no atmosphere at all: the refraction is unknown.
        if (!std::isfinite(location->pressure) || !std::isfinite(location->temperature))
            return kNaN;
        p = location->pressure;
        t = location->temperature + 273.0;
    } else {
        if (!std::isfinite(location->height)) return kNaN;
        // Standard atmosphere: a scale height of 9.1 km and 10 degrees Celsius.
        p = 1010.0 * std::exp(-location->height / 9100.0);
        t = 283.0;
    }

    const double h = 90.0 - zd_obs;
    // Bennett's formula: the cotangent is in arcminutes, 0.016667 turns them into degrees.
    const double r = 0.016667 / std::tan((h + 7.31 / (h + 4.4)) * kDeg2Rad);
    return ((0.28 * p) / t) * r;
}

} // extern "C"

namespace telva::catalog {

void equ2hor_in(HorizonFrame &frame, SiderealTime sidereal, kept::Nutation &nutation,
                const kept::PoleOffsets &pole, double tjd, double deltat, double x, double y, const site_info *location,
                double ra, double dec, short ref_option, double *zd, double *az, double *rar,
                double *decr) {
    const HorizonFrame &f = horizon_frame(frame, sidereal, nutation, pole, tjd, deltat, x, y, *location);

    *rar = ra;
    *decr = dec;

    const double a = ra * 15.0 * kDeg2Rad;
    const double d = dec * kDeg2Rad;
    const double cosdc = std::cos(d);
    const Vec3 p = {cosdc * std::cos(a), cosdc * std::sin(a), std::sin(d)};

    // The components of p along the site's vectors carried to the true equator and equinox
    // of date by M = S W, the matrix of pnsw(0, gast, x, y): polar motion W, then the Earth's
    // rotation S.  p . (M u) = (M^T p) . u, and M^T = W^T S^T is spin by -gast followed by
    // wobble by -x, -y (the transpose of the first-order polar-motion matrix is the same
    // matrix with the pole coordinates negated).  So p is rotated once into the Earth-fixed
    // frame instead of the three site vectors out of it; each stage is skipped on the same
    // zero tests as in pnsw, and each is spin's and wobble's arithmetic on the frame's
    // angles.
    Vec3 q = p;
    if (f.spins) q = {p[0] * f.cos_spin - p[1] * f.sin_spin, f.sin_spin * p[0] + f.cos_spin * p[1], p[2]};
    if (f.wobbles) {
        const Vec3 s = q;
        q = {-f.xpole * s[2] + s[0], s[2] * f.ypole + s[1], (f.xpole * s[0] - f.ypole * s[1]) + s[2]};
    }
    const double pz = dot(q, f.uze);
    const double pn = dot(q, f.une);
    const double pw = dot(q, f.uwe);

    const double proj = std::sqrt(pn * pn + pw * pw);
    if (proj > 0.0) {
        *az = -std::atan2(pw, pn) * kRad2Deg;
    } else if (std::isnan(proj)) {
        *az = kNaN;
    }
    // At the zenith or the nadir (proj = 0) the azimuth is left as the caller set it.
    if (*az < 0.0) *az += 360.0;
    if (*az >= 360.0) *az -= 360.0;

    const double zd0 = std::atan2(proj, pz) * kRad2Deg;
    *zd = zd0;
    if (ref_option == 0) return;

    const HorizonFrame &r = refraction_constant(frame, ref_option, *location);
    // Fixed-point iteration on the observed zenith distance.  The loop ends when successive
    // estimates agree, after kMaxRefractionSteps steps, or at once on a NaN estimate (the
    // comparison is then false); in every case zd is the last estimate.
    double zd1 = zd0, refr = 0.0, zd_obs = zd0;
    for (int step = 0; step < kMaxRefractionSteps; ++step) {
        refr = refraction(r, zd1);
        zd_obs = zd0 - refr;
        if (!(std::abs(zd_obs - zd1) > kRefractionTolerance)) break;
        zd1 = zd_obs;
    }
    *zd = zd_obs;

    if (std::isnan(refr)) {
        // Unknown refraction: the displaced place is unknown too.
        *rar = kNaN;
        *decr = kNaN;
        return;
    }
    if (refr > 0.0 && zd_obs > kMinRefractedZd) {
        // Move the direction towards the zenith along its vertical circle, to zenith
        // distance zd: pr = (p + rlen uz) / prlen is then a unit vector, uz the frame's zenith
        // on the true equator and equinox of date.
        const Vec3 &uz = f.uz;
        const double cosr = std::cos(refr * kDeg2Rad);
        const double prlen = std::sin(zd0 * kDeg2Rad) / std::sin(zd_obs * kDeg2Rad);
        const double rlen = std::sqrt(1.0 + prlen * prlen - 2.0 * prlen * cosr);
        Vec3 pr;
        for (std::size_t j = 0; j < 3; ++j) pr[j] = (p[j] + rlen * uz[j]) / prlen;
        const double prproj = std::sqrt(pr[0] * pr[0] + pr[1] * pr[1]);
        if (prproj > 0.0) *rar = std::atan2(pr[1], pr[0]) * kRad2Deg / 15.0;
        if (*rar < 0.0) *rar += 24.0;
        if (*rar >= 24.0) *rar -= 24.0;
        *decr = std::atan2(pr[2], prproj) * kRad2Deg;
    }
}

} // namespace telva::catalog
