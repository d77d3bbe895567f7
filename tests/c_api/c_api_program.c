/* A C caller of the library: compiled as C99 against the public header, linked against the
 * shared object.  Exits non-zero when a value differs from the published one. */
#include <math.h>
#include <stdio.h>

#include "telva.h"
#include "telva_r.h"

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    short y, m, d;
    double hour, gst, tdt, secdiff, dpsi, deps, mobl, tobl, eq;
    double v[3] = {1.0, 0.0, 0.0}, w[3];
    double pos[3], vel[3], ra, dec, dis, zd, az, rar, decr;
    double rra, rdec;
    body earth, sun;
    telva_context *ctx;
    cat_entry star, moved;
    site_info site = {51.4769, -0.0005, 46.0, 10.0, 1010.0};

    check(T0 == TELVA_T0 && KMAU == TELVA_KMAU && C == TELVA_C && FN1 == 1, "exported constants");
    check(julian_date(2000, 1, 1, 12.0) == 2451545.0, "julian_date at J2000.0");
    cal_date(2451545.25, &y, &m, &d, &hour);
    check(y == 2000 && m == 1 && d == 1 && hour == 18.0, "cal_date");
    sidereal_time(2451545.0, 0.0, 0.0, &gst);
    check(fabs(gst - 18.6973745583) < 1e-9, "mean sidereal time at J2000.0");
    tdb2tdt(T0, &tdt, &secdiff);
    check(fabs(secdiff + 0.0000920) < 5e-7, "tdb2tdt at J2000.0");
    precession(T0, v, T0 + 36525.0, w);
    check(fabs(w[1] - 0.02236627478) < 1e-10, "precession over one century");
    check(nutation_angles(0.0, &dpsi, &deps) == 0, "nutation_angles status");
    earthtilt(T0, &mobl, &tobl, &eq, &dpsi, &deps);
    check(mobl > 23.43 && mobl < 23.44, "mean obliquity at J2000.0");


    /* The other subsystems, through the bundled ephemeris found by the default search. */
    check(set_body(0, 3, "Earth", &earth) == 0 && set_body(0, 10, "Sun", &sun) == 0, "set_body");
    check(solarsystem(T0, 3, 1, pos, vel) == 0 && fabs(sqrt(pos[0] * pos[0] + pos[1] * pos[1] +
                                                         pos[2] * pos[2]) - 0.9833) < 1e-3,
          "solarsystem: the Earth's distance from the Sun at J2000.0");
    check(app_planet(T0, &sun, &earth, &ra, &dec, &dis) == 0 && fabs(dec + 23.0) < 0.1,
          "app_planet: the Sun near the winter solstice");
    make_cat_entry("FK5", "Polaris", 907, 2.530301, 89.264109, 19.877, -1.52, 0.0070, -17.4, &star);
    check(app_star(T0, &earth, &star, &ra, &dec) == 0 && fabs(dec - 89.26) < 0.02, "app_star");
    check(topo_star(T0, &earth, 64.0, &star, &site, &ra, &dec) == 0, "topo_star");
    equ2hor(T0, 64.0, 0.0, 0.0, &site, ra, dec, 1, &zd, &az, &rar, &decr);
    check(fabs(zd - (90.0 - site.latitude)) < 1.0, "equ2hor: Polaris near the pole");
    transform_cat(3, T0, &star, T0 + 36525.0, "NEW", &moved);
    check(moved.catalog[3] == '\0' && moved.dec > 89.0, "transform_cat");

    /* The reentrant interface from C: a context on the file of the default search, at a date
     * that neither the context nor the default context has kept anything of. */
    ctx = telva_context_new(NULL);
    check(ctx != NULL && telva_context_ephemeris_status(ctx) == 0, "telva_context_new");
    check(app_star_r(ctx, T0 + 1000.0, &earth, &star, &rra, &rdec) == 0 &&
          app_star(T0 + 1000.0, &earth, &star, &ra, &dec) == 0 && rra == ra && rdec == dec,
          "app_star_r equals app_star");
    telva_context_free(ctx);

    printf("%s\n", failures ? "c_api_program: failures" : "c_api_program: ok");
    return failures ? 1 : 0;
}
