// The almanac's quantities: the apparent geocentric ecliptic places of date of the Sun, the
// Moon and the planets on a context's chain, and the angles that define its events
// (include/telva_almanac.h).  Each event kind is a function of time handed to the event
// engine's search (events/search.hpp).
#pragma once

#include <memory>

#include "telva.h"

struct telva_context;

namespace telva {
class PlaceChain;
}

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

// The same place through another chain of ctx's ephemeris (chain's own kept values, ctx's
// ephemeris, nutation state and home-body state).
short ecliptic_place_on(PlaceChain &chain, telva_context &ctx, double tt1, double tt2, const body &object,
                        EclipticPlace &out);

// The places of the searches' smooth models: those of an IAU 1976/1980 chain of the
// searcher's own, whatever the context's model.  Its places lie within 0.3" of the IAU
// 2006/2000A profile's over 1960-2060 (its precession and nutation), a few seconds of time of
// the events at most, well inside the brackets the searches start from; each place costs a
// tenth of the modern profile's (1365 nutation terms and 787 of TDB - TT there).  The events
// themselves are bracketed and refined on the context's own chain.
class ModelPlaces {
public:
    ModelPlaces();  // throws std::bad_alloc
    ~ModelPlaces();
    short place(telva_context &ctx, double tt1, double tt2, const body &object, EclipticPlace &out);
    // A star's (search_places.cpp).
    short star(telva_context &ctx, double tt1, double tt2, const cat_entry &star, EclipticPlace &out);
    // The chain itself, for places of other kinds (the occultations' topocentric ones).
    PlaceChain &chain() { return *chain_; }

private:
    std::unique_ptr<PlaceChain> chain_;
};

// The illuminated fraction of a body's disk seen from the geocentre, from its place and the
// Sun's (the phase angle at the body from the two distances and their elongation).
double illuminated_fraction(const EclipticPlace &object, const EclipticPlace &sun);

}  // namespace telva::almanac
