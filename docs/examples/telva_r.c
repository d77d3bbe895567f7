/* telva_r.h: a context of one's own, and a batch of places over threads. */
#include <stdio.h>

#include "telva.h"
#include "telva_r.h"

/* Uses one context for the ephemeris span, the Moon's place and a batch of two stars, and frees it
   once the last place is computed. */
int main(void) {
    body earth, moon;
    cat_entry stars[2];
    double ra[2], dec[2], mra, mdec, dis, first, last;
    short status[2];
    telva_context *ctx = telva_context_new(NULL); /* the bundled ephemeris */
    /* The span is asked for only when the context exists, as || stops at a null ctx. */
    if (!ctx || telva_context_span(ctx, &first, &last) != 0) return 1;
    printf("ephemeris %.1f to %.1f\n", first, last);
    set_body(0, 3, "Earth", &earth);
    set_body(0, 11, "Moon", &moon);
    if (app_planet_r(ctx, 2460676.5, &moon, &earth, &mra, &mdec, &dis) != 0) return 1;
    printf("Moon: ra %.6f h  dec %.5f deg\n", mra, mdec);
    /* The four zeros leave out proper motion, parallax and radial velocity. */
    make_cat_entry("", "Polaris", 0, 2.5303010278, 89.2641094444, 0, 0, 0, 0, &stars[0]);
    make_cat_entry("", "Vega", 0, 18.6156489, 38.78368896, 0, 0, 0, 0, &stars[1]);
    /* The arrays run in parallel: stars[1] is Vega, so its place comes back in ra[1] and dec[1]. */
    if (telva_star_places(ctx, TELVA_PLACE_APPARENT, 2460676.5, &earth, 0.0, NULL, 2, stars, ra, dec, status,
                          0) != 0)
        return 1;
    printf("Polaris %.6f h %.5f deg, Vega %.6f h %.5f deg\n", ra[0], dec[0], ra[1], dec[1]);
    telva_context_free(ctx);
    return 0;
}
