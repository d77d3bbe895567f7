// telvac_now: the places of the Sun, the Moon, the planets and a few bright stars for one site
// and one instant, from the bundled ephemeris.
//
//   telvac_now                 now (the system clock, taken as UTC)
//   telvac_now <jd_utc>        at a given UTC Julian date
//
// For each object it prints the apparent place (true equator and equinox of date, geocentric),
// the topocentric place for the site, and the zenith distance and azimuth with refraction for
// the site's weather.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "telva.h"

namespace {

// TT - UTC: 37 leap seconds (since 2017 January 1) plus the 32.184 s of TT - TAI.
constexpr double kTTminusUTC = 69.184;
// TT - UT1 in seconds; UT1 - UTC stays within 0.9 s, and this program neglects it.
constexpr double kDeltaT = kTTminusUTC;

constexpr double kUnixEpochJD = 2440587.5; // Julian date of 1970 January 1, 0h UTC

struct Star {
    const char *name;
    double ra_h, ra_m, ra_s;     // J2000.0 right ascension
    double dec_d, dec_m, dec_s;  // J2000.0 declination, sign on dec_d (or on dec_m, dec_s at 0)
    double pm_ra_cosdec;         // proper motion in right ascension times cos(dec), mas per year
    double pm_dec;               // proper motion in declination, mas per year
    double parallax_mas;
    double rv;                   // km/s
};

// Catalog places at J2000.0 (equator and equinox of J2000.0, epoch J2000.0).
constexpr Star kStars[] = {
    {"Sirius", 6, 45, 8.917, -16, -42, -58.02, -546.01, -1223.07, 379.21, -5.5},
    {"Vega", 18, 36, 56.336, 38, 47, 1.28, 200.94, 286.23, 130.23, -13.9},
    {"Arcturus", 14, 15, 39.672, 19, 10, 56.67, -1093.39, -2000.06, 88.83, -5.2},
    {"Betelgeuse", 5, 55, 10.305, 7, 24, 25.43, 27.54, 11.30, 6.55, 21.9},
    {"Polaris", 2, 31, 49.09, 89, 15, 50.8, 44.48, -11.85, 7.54, -17.4},
};

constexpr const char *kBodyNames[] = {"", "Mercury", "Venus", "Earth", "Mars", "Jupiter",
                                      "Saturn", "Uranus", "Neptune", "Pluto", "Sun", "Moon"};
constexpr short kBodies[] = {10, 11, 1, 2, 4, 5, 6, 7, 8, 9};

std::string hms(double hours) {
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24.0;
    int hh = static_cast<int>(h);
    int mm = static_cast<int>((h - hh) * 60.0);
    double ss = ((h - hh) * 60.0 - mm) * 60.0;
    char out[32];
    std::snprintf(out, sizeof out, "%02dh%02dm%06.3fs", hh, mm, ss);
    return out;
}

std::string dms(double deg) {
    const char sign = deg < 0 ? '-' : '+';
    double a = std::fabs(deg);
    int dd = static_cast<int>(a);
    int mm = static_cast<int>((a - dd) * 60.0);
    double ss = ((a - dd) * 60.0 - mm) * 60.0;
    char out[32];
    std::snprintf(out, sizeof out, "%c%02d°%02d'%05.2f\"", sign, dd, mm, ss);
    return out;
}

void print_row(const char *name, double ra, double dec, double tra, double tdec, double zd,
               double az, const double *dist) {
    std::printf("%-11s %s %s   %s %s   %7.3f %7.3f", name, hms(ra).c_str(), dms(dec).c_str(),
                hms(tra).c_str(), dms(tdec).c_str(), zd, az);
    if (dist) std::printf("  %12.8f", *dist);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    double jd_utc;
    if (argc > 1) {
        char *end = nullptr;
        jd_utc = std::strtod(argv[1], &end);
        if (end == argv[1] || *end != '\0' || !std::isfinite(jd_utc)) {
            std::fprintf(stderr, "usage: %s [julian_date_utc]\n", argv[0]);
            return 2;
        }
    } else {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const double unix_seconds = std::chrono::duration<double>(now).count();
        jd_utc = kUnixEpochJD + unix_seconds / 86400.0;
    }
    const double tjd = jd_utc + kTTminusUTC / 86400.0;

    site_info site = {51.4769, -0.0005, 46.0, 10.0, 1010.0};
    body earth;
    set_body(0, 3, "Earth", &earth);

    short year, month, day;
    double hour;
    cal_date(jd_utc, &year, &month, &day, &hour);
    double mobl, tobl, eqeq, dpsi, deps, gmst, gast;
    earthtilt(tjd, &mobl, &tobl, &eqeq, &dpsi, &deps);
    sidereal_time(tjd - kDeltaT / 86400.0, 0.0, 0.0, &gmst);
    sidereal_time(tjd - kDeltaT / 86400.0, 0.0, eqeq, &gast);

    std::printf("Site: Greenwich, latitude %+.4f°, longitude %+.4f°, height %.0f m, %.0f °C, %.0f mbar\n",
                site.latitude, site.longitude, site.height, site.temperature, site.pressure);
    std::printf("Date: %04d-%02d-%02d %s UTC  (JD %.6f UTC, %.6f TT, TT-UT1 %.3f s)\n", year, month,
                day, hms(hour).c_str(), jd_utc, tjd, kDeltaT);
    std::printf("Greenwich mean sidereal time %s, apparent %s; nutation %+.4f\" in longitude, "
                "%+.4f\" in obliquity; true obliquity %.6f°\n\n",
                hms(gmst).c_str(), hms(gast).c_str(), dpsi, deps, tobl);
    std::printf("%-11s %-27s   %-27s   %7s %7s  %12s\n", "object", "apparent RA, Dec",
                "topocentric RA, Dec", "zd °", "az °", "distance AU");

    int failures = 0;
    for (short number : kBodies) {
        body b;
        set_body(0, number, kBodyNames[number], &b);
        double ra, dec, dis, tra, tdec, tdis, zd, az, rar, decr;
        short s1 = app_planet(tjd, &b, &earth, &ra, &dec, &dis);
        short s2 = topo_planet(tjd, &b, &earth, kDeltaT, &site, &tra, &tdec, &tdis);
        if (s1 != 0 || s2 != 0) {
            std::printf("%-11s failed (status %d, %d)\n", kBodyNames[number], s1, s2);
            ++failures;
            continue;
        }
        equ2hor(tjd, kDeltaT, 0.0, 0.0, &site, tra, tdec, 2, &zd, &az, &rar, &decr);
        print_row(kBodyNames[number], ra, dec, tra, tdec, zd, az, &tdis);
    }
    for (const Star &s : kStars) {
        const double ra = s.ra_h + s.ra_m / 60.0 + s.ra_s / 3600.0;
        const double dec = s.dec_d + s.dec_m / 60.0 + s.dec_s / 3600.0;
        // Catalog proper motions: seconds of time per century in right ascension (true angle
        // divided by cos(dec), over 15), arcseconds per century in declination.
        const double promora = s.pm_ra_cosdec / std::cos(dec * DEG2RAD) / 15.0 / 1000.0 * 100.0;
        const double promodec = s.pm_dec / 1000.0 * 100.0;
        cat_entry star;
        make_cat_entry("HIP", s.name, 0, ra, dec, promora, promodec, s.parallax_mas / 1000.0, s.rv,
                       &star);
        double ara, adec, tra, tdec, zd, az, rar, decr;
        short s1 = app_star(tjd, &earth, &star, &ara, &adec);
        short s2 = topo_star(tjd, &earth, kDeltaT, &star, &site, &tra, &tdec);
        if (s1 != 0 || s2 != 0) {
            std::printf("%-11s failed (status %d, %d)\n", s.name, s1, s2);
            ++failures;
            continue;
        }
        equ2hor(tjd, kDeltaT, 0.0, 0.0, &site, tra, tdec, 2, &zd, &az, &rar, &decr);
        print_row(s.name, ara, adec, tra, tdec, zd, az, nullptr);
    }
    return failures ? 1 : 0;
}
