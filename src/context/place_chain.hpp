// The place chain of a context: the one interface through which every place, horizon and
// hour-angle request of the library reaches the model in force.  Two implementations, each
// owning its kept values with their reuse rules beside them:
//   - place::Iau1976Chain (place/iau1976_chain.hpp): the chains of telva.h, IAU 1976
//     precession and IAU 1980 nutation (TELVA_MODEL_IAU1976, every new context);
//   - modern::Iau2006Chain (modern/iau2006_chain.hpp): IAU 2006/2000A, CIO based
//     (TELVA_MODEL_IAU2006).
// telva_context_set_model installs one (make_place_chain); nobody else asks which model is in
// force.  The exported _r functions, the batches, the events and the horizon call the context's
// chain: one virtual call per place, or per block of stars in a batch.
#pragma once

#include <cstddef>
#include <memory>

#include "common/vec.hpp"
#include "telva.h"

struct telva_context;

namespace telva {

// Stars per block of a star batch.
constexpr std::size_t kStarBlock = 16;

// A block of catalog entries in the units of cat_entry (the catalog texts play no part).
struct StarBlock {
    std::size_t count = 0;  // at most kStarBlock
    double ra[kStarBlock], dec[kStarBlock], pm_ra[kStarBlock], pm_dec[kStarBlock],
        parallax[kStarBlock], rv[kStarBlock];
};

// Puts a catalog entry in lane k of a block.
inline void put_star(StarBlock &b, std::size_t k, const cat_entry &star) {
    b.ra[k] = star.ra;
    b.dec[k] = star.dec;
    b.pm_ra[k] = star.promora;
    b.pm_dec[k] = star.promodec;
    b.parallax[k] = star.parallax;
    b.rv[k] = star.radialvelocity;
}

namespace kept {

// The state of the observer's home body at a TT date, as get_earth gives it.
struct HomeState {
    double tdb;  // TDB Julian date of the state
    Vec3 peb;    // barycentric position, AU
    Vec3 veb;    // barycentric velocity, AU/day
    Vec3 pes;    // heliocentric position, AU
    Vec3 ves;    // heliocentric velocity, AU/day
};

// The home-body state of get_earth (place/home_state.cpp).  Reuse rule: a request for the same
// body number within 1e-6 day of the kept TT date gets the kept state, TDB date included (a NaN
// date never does).  Dropped when the context's ephemeris changes.
struct HomeStateEntry {
    bool valid = false;
    double tjd_last = 0.0;  // TT date of the kept state
    short number = 0;       // body number of the kept state
    HomeState state{};
};

} // namespace kept

class PlaceChain {
  public:
    virtual ~PlaceChain() = default;

    // The model of the chain (TELVA_MODEL_*).
    virtual int model() const = 0;

    // A chain of the same model that keeps nothing yet, for a clone of the context; throws
    // std::bad_alloc when memory runs out.
    virtual std::unique_ptr<PlaceChain> fresh() const = 0;

    // Whether the chain gives places of kind (TELVA_PLACE_*).
    virtual bool has_kind(int kind) const = 0;

    // Drops every kept value but the horizon frame (whose own rule keys it on every input).
    virtual void forget() = 0;

    // The place of a star of kind (TELVA_PLACE_*) at TT date tjd seen from home; deltat
    // (TT - UT1, seconds) and site are read by the site kinds alone.  Statuses as the _r
    // functions give them; 0, 0 on failure.
    virtual short star_place(telva_context &ctx, int kind, double tjd, const body &home,
                             double deltat, const site_info *site, const cat_entry &star,
                             double &ra, double &dec) = 0;

    // The place of a solar-system body, as star_place; the distance in AU.  Statuses as the
    // *_planet_r functions give them; zeros on failure.
    virtual short body_place(telva_context &ctx, int kind, double tjd, const body &object,
                             const body &home, double deltat, const site_info *site, double &ra,
                             double &dec, double &dis) = 0;

    // The star batches' two steps: the frame of one date and site, kept by the chain until
    // its next call (returns 0 or the status each star of the frame fails with), then the
    // stars of a block in it (right ascensions and declinations into ra[0..count),
    // dec[0..count)).  Each star's result is what star_place gives for it, to the bit.
    virtual short stars_frame(telva_context &ctx, int kind, double tjd, const body &home,
                              double deltat, const site_info *site) = 0;
    virtual void stars_in_frame(const StarBlock &block, double *ra, double *dec) const = 0;

    // equ2hor of count places at one date and site on the chain's kept horizon frame
    // (catalog/horizon.hpp, equ2hor_in); arguments and results as equ2hor's, an element of
    // each array per place, each place's results those of a call with count 1.
    virtual void equ2hor(telva_context &ctx, double tjd, double deltat, double x, double y,
                         const site_info *location, std::size_t count, const double *ra,
                         const double *dec, short ref_option, double *zd, double *az, double *rar,
                         double *decr) = 0;

    // The Greenwich sidereal time (hours) from which the hour angles of the chain's places
    // are counted, at TT date tjd and TT - UT1 deltat (seconds).
    virtual double sidereal_hours(telva_context &ctx, double tjd, double deltat) = 0;

    // The true equator and equinox of date of the chain's model at a TT and a UT1 date (each
    // in two parts): the rotation from the chain's celestial frame to it, and the Greenwich
    // apparent sidereal time counted on it.  A pure function of the dates and the context's
    // pole offsets (nothing kept is read or changed), so workers may share one chain.
    struct TrueOfDate {
        Matrix3 from_celestial;  // rotate(): celestial -> true of date; rotate_transposed() back
        double gast;             // radians, in [0, 2 pi)
    };
    virtual TrueOfDate true_of_date(const telva_context &ctx, double tt_high, double tt_low,
                                    double ut1_high, double ut1_low) const = 0;
    // The true obliquity of the ecliptic (degrees) at TT date tjd: the angle between the true
    // equator of date of the chain's apparent places and the ecliptic of date, with which
    // those places turn to ecliptic longitude and latitude of date.
    virtual double true_obliquity(telva_context &ctx, double tjd) = 0;

    // get_earth's kept home-body state: every model answers get_earth_r, and the IAU 1976
    // chain starts its places from it.
    kept::HomeStateEntry home;
    // Counts the home-body states computed into home; never reset, so a kept value made from
    // one home-body state can tell whether that state is still the one kept.
    unsigned long home_serial = 0;
};

// The chain of a model (TELVA_MODEL_*), null for another number; throws std::bad_alloc when
// memory runs out.  It asks the maker that the layer knowing both chains installs when the
// library loads (chains/chains.cpp), before any context can be made.
std::unique_ptr<PlaceChain> make_place_chain(int model);

using PlaceChainMaker = std::unique_ptr<PlaceChain> (*)(int model);
void install_place_chain_maker(PlaceChainMaker maker);

} // namespace telva
