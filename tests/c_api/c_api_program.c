/* A C caller of the library: compiled as C99 against the public header, linked against the
 * shared object.  Exits non-zero when a value differs from the published one. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "telva.h"
#include "telva_civil.h"
#include "telva_messages.h"
#include "telva_r.h"

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

/* A message handler that keeps the last text and counts the calls. */
struct kept {
    int calls;
    char text[128];
};
static void keep_message(const char *text, void *user) {
    struct kept *k = (struct kept *)user;
    ++k->calls;
    strncpy(k->text, text, sizeof k->text - 1);
    k->text[sizeof k->text - 1] = '\0';
}

int main(void) {
    struct kept kept = {0, ""};
    stateType state;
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
    {
        /* Rising and setting on the context, as on the default context. */
        telva_event on_ctx[8], on_default[8];
        int n_ctx = 0, n_default = 0, i, same = 1;
        short up_ctx = -1, up_default = -1;
        check(rise_transit_set_r(ctx, &sun, NULL, &site, 2460600.5, 2460602.5, TELVA_EV_RISE_SET,
                                 on_ctx, 8, &n_ctx, &up_ctx) == TELVA_CIVIL_OK &&
                  rise_transit_set(&sun, NULL, &site, 2460600.5, 2460602.5, TELVA_EV_RISE_SET,
                                   on_default, 8, &n_default, &up_default) == TELVA_CIVIL_OK,
              "rise_transit_set_r and rise_transit_set");
        for (i = 0; i < n_ctx && i < 8; ++i)
            same = same && on_ctx[i].kind == on_default[i].kind && on_ctx[i].jd_utc == on_default[i].jd_utc;
        check(n_ctx == 4 && n_ctx == n_default && up_ctx == up_default && same,
              "rise_transit_set_r equals rise_transit_set");
    }
    telva_context_free(ctx);

    printf("%s\n", failures ? "c_api_program: failures" : "c_api_program: ok");
    /* Messages go to the handler, with its user pointer, and not to standard output. */
    telva_set_message_handler(keep_message, &kept);
    Interpolate_State(T0, 11, &state);
    check(kept.calls == 1 &&
              strcmp(kept.text, "\n This function does not compute nutations or librations.\n") == 0,
          "message handler");
    telva_set_message_handler(NULL, NULL);
    Interpolate_State(T0, 11, &state); /* printed on standard output again */
    check(kept.calls == 1, "a null handler restores standard output");
    return failures ? 1 : 0;
}
