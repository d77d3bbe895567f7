// Places of stars: astrometric, virtual and apparent, from the Earth's centre or from a site
// on its surface (local and topocentric).
#include "place/star_places.hpp"

#include "place/deflection.hpp"
#include "telva_r.h"

namespace telva::place {

short star_place(Context &ctx, double tjd, const body &earth, const Site *site,
                 const cat_entry &star, StarPlace kind, double &ra, double &dec) {
    short status;
    const EarthState *kept = earth_state(ctx, tjd, earth, status);
    if (kept == nullptr) {
        ra = 0.0;
        dec = 0.0;
        return status;
    }
    const EarthState &e = *kept;
    DateRotations rot(ctx, e.tdb);
    const Observer obs = observer_of(ctx, tjd, site, e, rot);

    Vec3 pos1, vel1, pos2, pos3;
    double lighttime;
    star_vectors(star, pos1, vel1);
    proper_motion(kT0, pos1, vel1, e.tdb, pos2);
    bary_to_geo(pos2, obs.pob, pos3, lighttime);
    if (kind == StarPlace::kAstrometric) {
        place_radec(pos3, ra, dec);
        return 0;
    }
    Vec3 pos4, pos5;
    sun_field(pos3, kept_sun_terms(ctx, obs.poh), pos4);
    aberration(pos4, obs.vob, kept_velocity_terms(ctx, obs.vob), lighttime, pos5);
    if (kind == StarPlace::kVirtual) {
        place_radec(pos5, ra, dec);
        return 0;
    }
    Vec3 pos6, pos7;
    rot.precess_from_t0(pos5, pos6);
    rot.to_true(pos6, pos7);
    place_radec(pos7, ra, dec);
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
