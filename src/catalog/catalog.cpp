// Catalog entries and their transformations: make_cat_entry, transform_cat, transform_hip.
#include "catalog/catalog.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "common/constants.hpp"
#include "time/precession.hpp"

namespace telva::catalog {

namespace {

constexpr double kSecPerHourAngle = 54000.0;  // arcseconds per hour of right ascension
constexpr double kSecPerDegree = 3600.0;      // arcseconds per degree
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

double epoch_to_jd(double date) {
    if (date >= kEpochLimit) return date;
    return (date - 2000.0) * kDaysPerYear + kT0;
}

void copy_text(char *dst, std::size_t n, const char *src) {
    std::size_t i = 0;
    if (src != nullptr) {
        for (; i + 1 < n && src[i] != '\0'; ++i) dst[i] = src[i];
    }
    for (; i < n; ++i) dst[i] = '\0';
}

StarVectors entry_to_vectors(const cat_entry &star) {
    const double paralx = star.parallax <= 0.0 ? kMinParallax : star.parallax;
    // An infinite parallax puts the star at the observer, where it has no direction: the
    // position becomes NaN rather than the zero vector.
    const double dist = std::isinf(paralx) ? kNaN : kRad2Sec / paralx;  // AU

    const double r = star.ra * kSecPerHourAngle / kRad2Sec;
    const double d = star.dec * kSecPerDegree / kRad2Sec;
    const double cra = std::cos(r), sra = std::sin(r);
    const double cdc = std::cos(d), sdc = std::sin(d);

    StarVectors sv;
    sv.pos = {dist * cdc * cra, dist * cdc * sra, dist * sdc};

    // Proper motions per century of a star at dist become AU/day; 15 turns seconds of time
    // into arcseconds.
    const double pmr = 15.0 * star.promora * cdc / (paralx * kDaysPerCentury);
    const double pmd = star.promodec / (paralx * kDaysPerCentury);
    const double rvl = kSecondsPerDay * star.radialvelocity / kKmAu;
    sv.vel = {-pmr * sra - pmd * sdc * cra + rvl * cdc * cra,
              pmr * cra - pmd * sdc * sra + rvl * cdc * sra,
              pmd * cdc + rvl * sdc};
    return sv;
}

void vectors_to_entry(const Vec3 &pos, const Vec3 &vel, cat_entry &star) {
    // A position that is not finite (an infinite motion or time, an overflowing distance) or
    // that is the zero vector has no direction and no distance: every number is NaN, not an
    // angle that atan2 makes up from infinities or zeros.
    const bool finite = std::isfinite(pos[0]) && std::isfinite(pos[1]) && std::isfinite(pos[2]);
    if (!finite || (pos[0] == 0.0 && pos[1] == 0.0 && pos[2] == 0.0)) {
        star.ra = star.dec = star.parallax = kNaN;
        star.promora = star.promodec = star.radialvelocity = kNaN;
        return;
    }
    const double xyproj = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
    // On the pole the direction of right ascension is undefined; atan2(0, 0) would pick
    // 0 or 180 degrees from the signs of the zeros.  Take 0 there.
    const bool on_pole = xyproj == 0.0;
    const double r = on_pole ? 0.0 : std::atan2(pos[1], pos[0]);
    const double d = std::atan2(pos[2], xyproj);

    double ra = r * kRad2Sec / kSecPerHourAngle;
    if (ra < 0.0) ra += 24.0;
    // A tiny negative angle plus 24 rounds to 24 itself: that is 0h, kept in [0, 24).
    if (ra >= 24.0) ra = 0.0;
    star.ra = ra;
    star.dec = d * kRad2Sec / kSecPerDegree;

    const double cra = std::cos(r), sra = std::sin(r);
    const double cdc = std::cos(d), sdc = std::sin(d);
    const double dist = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
    const double paralx = kRad2Sec / dist;
    star.parallax = paralx;

    const double X = vel[0], Y = vel[1], Z = vel[2];
    star.promora = on_pole ? 0.0
                           : (-X * sra + Y * cra) * paralx * kDaysPerCentury / (15.0 * cdc);
    star.promodec = (-X * cra * sdc - Y * sra * sdc + Z * cdc) * paralx * kDaysPerCentury;
    star.radialvelocity = (X * cra * cdc + Y * sra * cdc + Z * sdc) * kKmAu / kSecondsPerDay;
}

} // namespace telva::catalog

using namespace telva;
using namespace telva::catalog;

extern "C" {

TELVA_API void make_cat_entry(const char *catalog, const char *star_name, long star_num,
                              double ra, double dec, double pm_ra, double pm_dec, double parallax,
                              double rad_vel, cat_entry *star) {
    copy_text(star->catalog, catalog);
    copy_text(star->starname, star_name);
    star->starnumber = star_num;
    star->ra = ra;
    star->dec = dec;
    star->promora = pm_ra;
    star->promodec = pm_dec;
    star->parallax = parallax;
    star->radialvelocity = rad_vel;
}

TELVA_API void transform_cat(short option, double date_incat, const cat_entry *incat,
                             double date_newcat, const char *newcat_id, cat_entry *newcat) {
    // Everything is read from a copy, so incat and newcat may be the same record.
    const cat_entry in = *incat;
    const double jd_incat = epoch_to_jd(date_incat);
    const double jd_newcat = epoch_to_jd(date_newcat);

    StarVectors sv = entry_to_vectors(in);

    if (option == 1 || option == 3) {
        const double dt = jd_newcat - jd_incat;
        for (std::size_t j = 0; j < 3; ++j) sv.pos[j] = sv.pos[j] + sv.vel[j] * dt;
    }
    if (option == 2 || option == 3) {
        // One matrix for both vectors: the same numbers as two precession() calls.
        const Matrix3 m = precession_matrix(jd_incat, jd_newcat);
        Vec3 p, v;
        rotate(m, sv.pos.data(), p.data());
        rotate(m, sv.vel.data(), v.data());
        sv = {p, v};
    }

    // Zero the whole record first, padding included: the caller's record receives no stack
    // bytes, and two results of the same transformation compare equal byte for byte.
    cat_entry out;
    std::memset(&out, 0, sizeof out);
    vectors_to_entry(sv.pos, sv.vel, out);
    // A star without parallax keeps the radial velocity it came with.
    if (out.parallax <= kNoParallax) {
        out.parallax = 0.0;
        out.radialvelocity = in.radialvelocity;
    }

    copy_text(out.catalog, newcat_id);
    // copy_text reads at most 50 characters, so an input name that fills its field without
    // a terminator is cut, not overrun.
    copy_text(out.starname, in.starname);
    out.starnumber = in.starnumber;

    *newcat = out;
}

TELVA_API void transform_hip(const cat_entry *hipparcos, cat_entry *fk5) {
    const cat_entry &hip = *hipparcos;
    cat_entry scratch;
    copy_text(scratch.catalog, "SCR");
    copy_text(scratch.starname, hip.starname);
    scratch.starnumber = hip.starnumber;
    // Hipparcos units: degrees, mas/yr on the great circle, mas; to hours, s/cy, arcsec/cy
    // and arcsec.  150 = 15 (arcsec per second of time) * 1000 (mas) / 100 (years).
    scratch.ra = hip.ra / 15.0;
    scratch.dec = hip.dec;
    scratch.promora = hip.promora / (std::cos(hip.dec * kDeg2Rad) * 150.0);
    scratch.promodec = hip.promodec / 10.0;
    scratch.parallax = hip.parallax / 1000.0;
    scratch.radialvelocity = hip.radialvelocity;

    // The Hipparcos places already refer to the equator and equinox of J2000.0: only the
    // epoch changes.
    transform_cat(1, kEpochHip, &scratch, kEpochFk5, "FK5", fk5);
}

} // extern "C"
