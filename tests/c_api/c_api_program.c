/* A C caller of the library: compiled as C99 against the public header, linked against the
 * shared object.  Exits non-zero when a value differs from the published one. */
#include <math.h>
#include <stdio.h>

#include "telva.h"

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

    printf("%s\n", failures ? "c_api_program: failures" : "c_api_program: ok");
    return failures ? 1 : 0;
}
