// Places of stars: astrometric, virtual and apparent, from the Earth's centre or from a site
// on its surface (local and topocentric).
#include "place/star_places.hpp"

#include "telva_r.h"

using namespace telva::place;

extern "C" {

// A null site puts the observer at the centre of home, and the apparent kind takes the star
// through deflection, aberration, then precession and nutation to the date. On the
// TELVA_MODEL_IAU1976 model a non-zero return is the frame's status, and ra and dec are then 0.
TELVA_API short app_star_r(telva_context *ctx, double tjd, const body *home,
                           const cat_entry *star, double *ra, double *dec) {
    return star_place(*ctx, tjd, *home, nullptr, *star, PlaceKind::kApparent, *ra, *dec);
}

// frame_for sets no precession or nutation matrix for the virtual kind, so its angles stay on the
// axes of T0 instead of those of the date.
TELVA_API short virtual_star_r(telva_context *ctx, double tjd, const body *home,
                               const cat_entry *star, double *ra, double *dec) {
    return star_place(*ctx, tjd, *home, nullptr, *star, PlaceKind::kVirtual, *ra, *dec);
}

// The astrometric kind stops at the vector from observer to star: proper motion and the shift of
// origin are applied, deflection and aberration are not.
TELVA_API short astro_star_r(telva_context *ctx, double tjd, const body *home,
                             const cat_entry *star, double *ra, double *dec) {
    return star_place(*ctx, tjd, *home, nullptr, *star, PlaceKind::kAstrometric, *ra, *dec);
}

TELVA_API short topo_star_r(telva_context *ctx, double tjd, const body *home, double deltat,
                            const cat_entry *star, const site_info *location, double *ra,
                            double *dec) {
    // Only the pointer to location is passed on here, so the caller's record must stay valid until
    // the call returns.
    const Site site{deltat, location};
    return star_place(*ctx, tjd, *home, &site, *star, PlaceKind::kTopocentric, *ra, *dec);
}

// Uses a site as topo_star_r does, but leaves out the rotations to the date.
TELVA_API short local_star_r(telva_context *ctx, double tjd, const body *home, double deltat,
                             const cat_entry *star, const site_info *location, double *ra,
                             double *dec) {
    const Site site{deltat, location};
    return star_place(*ctx, tjd, *home, &site, *star, PlaceKind::kLocal, *ra, *dec);
}

TELVA_API short app_star(double tjd, const body *home, const cat_entry *star, double *ra,
                         double *dec) {
    // The kept date frame and rotations are those of the default context, so repeated calls at one
    // tjd can reuse them.
    return star_place(telva::default_context(), tjd, *home, nullptr, *star, PlaceKind::kApparent,
                      *ra, *dec);
}

TELVA_API short virtual_star(double tjd, const body *home, const cat_entry *star, double *ra,
                             double *dec) {
    return star_place(telva::default_context(), tjd, *home, nullptr, *star, PlaceKind::kVirtual,
                      *ra, *dec);
}

TELVA_API short astro_star(double tjd, const body *home, const cat_entry *star, double *ra,
                           double *dec) {
    return star_place(telva::default_context(), tjd, *home, nullptr, *star,
                      PlaceKind::kAstrometric, *ra, *dec);
}

TELVA_API short topo_star(double tjd, const body *home, double deltat, const cat_entry *star,
                          const site_info *location, double *ra, double *dec) {
    // Passing a site instead of null moves the observer from the centre to the surface.
    const Site site{deltat, location};
    return star_place(telva::default_context(), tjd, *home, &site, *star, PlaceKind::kTopocentric,
                      *ra, *dec);
}

TELVA_API short local_star(double tjd, const body *home, double deltat, const cat_entry *star,
                           const site_info *location, double *ra, double *dec) {
    const Site site{deltat, location};
    return star_place(telva::default_context(), tjd, *home, &site, *star, PlaceKind::kLocal,
                      *ra, *dec);
}

} // extern "C"
