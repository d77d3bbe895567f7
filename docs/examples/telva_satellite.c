/* telva_satellite.h: an element set from its two lines, its TEME state a day after its epoch,
 * and what a site sees of it. */
#include <stdio.h>

#include "telva_satellite.h"

int main(void) {
    /* The first set of the orbit model's verification report (catalogue number 00005). */
    const char *line1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753";
    const char *line2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667";
    telva_satellite_elements elements;
    telva_satellite_instant at;
    telva_satellite *s;
    double r[3], v[3], terrestrial_r[3], terrestrial_v[3], look[4];
    int status = 0;
    char field[32];
    if (telva_tle_parse(line1, line2, 1, &elements, field, sizeof field) != 0) return 1;
    s = telva_satellite_new(&elements, TELVA_SGP4_WGS72, TELVA_SGP4_IMPROVED, &status);
    if (!s || status != 0) return 1;
    printf("period %.2f min, deep space %d\n", telva_satellite_period(s), telva_satellite_deep_space(s));
    /* UTC and UT1 (taken equal here) in two parts: 2000-06-28 0h UTC plus 0.5 day. */
    at.utc_high = at.ut1_high = 2451723.5;
    at.utc_low = at.ut1_low = 0.5;
    at.xp = at.yp = 0.0;
    if (telva_satellite_states(1, &s, 1, &at, 0, 1, r, v, &status) != 0) return 1;
    printf("TEME r %.3f %.3f %.3f km\n", r[0], r[1], r[2]);
    if (telva_satellite_states(1, &s, 1, &at, 1, 1, terrestrial_r, terrestrial_v, &status) != 0) return 1;
    if (telva_satellite_look(51.4769, -0.0005, 46.0, TELVA_ELLIPSOID_WGS84, terrestrial_r, terrestrial_v, look) != 0)
        return 1;
    printf("from Greenwich: altitude %.3f deg  azimuth %.3f deg  range %.1f km\n", look[0], look[1], look[2]);
    telva_satellite_free(s);
    return 0;
}
