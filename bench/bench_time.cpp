// Time and Earth orientation beside the ERFA routines that compute the same quantities.
#include <benchmark/benchmark.h>

#include <erfa.h>

#include "telva.h"

namespace {

// Dates stepping through 1800-2200 so that no result can be reused from the last call.
struct DateWalk {
    // 1800 January 1. The upper limit in next() is 2200 January 1, exactly 146097 days later, the
    // length of 400 Gregorian years.
    double jd = 2378496.5;
    double next() {
        jd += 1.2345678;
        // Subtracting the span instead of resetting keeps the overshoot. The first wrap comes at
        // step 118,339 and lands about half a day after the start, so the second pass does not
        // repeat the dates of the first.
        if (jd > 2524593.5) jd -= 146097.0;
        return jd;
    }
};

void BM_julian_date(benchmark::State &state) {
    short d = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(julian_date(2024, 7, d, 6.5));
        // Cycles the day through 1 to 28, with 28 going back to 1, so the arguments change on each
        // call and always form a valid date.
        d = static_cast<short>(d % 28 + 1);
    }
}
BENCHMARK(BM_julian_date);

// eraCal2jd takes no hour and returns the date in two parts, 2400000.5 and the modified Julian
// date, so it does slightly less than julian_date above.
void BM_erfa_Cal2jd(benchmark::State &state) {
    int d = 1;
    for (auto _ : state) {
        double djm0, djm;
        benchmark::DoNotOptimize(eraCal2jd(2024, 7, d, &djm0, &djm));
        benchmark::DoNotOptimize(djm);
        d = d % 28 + 1;
    }
}
BENCHMARK(BM_erfa_Cal2jd);

void BM_cal_date(benchmark::State &state) {
    DateWalk w;
    for (auto _ : state) {
        short y, m, d;
        double h;
        cal_date(w.next(), &y, &m, &d, &h);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_cal_date);

// The rest of the day comes back as a fraction of a day, and the walked date goes in whole with a
// zero second part.
void BM_erfa_Jd2cal(benchmark::State &state) {
    DateWalk w;
    for (auto _ : state) {
        int y, m, d;
        double fd;
        benchmark::DoNotOptimize(eraJd2cal(w.next(), 0.0, &y, &m, &d, &fd));
        benchmark::DoNotOptimize(fd);
    }
}
BENCHMARK(BM_erfa_Jd2cal);

void BM_sidereal_time(benchmark::State &state) {
    DateWalk w;
    for (auto _ : state) {
        double gst;
        sidereal_time(w.next(), 0.0, 0.0, &gst);
        benchmark::DoNotOptimize(gst);
    }
}
BENCHMARK(BM_sidereal_time);

// Mean sidereal time, returned in radians.
void BM_erfa_Gmst82(benchmark::State &state) {
    DateWalk w;
    for (auto _ : state) benchmark::DoNotOptimize(eraGmst82(w.next(), 0.0));
}
BENCHMARK(BM_erfa_Gmst82);

// The start epoch and the vector stay fixed and only the target date moves, so the rotation is new
// on each call.
void BM_precession(benchmark::State &state) {
    DateWalk w;
    const double pos[3] = {0.3, -0.4, 0.866};
    for (auto _ : state) {
        double out[3];
        precession(T0, pos, w.next(), out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_precession);

void BM_erfa_Pmat76_Rxp(benchmark::State &state) {
    DateWalk w;
    // Not const, unlike the vector in BM_precession, because eraRxp takes a plain double pointer.
    double pos[3] = {0.3, -0.4, 0.866};
    for (auto _ : state) {
        double r[3][3], out[3];
        // The matrix leads from J2000 to the date. Building and applying it are timed together, as
        // precession does both in one call.
        eraPmat76(w.next(), 0.0, r);
        eraRxp(r, pos, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_erfa_Pmat76_Rxp);

void BM_nutation_angles(benchmark::State &state) {
    DateWalk w;
    for (auto _ : state) {
        double dpsi, deps;
        // The argument is Julian centuries from T0, so the walk covers about -2 to +2.
        nutation_angles((w.next() - T0) / 36525.0, &dpsi, &deps);
        benchmark::DoNotOptimize(dpsi);
        benchmark::DoNotOptimize(deps);
    }
}
BENCHMARK(BM_nutation_angles);

// eraNut80 takes the date itself and forms the centuries inside.
void BM_erfa_Nut80(benchmark::State &state) {
    DateWalk w;
    for (auto _ : state) {
        double dpsi, deps;
        eraNut80(w.next(), 0.0, &dpsi, &deps);
        benchmark::DoNotOptimize(dpsi);
        benchmark::DoNotOptimize(deps);
    }
}
BENCHMARK(BM_erfa_Nut80);

// Every call a new date: the series is evaluated each time.
void BM_earthtilt_uncached(benchmark::State &state) {
    DateWalk w;
    for (auto _ : state) {
        double mobl, tobl, eq, dpsi, deps;
        earthtilt(w.next(), &mobl, &tobl, &eq, &dpsi, &deps);
        benchmark::DoNotOptimize(eq);
    }
}
BENCHMARK(BM_earthtilt_uncached);

// The same date again and again, as within one place computation: the remembered angles.
void BM_earthtilt_cached(benchmark::State &state) {
    // Only the first call can meet a new date; its cost is spread over all the iterations.
    const double jd = 2460000.5;
    for (auto _ : state) {
        double mobl, tobl, eq, dpsi, deps;
        earthtilt(jd, &mobl, &tobl, &eq, &dpsi, &deps);
        benchmark::DoNotOptimize(eq);
    }
}
BENCHMARK(BM_earthtilt_cached);

// This returns the equation of the equinoxes alone, while earthtilt also delivers both obliquities
// and both nutation angles.
void BM_erfa_Eqeq94(benchmark::State &state) {
    DateWalk w;
    for (auto _ : state) benchmark::DoNotOptimize(eraEqeq94(w.next(), 0.0));
}
BENCHMARK(BM_erfa_Eqeq94);

void BM_nutate(benchmark::State &state) {
    DateWalk w;
    const double pos[3] = {0.3, -0.4, 0.866};
    for (auto _ : state) {
        double out[3];
        nutate(w.next(), FN0, pos, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_nutate);

// The nutation series is evaluated and the matrix rebuilt for each date, then eraRxp turns the
// vector from the mean to the true equator and equinox.
void BM_erfa_Nutm80_Rxp(benchmark::State &state) {
    DateWalk w;
    double pos[3] = {0.3, -0.4, 0.866};
    for (auto _ : state) {
        double r[3][3], out[3];
        eraNutm80(w.next(), 0.0, r);
        eraRxp(r, pos, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_erfa_Nutm80_Rxp);

} // namespace
