// Shared pieces of the place tests: the bundled ephemeris, bodies, sites, and the ERFA
// reference chain built from the same Earth state.
#pragma once

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstring>

#include "telva.h"

namespace place_test {

inline void use_bundled_ephemeris() {
    static bool done = false;
    if (!done) {
        setEphemeris(TELVAC_EPHEMERIS_BUILD_PATH);
        done = true;
    }
}

inline body major_body(short number, const char *name = "body") {
    body b{};
    b.type = 0;
    b.number = number;
    std::strncpy(b.name, name, sizeof b.name - 1);
    return b;
}

inline body make_body(short type, short number) {
    body b{};
    b.type = type;
    b.number = number;
    return b;
}

inline cat_entry star(double ra, double dec, double pmra = 0.0, double pmdec = 0.0,
                      double parallax = 0.0, double rv = 0.0) {
    cat_entry s{};
    std::strcpy(s.catalog, "TST");
    std::strcpy(s.starname, "test star");
    s.ra = ra;
    s.dec = dec;
    s.promora = pmra;
    s.promodec = pmdec;
    s.parallax = parallax;
    s.radialvelocity = rv;
    return s;
}

// Angle between two places (hours, degrees), in microarcseconds.
inline double separation_uas(double ra1, double dec1, double ra2, double dec2) {
    return eraSeps(ra1 * 15.0 * ERFA_DD2R, dec1 * ERFA_DD2R, ra2 * 15.0 * ERFA_DD2R,
                   dec2 * ERFA_DD2R) * ERFA_DR2AS * 1e6;
}

inline double norm(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Schwarzschild radius of the Sun (AU) with this library's constants, as a multiple of
// ERFA's: eraLd's mass argument, so that both use the same constant.
inline double sun_mass_for_erfa() {
    const double c = TELVA_C * TELVA_MAU / 86400.0;
    return 2.0 * TELVA_GS / (c * c) / TELVA_MAU / ERFA_SRS;
}

// Which corrections the reference chain applies.
enum class Kind { kAstrometric, kVirtual, kApparent };

// ERFA's chain for a geocentric vector p (object relative to the observer at the TDB date,
// AU), the observer's heliocentric position and barycentric velocity: eraLd for the Sun's
// deflection, eraAb for aberration (with the observer-Sun distance made huge so that its
// small gravitational term, which this library does not model, vanishes), eraPmat76 and
// eraNutm80 for the rotation to the true equator and equinox of date, eraC2s for the angles.
inline void erfa_place(const double *p, const double *ph, const double *vb, double tdb, Kind kind,
                       double &ra, double &dec) {
    double u[3], pn = norm(p);
    for (int j = 0; j < 3; ++j) u[j] = p[j] / pn;
    double w[3] = {u[0], u[1], u[2]};
    if (kind != Kind::kAstrometric) {
        const double em = norm(ph);
        double e[3], q[3], qv[3];
        for (int j = 0; j < 3; ++j) {
            e[j] = ph[j] / em;
            qv[j] = ph[j] + p[j];  // Sun to object
        }
        const double qn = norm(qv);
        for (int j = 0; j < 3; ++j) q[j] = qv[j] / qn;
        double d[3];
        // Within about 2.9" of the Sun's direction the library applies no deflection.
        if (std::fabs(eraPdp(e, u)) > 0.9999999999) {
            eraCp(u, d);
        } else {
            eraLd(sun_mass_for_erfa(), u, q, e, em, 0.0, d);
        }
        double v[3];
        for (int j = 0; j < 3; ++j) v[j] = vb[j] / TELVA_C;
        eraAb(d, v, 1e300, std::sqrt(1.0 - eraPdp(v, v)), w);
        if (kind == Kind::kApparent) {
            double rp[3][3], rn[3][3], rnp[3][3], x[3];
            eraPmat76(tdb, 0.0, rp);
            eraNutm80(tdb, 0.0, rn);
            eraRxr(rn, rp, rnp);
            eraRxp(rnp, w, x);
            eraCp(x, w);
        }
    }
    double a, b;
    eraC2s(w, &a, &b);
    ra = eraAnp(a) * ERFA_DR2D / 15.0;
    dec = b * ERFA_DR2D;
}

} // namespace place_test
