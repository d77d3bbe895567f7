// The IAU 2006/2000A chain's entry points, on the profile's places (modern/modern_places.hpp)
// and the chain's kept values.
#include "modern/iau2006_chain.hpp"

#include <cmath>

#include "common/constants.hpp"
#include "context/context.hpp"
#include "context/own_places.hpp"
#include "modern/earth_orientation.hpp"

namespace telva::modern {

double terrestrial_sidereal_angle(double tjd, double deltat) {
    const PlaceDate d = split_date(tjd, deltat);
    const double gst = gst_iau2006a(d.tt1, d.tt2 - deltat / kSecondsPerDay, d.tt1, d.tt2);
    return gst + tio_locator_sp(centuries_since_j2000(d.tt1, d.tt2));
}

short Iau2006Chain::star_place(telva_context &ctx, int kind, double tjd, const body &home,
                               double deltat, const site_info *site, const cat_entry &star,
                               double &ra, double &dec) {
    return scalar_star_place(ctx, kept_, kind, tjd, deltat, site, home, star, ra, dec);
}

short Iau2006Chain::body_place(telva_context &ctx, int kind, double tjd, const body &object,
                               const body &home, double deltat, const site_info *site,
                               double &ra, double &dec, double &dis) {
    if (const OwnPlace own = own_place(object.type)) return own(ctx, kind, tjd, object, deltat, site, ra, dec, dis);
    return scalar_body_place(ctx, kept_, kind, tjd, deltat, site, object, home, ra, dec, dis);
}

short Iau2006Chain::stars_frame(telva_context &ctx, int kind, double tjd, const body &home,
                                double deltat, const site_info *site) {
    // The profile observes from the Earth alone: every star fails alike otherwise.
    if (!is_earth(home)) return TELVA_MODEL_NOT_EARTH;
    return place_frame(ctx, kind, split_date(tjd, deltat), site, &batch_frame_);
}

void Iau2006Chain::stars_in_frame(const StarBlock &b, double *ra, double *dec) const {
    for (std::size_t k = 0; k < b.count; ++k) {
        cat_entry star{};
        star.ra = b.ra[k];
        star.dec = b.dec[k];
        star.promora = b.pm_ra[k];
        star.promodec = b.pm_dec[k];
        star.parallax = b.parallax[k];
        star.radialvelocity = b.rv[k];
        const PlaceOut o = star_in_frame(batch_frame_, modern_star_of(star));
        ra[k] = o.ra;
        dec[k] = o.dec;
    }
}

namespace {

double horizon_sidereal_hours(void *, double tjd, double deltat) {
    return terrestrial_sidereal_angle(tjd, deltat) * kRad2Deg / 15.0;
}

} // namespace

void Iau2006Chain::equ2hor(telva_context &ctx, double tjd, double deltat, double x, double y,
                           const site_info *location, std::size_t count, const double *ra,
                           const double *dec, short ref_option, double *zd, double *az,
                           double *rar, double *decr) {
    catalog::equ2hor_in(horizon_, {horizon_sidereal_hours, nullptr}, ctx.nutation, ctx.pole, tjd,
                        deltat, x, y, location, count, ra, dec, ref_option, zd, az, rar, decr);
}

double Iau2006Chain::sidereal_hours(telva_context &, double tjd, double deltat) {
    return terrestrial_sidereal_angle(tjd, deltat) * kRad2Deg / 15.0;
}

double Iau2006Chain::true_obliquity(telva_context &, double tjd) {
    // The IAU 2006 mean obliquity of date and the IAU 2000A nutation in obliquity with the
    // IAU 2006 adjustments, as the profile's bias-precession-nutation matrix takes them: the
    // kept frame's when it is that of the date's geocentric places (the almanac asks after
    // the places), else computed alike.
    const PlaceDate d = split_date(tjd, 0.0);
    if (kept_.valid && !site_kind(kept_.kind) && kept_.key[0] == d.tt1 && kept_.key[1] == d.tt2)
        return kept_.frame.obliquity * kRad2Deg;
    return modern::true_obliquity(d.tt1, d.tt2, nutation_iau2006a(centuries_since_j2000(d.tt1, d.tt2)).deps) * kRad2Deg;
}

} // namespace telva::modern

namespace telva::modern {

PlaceChain::TrueOfDate Iau2006Chain::true_of_date(const telva_context &, double tt_high, double tt_low,
                                                  double ut1_high, double ut1_low) const {
    const EarthOrientation e = earth_orientation(tt_high, tt_low);
    TrueOfDate out;
    out.from_celestial = e.npb;
    double gast = std::fmod(earth_rotation_angle(ut1_high, ut1_low) - e.eo, 2.0 * kPi);
    if (gast < 0.0) gast += 2.0 * kPi;
    out.gast = gast;
    return out;
}

} // namespace telva::modern
