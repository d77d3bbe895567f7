// The exported horizon transformation: equ2hor on a context's chain (its kept horizon frame and
// sidereal time), the unsuffixed form on the calling thread's default context.
#include "context/context.hpp"
#include "telva.h"
#include "telva_r.h"

extern "C" {

TELVA_API void equ2hor_r(telva_context *ctx, double tjd, double deltat, double x, double y,
                         const site_info *location, double ra, double dec, short ref_option,
                         double *zd, double *az, double *rar, double *decr) {
    ctx->chain->equ2hor(*ctx, tjd, deltat, x, y, location, 1, &ra, &dec, ref_option, zd, az, rar,
                        decr);
}

TELVA_API void equ2hor(double tjd, double deltat, double x, double y, const site_info *location,
                       double ra, double dec, short ref_option, double *zd, double *az,
                       double *rar, double *decr) {
    equ2hor_r(&telva::default_context(), tjd, deltat, x, y, location, ra, dec, ref_option, zd, az,
              rar, decr);
}

} // extern "C"
