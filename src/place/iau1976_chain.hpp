// The IAU 1976/1980 chain (TELVA_MODEL_IAU1976): the places of telva.h, from the home body's
// state through deflection, aberration, IAU 1976 precession and IAU 1980 nutation, and the
// horizon and sidereal time of equ2hor.  The chain of every new context.
//
// Its kept values, each with its reuse rule: get_earth's home-body state (PlaceChain::home),
// the rotations, date frame, site vectors and observer terms (place/caches.hpp), the horizon
// frame (catalog/horizon.hpp), the frame of its last star place (place/star_places.hpp,
// kept::StarFrameEntry) and the frame of its last star batch (until its next call).
#pragma once

#include "catalog/horizon.hpp"
#include "context/place_chain.hpp"
#include "place/caches.hpp"
#include "place/star_places.hpp"
#include "telva_model.h"

namespace telva::place {

// The place of a solar-system body from the home body's centre (site null) or a site on it,
// the light time found by iteration (place/planet_places.cpp).  Statuses as the *_planet
// functions give them; zeros on failure.
short planet_place(ChainState cs, double tjd, const body &ss_object, const body &home,
                   const Site *site, PlaceKind kind, double &ra, double &dec, double &dis);

class Iau1976Chain final : public PlaceChain {
  public:
    int model() const override { return TELVA_MODEL_IAU1976; }
    std::unique_ptr<PlaceChain> fresh() const override { return std::make_unique<Iau1976Chain>(); }
    bool has_kind(int kind) const override {
        return kind >= TELVA_PLACE_ASTROMETRIC && kind <= TELVA_PLACE_LOCAL;
    }
    void forget() override {
        kept_ = kept::Iau1976Kept{};
        star_frame_ = kept::StarFrameEntry{};
    }

    short star_place(telva_context &ctx, int kind, double tjd, const body &home, double deltat,
                     const site_info *site, const cat_entry &star, double &ra,
                     double &dec) override;
    short body_place(telva_context &ctx, int kind, double tjd, const body &object,
                     const body &home, double deltat, const site_info *site, double &ra,
                     double &dec, double &dis) override;
    short stars_frame(telva_context &ctx, int kind, double tjd, const body &home, double deltat,
                      const site_info *site) override;
    void stars_in_frame(const StarBlock &block, double *ra, double *dec) const override;
    void equ2hor(telva_context &ctx, double tjd, double deltat, double x, double y,
                 const site_info *location, std::size_t count, const double *ra,
                 const double *dec, short ref_option, double *zd, double *az, double *rar,
                 double *decr) override;
    double sidereal_hours(telva_context &ctx, double tjd, double deltat) override;
    // Celestial frame: the mean equator and equinox of J2000.0 (the frame of the chain's
    // astrometric places, taken for the GCRS: no frame bias); IAU 1976 precession and IAU
    // 1980 nutation with the context's pole offsets, at TDB; the sidereal time of the IAU
    // 1982 GMST and earthtilt's equation of the equinoxes.
    TrueOfDate true_of_date(const telva_context &ctx, double tt_high, double tt_low, double ut1_high,
                            double ut1_low) const override;
    double true_obliquity(telva_context &ctx, double tjd) override;

  private:
    kept::Iau1976Kept kept_;
    kept::StarFrameEntry star_frame_;  // the last star place's frame (place/star_places.hpp)
    // The frame of the last stars_frame: its rotations are those of the kept date frame, so
    // it serves only until the chain's next call.
    StarFrame batch_frame_;
    catalog::HorizonFrame horizon_;
};

} // namespace telva::place
