// Catalogs and horizon beside the ERFA routines that do the same work.
#include <benchmark/benchmark.h>

#include <erfa.h>
#include <erfam.h>

#include <array>
#include <cmath>

#include "telva.h"

namespace {

// Places and dates that change on every call, so nothing is reused from the last one except
// what the library caches on purpose.
struct Walk {
    double ra = 0.3, dec = -70.0, lat = -50.0, jd = 2451545.0;
    void next() {
        ra += 0.7371;
        if (ra >= 24.0) ra -= 24.0;
        dec += 3.377;
        if (dec > 80.0) dec -= 160.0;
        lat += 1.713;
        if (lat > 70.0) lat -= 140.0;
    }
    void next_date() {
        jd += 1.2345678;
        if (jd > 2466154.0) jd -= 14609.0;
    }
};

constexpr double kDeltat = 69.0;
constexpr double kTjd = 2459580.5 + 0.37;

// equ2hor without refraction, many places at one date: the nutation of the date is cached.
void BM_equ2hor(benchmark::State &state) {
    Walk w;
    site_info loc{0.0, -70.7, 2400.0, 12.0, 760.0};
    for (auto _ : state) {
        w.next();
        loc.latitude = w.lat;
        double zd, az, rar, decr;
        equ2hor(kTjd, kDeltat, 0.0, 0.0, &loc, w.ra, w.dec, 0, &zd, &az, &rar, &decr);
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(az);
    }
}
BENCHMARK(BM_equ2hor);

// The apparent sidereal time as equ2hor forms it at one date (cached nutation): the part of
// equ2hor that is not the horizon geometry.
void BM_equ2hor_sidereal_part(benchmark::State &state) {
    double tjd = kTjd;
    for (auto _ : state) {
        tjd += 1e-12;  // within the nutation cache's tolerance, like BM_equ2hor's one date
        double tdt, secdiff, mobl, tobl, ee, dpsi, deps, gast;
        tdb2tdt(tjd, &tdt, &secdiff);
        earthtilt(tjd + secdiff / 86400.0, &mobl, &tobl, &ee, &dpsi, &deps);
        sidereal_time(tjd - kDeltat / 86400.0, 0.0, ee, &gast);
        benchmark::DoNotOptimize(gast);
    }
}
BENCHMARK(BM_equ2hor_sidereal_part);

// equ2hor without refraction at a new date each call: the full nutation series every time.
void BM_equ2hor_new_date(benchmark::State &state) {
    Walk w;
    site_info loc{0.0, -70.7, 2400.0, 12.0, 760.0};
    for (auto _ : state) {
        w.next();
        w.next_date();
        loc.latitude = w.lat;
        double zd, az, rar, decr;
        equ2hor(w.jd, kDeltat, 0.0, 0.0, &loc, w.ra, w.dec, 0, &zd, &az, &rar, &decr);
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(az);
    }
}
BENCHMARK(BM_equ2hor_new_date);

void BM_equ2hor_refract_standard(benchmark::State &state) {
    Walk w;
    site_info loc{0.0, -70.7, 2400.0, 12.0, 760.0};
    for (auto _ : state) {
        w.next();
        loc.latitude = w.lat;
        double zd, az, rar, decr;
        equ2hor(kTjd, kDeltat, 0.0, 0.0, &loc, w.ra, w.dec, 1, &zd, &az, &rar, &decr);
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(rar);
    }
}
BENCHMARK(BM_equ2hor_refract_standard);

void BM_equ2hor_refract_site(benchmark::State &state) {
    Walk w;
    site_info loc{0.0, -70.7, 2400.0, 12.0, 760.0};
    for (auto _ : state) {
        w.next();
        loc.latitude = w.lat;
        double zd, az, rar, decr;
        equ2hor(kTjd, kDeltat, 0.0, 0.0, &loc, w.ra, w.dec, 2, &zd, &az, &rar, &decr);
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(rar);
    }
}
BENCHMARK(BM_equ2hor_refract_site);

// Many places at one date and one site, as telva_horizon computes a column: the horizon frame
// of the date and site is kept, each call pays for the place only.
void BM_equ2hor_one_site(benchmark::State &state) {
    Walk w;
    const site_info loc{-24.6, -70.4, 2635.0, 12.0, 740.0};
    const short option = static_cast<short>(state.range(0));
    for (auto _ : state) {
        w.next();
        double zd, az = 0.0, rar, decr;
        equ2hor(kTjd, kDeltat, 0.0, 0.0, &loc, w.ra, w.dec, option, &zd, &az, &rar, &decr);
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(rar);
    }
}
BENCHMARK(BM_equ2hor_one_site)->Arg(0)->Arg(1)->Arg(2);

// Its ERFA counterpart: CIRS to observed place with ERFA's context of the date and site
// (eraApco13 once, refraction constants from the site's weather).
void BM_erfa_Atioq(benchmark::State &state) {
    Walk w;
    eraASTROM astrom;
    double eo;
    eraApco13(2459580.5, 0.37 - 69.184 / 86400.0, 0.0, -70.4 * ERFA_DD2R, -24.6 * ERFA_DD2R,
              2635.0, 0.0, 0.0, 740.0, 12.0, 0.5, 0.55, &astrom, &eo);
    for (auto _ : state) {
        w.next();
        double aob, zob, hob, dob, rob;
        eraAtioq(w.ra * 15.0 * ERFA_DD2R, w.dec * ERFA_DD2R, &astrom, &aob, &zob, &hob, &dob, &rob);
        benchmark::DoNotOptimize(zob);
        benchmark::DoNotOptimize(rob);
    }
}
BENCHMARK(BM_erfa_Atioq);

// Hour angle and declination to azimuth and elevation, the hour angle given.
void BM_erfa_Hd2ae(benchmark::State &state) {
    Walk w;
    for (auto _ : state) {
        w.next();
        double az, el;
        eraHd2ae(w.ra * 15.0 * ERFA_DD2R, w.dec * ERFA_DD2R, w.lat * ERFA_DD2R, &az, &el);
        benchmark::DoNotOptimize(az);
        benchmark::DoNotOptimize(el);
    }
}
BENCHMARK(BM_erfa_Hd2ae);

// Apparent sidereal time at a new date: IAU 1982 mean sidereal time plus the IAU 1994
// equation of the equinoxes (which evaluates the 1980 nutation series).
void BM_erfa_Gmst82_Eqeq94(benchmark::State &state) {
    Walk w;
    for (auto _ : state) {
        w.next_date();
        benchmark::DoNotOptimize(eraGmst82(w.jd, 0.0) + eraEqeq94(w.jd, 0.0));
    }
}
BENCHMARK(BM_erfa_Gmst82_Eqeq94);

// What equ2hor without refraction does, in ERFA: sidereal time, hour angle, eraHd2ae.
void BM_erfa_Gmst82_Eqeq94_Hd2ae(benchmark::State &state) {
    Walk w;
    const double elong = -70.7 * ERFA_DD2R;
    for (auto _ : state) {
        w.next();
        w.next_date();
        const double gast = eraGmst82(w.jd - kDeltat / 86400.0, 0.0) + eraEqeq94(w.jd, 0.0);
        double az, el;
        eraHd2ae(gast + elong - w.ra * 15.0 * ERFA_DD2R, w.dec * ERFA_DD2R, w.lat * ERFA_DD2R,
                 &az, &el);
        benchmark::DoNotOptimize(az);
        benchmark::DoNotOptimize(el);
    }
}
BENCHMARK(BM_erfa_Gmst82_Eqeq94_Hd2ae);

// Refraction constants for the site's weather and observed to CIRS place (which removes the
// refraction), the ERFA counterpart of the refracted case.
void BM_erfa_Refco_Atoiq(benchmark::State &state) {
    Walk w;
    eraASTROM astrom;
    eraApio(0.0, 1.234, -70.7 * ERFA_DD2R, -24.6 * ERFA_DD2R, 2400.0, 0.0, 0.0, 0.0, 0.0, &astrom);
    for (auto _ : state) {
        w.next();
        eraRefco(760.0, 12.0, 0.0, 0.55, &astrom.refa, &astrom.refb);
        double ri, di;
        eraAtoiq("A", w.ra * 15.0 * ERFA_DD2R, (90.0 - std::abs(w.dec)) * ERFA_DD2R, &astrom, &ri,
                 &di);
        benchmark::DoNotOptimize(ri);
        benchmark::DoNotOptimize(di);
    }
}
BENCHMARK(BM_erfa_Refco_Atoiq);

// transform_cat with proper motion and precession, 1950 to 2000 + a varying amount.
void BM_transform_cat_option3(benchmark::State &state) {
    cat_entry in, out;
    make_cat_entry("FK4", "star", 1, 5.5, 22.0, 1.2, -30.0, 0.12, 25.0, &in);
    double date = 2000.0;
    for (auto _ : state) {
        date += 0.01;
        if (date > 2100.0) date = 2000.0;
        transform_cat(3, 1950.0, &in, date, "FK5", &out);
        benchmark::DoNotOptimize(out.ra);
    }
}
BENCHMARK(BM_transform_cat_option3);

// The same in ERFA: space motion, linear motion, IAU 1976 precession, back to catalog form.
void BM_erfa_Starpv_Pvu_Prec76_Pvstar(benchmark::State &state) {
    const double ra = 5.5 * 15.0 * ERFA_DD2R, dec = 22.0 * ERFA_DD2R;
    const double pmr = 1.2 * 15.0 / ERFA_DR2AS / 100.0, pmd = -30.0 / ERFA_DR2AS / 100.0;
    const double jd1 = 2433282.5;
    double date = 2000.0;
    for (auto _ : state) {
        date += 0.01;
        if (date > 2100.0) date = 2000.0;
        const double jd2 = (date - 2000.0) * 365.25 + 2451545.0;
        double pv[2][3], pv2[2][3], pv3[2][3], rmat[3][3], zeta, z, theta;
        eraStarpv(ra, dec, pmr, pmd, 0.12, 25.0, pv);
        eraPvu(jd2 - jd1, pv, pv2);
        eraPrec76(jd1, 0.0, jd2, 0.0, &zeta, &z, &theta);
        eraIr(rmat);
        eraRz(-zeta, rmat);
        eraRy(theta, rmat);
        eraRz(-z, rmat);
        eraRxpv(rmat, pv2, pv3);
        double r, d, pr, pd, px, rv;
        eraPvstar(pv3, &r, &d, &pr, &pd, &px, &rv);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_erfa_Starpv_Pvu_Prec76_Pvstar);

void BM_transform_hip(benchmark::State &state) {
    cat_entry hip, fk5;
    make_cat_entry("HIP", "star", 32349, 101.28715533, -16.71611586, -546.01, -1223.07, 379.21,
                   -5.5, &hip);
    for (auto _ : state) {
        hip.ra += 1e-9;
        transform_hip(&hip, &fk5);
        benchmark::DoNotOptimize(fk5.ra);
    }
}
BENCHMARK(BM_transform_hip);

// The same epoch change in ERFA.
void BM_erfa_Starpm(benchmark::State &state) {
    const double mas = 1e-3 / ERFA_DR2AS;
    double ra = 101.28715533 * ERFA_DD2R;
    const double dec = -16.71611586 * ERFA_DD2R;
    for (auto _ : state) {
        ra += 1e-11;
        double r, d, pr, pd, px, rv;
        eraStarpm(ra, dec, -546.01 * mas / std::cos(dec), -1223.07 * mas, 0.37921, -5.5,
                  2448349.0625, 0.0, 2451545.0, 0.0, &r, &d, &pr, &pd, &px, &rv);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_erfa_Starpm);

} // namespace
