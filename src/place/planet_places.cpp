// Places of the Sun, the Moon and the planets: the IAU 1976 chain's body place (the star chain
// with the catalog vectors replaced by the body's ephemeris position, corrected for light time
// by iteration), and the exported functions, which call the context's chain.
#include <cmath>

#include "ephemeris/access.hpp"
#include "place/frames.hpp"
#include "place/iau1976_chain.hpp"
#include "telva_r.h"

namespace telva::place {
namespace {

// Light-time passes after the first estimate.  The iteration shrinks its error by about v/c
// (1e-4) each pass and ends within three or four for any body of the solar system; the bound
// only stops an iteration that finite but absurd inputs keep from settling.
constexpr int kMaxLightTimePasses = 50;
constexpr double kLightTimeSettled = 1e-8;  // days

} // namespace

short planet_place(ChainState cs, double tjd, const body &ss_object, const body &home, const Site *site,
                   PlaceKind kind, double &ra, double &dec, double &dis) {
    auto fail = [&](short status) {
        ra = 0.0;
        dec = 0.0;
        dis = 0.0;
        return status;
    };

    short es;
    DateFrame *kept = kept_date_frame(cs, tjd, home, es);
    if (kept == nullptr) return fail(static_cast<short>(es + TELVA_PLANET_EARTH_OFFSET));
    DateFrame &frame = *kept;
    ObserverFrame observer;
    const ObserverFrame &obs = kept_observer_frame(cs, frame, tjd, site, observer);
    const double tdb = frame.home.tdb;

    Vec3 pos1, vel1, pos2;
    double lighttime;
    short status = ephem::ephemeris_in(cs.ctx, tdb, ss_object, 0, pos1.data(), vel1.data());
    if (status != 0) return fail(status);
    bary_to_geo(pos1, obs.pob, pos2, lighttime);
    // The home body seen from its own centre: no direction to give, and the deflection and
    // aberration of a zero vector would be 0/0.
    if (lighttime == 0.0) return fail(TELVA_PLANET_OBSERVER_AT_BODY);
    const double distance = kC * lighttime;  // geometric, both ends at tdb

    double t2 = tdb - lighttime;
    for (int pass = 1;; ++pass) {
        status = ephem::ephemeris_in(cs.ctx, t2, ss_object, 0, pos1.data(), vel1.data());
        if (status != 0) return fail(status);
        bary_to_geo(pos1, obs.pob, pos2, lighttime);
        const double t3 = tdb - lighttime;
        // A NaN light time would end the iteration here (the ephemeris refuses NaN dates and
        // holds only finite coefficients, so none arises from a request it answers).
        if (!(std::fabs(t3 - t2) > kLightTimeSettled)) break;
        if (pass == kMaxLightTimePasses) return fail(TELVA_PLANET_LIGHTTIME_UNSETTLED);
        t2 = t3;
    }

    if (of_date(kind)) frame_for_date(cs, frame);
    observed_direction(frame, obs, pos2, lighttime, kind, ra, dec);
    dis = distance;
    return 0;
}

} // namespace telva::place

using namespace telva::place;

extern "C" {

TELVA_API short app_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                             const body *earth, double *ra, double *dec, double *dis) {
    return ctx->chain->body_place(*ctx, TELVA_PLACE_APPARENT, tjd, *ss_object, *earth, 0.0, nullptr,
                                  *ra, *dec, *dis);
}

TELVA_API short topo_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                              const body *earth, double deltat, const site_info *location,
                              double *ra, double *dec, double *dis) {
    return ctx->chain->body_place(*ctx, TELVA_PLACE_TOPOCENTRIC, tjd, *ss_object, *earth, deltat, location,
                                  *ra, *dec, *dis);
}

TELVA_API short virtual_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                                 const body *earth, double *ra, double *dec, double *dis) {
    return ctx->chain->body_place(*ctx, TELVA_PLACE_VIRTUAL, tjd, *ss_object, *earth, 0.0, nullptr,
                                  *ra, *dec, *dis);
}

TELVA_API short local_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                               const body *earth, double deltat, const site_info *location,
                               double *ra, double *dec, double *dis) {
    return ctx->chain->body_place(*ctx, TELVA_PLACE_LOCAL, tjd, *ss_object, *earth, deltat, location,
                                  *ra, *dec, *dis);
}

TELVA_API short astro_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                               const body *earth, double *ra, double *dec, double *dis) {
    return ctx->chain->body_place(*ctx, TELVA_PLACE_ASTROMETRIC, tjd, *ss_object, *earth, 0.0, nullptr,
                                  *ra, *dec, *dis);
}

TELVA_API short app_planet(double tjd, const body *ss_object, const body *earth, double *ra,
                           double *dec, double *dis) {
    telva_context &c = telva::default_context();
    return c.chain->body_place(c, TELVA_PLACE_APPARENT, tjd, *ss_object, *earth, 0.0, nullptr, *ra, *dec,
                               *dis);
}

TELVA_API short topo_planet(double tjd, const body *ss_object, const body *earth, double deltat,
                            const site_info *location, double *ra, double *dec, double *dis) {
    telva_context &c = telva::default_context();
    return c.chain->body_place(c, TELVA_PLACE_TOPOCENTRIC, tjd, *ss_object, *earth, deltat, location, *ra, *dec,
                               *dis);
}

TELVA_API short virtual_planet(double tjd, const body *ss_object, const body *earth, double *ra,
                               double *dec, double *dis) {
    telva_context &c = telva::default_context();
    return c.chain->body_place(c, TELVA_PLACE_VIRTUAL, tjd, *ss_object, *earth, 0.0, nullptr, *ra, *dec,
                               *dis);
}

TELVA_API short local_planet(double tjd, const body *ss_object, const body *earth, double deltat,
                             const site_info *location, double *ra, double *dec, double *dis) {
    telva_context &c = telva::default_context();
    return c.chain->body_place(c, TELVA_PLACE_LOCAL, tjd, *ss_object, *earth, deltat, location, *ra, *dec,
                               *dis);
}

TELVA_API short astro_planet(double tjd, const body *ss_object, const body *earth, double *ra,
                             double *dec, double *dis) {
    telva_context &c = telva::default_context();
    return c.chain->body_place(c, TELVA_PLACE_ASTROMETRIC, tjd, *ss_object, *earth, 0.0, nullptr, *ra, *dec,
                               *dis);
}

} // extern "C"
