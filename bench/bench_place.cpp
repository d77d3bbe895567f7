// Place computation beside ERFA: star places for many stars at one date (Earth state and
// matrices kept) and at a new date each call, the mean place, and planet places.
#include <benchmark/benchmark.h>

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "telva_r.h"

namespace {

// Times reductions from catalogue positions to star and planet places, and puts ERFA routines
// doing comparable work next to them. Two fixed sets of stars are built once and then only read;
// each timed loop steps through one of them and wraps at the end. The one-date loops repeat kDate,
// so work that depends only on the date can be reused, while the new-date loops take a fresh date
// from DateWalk on each pass. Benches that use the library's default context call load_ephemeris
// before timing starts, and the `_r` benches bring a context of their own.
constexpr double kDate = 2460676.125;  // 2025 January 1, inside the bundled ephemeris
constexpr int kStars = 1024;

// The ERFA fields are derived from entry in make_stars, so a change to one side needs the same
// change on the other, or the two libraries would time different stars.
struct Star {
    cat_entry entry;
    // The same star in ERFA's units: radians, radians per Julian year, arcseconds, km/s.
    double rc, dc, pr, pd, px, rv;
};

// The benchmark's own stars (an even spiral over the sky), or random ones: uniform on the
// sphere, proper motions, parallaxes and radial velocities at random.
std::vector<Star> make_stars(bool random) {
    std::vector<Star> s;
    // The golden angle, about 2.39996 radians or 137.5 degrees: turning by it from star to star
    // spreads the right ascensions without lining them up.
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    // The fixed seed gives the same draws in each run with the same standard library. The draws
    // are taken in statement order, so adding or moving one changes the stars that follow.
    std::mt19937_64 g(2027);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < kStars; ++i) {
        Star st{};
        cat_entry &c = st.entry;
        std::strcpy(c.catalog, "BNC");
        std::strcpy(c.starname, "bench");
        // Equal steps in z cover equal areas of the sphere, hence asin for the declination below.
        // The half step keeps the spiral off the poles: z runs from about 0.99902 at i = 0 to
        // -0.99902 at i = 1023.
        const double z = random ? 2.0 * u(g) - 1.0 : 1.0 - (i + 0.5) * 2.0 / kStars;
        // The angle is reduced to one turn and then turned into hours: i = 1 gives 2.39996 * 12 /
        // pi, about 9.17 h.
        c.ra = random ? 24.0 * u(g) : std::fmod(i * golden, 2.0 * M_PI) * 12.0 / M_PI;
        c.dec = std::asin(z) * 180.0 / M_PI;
        c.promora = random ? 20.0 * u(g) - 10.0 : 10.0 * std::sin(0.7 * i);
        c.promodec = random ? 120.0 * u(g) - 60.0 : 60.0 * std::cos(1.1 * i);
        // The floor of 0.001 arcseconds matters, since erfa_chain divides by the parallax to get a
        // distance.
        c.parallax = random ? 0.001 + 0.2 * u(g) : 0.001 + 0.2 * std::fabs(std::sin(1.9 * i));
        c.radialvelocity = random ? 60.0 * u(g) - 30.0 : 30.0 * std::sin(2.3 * i);
        st.rc = c.ra * 15.0 * ERFA_DD2R;
        st.dc = c.dec * ERFA_DD2R;
        st.pr = c.promora * 15.0 / 100.0 * ERFA_DAS2R / std::cos(st.dc);
        st.pd = c.promodec / 100.0 * ERFA_DAS2R;
        st.px = c.parallax;
        st.rv = c.radialvelocity;
        s.push_back(st);
    }
    return s;
}

// The first call builds both sets, whichever is asked for, so callers fetch the reference before
// their timed loop. The vectors live until the program ends and are not changed afterwards, so
// threads can share them.
const std::vector<Star> &stars(bool random = false) {
    static const std::vector<Star> own = make_stars(false), drawn = make_stars(true);
    return random ? drawn : own;
}

const body kEarth = [] {
    body b{};
    b.number = 3;
    std::strcpy(b.name, "Earth");
    return b;
}();

// Only the number is set; the name stays empty.
body major(short n) {
    body b{};
    b.number = n;
    return b;
}

// Filled by position, so the values must follow the order in which site_info declares its members.
const site_info kSite{-24.6, -70.4, 2635.0, 10.0, 740.0};

// The functions without a context argument need this first, get_earth inside erfa_date included.
// Calling it ahead of the loop keeps it out of the measured time.
void load_ephemeris() {
    static bool done = false;
    if (!done) {
        setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
        done = true;
    }
}

// Dates one hour apart, so every call needs a new Earth state, nutation and matrices.
struct DateWalk {
    double jd = 2455197.5;
    double next() {
        jd += 1.0 / 24.0;
        // The walk covers 9802.5 days, about 235,000 calls, before it starts again. This keeps
        // long runs within a bounded span of dates.
        if (jd > 2465000.0) jd = 2455197.5;
        return jd;
    }
};

// The signature shared by app_star, virtual_star and astro_star, which lets one loop time all
// three.
typedef short (*StarFn)(double, const body *, const cat_entry *, double *, double *);

void star_one_date(benchmark::State &state, StarFn fn, bool random = false) {
    load_ephemeris();
    const auto &s = stars(random);
    std::size_t i = 0;
    for (auto _ : state) {
        double ra, dec;
        benchmark::DoNotOptimize(fn(kDate, &kEarth, &s[i].entry, &ra, &dec));
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        // Steps on to the next star, from 1023 back to 0, so that a result kept for the previous
        // star cannot answer the next call.
        i = (i + 1) % s.size();
    }
}

// Both the date and the star change on each pass, so the figure holds the per-date work as well as
// the per-star work.
void star_new_date(benchmark::State &state, StarFn fn) {
    load_ephemeris();
    const auto &s = stars();
    std::size_t i = 0;
    DateWalk w;
    for (auto _ : state) {
        double ra, dec;
        benchmark::DoNotOptimize(fn(w.next(), &kEarth, &s[i].entry, &ra, &dec));
        benchmark::DoNotOptimize(ra);
        i = (i + 1) % s.size();
    }
}

void BM_app_star_one_date(benchmark::State &s) { star_one_date(s, app_star); }
void BM_virtual_star_one_date(benchmark::State &s) { star_one_date(s, virtual_star); }
void BM_astro_star_one_date(benchmark::State &s) { star_one_date(s, astro_star); }
void BM_app_star_new_date(benchmark::State &s) { star_new_date(s, app_star); }
void BM_virtual_star_new_date(benchmark::State &s) { star_new_date(s, virtual_star); }
void BM_astro_star_new_date(benchmark::State &s) { star_new_date(s, astro_star); }
BENCHMARK(BM_app_star_one_date);
// With random stars, beside BM_erfa_Atciq_one_date_random.
void BM_app_star_one_date_random(benchmark::State &s) { star_one_date(s, app_star, true); }
BENCHMARK(BM_app_star_one_date_random);
BENCHMARK(BM_virtual_star_one_date);
BENCHMARK(BM_astro_star_one_date);
BENCHMARK(BM_app_star_new_date);
BENCHMARK(BM_virtual_star_new_date);
BENCHMARK(BM_astro_star_new_date);

// The same through a context of one's own (telva_r.h).
void BM_app_star_r_one_date(benchmark::State &state) {
    const auto &s = stars();
    // Made and freed outside the loop, so only the place computation is timed. The context gets
    // the ephemeris path itself, so load_ephemeris is not needed.
    telva_context *ctx = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
    std::size_t i = 0;
    for (auto _ : state) {
        double ra, dec;
        benchmark::DoNotOptimize(app_star_r(ctx, kDate, &kEarth, &s[i].entry, &ra, &dec));
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        i = (i + 1) % s.size();
    }
    telva_context_free(ctx);
}
BENCHMARK(BM_app_star_r_one_date);

// Thread scaling: every thread its own context on one shared file, all at one date; the
// rate counts the places of all threads per second of wall time.
void BM_app_star_r_threads(benchmark::State &state) {
    // Being a function static, it is made by the first thread to arrive while the others wait, and
    // it serves the later runs with other thread counts too.
    static telva_context *parent = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
    const auto &s = stars();
    telva_context *ctx = telva_context_clone(parent);
    // Spreads the threads over the star list: thread 7 starts from 679. The index is advanced and
    // wrapped before its first use, so a start past the end of the list would still be valid.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        double ra, dec;
        i = (i + 1) % s.size();
        benchmark::DoNotOptimize(app_star_r(ctx, kDate, &kEarth, &s[i].entry, &ra, &dec));
        benchmark::DoNotOptimize(ra);
    }
    state.SetItemsProcessed(state.iterations());
    telva_context_free(ctx);
}
// Real time is needed for the scaling figure: the threads' item counts are summed, and dividing by
// CPU time would hide the gain from running in parallel.
BENCHMARK(BM_app_star_r_threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// The same through the unsuffixed function: each thread its own default context.
void BM_app_star_threads(benchmark::State &state) {
    load_ephemeris();
    const auto &s = stars();
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        double ra, dec;
        i = (i + 1) % s.size();
        benchmark::DoNotOptimize(app_star(kDate, &kEarth, &s[i].entry, &ra, &dec));
        benchmark::DoNotOptimize(ra);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_app_star_threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

void topo_one_date(benchmark::State &state, bool random) {
    load_ephemeris();
    const auto &s = stars(random);
    std::size_t i = 0;
    for (auto _ : state) {
        double ra, dec;
        benchmark::DoNotOptimize(topo_star(kDate, &kEarth, 69.2, &s[i].entry, &kSite, &ra, &dec));
        benchmark::DoNotOptimize(ra);
        i = (i + 1) % s.size();
    }
}
void BM_topo_star_one_date(benchmark::State &state) { topo_one_date(state, false); }
void BM_topo_star_one_date_random(benchmark::State &state) { topo_one_date(state, true); }
BENCHMARK(BM_topo_star_one_date);
BENCHMARK(BM_topo_star_one_date_random);

void BM_topo_star_new_date(benchmark::State &state) {
    load_ephemeris();
    const auto &s = stars();
    std::size_t i = 0;
    DateWalk w;
    for (auto _ : state) {
        double ra, dec;
        benchmark::DoNotOptimize(
            topo_star(w.next(), &kEarth, 69.2, &s[i].entry, &kSite, &ra, &dec));
        benchmark::DoNotOptimize(ra);
        i = (i + 1) % s.size();
    }
}
BENCHMARK(BM_topo_star_new_date);

// The catalogue positions serve here as the apparent places to be reduced; any direction will do
// for timing.
void BM_mean_star(benchmark::State &state) {
    load_ephemeris();
    const auto &s = stars();
    std::size_t i = 0;
    for (auto _ : state) {
        double mra, mdec;
        benchmark::DoNotOptimize(
            mean_star(kDate, &kEarth, s[i].entry.ra, s[i].entry.dec, &mra, &mdec));
        benchmark::DoNotOptimize(mra);
        i = (i + 1) % s.size();
    }
}
BENCHMARK(BM_mean_star);

// ERFA: eraAtciq per star with the date's context from eraApci13 made once.
void erfa_atciq_one_date(benchmark::State &state, bool random) {
    const auto &s = stars(random);
    eraASTROM astrom;
    double eo;
    // The Earth state comes from ERFA's own series, so no ephemeris is loaded. The equation of the
    // origins in eo is not applied, so the right ascensions count from the CIO, not the equinox.
    eraApci13(kDate, 0.0, &astrom, &eo);
    std::size_t i = 0;
    for (auto _ : state) {
        double ri, di;
        eraAtciq(s[i].rc, s[i].dc, s[i].pr, s[i].pd, s[i].px, s[i].rv, &astrom, &ri, &di);
        benchmark::DoNotOptimize(ri);
        benchmark::DoNotOptimize(di);
        i = (i + 1) % s.size();
    }
}
void BM_erfa_Atciq_one_date(benchmark::State &state) { erfa_atciq_one_date(state, false); }
void BM_erfa_Atciq_one_date_random(benchmark::State &state) { erfa_atciq_one_date(state, true); }
BENCHMARK(BM_erfa_Atciq_one_date);
BENCHMARK(BM_erfa_Atciq_one_date_random);

// ERFA: eraApci13 and eraAtciq for a new date each call.
void BM_erfa_Apci13_Atciq_new_date(benchmark::State &state) {
    const auto &s = stars();
    DateWalk w;
    std::size_t i = 0;
    for (auto _ : state) {
        // The context belongs to one date, so it is filled again on each pass and its cost is part
        // of the figure.
        eraASTROM astrom;
        double eo, ri, di;
        eraApci13(w.next(), 0.0, &astrom, &eo);
        eraAtciq(s[i].rc, s[i].dc, s[i].pr, s[i].pd, s[i].px, s[i].rv, &astrom, &ri, &di);
        benchmark::DoNotOptimize(ri);
        i = (i + 1) % s.size();
    }
}
BENCHMARK(BM_erfa_Apci13_Atciq_new_date);

// The chain of ERFA pieces for one star, given the Earth state: eraLd, eraAb, then the
// precession-nutation rotation (eraPmat76, eraNutm80 made once for the date), eraRxp, eraC2s.
struct ErfaDate {
    // Barycentric position and velocity of the Earth, its heliocentric position, and the matrix
    // from the J2000 frame to the true equator and equinox of date. Positions are in AU and the
    // velocity in AU per day.
    double peb[3], veb[3], pes[3], rnp[3][3];
};
ErfaDate erfa_date(double tjd) {
    ErfaDate d;
    double tdb, v[3];
    // The Earth state comes from this library, not ERFA, so its cost counts in the new-date chain.
    // The heliocentric velocity in v is not used.
    get_earth(tjd, &kEarth, &tdb, d.peb, d.veb, d.pes, v);
    double rp[3][3], rn[3][3];
    eraPmat76(tdb, 0.0, rp);
    eraNutm80(tdb, 0.0, rn);
    // The product applies precession first and nutation second; the two do not commute, so the
    // argument order matters.
    eraRxr(rn, rp, d.rnp);
    return d;
}
void erfa_chain(const ErfaDate &d, const Star &s, double &ra, double &dec) {
    double pv[2][3];
    // Distance in AU: a parallax of 0.1 arcseconds gives 206264.8 / 0.1, about 2.06 million. The
    // rates passed below are per day to match: 30 km/s becomes about 0.0173 AU per day.
    const double dist = ERFA_DR2AS / s.px;
    eraS2pv(s.rc, s.dc, dist, s.entry.promora * 15.0 / ERFA_DR2AS / 36525.0,
            s.entry.promodec / ERFA_DR2AS / 36525.0, s.rv * 86400.0 / TELVA_KMAU, pv);
    double p[3], u[3], q[3], e[3], d1[3], v[3], w[3], x[3];
    // Moves the star along its space motion, then subtracts the Earth's barycentric position. The
    // result is a geocentric vector, which brings in the parallax.
    for (int j = 0; j < 3; ++j) p[j] = pv[0][j] + pv[1][j] * (kDate - TELVA_T0) - d.peb[j];
    double pn = eraPm(p), em = eraPm(const_cast<double *>(d.pes));
    for (int j = 0; j < 3; ++j) {
        u[j] = p[j] / pn;
        e[j] = d.pes[j] / em;
        // Sun to Earth plus Earth to star gives Sun to star, the direction eraLd needs beside the
        // geocentric one.
        q[j] = d.pes[j] + p[j];
        v[j] = d.veb[j] / TELVA_C;
    }
    // Normalises q in place and overwrites pn with its length, so it must come after the loop that
    // divides p by the old pn.
    eraPn(q, &pn, q);
    // Deflection by one solar mass. The small limit keeps the result finite when the star lies
    // almost behind the Sun.
    eraLd(1.0, u, q, e, em, 1e-9, d1);
    // Takes the velocity as a fraction of the speed of light, hence the division by TELVA_C above,
    // and the reciprocal Lorentz factor. Aberration follows deflection because light is bent near
    // the Sun before it meets the moving observer.
    eraAb(d1, v, em, std::sqrt(1.0 - eraPdp(v, v)), w);
    eraRxp(const_cast<double(*)[3]>(d.rnp), w, x);
    // Both angles are in radians, and the right ascension lies between -pi and pi, with no wrap to
    // a positive range.
    eraC2s(x, &ra, &dec);
}

void BM_erfa_chain_one_date(benchmark::State &state) {
    load_ephemeris();
    const auto &s = stars();
    const ErfaDate d = erfa_date(kDate);
    std::size_t i = 0;
    for (auto _ : state) {
        double ra, dec;
        erfa_chain(d, s[i], ra, dec);
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        i = (i + 1) % s.size();
    }
}
BENCHMARK(BM_erfa_chain_one_date);

void BM_erfa_chain_new_date(benchmark::State &state) {
    load_ephemeris();
    const auto &s = stars();
    DateWalk w;
    std::size_t i = 0;
    for (auto _ : state) {
        // Built inside the loop, unlike in the one-date bench, so the Earth state and both
        // matrices are timed with the star.
        const ErfaDate d = erfa_date(w.next());
        double ra, dec;
        erfa_chain(d, s[i], ra, dec);
        benchmark::DoNotOptimize(ra);
        i = (i + 1) % s.size();
    }
}
BENCHMARK(BM_erfa_chain_new_date);

// Planets: one body at one date, as a pipeline would ask (the Earth state kept), and the
// ERFA model of a planet's heliocentric state.
void planet(benchmark::State &state, short number, bool topo) {
    load_ephemeris();
    const body b = major(number);
    for (auto _ : state) {
        double ra, dec, dis;
        if (topo) {
            benchmark::DoNotOptimize(
                topo_planet(kDate, &b, &kEarth, 69.2, &kSite, &ra, &dec, &dis));
        } else {
            benchmark::DoNotOptimize(app_planet(kDate, &b, &kEarth, &ra, &dec, &dis));
        }
        benchmark::DoNotOptimize(ra);
    }
}
void BM_app_planet_Sun(benchmark::State &s) { planet(s, 10, false); }
void BM_app_planet_Moon(benchmark::State &s) { planet(s, 11, false); }
void BM_app_planet_Mars(benchmark::State &s) { planet(s, 4, false); }
void BM_topo_planet_Sun(benchmark::State &s) { planet(s, 10, true); }
void BM_topo_planet_Moon(benchmark::State &s) { planet(s, 11, true); }
void BM_topo_planet_Mars(benchmark::State &s) { planet(s, 4, true); }
BENCHMARK(BM_app_planet_Sun);
BENCHMARK(BM_app_planet_Moon);
BENCHMARK(BM_app_planet_Mars);
BENCHMARK(BM_topo_planet_Sun);
BENCHMARK(BM_topo_planet_Moon);
BENCHMARK(BM_topo_planet_Mars);

void BM_erfa_Plan94_Mars(benchmark::State &state) {
    double t = kDate;
    for (auto _ : state) {
        double pv[2][3];
        // Gives only an approximate heliocentric position and velocity, with no light time,
        // aberration or rotation to date, so it does less work than the Mars places above.
        benchmark::DoNotOptimize(eraPlan94(t, 0.0, 4, pv));
        benchmark::DoNotOptimize(pv[0][0]);
    }
}
BENCHMARK(BM_erfa_Plan94_Mars);

} // namespace
