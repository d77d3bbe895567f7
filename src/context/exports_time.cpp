// The exported Earth-tilt, nutation and terrestrial-to-celestial functions: each works on the
// time state of a context (its kept nutation and pole offsets), the unsuffixed ones on the
// calling thread's default context.
#include "context/context.hpp"
#include "telva.h"
#include "telva_r.h"
#include "time/earthtilt.hpp"

namespace telva {

unsigned long earth_tilt_generation() { return default_context().nutation.generation; }

Matrix3 nutation_matrix(double tjd) {
    Context &ctx = default_context();
    return nutation_matrix(ctx.nutation, ctx.pole, tjd);
}

} // namespace telva

extern "C" {

TELVA_API void earthtilt_r(telva_context *ctx, double tjd, double *mobl, double *tobl,
                           double *eq, double *dpsi, double *deps) {
    const telva::EarthTilt tilt = telva::earth_tilt(ctx->nutation, ctx->pole, tjd);
    *mobl = tilt.mobl;
    *tobl = tilt.tobl;
    *eq = tilt.eq;
    *dpsi = tilt.dpsi;
    *deps = tilt.deps;
}

TELVA_API void earthtilt(double tjd, double *mobl, double *tobl, double *eq, double *dpsi,
                         double *deps) {
    earthtilt_r(&telva::default_context(), tjd, mobl, tobl, eq, dpsi, deps);
}

TELVA_API void cel_pole_r(telva_context *ctx, double del_dpsi, double del_deps) {
    telva::set_pole_offsets(ctx->nutation, ctx->pole, del_dpsi, del_deps);
}

TELVA_API void cel_pole(double del_dpsi, double del_deps) {
    // Process-wide for the default contexts: every thread's next call takes the new offsets.
    telva::set_process_pole_offsets(del_dpsi, del_deps);
    (void)telva::default_context();
}

TELVA_API short nutate_r(telva_context *ctx, double tjd, short fn, const double *pos,
                         double *pos2) {
    telva::nutate_in(ctx->nutation, ctx->pole, tjd, fn, pos, pos2);
    return 0;
}

TELVA_API short nutate(double tjd, short fn, const double *pos, double *pos2) {
    return nutate_r(&telva::default_context(), tjd, fn, pos, pos2);
}

TELVA_API void pnsw_r(telva_context *ctx, double tjd, double gast, double x, double y,
                      const double *vece, double *vecs) {
    telva::pnsw_in(ctx->nutation, ctx->pole, tjd, gast, x, y, vece, vecs);
}

TELVA_API void pnsw(double tjd, double gast, double x, double y, const double *vece,
                    double *vecs) {
    telva::Context &ctx = telva::default_context();
    telva::pnsw_in(ctx.nutation, ctx.pole, tjd, gast, x, y, vece, vecs);
}

} // extern "C"
