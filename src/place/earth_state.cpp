// Earth state for the place functions: the TDB date and the barycentric and heliocentric
// position and velocity of the home body, kept for the last date asked.
#include "place/earth_state.hpp"

#include <cmath>

namespace telva::place {
namespace {

// The one cached answer.  It is keyed on the TT date (within the tolerance) and on the body
// number, so that a request for another home body, or for an invalid one, is never answered
// with the state of the body cached before it.
struct EarthStateCache {
    bool valid = false;
    double tjd_last = 0.0;
    short number = 0;
    EarthState state{};
};
EarthStateCache g_earth;

} // namespace

const EarthState *earth_state(double tjd, const body &earth, short &status) {
    EarthStateCache &c = g_earth;
    // Written so that a NaN date is never a hit.
    const bool hit = c.valid && c.number == earth.number &&
                     std::fabs(tjd - c.tjd_last) <= kEarthCacheTolerance;
    if (!hit) {
        c.valid = false;
        double tt_unused, secdiff;
        // TDB - TT from the TT date: the periodic terms barely change between the two.
        tdb2tdt(tjd, &tt_unused, &secdiff);
        EarthState s;
        s.tdb = tjd + secdiff / kSecondsPerDay;
        status = solarsystem(s.tdb, earth.number, 0, s.peb.data(), s.veb.data());
        if (status != 0) return nullptr;
        status = solarsystem(s.tdb, earth.number, 1, s.pes.data(), s.ves.data());
        if (status != 0) return nullptr;
        c.state = s;
        c.tjd_last = tjd;
        c.number = earth.number;
        c.valid = true;
    }
    status = 0;
    return &c.state;
}

void forget_earth_state() { g_earth.valid = false; }

} // namespace telva::place

using namespace telva::place;

extern "C" TELVA_API short get_earth(double tjd, const body *earth, double *tdb,
                                     double *bary_earthp, double *bary_earthv,
                                     double *helio_earthp, double *helio_earthv) {
    short status;
    const EarthState *s = earth_state(tjd, *earth, status);
    if (s == nullptr) return status;
    *tdb = s->tdb;
    store(s->peb, bary_earthp);
    store(s->veb, bary_earthv);
    store(s->pes, helio_earthp);
    store(s->ves, helio_earthv);
    return 0;
}
