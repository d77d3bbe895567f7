// The modern profile's per-star chain beside ERFA's, at one date (the frame built once):
// modern_star_in_frame with the Sun alone against eraAtciq, and with the Sun, Jupiter and
// Saturn against eraAtciqn given the same bodies.  Per star: divide the time by kStars.
// The date frames of both (modern_frame + earth_orientation, eraApci13) are timed too.
#include <benchmark/benchmark.h>

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <memory>
#include <vector>

#include "modern/modern_frame.hpp"
#include "telva.h"
#include "telva_model.h"
#include "telva_r.h"

namespace {

using namespace telva::modern;

// The date is split in two as ERFA's routines take it. Where a call wants one number the parts are
// added, and nothing is lost: 2460676.5 + 0.125 = 2460676.625 is exact in a double.
constexpr double kDate1 = 2460676.5, kDate2 = 0.125;  // 2025 January 1, 03h TDB
constexpr int kStars = 1024;

// Built once, on the first call, and shared by all the benchmarks here, so both sides of a
// comparison see identical stars in identical order.
const std::vector<ModernStar> &stars() {
    static const std::vector<ModernStar> v = [] {
        std::vector<ModernStar> s;
        const double golden = M_PI * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < kStars; ++i) {
            // The half step keeps z off the poles: it runs from 0.9990234375 at i = 0 to
            // -0.9990234375 at i = 1023. So cos(dec), a divisor below, is never zero.
            const double z = 1.0 - (i + 0.5) * 2.0 / kStars;
            const double dec = std::asin(z);
            // Units are the ones eraAtciq takes directly: radians, radians per Julian year,
            // arcseconds and km/s. The parallax is at least 0.001, so each star has a finite
            // distance.
            s.push_back({std::fmod(i * golden, 2.0 * M_PI), dec,
                         10.0 * std::sin(0.7 * i) * 1e-3 * ERFA_DAS2R / std::cos(dec),
                         60.0 * std::cos(1.1 * i) * 1e-3 * ERFA_DAS2R,
                         0.001 + 0.2 * std::fabs(std::sin(1.9 * i)), 30.0 * std::sin(2.3 * i)});
        }
        return s;
    }();
    return v;
}

// One set of ephemeris values in two forms: EarthState and Deflector for the modern chain,
// eraASTROM and eraLDBODY for ERFA. Both must describe the same bodies at the same date, or the
// timings compare different work.
struct Setup {
    double ebpv[2][3], ehp[3], sun[2][3], jup[2][3], sat[2][3];
    EarthState earth;
    EarthOrientation eo;
    std::vector<Deflector> sun_only, three;
    eraASTROM astrom;
    eraLDBODY b[3];
};

// Packs separate position and velocity vectors into ERFA's layout, position in row 0 and velocity
// in row 1.
void copy_pv(double pv[2][3], const double *p, const double *v) {
    for (int i = 0; i < 3; ++i) {
        pv[0][i] = p[i];
        pv[1][i] = v[i];
    }
}

// Runs once and is kept for the process. The ephemeris has to be set before the first jpleph call,
// since every vector below is read from it.
const Setup &setup() {
    static const Setup s = [] {
        setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
        Setup st{};
        const double jd = kDate1 + kDate2;
        double p[3], v[3];
        jpleph(jd, 2, 11, p, v);
        copy_pv(st.ebpv, p, v);
        // Here the Earth is taken relative to body 10, the Sun, not 11 as in the other calls:
        // eraApci wants the heliocentric position beside the barycentric state. Only the position
        // is needed, so the velocity goes to the scratch v.
        jpleph(jd, 2, 10, st.ehp, v);
        jpleph(jd, 10, 11, p, v);
        copy_pv(st.sun, p, v);
        jpleph(jd, 4, 11, p, v);
        copy_pv(st.jup, p, v);
        jpleph(jd, 5, 11, p, v);
        copy_pv(st.sat, p, v);
        st.earth = {{st.ebpv[0][0], st.ebpv[0][1], st.ebpv[0][2]},
                    {st.ebpv[1][0], st.ebpv[1][1], st.ebpv[1][2]},
                    {st.ehp[0], st.ehp[1], st.ehp[2]}};
        st.eo = earth_orientation(kDate1, kDate2);
        auto defl = [](double pv[2][3], double m, double dl) {
            return Deflector{{pv[0][0], pv[0][1], pv[0][2]}, {pv[1][0], pv[1][1], pv[1][2]}, m, dl};
        };
        st.sun_only = {defl(st.sun, 1.0, kSunLimiter)};
        // Masses are in units of the Sun's, hence the reciprocals of the Sun-to-planet ratios.
        // Order matters: eraAtciqn applies the bodies one after another, each to the direction the
        // last one left, so the Sun stays at the end in both chains.
        st.three = {defl(st.jup, 1.0 / kSunJupiterMassRatio, kJupiterLimiter),
                    defl(st.sat, 1.0 / kSunSaturnMassRatio, kSaturnLimiter), defl(st.sun, 1.0, kSunLimiter)};
        double x, y, s;
        eraXys06a(kDate1, kDate2, &x, &y, &s);
        // eraApci is used instead of eraApci13 so that ERFA works from the same Earth state as the
        // modern frame, not from its own series.
        eraApci(kDate1, kDate2, st.ebpv, st.ehp, x, y, s, &st.astrom);
        const Deflector *d = st.three.data();
        for (int i = 0; i < 3; ++i) {
            // ERFA's list is copied from the modern one, so a change to three carries over to
            // masses, limiters, states and order. The count of 3 is repeated in the benchmarks and
            // in the size of b.
            st.b[i].bm = d[i].mass;
            st.b[i].dl = d[i].limiter;
            for (int j = 0; j < 3; ++j) {
                st.b[i].pv[0][j] = d[i].pos[j];
                st.b[i].pv[1][j] = d[i].vel[j];
            }
        }
        return st;
    }();
    return s;
}

void BM_ModernStar_SunOnly(benchmark::State &state) {
    const Setup &s = setup();
    // Built outside the timed loop, so a pass pays for the stars alone.
    const ModernFrame f = modern_frame(kDate1, kDate2, s.earth, s.eo, s.sun_only.data(), 1, nullptr);
    for (auto _ : state)
        for (const ModernStar &m : stars()) {
            const ModernPlace p = modern_star_in_frame(f, m);
            benchmark::DoNotOptimize(p.cirs_ra);
            benchmark::DoNotOptimize(p.cirs_dec);
        }
    state.SetItemsProcessed(state.iterations() * kStars);
}
BENCHMARK(BM_ModernStar_SunOnly);

void BM_eraAtciq(benchmark::State &state) {
    // A copy, because eraAtciq takes its context through a non-const pointer and setup() returns a
    // const reference.
    Setup s = setup();
    for (auto _ : state)
        for (const ModernStar &m : stars()) {
            double ri, di;
            eraAtciq(m.ra, m.dec, m.pmra, m.pmdec, m.parallax, m.rv, &s.astrom, &ri, &di);
            benchmark::DoNotOptimize(ri);
            benchmark::DoNotOptimize(di);
        }
    state.SetItemsProcessed(state.iterations() * kStars);
}
BENCHMARK(BM_eraAtciq);

void BM_ModernStar_SunJupiterSaturn(benchmark::State &state) {
    const Setup &s = setup();
    const ModernFrame f = modern_frame(kDate1, kDate2, s.earth, s.eo, s.three.data(), 3, nullptr);
    for (auto _ : state)
        for (const ModernStar &m : stars()) {
            const ModernPlace p = modern_star_in_frame(f, m);
            benchmark::DoNotOptimize(p.cirs_ra);
            benchmark::DoNotOptimize(p.cirs_dec);
        }
    state.SetItemsProcessed(state.iterations() * kStars);
}
BENCHMARK(BM_ModernStar_SunJupiterSaturn);

void BM_eraAtciqn_SunJupiterSaturn(benchmark::State &state) {
    Setup s = setup();
    for (auto _ : state)
        for (const ModernStar &m : stars()) {
            double ri, di;
            eraAtciqn(m.ra, m.dec, m.pmra, m.pmdec, m.parallax, m.rv, &s.astrom, 3, s.b, &ri, &di);
            benchmark::DoNotOptimize(ri);
            benchmark::DoNotOptimize(di);
        }
    state.SetItemsProcessed(state.iterations() * kStars);
}
BENCHMARK(BM_eraAtciqn_SunJupiterSaturn);

// Through the library's interface: a context set to the modern profile, its scalar app_star_r
// (the date frame kept after the first star, the standard deflectors Jupiter, Saturn and the
// Sun, the place as hours and degrees) and the batch telva_star_places on one thread (the
// intermediate kind: CIRS, as eraAtciq gives).  Beside eraAtciqn with the same bodies above.
const std::vector<cat_entry> &catalog() {
    static const std::vector<cat_entry> v = [] {
        std::vector<cat_entry> c;
        for (const ModernStar &m : stars()) {
            cat_entry e;
            // Undoes the units of stars() for the catalog record: hours, degrees, and proper
            // motions per century, in seconds of time and in arcseconds. Star 0 moves 60 mas a
            // year in declination, which becomes 6.0 here.
            make_cat_entry("", "", 0, m.ra * 12.0 / M_PI, m.dec * 180.0 / M_PI, m.pmra / ERFA_DS2R * 100.0,
                           m.pmdec / ERFA_DAS2R * 100.0, m.parallax, m.rv, &e);
            c.push_back(e);
        }
        return c;
    }();
    return v;
}

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};

// Each call makes a new context that the caller owns, so the benchmarks share no kept date frame.
// The model is chosen before any place is computed.
std::unique_ptr<telva_context, ContextFree> modern_context() {
    std::unique_ptr<telva_context, ContextFree> c(telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH));
    telva_context_set_model(c.get(), TELVA_MODEL_IAU2006);
    return c;
}

void BM_ModernContext_AppStarR(benchmark::State &state) {
    auto ctx = modern_context();
    body earth;
    set_body(0, 3, "Earth", &earth);
    for (auto _ : state)
        for (const cat_entry &e : catalog()) {
            double ra, dec;
            app_star_r(ctx.get(), kDate1 + kDate2, &earth, &e, &ra, &dec);
            benchmark::DoNotOptimize(ra);
            benchmark::DoNotOptimize(dec);
        }
    state.SetItemsProcessed(state.iterations() * kStars);
}
BENCHMARK(BM_ModernContext_AppStarR);

void BM_ModernContext_BatchIntermediate(benchmark::State &state) {
    auto ctx = modern_context();
    std::vector<double> ra(kStars), dec(kStars);
    for (auto _ : state) {
        telva_star_places(ctx.get(), TELVA_PLACE_INTERMEDIATE, kDate1 + kDate2, nullptr, 0.0, nullptr, kStars,
                          catalog().data(), ra.data(), dec.data(), nullptr, 1);
        benchmark::DoNotOptimize(ra[0]);
    }
    state.SetItemsProcessed(state.iterations() * kStars);
}
BENCHMARK(BM_ModernContext_BatchIntermediate);

// The date frames: Earth orientation (nutation, s) and the frame, against ERFA's eraApci13
// (which computes the Earth's state from its own series in addition).
void BM_ModernDateFrame(benchmark::State &state) {
    // Fetched before the loop, so reading the ephemeris is not timed; each iteration recomputes
    // only the orientation and the frame.
    const Setup &s = setup();
    for (auto _ : state) {
        const EarthOrientation eo = earth_orientation(kDate1, kDate2);
        const ModernFrame f = modern_frame(kDate1, kDate2, s.earth, eo, s.three.data(), 3, nullptr);
        benchmark::DoNotOptimize(f.c2i[0]);
    }
}
BENCHMARK(BM_ModernDateFrame);

void BM_eraApci13(benchmark::State &state) {
    for (auto _ : state) {
        eraASTROM astrom;
        double eo;
        eraApci13(kDate1, kDate2, &astrom, &eo);
        benchmark::DoNotOptimize(astrom.bpn[0][0]);
    }
}
BENCHMARK(BM_eraApci13);

} // namespace
