// The place chain of stars, shared by the exported functions and the mean place.
#pragma once

#include "place/observer.hpp"
#include "telva.h"

namespace telva::place {

// How far the chain goes: astrometric (geometric direction), virtual (deflection and
// aberration, frame of T0) or apparent (rotated to the true equator and equinox of date).
enum class StarPlace { kAstrometric, kVirtual, kApparent };

// The one star chain: app_star, virtual_star and astro_star with no site (the Earth's
// centre), topo_star (apparent) and local_star (virtual) with one.
short star_place(Context &ctx, double tjd, const body &earth, const Site *site,
                 const cat_entry &star, StarPlace kind, double &ra, double &dec);

// The geocentric chain up to the place asked: app_star, virtual_star or astro_star.
inline short geocentric_star(Context &ctx, double tjd, const body &earth, const cat_entry &star,
                             StarPlace kind, double &ra, double &dec) {
    return star_place(ctx, tjd, earth, nullptr, star, kind, ra, dec);
}

} // namespace telva::place
