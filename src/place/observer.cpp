// The observer on the Earth's surface, with the site vectors kept for the last date and site.
#include "place/observer.hpp"

#include <cstring>

namespace telva::place {
namespace {

// The site's geocentric position and velocity in the axes of T0 depend only on these inputs;
// they are kept for the last set, compared bit for bit.
struct SiteVectorCache {
    bool valid = false;
    double key[10] = {};
    Vec3 pog{}, vog{};
};
SiteVectorCache g_site;

} // namespace

void surface_observer(double tjd, double deltat, const site_info &location, const EarthState &e,
                      DateRotations &rot, Observer &out) {
    const Tilt &tilt = rot.tilt();
    const double key[10] = {tjd,       deltat,    location.latitude, location.longitude,
                            location.height, tilt.eq, rot.tdb(), tilt.mobl, tilt.tobl,
                            tilt.dpsi};
    SiteVectorCache &c = g_site;
    bool hit = date_caches_enabled() && c.valid;
    for (int i = 0; hit && i < 10; ++i) hit = same_bits(key[i], c.key[i]);

    if (!hit) {
        double gast;
        sidereal_time(tjd - deltat / kSecondsPerDay, 0.0, tilt.eq, &gast);
        Vec3 pos, vel, tmp;
        terra(&location, gast, pos.data(), vel.data());
        rot.to_mean(pos, tmp);
        rot.precess_to_t0(tmp, c.pog);
        rot.to_mean(vel, tmp);
        rot.precess_to_t0(tmp, c.vog);
        std::memcpy(c.key, key, sizeof key);
        c.valid = true;
    }
    for (int j = 0; j < 3; ++j) {
        out.pob[j] = e.peb[j] + c.pog[j];
        out.poh[j] = e.pes[j] + c.pog[j];
        out.vob[j] = e.veb[j] + c.vog[j];
    }
}

} // namespace telva::place
