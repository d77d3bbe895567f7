// Places of stars: astrometric, virtual and apparent, from the Earth's centre or from a site
// on its surface (local and topocentric), each the context's chain's star place.
#include "context/context.hpp"
#include "telva_r.h"

extern "C" {

// Geocentric apparent place through the caller's context. home, star, ra and dec are dereferenced
// here before the chain is entered, so none may be null; the return value is the chain's own
// status, passed on unchanged.
TELVA_API short app_star_r(telva_context *ctx, double tjd, const body *home,
                           const cat_entry *star, double *ra, double *dec) {
    // A geocentric place has no site: the null location says so, and the 0.0 only fills the TT -
    // UT1 argument.
    return ctx->chain->star_place(*ctx, TELVA_PLACE_APPARENT, tjd, *home, 0.0, nullptr, *star, *ra, *dec);
}

// Differs from app_star_r in the kind alone. In the IAU 1976 chain a virtual place skips the
// precession and nutation, so it stays on the axes of T0.
TELVA_API short virtual_star_r(telva_context *ctx, double tjd, const body *home,
                               const cat_entry *star, double *ra, double *dec) {
    return ctx->chain->star_place(*ctx, TELVA_PLACE_VIRTUAL, tjd, *home, 0.0, nullptr, *star, *ra, *dec);
}

// In the IAU 1976 chain the kind is part of the kept frame's key, so alternating this with
// app_star_r at one date assembles the frame anew on each call.
TELVA_API short astro_star_r(telva_context *ctx, double tjd, const body *home,
                             const cat_entry *star, double *ra, double *dec) {
    return ctx->chain->star_place(*ctx, TELVA_PLACE_ASTROMETRIC, tjd, *home, 0.0, nullptr, *star, *ra, *dec);
}

// The rotations to the date apply here as for an apparent place, but the observer is at location,
// and deltat is TT - UT1.
TELVA_API short topo_star_r(telva_context *ctx, double tjd, const body *home, double deltat,
                            const cat_entry *star, const site_info *location, double *ra,
                            double *dec) {
    // location goes on as a pointer, unlike home and star, which become references.
    return ctx->chain->star_place(*ctx, TELVA_PLACE_TOPOCENTRIC, tjd, *home, deltat, location, *star, *ra,
                                  *dec);
}

// The site counterpart of virtual_star_r: observer at location, axes left at T0.
TELVA_API short local_star_r(telva_context *ctx, double tjd, const body *home, double deltat,
                             const cat_entry *star, const site_info *location, double *ra,
                             double *dec) {
    return ctx->chain->star_place(*ctx, TELVA_PLACE_LOCAL, tjd, *home, deltat, location, *star, *ra,
                                  *dec);
}

// Same call as app_star_r, with the library's default context in place of a caller's.
TELVA_API short app_star(double tjd, const body *home, const cat_entry *star, double *ra,
                         double *dec) {
    // Taken by reference, so values the chain keeps in this context carry over to later calls that
    // get the same one.
    telva_context &c = telva::default_context();
    return c.chain->star_place(c, TELVA_PLACE_APPARENT, tjd, *home, 0.0, nullptr, *star, *ra, *dec);
}

TELVA_API short virtual_star(double tjd, const body *home, const cat_entry *star, double *ra,
                             double *dec) {
    telva_context &c = telva::default_context();
    return c.chain->star_place(c, TELVA_PLACE_VIRTUAL, tjd, *home, 0.0, nullptr, *star, *ra, *dec);
}

TELVA_API short astro_star(double tjd, const body *home, const cat_entry *star, double *ra,
                           double *dec) {
    telva_context &c = telva::default_context();
    return c.chain->star_place(c, TELVA_PLACE_ASTROMETRIC, tjd, *home, 0.0, nullptr, *star, *ra, *dec);
}

// Argument order differs from the chain's: star comes before location here, after it in
// star_place.
TELVA_API short topo_star(double tjd, const body *home, double deltat, const cat_entry *star,
                          const site_info *location, double *ra, double *dec) {
    telva_context &c = telva::default_context();
    return c.chain->star_place(c, TELVA_PLACE_TOPOCENTRIC, tjd, *home, deltat, location, *star, *ra, *dec);
}

// A change in deltat or in the site's latitude, longitude or height, even in the last bit, makes
// the IAU 1976 chain build a new frame.
TELVA_API short local_star(double tjd, const body *home, double deltat, const cat_entry *star,
                           const site_info *location, double *ra, double *dec) {
    telva_context &c = telva::default_context();
    return c.chain->star_place(c, TELVA_PLACE_LOCAL, tjd, *home, deltat, location, *star, *ra, *dec);
}

} // extern "C"
