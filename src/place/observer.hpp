// The observer on the Earth's surface: barycentric position and velocity and heliocentric
// position, in the axes of T0, for a TT date, a TT - UT1 offset and a site.
#pragma once

#include "place/earth_state.hpp"
#include "place/rotations.hpp"

namespace telva::place {

struct Observer {
    Vec3 pob;  // barycentric position, AU
    Vec3 vob;  // barycentric velocity, AU/day
    Vec3 poh;  // heliocentric position, AU
};

// Steps shared by the topocentric and local places: earthtilt for the equation of the
// equinoxes, apparent sidereal time of the UT1 date tjd - deltat / 86400, terra, then
// nutate(FN1) and precession(tdb -> T0) of the site's position and velocity, added to the
// Earth's state.
void surface_observer(double tjd, double deltat, const site_info &location, const EarthState &e,
                      DateRotations &rot, Observer &out);

// The Earth's centre as the observer.
inline Observer geocentre(const EarthState &e) { return Observer{e.peb, e.veb, e.pes}; }

} // namespace telva::place
