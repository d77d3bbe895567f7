/* telva_model.h: a context in the IAU 2006/2000A profile, a star's intermediate (CIRS) place
 * for a site, and its hour angle. */
#include <stdio.h>

#include "telva.h"
#include "telva_model.h"
#include "telva_r.h"

int main(void) {
    cat_entry vega;
    site_info site = {-24.6272, -70.4042, 2635.0, 10.0, 750.0};
    double ra, dec, ha;
    telva_context *ctx = telva_context_new(NULL);
    if (!ctx || telva_context_set_model(ctx, TELVA_MODEL_IAU2006) != 0) return 1;
    make_cat_entry("", "Vega", 0, 18.6156489, 38.78368896, 0.0, 0.0, 0.13, -13.9, &vega);
    /* TT 2025-01-01 0h in two parts, TT - UT1 69.2 s. */
    if (telva_modern_star_place(ctx, TELVA_PLACE_TOPO_INTERMEDIATE, 2460676.5, 0.0, 69.2, &site, &vega, &ra,
                                &dec, &ha) != 0)
        return 1;
    printf("Vega (CIRS): ra %.6f h  dec %.5f deg  hour angle %.5f h\n", ra, dec, ha);
    telva_context_free(ctx);
    return telva_context_model(NULL) == TELVA_MODEL_IAU1976 ? 0 : 1;
}
