// The observer frame of a place: the observer's barycentric position and velocity and
// heliocentric position, in the axes of T0, at the centre of the home body or at a site on
// the Earth's surface.
#pragma once

#include "place/earth_state.hpp"
#include "place/rotations.hpp"

namespace telva::place {

struct Observer {
    Vec3 pob;  // barycentric position, AU
    Vec3 vob;  // barycentric velocity, AU/day
    Vec3 poh;  // heliocentric position, AU
};

// An observer on the Earth's surface: TT - UT1 (seconds) and the site.
struct Site {
    double deltat;
    const site_info *location;
};

// Steps shared by the topocentric and local places: earthtilt for the equation of the
// equinoxes, apparent sidereal time of the UT1 date tjd - deltat / 86400, terra, then
// nutate(FN1) and precession(tdb -> T0) of the site's position and velocity, added to the
// Earth's state.  The site vectors are kept in the context (kept::SiteVectors).
Observer surface_observer(Context &ctx, double tjd, const Site &site, const EarthState &e,
                          DateRotations &rot);

// The Earth's centre as the observer.
inline Observer geocentre(const EarthState &e) { return Observer{e.peb, e.veb, e.pes}; }

// The observer of a place: at the site when there is one, else at the Earth's centre.
inline Observer observer_of(Context &ctx, double tjd, const Site *site, const EarthState &e,
                            DateRotations &rot) {
    return site ? surface_observer(ctx, tjd, *site, e, rot) : geocentre(e);
}

} // namespace telva::place
