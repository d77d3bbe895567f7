// The IAU 1976/1980 chain's entry points: each the scalar or batch step of place/star_places.hpp
// and place/planet_places.cpp, or equ2hor, on the chain's kept values.
#include "place/iau1976_chain.hpp"

#include "common/constants.hpp"
#include "context/own_places.hpp"
#include "time/earthtilt.hpp"
#include "time/precession.hpp"
#include "time/timescales.hpp"

namespace telva::place {

short Iau1976Chain::star_place(telva_context &ctx, int kind, double tjd, const body &home,
                               double deltat, const site_info *site, const cat_entry &star,
                               double &ra, double &dec) {
    // The frame, then the star; a failed frame gives its status and 0, 0.
    ChainState cs{ctx, kept_};
    const PlaceKind k = static_cast<PlaceKind>(kind);
    const Site where{deltat, site};
    short status;
    const StarFrame *frame =
        kept_star_frame(cs, star_frame_, tjd, home, from_site(k) ? &where : nullptr, k, status);
    if (frame == nullptr) {
        ra = 0.0;
        dec = 0.0;
        return status;
    }
    star_in_frame(*frame, star, ra, dec);
    return 0;
}

short Iau1976Chain::body_place(telva_context &ctx, int kind, double tjd, const body &object,
                               const body &home, double deltat, const site_info *site,
                               double &ra, double &dec, double &dis) {
    if (const OwnPlace own = own_place(object.type)) return own(ctx, kind, tjd, object, deltat, site, ra, dec, dis);
    ChainState cs{ctx, kept_};
    const PlaceKind k = static_cast<PlaceKind>(kind);
    const Site where{deltat, site};
    return planet_place(cs, tjd, object, home, from_site(k) ? &where : nullptr, k, ra, dec, dis);
}

short Iau1976Chain::stars_frame(telva_context &ctx, int kind, double tjd, const body &home,
                                double deltat, const site_info *site) {
    ChainState cs{ctx, kept_};
    const Site where{deltat, site};
    batch_frame_ = frame_for(cs, tjd, home, &where, static_cast<PlaceKind>(kind));
    return batch_frame_.status;
}

void Iau1976Chain::stars_in_frame(const StarBlock &block, double *ra, double *dec) const {
    place::stars_in_frame(batch_frame_, block, ra, dec);
}

namespace {

// Apparent sidereal time (hours) for equ2hor: UT1 for the Earth's rotation, TDB for the
// equation of the equinoxes (the TT date stands in for TDB in the periodic terms).
double horizon_sidereal_hours(void *state, double tjd, double deltat) {
    Context &ctx = *static_cast<Context *>(state);
    const double ujd = tjd - deltat / kSecondsPerDay;
    const double ee = earth_tilt(ctx.nutation, ctx.pole, tdb_of_tt(tjd)).eq;
    return telva::sidereal_hours(ujd, 0.0, ee);
}

} // namespace

void Iau1976Chain::equ2hor(telva_context &ctx, double tjd, double deltat, double x, double y,
                           const site_info *location, std::size_t count, const double *ra,
                           const double *dec, short ref_option, double *zd, double *az,
                           double *rar, double *decr) {
    catalog::equ2hor_in(horizon_, {horizon_sidereal_hours, &ctx}, ctx.nutation, ctx.pole, tjd,
                        deltat, x, y, location, count, ra, dec, ref_option, zd, az, rar, decr);
}

double Iau1976Chain::sidereal_hours(telva_context &ctx, double tjd, double deltat) {
    // sidereal_time with earthtilt's equation of the equinoxes at the TT date, as earthtilt_r
    // and sidereal_time give them.
    const double eqeq = earth_tilt(ctx.nutation, ctx.pole, tjd).eq;
    double gast;
    sidereal_time(tjd, -deltat / kSecondsPerDay, eqeq, &gast);
    return gast;
}

double Iau1976Chain::true_obliquity(telva_context &ctx, double tjd) {
    // earthtilt's IAU 1976 mean obliquity and IAU 1980 nutation (with the pole offsets), as
    // the apparent places' nutation takes them.
    return earth_tilt(ctx.nutation, ctx.pole, tdb_of_tt(tjd)).tobl;
}

} // namespace telva::place

namespace telva::place {

PlaceChain::TrueOfDate Iau1976Chain::true_of_date(const telva_context &ctx, double tt_high, double tt_low,
                                                  double ut1_high, double ut1_low) const {
    const double tdb = tdb_of_tt(tt_high + tt_low);
    // A nutation state of its own: the value is the series' at this date, whatever the
    // context computed before (its kept nutation serves dates near its own).
    kept::Nutation nutation;
    const EarthTilt tilt = earth_tilt(nutation, ctx.pole, tdb);
    const Matrix3 n = nutation_matrix(tilt);
    const Matrix3 p = precession_matrix(kT0, tdb);
    TrueOfDate out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.from_celestial[3 * i + j] = n[3 * i] * p[j] + n[3 * i + 1] * p[3 + j] + n[3 * i + 2] * p[6 + j];
    out.gast = telva::sidereal_hours(ut1_high, ut1_low, tilt.eq) * 15.0 * kDeg2Rad;
    return out;
}

} // namespace telva::place
