/* telva_almanac.h: the phases of the Moon and the seasons of 2025, and the year's lunar
 * eclipses, on a context of the default profile. */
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
    telva_context_free(ctx);
    return 0;
}
