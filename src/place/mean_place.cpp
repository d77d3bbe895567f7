// Mean place at J2000.0 of a motionless star, by fixed-point iteration on the apparent place.
#include <cmath>
#include <cstring>

#include "context/context.hpp"
#include "telva_r.h"

namespace telva::place {
namespace {

constexpr int kMeanStarMaxCalls = 21;        // calls of the apparent place before giving up
constexpr double kRaSettled = 1e-10;         // hours: a step this small has settled
constexpr double kDecSettled = 1e-9;         // degrees
constexpr double kRaReproduced = 1e-9;       // hours: what a returned place must reproduce
constexpr double kDecReproduced = 1e-9;      // degrees

// A difference of right ascensions brought into [-12, 12] hours.  One turn at most, as both
// sides lie within a turn or so of [0, 24).
double wrapped(double dra) {
    if (dra < -12.0) dra += 24.0;
    if (dra > 12.0) dra -= 24.0;
    return dra;
}

} // namespace
} // namespace telva::place

using namespace telva::place;

extern "C" TELVA_API short mean_star_r(telva_context *ctx, double tjd, const body *earth,
                                       double ra, double dec, double *mra, double *mdec) {
    cat_entry tempstar{};
    std::strcpy(tempstar.catalog, "CAT");
    std::strcpy(tempstar.starname, "dummy");

    double oldmra = std::fmod(ra, 24.0);
    if (oldmra < 0.0) oldmra += 24.0;
    // The place asked, reduced to the first trial's turn: for ra in [0, 24) this is ra itself,
    // and ra far outside a turn (49 h, 1e6 h) settles like the same place in [0, 24) instead
    // of running away by whole turns.
    const double ra_asked = oldmra;
    double olddec = dec;
    // The previous pass moved both coordinates by no more than the settling limits: its new
    // trial (the current one) is the answer if its apparent place reproduces the one asked.
    bool settled = false;

    for (int iter = 1;; ++iter) {
        tempstar.ra = oldmra;
        tempstar.dec = olddec;
        double ra2, dec2;
        const short status = ctx->chain->star_place(*ctx, TELVA_PLACE_APPARENT, tjd, *earth, 0.0,
                                                    nullptr, tempstar, ra2, dec2);
        if (status != 0) {
            *mra = 0.0;
            *mdec = 0.0;
            return static_cast<short>(status + TELVA_MEAN_STAR_APP_STAR_OFFSET);
        }
        // The current trial is checked against the place asked; only a trial whose apparent
        // place was computed and found close is returned.
        if (settled && std::fabs(wrapped(ra_asked - ra2)) <= kRaReproduced &&
            std::fabs(dec - dec2) <= kDecReproduced) {
            break;
        }
        const double deltara = wrapped(ra2 - oldmra);
        const double deltadec = dec2 - olddec;
        const double newmra = ra_asked - deltara;
        const double newdec = dec - deltadec;
        // A NaN or infinite place never settles: give up at once rather than after 21 calls.
        if (iter == kMeanStarMaxCalls || !std::isfinite(newmra) || !std::isfinite(newdec)) {
            *mra = 0.0;
            *mdec = 0.0;
            return TELVA_MEAN_STAR_UNSETTLED;
        }
        // Both coordinates must settle in the same pass: stopping when either one has would
        // return places whose other coordinate is still arcseconds off.
        settled = std::fabs(newmra - oldmra) <= kRaSettled &&
                  std::fabs(newdec - olddec) <= kDecSettled;
        oldmra = newmra;
        olddec = newdec;
    }
    double m = oldmra;
    if (m < 0.0) m += 24.0;
    if (m >= 24.0) m -= 24.0;
    if (m == 0.0) m = 0.0;   // no negative zero
    *mra = m;
    *mdec = olddec;
    return 0;
}

extern "C" TELVA_API short mean_star(double tjd, const body *earth, double ra, double dec,
                                     double *mra, double *mdec) {
    return mean_star_r(&telva::default_context(), tjd, earth, ra, dec, mra, mdec);
}
