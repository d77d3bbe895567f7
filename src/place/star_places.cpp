// Geocentric places of stars: astrometric, virtual and apparent.
#include "place/deflection.hpp"
#include "place/earth_state.hpp"
#include "place/rotations.hpp"
#include "place/star_places.hpp"

namespace telva::place {

short geocentric_star(double tjd, const body &earth, const cat_entry &star, StarPlace kind,
                      double &ra, double &dec) {
    short status;
    const EarthState *kept = earth_state(tjd, earth, status);
    if (kept == nullptr) {
        ra = 0.0;
        dec = 0.0;
        return status;
    }
    const EarthState &e = *kept;
    Vec3 pos1, vel1, pos2, pos3;
    double lighttime;
    star_vectors(star, pos1, vel1);
    proper_motion(kT0, pos1, vel1, e.tdb, pos2);
    bary_to_geo(pos2, e.peb, pos3, lighttime);
    if (kind == StarPlace::kAstrometric) {
        vector_to_radec(pos3, ra, dec);
        return 0;
    }
    Vec3 pos4, pos5;
    sun_field(pos3, kept_sun_terms(e.pes), pos4);
    aberration(pos4, e.veb, kept_velocity_terms(e.veb), lighttime, pos5);
    if (kind == StarPlace::kVirtual) {
        vector_to_radec(pos5, ra, dec);
        return 0;
    }
    Vec3 pos6, pos7;
    DateRotations rot(e.tdb);
    rot.precess_from_t0(pos5, pos6);
    rot.to_true(pos6, pos7);
    vector_to_radec(pos7, ra, dec);
    return 0;
}

} // namespace telva::place

using namespace telva::place;

extern "C" {

TELVA_API short app_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                         double *dec) {
    return geocentric_star(tjd, *earth, *star, StarPlace::kApparent, *ra, *dec);
}

TELVA_API short virtual_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                             double *dec) {
    return geocentric_star(tjd, *earth, *star, StarPlace::kVirtual, *ra, *dec);
}

TELVA_API short astro_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                           double *dec) {
    return geocentric_star(tjd, *earth, *star, StarPlace::kAstrometric, *ra, *dec);
}

} // extern "C"
