// Refraction and horizon coordinates: refract and equ2hor, with ERFA (eraHd2ae, eraGmst82,
// eraEqeq94, eraApio/eraAtioq, eraRefco) as the independent reference.
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "catalog/horizon.hpp"
#include "context/context.hpp"
#include "numeric/kernel.hpp"
#include "telva.h"
#include "telva_r.h"
#include "time/earthtilt.hpp"
#include "time/timescales.hpp"

namespace {

namespace numeric = telva::numeric;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

site_info site(double lat, double lon, double height = 0.0, double temp = 10.0,
               double pressure = 1010.0) {
    return site_info{lat, lon, height, temp, pressure};
}

struct Horizon {
    double zd, az, rar, decr;
};

Horizon horizon(double tjd, double deltat, double x, double y, const site_info &loc, double ra,
                double dec, short ref_option, double az_in = 0.0) {
    Horizon h{0.0, az_in, 0.0, 0.0};
    equ2hor(tjd, deltat, x, y, &loc, ra, dec, ref_option, &h.zd, &h.az, &h.rar, &h.decr);
    return h;
}

// Greenwich apparent sidereal time (hours) as equ2hor forms it, from the library's own time
// functions: used to place objects exactly on the meridian or six hours from it.
double gast(double tjd, double deltat) {
    double tdt, secdiff, mobl, tobl, ee, dpsi, deps, gst;
    tdb2tdt(tjd, &tdt, &secdiff);
    earthtilt(tjd + secdiff / 86400.0, &mobl, &tobl, &ee, &dpsi, &deps);
    sidereal_time(tjd - deltat / 86400.0, 0.0, ee, &gst);
    return gst;
}

// Right ascension (hours, [0, 24)) of an hour angle (hours) at a site.
double ra_at_hour_angle(double tjd, double deltat, const site_info &loc, double ha) {
    double ra = std::fmod(gast(tjd, deltat) + loc.longitude / 15.0 - ha, 24.0);
    return ra < 0.0 ? ra + 24.0 : ra;
}

double az_diff(double a, double b) {
    const double d = std::abs(a - b);
    return std::min(d, 360.0 - d);
}

// The refracted zenith distance solving zd = zd0 - refract(zd), by bisection.
double refracted_zd(const site_info &loc, short option, double zd0) {
    double lo = zd0 - 3.0, hi = zd0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (mid + refract(&loc, option, mid) > zd0 ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST(Refract, ValuesAndCutOffs) {
    struct Case {
        site_info loc;
        short option;
        double zd, want, tol;
    };
    const double above_91 = std::nextafter(91.0, 100.0);
    const double below_01 = std::nextafter(0.1, 0.0);
    const Case cases[] = {
        {site(0, 0), 1, 90.0, 0.57423, 5e-6},  // 34.45 arcminutes on the horizon
        {site(0, 0), 1, 45.0, 0.016569, 5e-7},
        {site(0, 0), 1, 91.0, 0.82969, 5e-6},
        {site(0, 0), 1, above_91, 0.0, 0.0},
        {site(0, 0), 1, 0.05, 0.0, 0.0},
        {site(0, 0), 1, below_01, 0.0, 0.0},
        {site(0, 0), 1, -10.0, 0.0, 0.0},
        {site(0, 0), 1, 120.0, 0.0, 0.0},
        {site(0, 0), 0, 90.0, 0.57423, 5e-6},  // 0 acts like 1
        {site(0, 0), 7, 90.0, 0.57423, 5e-6},  // and so does any other value
        // Height 1000 m: 1010 exp(-1000/9100) = 904.89 mbar at 283 K.
        {site(0, 0, 1000.0), 1, 45.0, 0.016569 * 904.89 / 1010.0, 5e-7},
        // The site's weather; 10 Celsius and 1010 mbar are the standard values at sea level,
        // and height does not count.
        {site(0, 0, 1000.0, 10.0, 1010.0), 2, 90.0, 0.57423, 5e-6},
        {site(0, 0, 0.0, -20.0, 1030.0), 2, 45.0, 0.016569 * (1030.0 / 253.0) / (1010.0 / 283.0),
         5e-7},
        {site(0, 0, 0.0, 30.0, 0.0), 2, 45.0, 0.0, 0.0},  // no air
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(refract(&c.loc, c.option, c.zd), c.want, c.tol)
            << "zd " << c.zd << " option " << c.option << " height " << c.loc.height;
    }
    // At the lower cut-off itself the formula applies, and it is a small positive value.
    const double at_01 = refract(&cases[0].loc, 1, 0.1);
    EXPECT_GT(at_01, 0.0);
    EXPECT_LT(at_01, 1e-4);
    EXPECT_NEAR(1010.0 * std::exp(-1000.0 / 9100.0), 904.89, 0.005);
}

TEST(Refract, NaNGivesNaN) {
    const site_info ok = site(10, 20);
    EXPECT_TRUE(std::isnan(refract(&ok, 1, kNaN)));
    const site_info nan_height = site(10, 20, kNaN);
    EXPECT_TRUE(std::isnan(refract(&nan_height, 1, 45.0)));
    EXPECT_NEAR(refract(&nan_height, 2, 45.0), 0.016569, 5e-7);  // option 2 ignores height
    const site_info nan_temp = site(10, 20, 0.0, kNaN), nan_press = site(10, 20, 0.0, 10.0, kNaN);
    EXPECT_TRUE(std::isnan(refract(&nan_temp, 2, 45.0)));
    EXPECT_TRUE(std::isnan(refract(&nan_press, 2, 45.0)));
    EXPECT_EQ(refract(&nan_press, 2, 95.0), 0.0);  // outside the range nothing is computed
    // Infinite weather is no atmosphere either: NaN, not the 0 or infinity of the formula.
    const site_info inf_weather[] = {site(0, 0, kInf), site(0, 0, -kInf)};
    for (const auto &w : inf_weather) EXPECT_TRUE(std::isnan(refract(&w, 1, 45.0)));
    const site_info inf_site[] = {site(0, 0, 0, kInf), site(0, 0, 0, -kInf),
                                  site(0, 0, 0, 10, kInf), site(0, 0, 0, 10, -kInf)};
    for (const auto &w : inf_site) {
        EXPECT_TRUE(std::isnan(refract(&w, 2, 45.0)));
        EXPECT_NEAR(refract(&w, 1, 45.0), 0.016569, 5e-7);  // the standard atmosphere ignores it
    }
}

// Bennett's formula against ERFA's A tan z + B tan^3 z (eraRefco, dry air, 0.55 micrometres)
// for the same standard atmosphere, 1010 mbar and 283 K.  The models differ: Bennett's
// cotangent passes through zero at zd = 0.077 degrees instead of at the zenith, so near the
// zenith it gives 0.08" less (0.02" against 0.10" at zd 0.1, 0.96" against 1.01" at zd 1),
// and from zd 5 on it is 1.5 to 2.8 per cent stronger (59.65" against 58.04" at zd 45).
TEST(RefractErfa, StandardAtmosphereNearTheZenith) {
    double refa, refb;
    eraRefco(1010.0, 283.0 - 273.15, 0.0, 0.55, &refa, &refb);
    const site_info loc = site(0, 0);
    double worst = 0.0, worst_zd = 0.0;
    for (double zd = 0.1; zd <= 45.0; zd += 0.1) {
        const double t = std::tan(zd * ERFA_DD2R);
        const double erfa = (refa * t + refb * t * t * t) * ERFA_DR2AS;
        const double ours = refract(&loc, 1, zd) * 3600.0;
        const double diff = std::abs(ours - erfa);
        if (diff > worst) worst = diff, worst_zd = zd;
        EXPECT_LT(diff, 0.1 + 0.03 * erfa) << "zd " << zd;  // arcsec
    }
    std::printf("refract vs eraRefco (zd 0.1..45): largest difference %.3f\" at zd %.1f; "
                "A = %.3f\", B = %.5f\"\n",
                worst, worst_zd, refa * ERFA_DR2AS, refb * ERFA_DR2AS);
}

TEST(Equ2Hor, MeridianAndPrimeVertical) {
    const double tjd = 2459000.5 + 0.3, deltat = 69.2;
    struct Case {
        double lat, lon, ha, dec, zd, az;
    };
    constexpr Case cases[] = {
        {40.0, -75.0, 0.0, 10.0, 30.0, 180.0},    // on the meridian south of the zenith
        {40.0, -75.0, 0.0, 60.0, 20.0, 0.0},      // north of the zenith
        {-33.9, 18.4, 0.0, -60.0, 26.1, 180.0},   // southern site, south of the zenith
        {-33.9, 18.4, 0.0, 0.0, 33.9, 0.0},       // southern site, north of the zenith
        {40.0, -75.0, 12.0, 70.0, 70.0, 0.0},     // lower culmination, north
        {40.0, -75.0, -6.0, 0.0, 90.0, 90.0},     // due east on the horizon
        {-60.0, 140.0, -6.0, 0.0, 90.0, 90.0},
        {52.0, 0.0, 6.0, 0.0, 90.0, 270.0},       // due west on the horizon
        {0.0, 100.0, -6.0, 23.0, 90.0, 90.0 - 23.0},  // rising on the equator: 90 - dec
    };
    for (const auto &c : cases) {
        const site_info loc = site(c.lat, c.lon);
        const double ra = ra_at_hour_angle(tjd, deltat, loc, c.ha);
        for (short option : {0, 1}) {
            const Horizon h = horizon(tjd, deltat, 0.0, 0.0, loc, ra, c.dec, option);
            const std::string what = "lat " + std::to_string(c.lat) + " ha " +
                                     std::to_string(c.ha) + " dec " + std::to_string(c.dec);
            EXPECT_LT(az_diff(h.az, c.az), 1e-9) << what;
            EXPECT_GE(h.az, 0.0) << what;
            EXPECT_LT(h.az, 360.0) << what;
            if (option == 0) {
                EXPECT_NEAR(h.zd, c.zd, 1e-9) << what;
                EXPECT_EQ(h.rar, ra) << what;
                EXPECT_EQ(h.decr, c.dec) << what;
            } else {
                EXPECT_NEAR(h.zd, refracted_zd(loc, 1, c.zd), 3e-5) << what;
                EXPECT_LT(h.zd, c.zd) << what;  // refraction raises the object
            }
        }
    }
}

// What refraction must do to one place: the fixed point of the iteration, nothing beyond the
// cut-offs, and a displaced place that, looked at without refraction, is where the refracted
// object appears.
void check_refraction(double tjd, double deltat, const site_info &loc, double ra, double dec,
                      short option, const std::string &what) {
    const Horizon geo = horizon(tjd, deltat, 0, 0, loc, ra, dec, 0);
    const Horizon h = horizon(tjd, deltat, 0, 0, loc, ra, dec, option);
    EXPECT_EQ(h.az, geo.az) << what;  // refraction acts along the vertical
    if (geo.zd > 91.0 || geo.zd < 0.1) {
        EXPECT_EQ(h.zd, geo.zd) << what;
        EXPECT_EQ(h.rar, ra) << what;
        EXPECT_EQ(h.decr, dec) << what;
        return;
    }
    // zd + refr = zd0, to within the iteration's tolerance.
    const double refr = geo.zd - h.zd;
    EXPECT_NEAR(h.zd, refracted_zd(loc, option, geo.zd), 3e-5) << what;
    EXPECT_NEAR(refr, refract(&loc, option, h.zd), 3e-5) << what;
    EXPECT_GT(refr, 0.0) << what;
    if (h.zd <= 0.01) {
        EXPECT_EQ(h.rar, ra) << what;
        EXPECT_EQ(h.decr, dec) << what;
        return;
    }
    EXPECT_GE(h.rar, 0.0) << what;
    EXPECT_LT(h.rar, 24.0) << what;
    const Horizon back = horizon(tjd, deltat, 0, 0, loc, h.rar, h.decr, 0);
    EXPECT_NEAR(back.zd, h.zd, 1e-9) << what;
    EXPECT_LT(az_diff(back.az, h.az) * std::sin(h.zd * ERFA_DD2R), 1e-9) << what;
}

// ref_option 1 and 2 for objects on the meridian at a range of zenith distances, from the
// zenith to below the horizon.
TEST(Equ2Hor, RefractionOptionsOnTheMeridian) {
    const double tjd = 2455197.5 + 0.71, deltat = 66.1;
    const site_info sites[] = {site(40.0, -75.0, 0.0, -20.0, 1040.0),
                               site(-24.6, -70.4, 2635.0, 12.0, 744.0)};
    const double zds[] = {0.005, 0.05, 0.1005, 0.5, 10.0, 45.0, 75.0, 85.0, 89.0, 90.0, 90.8,
                          91.2, 95.0, 120.0};
    for (const auto &loc : sites) {
        const double ra = ra_at_hour_angle(tjd, deltat, loc, 0.0);
        for (double zd0 : zds) {
            for (short option : {1, 2}) {
                check_refraction(tjd, deltat, loc, ra, loc.latitude - zd0, option,
                                 "lat " + std::to_string(loc.latitude) + " zd0 " +
                                     std::to_string(zd0) + " option " + std::to_string(option));
            }
        }
    }
    // Standard and site atmospheres differ where the weather does: 744 mbar and 12 Celsius
    // against 1010 exp(-2635/9100) mbar and 10 Celsius.
    const site_info &high = sites[1];
    const double ra = ra_at_hour_angle(tjd, deltat, high, 0.0);
    const Horizon geo = horizon(tjd, deltat, 0, 0, high, ra, high.latitude - 80.0, 0);
    const Horizon std_atm = horizon(tjd, deltat, 0, 0, high, ra, high.latitude - 80.0, 1);
    const Horizon own = horizon(tjd, deltat, 0, 0, high, ra, high.latitude - 80.0, 2);
    const double ratio = (744.0 / 285.0) / (1010.0 * std::exp(-2635.0 / 9100.0) / 283.0);
    EXPECT_NEAR((geo.zd - own.zd) / (geo.zd - std_atm.zd), ratio, 1e-3);
}

// Places anywhere above and below the horizon, every option.
TEST(Equ2Hor, RefractedPlaceSweep) {
    std::mt19937_64 rng(91);
    std::uniform_real_distribution<double> day(2451545.0, 2466154.0), lat(-80.0, 80.0),
        lon(-180.0, 180.0), ra(0.0, 24.0), dec(-89.0, 89.0), temp(-30.0, 40.0),
        press(600.0, 1050.0), height(0.0, 4000.0);
    for (int i = 0; i < 3000; ++i) {
        const site_info loc = site(lat(rng), lon(rng), height(rng), temp(rng), press(rng));
        const double tjd = day(rng), r = ra(rng), d = dec(rng);
        const short option = static_cast<short>(i % 3 + 1);  // 3 acts like 1
        check_refraction(tjd, 67.0, loc, r, d, option,
                         "case " + std::to_string(i) + " option " + std::to_string(option));
        const Horizon none = horizon(tjd, 67.0, 0, 0, loc, r, d, 0);
        EXPECT_EQ(none.rar, r);
        EXPECT_EQ(none.decr, d);
        EXPECT_GE(none.az, 0.0);
        EXPECT_LT(none.az, 360.0);
        EXPECT_GE(none.zd, 0.0);
        EXPECT_LE(none.zd, 180.0);
    }
}

TEST(Equ2Hor, AzimuthIsLeftAloneOnlyAtTheZenith) {
    // On the equator at longitude 0, a star of declination 0 at right ascension = the
    // apparent sidereal time is exactly at the zenith in the arithmetic too: its direction and
    // the rotated zenith use the same sine and cosine, so the north and west components are
    // exact zeros.  There is no azimuth, and the caller's value stays.
    const double tjd = 2457000.5 + 0.123, deltat = 68.0;
    const site_info loc = site(0.0, 0.0);
    const double ra = gast(tjd, deltat);
    for (short option : {0, 1}) {
        const Horizon h = horizon(tjd, deltat, 0.0, 0.0, loc, ra, 0.0, option, 123.0);
        EXPECT_EQ(h.az, 123.0) << "option " << option;
        EXPECT_NEAR(h.zd, 0.0, 1e-12);
        EXPECT_EQ(h.rar, ra);  // no refraction at the zenith: the place stays
        EXPECT_EQ(h.decr, 0.0);
    }
    // A hair away the caller's value is replaced.
    const Horizon g = horizon(tjd, deltat, 0.0, 0.0, loc, ra + 1e-6, 0.0, 0, -999.0);
    EXPECT_LT(az_diff(g.az, 90.0), 1e-6);  // just east of the zenith, moving west
}

// The refraction iteration ends for weather far outside the physical range, with the last
// estimate, and for infinite weather.
TEST(Equ2Hor, RefractionIterationIsBounded) {
    const double tjd = 2451545.0;
    const site_info base = site(30.0, 0.0);
    const double ra = ra_at_hour_angle(tjd, 0.0, base, 0.0);
    struct Case {
        double height, temp, pressure;
        short option;
    };
    const Case cases[] = {
        {0.0, -272.0, 1e5, 2},   // refraction of hundreds of degrees: estimates alternate
        {0.0, -260.0, 2e3, 2},   // steep refraction, the iteration is not contracting
        {0.0, 10.0, kInf, 2},    {0.0, 10.0, -kInf, 2}, {0.0, -273.0, 1010.0, 2},  // 0 K
        {-kInf, 10.0, 1010.0, 1}, {kInf, 10.0, 1010.0, 1},
    };
    for (const auto &c : cases) {
        const site_info loc = site(base.latitude, base.longitude, c.height, c.temp, c.pressure);
        for (double zd0 : {20.0, 60.0, 89.5, 90.9}) {
            const Horizon geo = horizon(tjd, 0.0, 0, 0, loc, ra, loc.latitude - zd0, 0);
            const Horizon h = horizon(tjd, 0.0, 0, 0, loc, ra, loc.latitude - zd0, c.option);
            const std::string what = "temp " + std::to_string(c.temp) + " pressure " +
                                     std::to_string(c.pressure) + " height " +
                                     std::to_string(c.height) + " zd0 " + std::to_string(zd0);
            // An estimate of the iteration: zd0 minus some refraction (zd0 itself when that is
            // 0), or not finite when the refraction is not.
            EXPECT_TRUE(!std::isfinite(h.zd) || h.zd <= geo.zd) << what << " zd " << h.zd;
            const bool finite_weather = std::isfinite(c.pressure) && std::isfinite(c.height);
            // Infinite weather gives no refraction to iterate on: NaN at once.
            EXPECT_EQ(std::isnan(h.zd), !finite_weather) << what;
            EXPECT_EQ(h.az, geo.az) << what;
        }
    }
}

TEST(Equ2Hor, NaNInputGivesNaN) {
    const double tjd = 2458000.5, deltat = 68.0, ra = 5.0, dec = 20.0;
    const site_info loc = site(35.0, 139.0, 40.0, 15.0, 1000.0);
    enum Field { kTjd, kDeltat, kX, kY, kLat, kLon, kRa, kDec };
    for (int f = kTjd; f <= kDec; ++f) {
        for (short option : {0, 1, 2}) {
            site_info l = loc;
            double args[] = {tjd, deltat, 0.1, 0.2, 0, 0, ra, dec};
            if (f == kLat) l.latitude = kNaN;
            else if (f == kLon) l.longitude = kNaN;
            else args[f] = kNaN;
            const Horizon h =
                horizon(args[kTjd], args[kDeltat], args[kX], args[kY], l, args[kRa], args[kDec],
                        option, 123.0);
            EXPECT_TRUE(std::isnan(h.zd)) << "field " << f << " option " << option;
            EXPECT_TRUE(std::isnan(h.az)) << "field " << f << " option " << option;
            if (option != 0) {
                EXPECT_TRUE(std::isnan(h.rar)) << "field " << f << " option " << option;
                EXPECT_TRUE(std::isnan(h.decr)) << "field " << f << " option " << option;
            }
        }
    }
    // NaN weather: the refraction and the displaced place are unknown, the azimuth is not.
    struct Weather {
        site_info loc;
        short option;
    };
    const Weather weather[] = {{site(35, 139, kNaN), 1}, {site(35, 139, 0, kNaN), 2},
                               {site(35, 139, 0, 15, kNaN), 2}};
    for (const auto &w : weather) {
        const double ra_up = ra_at_hour_angle(tjd, deltat, w.loc, 1.0);
        const Horizon h = horizon(tjd, deltat, 0, 0, w.loc, ra_up, dec, w.option);
        EXPECT_TRUE(std::isnan(h.zd));
        EXPECT_TRUE(std::isnan(h.rar) && std::isnan(h.decr));
        EXPECT_TRUE(std::isfinite(h.az));
        // Without refraction the weather does not matter.
        const Horizon g = horizon(tjd, deltat, 0, 0, w.loc, ra_up, dec, 0);
        EXPECT_TRUE(std::isfinite(g.zd));
    }
    // The time functions keep working after NaN dates went through them.
    const Horizon after = horizon(tjd, deltat, 0, 0, loc, ra, dec, 1);
    EXPECT_TRUE(std::isfinite(after.zd) && std::isfinite(after.az));
}

// equ2hor rotates the object's direction into the Earth-fixed frame once; rotating the site's
// zenith, north and west vectors out of it with pnsw, one by one, is the same transformation.
TEST(Equ2Hor, SameAsRotatingTheSiteVectorsWithPnsw) {
    std::mt19937_64 rng(2525);
    std::uniform_real_distribution<double> day(2451545.0, 2466154.0), lat(-90.0, 90.0),
        lon(-180.0, 180.0), ra(0.0, 24.0), dec(-90.0, 90.0), pole(-1.0, 1.0);
    double worst = 0.0;
    for (int i = 0; i < 5000; ++i) {
        const double tjd = day(rng), deltat = 64.0;
        const bool wobble_on = i % 2 == 1;
        const double x = wobble_on ? pole(rng) : 0.0, y = wobble_on ? pole(rng) : 0.0;
        const site_info loc = site(lat(rng), lon(rng));
        const double r = ra(rng), d = dec(rng);
        const Horizon h = horizon(tjd, deltat, x, y, loc, r, d, 0);

        const double g = gast(tjd, deltat);
        const double la = loc.latitude * ERFA_DD2R, lo = loc.longitude * ERFA_DD2R;
        const double uze[3] = {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo),
                               std::sin(la)};
        const double une[3] = {-std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo),
                               std::cos(la)};
        const double uwe[3] = {std::sin(lo), -std::cos(lo), 0.0};
        double uz[3], un[3], uw[3];
        pnsw(0.0, g, x, y, uze, uz);
        pnsw(0.0, g, x, y, une, un);
        pnsw(0.0, g, x, y, uwe, uw);
        const double a = r * 15.0 * ERFA_DD2R, dd = d * ERFA_DD2R;
        const double p[3] = {std::cos(dd) * std::cos(a), std::cos(dd) * std::sin(a), std::sin(dd)};
        auto dot = [](const double *u, const double *v) {
            return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
        };
        const double pz = dot(p, uz), pn = dot(p, un), pw = dot(p, uw);
        const double zd = std::atan2(std::hypot(pn, pw), pz) * ERFA_DR2D;
        const double az = std::fmod(-std::atan2(pw, pn) * ERFA_DR2D + 360.0, 360.0);
        const double diff =
            std::max(std::abs(h.zd - zd), az_diff(h.az, az) * std::sin(zd * ERFA_DD2R));
        worst = std::max(worst, diff);
        EXPECT_LT(diff, 1e-12) << "case " << i;
    }
    std::printf("equ2hor vs site vectors rotated with pnsw: %.3g deg\n", worst);
}

// equ2hor as it was before the context kept a horizon frame: every call forms the sidereal
// time, the site's vectors and the refraction from scratch with the exported pieces, and the
// arc tangents of the azimuth and of the displaced place from the math kernel one call at a
// time.  The reference the frame and the blocks of places must reproduce bit for bit.
void equ2hor_unkept(telva_context *ctx, double tjd, double deltat, double x, double y,
                    const site_info *location, double ra, double dec, short ref_option,
                    double *zd, double *az, double *rar, double *decr) {
    constexpr double d2r = 0.017453292519943296, r2d = 57.295779513082321;
    const double ujd = tjd - deltat / 86400.0;
    const double ee = telva::earth_tilt(*ctx, telva::tdb_of_tt(tjd)).eq;
    const double gst = telva::sidereal_hours(ujd, 0.0, ee);
    *rar = ra;
    *decr = dec;
    const double lat = location->latitude * d2r, lon = location->longitude * d2r;
    const double sinlat = std::sin(lat), coslat = std::cos(lat);
    const double sinlon = std::sin(lon), coslon = std::cos(lon);
    const double uze[3] = {coslat * coslon, coslat * sinlon, sinlat};
    const double une[3] = {-sinlat * coslon, -sinlat * sinlon, coslat};
    const double uwe[3] = {sinlon, -coslon, 0.0};
    const double a = ra * 15.0 * d2r, d = dec * d2r, cosdc = std::cos(d);
    const double p[3] = {cosdc * std::cos(a), cosdc * std::sin(a), std::sin(d)};
    double q[3] = {p[0], p[1], p[2]}, tmp[3];
    if (gst != 0.0) {
        spin(-gst, q, tmp);
        std::memcpy(q, tmp, sizeof q);
    }
    if (!(x == 0.0 && y == 0.0)) {
        wobble(-x, -y, q, tmp);
        std::memcpy(q, tmp, sizeof q);
    }
    const auto dot3 = [](const double *u, const double *v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    const double pz = dot3(q, uze), pn = dot3(q, une), pw = dot3(q, uwe);
    const double proj = std::sqrt(pn * pn + pw * pw);
    if (proj > 0.0) {
        *az = -numeric::atan2(pw, pn) * r2d;
    } else if (std::isnan(proj)) {
        *az = kNaN;
    }
    if (*az < 0.0) *az += 360.0;
    if (*az >= 360.0) *az -= 360.0;
    const double zd0 = std::atan2(proj, pz) * r2d;
    *zd = zd0;
    if (ref_option == 0) return;
    double zd1 = zd0, refr = 0.0;
    for (int step = 0; step < telva::horizon::kMaxRefractionSteps; ++step) {
        refr = refract(location, ref_option, zd1);
        *zd = zd0 - refr;
        if (!(std::abs(*zd - zd1) > telva::horizon::kRefractionTolerance)) break;
        zd1 = *zd;
    }
    if (std::isnan(refr)) {
        *rar = kNaN;
        *decr = kNaN;
        return;
    }
    if (refr > 0.0 && *zd > telva::horizon::kMinRefractedZd) {
        double uz[3], pr[3];
        pnsw_r(ctx, 0.0, gst, x, y, uze, uz);
        const double cosr = std::cos(refr * d2r);
        const double prlen = std::sin(zd0 * d2r) / std::sin(*zd * d2r);
        const double rlen = std::sqrt(1.0 + prlen * prlen - 2.0 * prlen * cosr);
        for (int j = 0; j < 3; ++j) pr[j] = (p[j] + rlen * uz[j]) / prlen;
        const double prproj = std::sqrt(pr[0] * pr[0] + pr[1] * pr[1]);
        if (prproj > 0.0) *rar = numeric::atan2(pr[1], pr[0]) * r2d / 15.0;
        if (*rar < 0.0) *rar += 24.0;
        if (*rar >= 24.0) *rar -= 24.0;
        *decr = numeric::atan2(pr[2], prproj) * r2d;
    }
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The kept horizon frame gives what equ2hor gave without it, bit for bit, with sites, dates,
// TT - UT1, polar motion, weather and refraction options interleaved, dates closer than the
// nutation's reuse tolerance, and earthtilt and pole-offset calls in between that change what
// the frame may reuse.  One context runs the library, a twin the reference; both must also
// leave the same nutation state behind.
TEST(Equ2Hor, KeptFrameGivesTheUnkeptResultsBitForBit) {
    telva_context *kept = telva_context_new(nullptr), *twin = telva_context_new(nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(twin, nullptr);
    const double dates[] = {2460676.5, 2460676.5 + 4e-7, 2460676.5 + 3e-6, 2451545.0, 0.0};
    const double deltats[] = {69.2, 64.0, 0.0};
    const double poles[][2] = {{0.0, 0.0}, {0.12, -0.31}, {0.0, 0.4}};
    const site_info sites[] = {site(-24.6, -70.4, 2635.0, 12.0, 740.0), site(69.6, 18.9),
                               site(0.0, 0.0, 0.0, -5.0, 1030.0), site(-90.0, 45.0, 2835.0),
                               site(51.5, -0.1, kNaN, 10.0, 1010.0),
                               site(40.0, 10.0, 100.0, kNaN, 1000.0)};
    std::mt19937_64 rng(1919);
    std::uniform_real_distribution<double> ra(0.0, 24.0), dec(-90.0, 90.0);
    std::uniform_int_distribution<int> pick(0, 1 << 30);
    int mismatches = 0, refracted = 0;
    for (int i = 0; i < 20000; ++i) {
        const int r = pick(rng);
        // Runs of calls at one date and site, as a batch makes them, broken now and then.
        const double tjd = dates[(i / 37 + (r % 11 == 0 ? r : 0)) % 5];
        const double deltat = deltats[(i / 211 + (r % 13 == 0 ? 1 : 0)) % 3];
        const auto &pole = poles[(i / 101) % 3];
        const site_info &loc = sites[(i / 53 + (r % 7 == 0 ? r : 0)) % 6];
        const short option = static_cast<short>((i / 17 + r % 5 / 4) % 3);
        const double a = ra(rng), d = dec(rng);
        if (r % 97 == 0) {
            double m[5], n[5];
            const double when = dates[r % 4] + 1e-7 * (r % 3);
            earthtilt_r(kept, when, &m[0], &m[1], &m[2], &m[3], &m[4]);
            earthtilt_r(twin, when, &n[0], &n[1], &n[2], &n[3], &n[4]);
        }
        if (r % 1009 == 0) {
            cel_pole_r(kept, 0.001 * (r % 5), -0.002);
            cel_pole_r(twin, 0.001 * (r % 5), -0.002);
        }
        double got[4], want[4];
        got[1] = want[1] = 123.0;
        equ2hor_r(kept, tjd, deltat, pole[0], pole[1], &loc, a, d, option, &got[0], &got[1],
                  &got[2], &got[3]);
        equ2hor_unkept(twin, tjd, deltat, pole[0], pole[1], &loc, a, d, option, &want[0],
                       &want[1], &want[2], &want[3]);
        if (option != 0 && got[0] < 90.0 && got[2] != a) ++refracted;
        for (int k = 0; k < 4; ++k) {
            if (!same_bits(got[k], want[k]) && ++mismatches <= 5)
                ADD_FAILURE() << "call " << i << " output " << k << ": " << got[k] << " against "
                              << want[k];
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(refracted, 1000);  // the refracted branch was exercised
    double m[5], n[5];
    earthtilt_r(kept, dates[1], &m[0], &m[1], &m[2], &m[3], &m[4]);
    earthtilt_r(twin, dates[1], &n[0], &n[1], &n[2], &n[3], &n[4]);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(same_bits(m[k], n[k])) << k;
    telva_context_free(kept);
    telva_context_free(twin);
}

// telva_horizon over columns with dates in runs and interleaved, on 1 and 3 threads: each
// element as the reference gives it on a context fresh at its date (the batch forgets what
// it kept at every change of date), bit for bit.
TEST(Equ2Hor, BatchThroughTheKeptFrameBitForBit) {
    telva_context *base = telva_context_new(nullptr);
    ASSERT_NE(base, nullptr);
    constexpr std::size_t n = 3000;
    std::vector<double> tjd(n), deltat(n), ra(n), dec(n);
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double dates[] = {2460676.5, 2460676.5 + 4e-7, 2455000.25};
    for (std::size_t i = 0; i < n; ++i) {
        tjd[i] = dates[(i / 40 + (i % 7 == 0 ? 1 : 0)) % 3];
        deltat[i] = (i / 500) % 2 ? 69.2 : 64.0;
        ra[i] = 24.0 * u(rng);
        dec[i] = 180.0 * u(rng) - 90.0;
    }
    const site_info loc = site(-24.6, -70.4, 2635.0, 12.0, 740.0);
    for (short option : {0, 1, 2}) {
        for (int threads : {1, 3}) {
            std::vector<double> zd(n), az(n), rar(n), decr(n);
            const long rc = telva_horizon(base, n, {tjd.data(), 1}, {deltat.data(), 1}, 0.1, -0.2, &loc,
                                          {ra.data(), 1}, {dec.data(), 1}, option, zd.data(), az.data(),
                                          rar.data(), decr.data(), threads);
            ASSERT_EQ(rc, 0);
            int mismatches = 0;
            for (std::size_t i = 0; i < n; ++i) {
                telva_context *fresh = telva_context_clone(base);
                double want[4];
                want[1] = 0.0;
                equ2hor_unkept(fresh, tjd[i], deltat[i], 0.1, -0.2, &loc, ra[i], dec[i], option, &want[0],
                               &want[1], &want[2], &want[3]);
                telva_context_free(fresh);
                const double got[4] = {zd[i], az[i], rar[i], decr[i]};
                for (int k = 0; k < 4; ++k) {
                    if (!same_bits(got[k], want[k]) && ++mismatches <= 3)
                        ADD_FAILURE() << "option " << option << " threads " << threads << " element " << i
                                      << " output " << k;
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
    telva_context_free(base);
}

// Horizon coordinates without refraction and polar motion against ERFA: eraHd2ae with the
// hour angle from eraGmst82 + eraEqeq94 (the same IAU 1982 sidereal time and IAU 1994
// equation of the equinoxes).
TEST(Equ2HorErfa, AgreesWithHd2ae) {
    std::mt19937_64 rng(5202);
    std::uniform_real_distribution<double> day(2451545.0, 2466154.0), lat(-89.0, 89.0),
        lon(-180.0, 180.0), ra(0.0, 24.0), dec(-89.0, 89.0), dt(30.0, 90.0);
    double worst_zd = 0.0, worst_az = 0.0;
    for (int i = 0; i < 5000; ++i) {
        const double tjd = day(rng), deltat = dt(rng);
        const site_info loc = site(lat(rng), lon(rng));
        const double r = ra(rng), d = dec(rng);
        const Horizon h = horizon(tjd, deltat, 0.0, 0.0, loc, r, d, 0);

        double tdt, secdiff;
        tdb2tdt(tjd, &tdt, &secdiff);
        const double ut1 = tjd - deltat / 86400.0, tdb = tjd + secdiff / 86400.0;
        const double gast_rad = eraGmst82(ut1, 0.0) + eraEqeq94(tdb, 0.0);
        const double ha = gast_rad + loc.longitude * ERFA_DD2R - r * 15.0 * ERFA_DD2R;
        double az, el;
        eraHd2ae(ha, d * ERFA_DD2R, loc.latitude * ERFA_DD2R, &az, &el);
        const double zd_diff = std::abs(h.zd - (90.0 - el * ERFA_DR2D));
        // Azimuth on the sky: scaled by sin zd, so that it stays meaningful near the zenith.
        const double az_sky = az_diff(h.az, az * ERFA_DR2D) * std::sin(h.zd * ERFA_DD2R);
        worst_zd = std::max(worst_zd, zd_diff);
        worst_az = std::max(worst_az, az_sky);
        const std::string what = "tjd " + std::to_string(tjd) + " lat " +
                                 std::to_string(loc.latitude) + " ra " + std::to_string(r) +
                                 " dec " + std::to_string(d);
        // 1e-8 degrees = 36 microarcseconds: both use the same models, and a whole Julian
        // date in one double still resolves the sidereal angle to about 1e-9 degrees.
        EXPECT_LT(zd_diff, 1e-8) << what;
        EXPECT_LT(az_sky, 1e-8) << what;
    }
    std::printf("equ2hor vs eraHd2ae: zenith distance %.3g deg, azimuth on the sky %.3g deg\n",
                worst_zd, worst_az);
}

// With polar motion, against ERFA's observed place (eraApio + eraAtioq) fed with the same
// apparent sidereal time, diurnal aberration and refraction switched off.  The library's
// polar motion is first order; for pole offsets below an arcsecond the rest is 1e-11 rad.
TEST(Equ2HorErfa, PolarMotionAgreesWithAtioq) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> day(2451545.0, 2466154.0), lat(-85.0, 85.0),
        lon(-180.0, 180.0), ra(0.0, 24.0), dec(-85.0, 85.0), pole(-0.6, 0.6);
    double worst = 0.0, worst_shift = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const double tjd = day(rng), deltat = 65.0, x = pole(rng), y = pole(rng);
        const site_info loc = site(lat(rng), lon(rng));
        const double r = ra(rng), d = dec(rng);
        const Horizon h = horizon(tjd, deltat, x, y, loc, r, d, 0);
        const Horizon h0 = horizon(tjd, deltat, 0.0, 0.0, loc, r, d, 0);
        if (h.zd < 1.0) continue;  // the azimuth is ill-conditioned at the zenith

        eraASTROM astrom;
        eraApio(0.0, gast(tjd, deltat) * 15.0 * ERFA_DD2R, loc.longitude * ERFA_DD2R,
                loc.latitude * ERFA_DD2R, 0.0, x / ERFA_DR2AS, y / ERFA_DR2AS, 0.0, 0.0, &astrom);
        astrom.diurab = 0.0;
        double aob, zob, hob, dob, rob;
        eraAtioq(r * 15.0 * ERFA_DD2R, d * ERFA_DD2R, &astrom, &aob, &zob, &hob, &dob, &rob);
        const double diff = std::max(std::abs(h.zd - zob * ERFA_DR2D),
                                     az_diff(h.az, aob * ERFA_DR2D) * std::sin(h.zd * ERFA_DD2R));
        worst = std::max(worst, diff);
        worst_shift = std::max(worst_shift, std::abs(h.zd - h0.zd));
        EXPECT_LT(diff, 1e-9) << "x " << x << " y " << y << " lat " << loc.latitude;
    }
    // The comparison would not see a wrong sign if polar motion did nothing.
    EXPECT_GT(worst_shift, 1e-5);
    std::printf("equ2hor with polar motion vs eraAtioq: %.3g deg (polar motion moved up to %.3g "
                "deg)\n",
                worst, worst_shift);
}

} // namespace
