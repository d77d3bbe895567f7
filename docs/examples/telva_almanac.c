/* telva_almanac.h: the phases of the Moon and the seasons of 2025, and the year's solar
 * eclipses (over the Earth and from Greenwich), on a context of the default profile. */
#include <stdio.h>

#include "telva.h"
#include "telva_almanac.h"
#include "telva_r.h"

int main(void) {
    telva_almanac_event events[64];
    int count = 0, i;
    const double start = 2460676.5, end = 2461041.5; /* TT 2025-01-01 to 2026-01-01 */
    telva_context *ctx = telva_context_new(NULL);
    if (!ctx) return 1;
    if (telva_seasons(ctx, start, end, events, 64, &count) != TELVA_ALMANAC_OK) return 1;
    for (i = 0; i < count; ++i)
        printf("%-18s TT %.5f\n", telva_almanac_name(events[i].kind), events[i].tt1 + events[i].tt2);
    if (telva_moon_phases(ctx, start, start + 30.0, events, 64, &count) != TELVA_ALMANAC_OK) return 1;
    for (i = 0; i < count; ++i)
        printf("%-18s TT %.5f  illuminated %.3f\n", telva_almanac_name(events[i].kind),
               events[i].tt1 + events[i].tt2, events[i].fraction);
    {
        /* The year's solar eclipses, and the one seen from Greenwich with its contacts. */
        telva_solar_eclipse solar[8];
        telva_local_eclipse seen[8];
        const site_info greenwich = {51.4769, -0.0005, 46.0, 10.0, 1010.0};
        if (telva_solar_eclipses(ctx, start, end, NULL, solar, 8, &count) != TELVA_ALMANAC_OK) return 1;
        for (i = 0; i < count; ++i)
            printf("%s solar eclipse TT %.5f  magnitude %.4f at %+.2f %+.2f\n",
                   telva_solar_eclipse_name(solar[i].kind), solar[i].tt1 + solar[i].greatest, solar[i].magnitude,
                   solar[i].latitude, solar[i].longitude);
        if (telva_local_solar_eclipses(ctx, &greenwich, start, end, NULL, seen, 8, &count) != TELVA_ALMANAC_OK)
            return 1;
        for (i = 0; i < count; ++i)
            if (seen[i].visible)
                printf("from Greenwich: C1 TT %.5f, maximum %.5f (obscuration %.3f, Sun at %.1f deg), C4 %.5f\n",
                       seen[i].tt1 + seen[i].c1, seen[i].tt1 + seen[i].maximum, seen[i].obscuration,
                       seen[i].altitude[2], seen[i].tt1 + seen[i].c4);
    }
    telva_context_free(ctx);
    return 0;
}
