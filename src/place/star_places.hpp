// Place chains of stars, shared by the exported functions and the mean place.
#pragma once

#include "telva.h"

namespace telva::place {

enum class StarPlace { kAstrometric, kVirtual, kApparent };

// The geocentric chain up to the place asked: app_star, virtual_star or astro_star.
short geocentric_star(double tjd, const body &earth, const cat_entry &star, StarPlace kind,
                      double &ra, double &dec);

} // namespace telva::place
