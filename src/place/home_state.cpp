// The home body's state for the place functions: the TDB date and the barycentric and
// heliocentric position and velocity of the home body, kept by the context's chain for the
// last date asked.
#include "place/home_state.hpp"

#include <cmath>

#include "context/context.hpp"
#include "ephemeris/access.hpp"
#include "telva_r.h"
#include "time/timescales.hpp"

namespace telva::place {

const HomeState *home_state(Context &ctx, double tjd, const body &home, short &status) {
    kept::HomeStateEntry &c = ctx.chain->home;
    // Keyed on the TT date (within the tolerance) and on the body number, so that a request
    // for another home body, or for an invalid one, is never answered with the state of the
    // body kept before it.  Written so that a NaN date is never a hit.
    const bool hit = c.valid && c.number == home.number &&
                     std::fabs(tjd - c.tjd_last) <= kEarthCacheTolerance;
    if (!hit) {
        c.valid = false;
        // TDB - TT from the TT date: the periodic terms barely change between the two.
        HomeState s;
        s.tdb = tjd + tdb_minus_tt_two_terms(tjd) / kSecondsPerDay;
        status = ephem::solarsystem_in(ctx.reader, s.tdb, home.number, 0, s.peb.data(), s.veb.data());
        if (status != 0) return nullptr;
        status = ephem::solarsystem_in(ctx.reader, s.tdb, home.number, 1, s.pes.data(), s.ves.data());
        if (status != 0) return nullptr;
        c.state = s;
        c.tjd_last = tjd;
        c.number = home.number;
        c.valid = true;
        ++ctx.chain->home_serial;
    }
    status = 0;
    return &c.state;
}

void forget_earth_state() { reset_context(default_context()); }

} // namespace telva::place

using namespace telva;
using namespace telva::place;

extern "C" {

TELVA_API short get_earth_r(telva_context *ctx, double tjd, const body *earth, double *tdb,
                            double *bary_earthp, double *bary_earthv, double *helio_earthp,
                            double *helio_earthv) {
    short status;
    const HomeState *s = home_state(*ctx, tjd, *earth, status);
    if (s == nullptr) return status;
    *tdb = s->tdb;
    store(s->peb, bary_earthp);
    store(s->veb, bary_earthv);
    store(s->pes, helio_earthp);
    store(s->ves, helio_earthv);
    return 0;
}

TELVA_API short get_earth(double tjd, const body *earth, double *tdb, double *bary_earthp,
                          double *bary_earthv, double *helio_earthp, double *helio_earthv) {
    return get_earth_r(&telva::default_context(), tjd, earth, tdb, bary_earthp, bary_earthv,
                       helio_earthp, helio_earthv);
}

} // extern "C"
