// Mean place at J2000.0 of a motionless star, by fixed-point iteration on the apparent place.
#include <cmath>
#include <cstring>

#include "place/star_places.hpp"
#include "telva_r.h"

namespace telva::place {
namespace {

constexpr int kMeanStarMaxCalls = 21;        // calls of the apparent place before giving up
constexpr double kRaSettled = 1e-10;         // hours
constexpr double kDecSettled = 1e-9;         // degrees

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
    double olddec = dec;
    double newmra = 0.0, newdec = 0.0;

    for (int iter = 1;; ++iter) {
        tempstar.ra = oldmra;
        tempstar.dec = olddec;
        double ra2, dec2;
        const short status =
            geocentric_star(*ctx, tjd, *earth, tempstar, StarPlace::kApparent, ra2, dec2);
        if (status != 0) {
            *mra = 0.0;
            *mdec = 0.0;
            return static_cast<short>(status + TELVA_MEAN_STAR_APP_STAR_OFFSET);
        }
        double deltara = ra2 - oldmra;
        if (deltara < -12.0) deltara += 24.0;
        if (deltara > 12.0) deltara -= 24.0;
        const double deltadec = dec2 - olddec;
        // The corrections apply to the place asked, as given (not reduced).
        newmra = ra - deltara;
        newdec = dec - deltadec;
        if (iter == kMeanStarMaxCalls) {
            *mra = 0.0;
            *mdec = 0.0;
            return TELVA_MEAN_STAR_UNSETTLED;
        }
        // Stop as soon as either coordinate has settled (NaN counts as settled and is
        // returned as NaN).
        if (std::fabs(newmra - oldmra) > kRaSettled && std::fabs(newdec - olddec) > kDecSettled) {
            oldmra = newmra;
            olddec = newdec;
        } else {
            break;
        }
    }
    // A place asked more than a turn away from its first trial (ra >= 48 or ra < -24) has a
    // correction wrapped only once: its trial right ascension runs away by whole turns while
    // the declination settles, so it is reduced by whole turns here.  For every other place
    // this is the single addition or subtraction of 24.
    double m = std::fmod(newmra, 24.0);
    if (m < 0.0) m += 24.0;
    if (m >= 24.0) m -= 24.0;
    if (m == 0.0) m = 0.0;  // no negative zero
    *mra = m;
    *mdec = newdec;
    return 0;
}

extern "C" TELVA_API short mean_star(double tjd, const body *earth, double ra, double dec,
                                     double *mra, double *mdec) {
    return mean_star_r(&telva::default_context(), tjd, earth, ra, dec, mra, mdec);
}
