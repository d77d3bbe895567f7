// The observer on the Earth's surface, with the site vectors kept for the last date and site.
#include "place/observer.hpp"

#include <cstring>

#include "time/timescales.hpp"

namespace telva::place {

Observer surface_observer(Context &ctx, double tjd, const Site &site, const EarthState &e,
                          DateRotations &rot) {
    const site_info &location = *site.location;
    const Tilt &tilt = rot.tilt();
    // The last four values stand for the rotations used below, so a changed TDB date or tilt
    // forces new vectors.
    const double key[10] = {tjd,       site.deltat, location.latitude, location.longitude,
                            location.height, tilt.eq, rot.tdb(), tilt.mobl, tilt.tobl,
                            tilt.dpsi};
    kept::SiteVectors &c = ctx.site;
    // With date caches disabled the vectors are recomputed on each call, though still stored.
    bool hit = date_caches_enabled(ctx) && c.valid;
    for (int i = 0; hit && i < 10; ++i) hit = same_bits(key[i], c.key[i]);

    if (!hit) {
        const double gast = sidereal_hours(tjd - site.deltat / kSecondsPerDay, 0.0, tilt.eq);
        Vec3 pos, vel, tmp;
        terra(&location, gast, pos.data(), vel.data());
        // To the mean axes first, then to T0; tmp carries the position between the steps and is
        // then reused for the velocity.
        rot.to_mean(pos, tmp);
        rot.precess_to_t0(tmp, c.pog);
        rot.to_mean(vel, tmp);
        rot.precess_to_t0(tmp, c.vog);
        std::memcpy(c.key, key, sizeof key);
        c.valid = true;
    }
    Observer out;
    // The Earth's state is not in the key, so it is added afresh on each call, hit or miss.
    for (int j = 0; j < 3; ++j) {
        out.pob[j] = e.peb[j] + c.pog[j];
        out.poh[j] = e.pes[j] + c.pog[j];
        out.vob[j] = e.veb[j] + c.vog[j];
    }
    return out;
}

} // namespace telva::place
