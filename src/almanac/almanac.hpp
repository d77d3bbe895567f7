// The almanac's quantities: the apparent geocentric ecliptic places of date of the Sun, the
// Moon and the planets on a context's chain, and the angles that define its events
// (include/telva_almanac.h).  Each event kind is a function of time handed to the event
// engine's search (events/search.hpp).
#pragma once

#include "telva.h"

struct telva_context;

namespace telva::almanac {

// An apparent geocentric place of date on the ecliptic of date: longitude in [0, 360) and
// latitude (degrees), distance (AU), and the unit vector on the true equator of date.
struct EclipticPlace {
    double longitude, latitude, distance;
    double u[3];
};

// The place of object at TT date tt1 + tt2 through ctx's chain (its apparent place, turned by
// the chain's true obliquity).  Returns 0 or the chain's status (then the place is zeros).
short ecliptic_place(telva_context &ctx, double tt1, double tt2, const body &object, EclipticPlace &out);

// The illuminated fraction of a body's disk seen from the geocentre, from its place and the
// Sun's (the phase angle at the body from the two distances and their elongation).
double illuminated_fraction(const EclipticPlace &object, const EclipticPlace &sun);

}  // namespace telva::almanac
