// The places the almanac's searches of searches.cpp and occultations.cpp hand to the event
// engine: a body's or a star's apparent geocentric place of date on the context's chain
// (exact) or on the smooth model's chain (ModelPlaces), the last few kept; a place that fails
// stops the search (failed; the engine's function then gives zeros and the result is
// dropped).
#pragma once

#include "almanac/almanac.hpp"
#include "telva.h"

namespace telva::almanac {

// The apparent geocentric place of a star at TT date tt1 + tt2 through chain (its ecliptic
// longitude and latitude of date by the chain's true obliquity, as ecliptic_place's).
short star_ecliptic_place_on(PlaceChain &chain, telva_context &ctx, double tt1, double tt2, const cat_entry &star,
                             EclipticPlace &out);

// The angle between two places' directions, degrees (atan2 of the cross and dot products:
// full precision at any angle).
double separation_degrees(const EclipticPlace &a, const EclipticPlace &b);

class SearchPlaces {
public:
    SearchPlaces(telva_context &ctx, double tt1);
    EclipticPlace body(const ::body &b, double days, bool model);
    EclipticPlace star(const cat_entry &s, double days, bool model);

    telva_context &ctx;
    double tt1;
    bool failed = false;
    ::body sun{}, moon{};
    ModelPlaces model_places;

private:
    // The exact places of the last dates asked (a search asks for each body at each date,
    // then again where it ends): a few slots, the oldest replaced.
    struct Kept {
        short type = -1, number = -1;
        bool is_star = false;
        double days = 0.0;
        EclipticPlace place{};
    };
    Kept kept_[4];
    int next_ = 0;
    const Kept *find(bool is_star, short type, short number, double days) const;
    void keep(bool is_star, short type, short number, double days, const EclipticPlace &p);
};

}  // namespace telva::almanac
