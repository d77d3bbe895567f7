// The IAU 2006/2000A chain (TELVA_MODEL_IAU2006): the places of the modern profile
// (modern/modern_places.hpp), its horizon and its sidereal time, for a context set to that
// model.
//
// Its kept values, each with its reuse rule: the last date frame of its scalar places
// (KeptFrame), the horizon frame (catalog/horizon.hpp), and the frame of its last star batch
// (until its next call).  get_earth's home-body state (PlaceChain::home) serves get_earth_r
// alone: these places start from the ephemeris' own states.
#pragma once

#include "catalog/horizon.hpp"
#include "context/place_chain.hpp"
#include "modern/modern_places.hpp"
#include "telva_model.h"

namespace telva::modern {

// The sidereal time (radians) through which the profile turns the true equator and equinox of
// date to the terrestrial frame: the Greenwich sidereal time of IAU 2006/2000A (the Earth
// rotation angle less the equation of the origins) plus the TIO locator s', at TT date tjd and
// TT - UT1 deltat (seconds), UT1 and TT in two parts.
double terrestrial_sidereal_angle(double tjd, double deltat);

class Iau2006Chain final : public PlaceChain {
  public:
    int model() const override { return TELVA_MODEL_IAU2006; }
    std::unique_ptr<PlaceChain> fresh() const override { return std::make_unique<Iau2006Chain>(); }
    bool has_kind(int kind) const override { return known_kind(kind); }
    void forget() override { kept_.valid = false; }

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
    // Celestial frame: the GCRS; the IAU 2006/2000A bias-precession-nutation matrix and the
    // sidereal time of the Earth rotation angle less the equation of the origins.
    TrueOfDate true_of_date(const telva_context &ctx, double tt_high, double tt_low, double ut1_high,
                            double ut1_low) const override;
    double true_obliquity(telva_context &ctx, double tjd) override;

  private:
    KeptFrame kept_;
    PlaceFrame batch_frame_{};  // the frame of the last stars_frame
    catalog::HorizonFrame horizon_;
};

} // namespace telva::modern
