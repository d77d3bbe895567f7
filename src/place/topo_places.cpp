// Places of stars for an observer on the Earth's surface: local and topocentric.
#include "place/deflection.hpp"
#include "place/observer.hpp"

namespace telva::place {
namespace {

// The chain of topo_star (apparent) and local_star (not apparent).
short surface_star(double tjd, const body &earth, double deltat, const cat_entry &star,
                   const site_info &location, bool apparent, double &ra, double &dec) {
    // Read only when earth_state returns null; a successful call returns a literal 0.
    short status;
    const EarthState *kept = earth_state(tjd, earth, status);
    if (kept == nullptr) {
        ra = 0.0;
        dec = 0.0;
        return status;
    }
    const EarthState &e = *kept;
    // One rotation object for e.tdb serves both the observer and the final turn to the date.
    DateRotations rot(e.tdb);
    Observer obs;
    // Must come before the star steps, which read pob, poh and vob from obs.
    surface_observer(tjd, deltat, location, e, rot, obs);

    Vec3 pos1, vel1, pos2, pos3, pos4, pos5;
    double lighttime;
    star_vectors(star, pos1, vel1);
    // Motion runs from the catalog epoch T0 to e.tdb, not to the tjd argument.
    proper_motion(kT0, pos1, vel1, e.tdb, pos2);
    // The light time found here is needed again by aberration.
    bary_to_geo(pos2, obs.pob, pos3, lighttime);
    sun_field(pos3, kept_sun_terms(obs.poh), pos4);
    aberration(pos4, obs.vob, kept_velocity_terms(obs.vob), lighttime, pos5);
    // The local place ends here, on the T0 axes. The code of vector_to_radec is dropped, so a star
    // exactly at the pole still returns 0, with ra 0 and dec 90 or -90.
    if (!apparent) {
        vector_to_radec(pos5, ra, dec);
        return 0;
    }
    Vec3 pos6, pos7;
    // Precession comes first because to_true expects a vector on the mean equator of date.
    rot.precess_from_t0(pos5, pos6);
    rot.to_true(pos6, pos7);
    vector_to_radec(pos7, ra, dec);
    return 0;
}

} // namespace
} // namespace telva::place

using namespace telva::place;

extern "C" {

TELVA_API short topo_star(double tjd, const body *earth, double deltat, const cat_entry *star,
                          const site_info *location, double *ra, double *dec) {
    return surface_star(tjd, *earth, deltat, *star, *location, true, *ra, *dec);
}

TELVA_API short local_star(double tjd, const body *earth, double deltat, const cat_entry *star,
                           const site_info *location, double *ra, double *dec) {
    return surface_star(tjd, *earth, deltat, *star, *location, false, *ra, *dec);
}

} // extern "C"
