// Places of stars: astrometric, virtual and apparent, from the Earth's centre or from a site
// on its surface (local and topocentric).
#include "place/star_places.hpp"

#include "telva_r.h"

namespace telva::place {

short star_place(Context &ctx, double tjd, const body &earth, const Site *site,
                 const cat_entry &star, StarPlace kind, double &ra, double &dec) {
    DateFrame scratch;
    short status;
    DateFrame *kept = kept_date_frame(ctx, tjd, earth, scratch, status);
    if (kept == nullptr) {
        ra = 0.0;
        dec = 0.0;
        return status;
    }
    DateFrame &frame = *kept;
    ObserverFrame observer;
    const ObserverFrame &obs = kept_observer_frame(ctx, frame, tjd, site, observer);

    // The star's barycentric position at the date, then relative to the observer.
    Vec3 pos1, vel1, pos2, pos3;
    double lighttime;
    star_vectors(star, pos1, vel1);
    proper_motion(kT0, pos1, vel1, frame.earth.tdb, pos2);
    bary_to_geo(pos2, obs.pob, pos3, lighttime);

    Depth depth = Depth::kAstrometric;
    if (kind == StarPlace::kVirtual) depth = Depth::kObserved;
    if (kind == StarPlace::kApparent) {
        depth = Depth::kApparent;
        frame_for_date(ctx, frame);
    }
    observed_direction(frame, obs, pos3, lighttime, depth, ra, dec);
    return 0;
}

} // namespace telva::place

using namespace telva::place;

extern "C" {

TELVA_API short app_star_r(telva_context *ctx, double tjd, const body *earth,
                           const cat_entry *star, double *ra, double *dec) {
    return star_place(*ctx, tjd, *earth, nullptr, *star, StarPlace::kApparent, *ra, *dec);
}

TELVA_API short virtual_star_r(telva_context *ctx, double tjd, const body *earth,
                               const cat_entry *star, double *ra, double *dec) {
    return star_place(*ctx, tjd, *earth, nullptr, *star, StarPlace::kVirtual, *ra, *dec);
}

TELVA_API short astro_star_r(telva_context *ctx, double tjd, const body *earth,
                             const cat_entry *star, double *ra, double *dec) {
    return star_place(*ctx, tjd, *earth, nullptr, *star, StarPlace::kAstrometric, *ra, *dec);
}

TELVA_API short topo_star_r(telva_context *ctx, double tjd, const body *earth, double deltat,
                            const cat_entry *star, const site_info *location, double *ra,
                            double *dec) {
    const Site site{deltat, location};
    return star_place(*ctx, tjd, *earth, &site, *star, StarPlace::kApparent, *ra, *dec);
}

TELVA_API short local_star_r(telva_context *ctx, double tjd, const body *earth, double deltat,
                             const cat_entry *star, const site_info *location, double *ra,
                             double *dec) {
    const Site site{deltat, location};
    return star_place(*ctx, tjd, *earth, &site, *star, StarPlace::kVirtual, *ra, *dec);
}

TELVA_API short app_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                         double *dec) {
    return star_place(telva::default_context(), tjd, *earth, nullptr, *star, StarPlace::kApparent,
                      *ra, *dec);
}

TELVA_API short virtual_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                             double *dec) {
    return star_place(telva::default_context(), tjd, *earth, nullptr, *star, StarPlace::kVirtual,
                      *ra, *dec);
}

TELVA_API short astro_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                           double *dec) {
    return star_place(telva::default_context(), tjd, *earth, nullptr, *star,
                      StarPlace::kAstrometric, *ra, *dec);
}

TELVA_API short topo_star(double tjd, const body *earth, double deltat, const cat_entry *star,
                          const site_info *location, double *ra, double *dec) {
    const Site site{deltat, location};
    return star_place(telva::default_context(), tjd, *earth, &site, *star, StarPlace::kApparent,
                      *ra, *dec);
}

TELVA_API short local_star(double tjd, const body *earth, double deltat, const cat_entry *star,
                           const site_info *location, double *ra, double *dec) {
    const Site site{deltat, location};
    return star_place(telva::default_context(), tjd, *earth, &site, *star, StarPlace::kVirtual,
                      *ra, *dec);
}

} // extern "C"
