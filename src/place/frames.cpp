// The date and observer frames: made from their inputs, and assembled from a context's kept
// values.
#include "place/frames.hpp"

#include <algorithm>

#include "time/precession.hpp"
#include "time/timescales.hpp"

namespace telva::place {

DateFrame make_date_frame(const HomeState &home, const EarthTilt &tilt) {
    DateFrame f;
    f.home = home;
    f.tilt = tilt;
    f.nutation = nutation_matrix(tilt);
    f.precession = precession_matrix(kT0, home.tdb);
    f.precession_back = precession_matrix(home.tdb, kT0);
    // With all three flags set, add_tilt, frame_for_site and frame_for_date leave this frame as it
    // is.
    f.has_tilt = f.has_precession = f.has_precession_back = true;
    return f;
}

void site_vectors(const DateFrame &frame, double tjd, const Site &site, Vec3 &pog, Vec3 &vog) {
    const double gast =
        sidereal_hours(tjd - site.deltat / kSecondsPerDay, 0.0, frame.tilt.eq);
    Vec3 pos, vel, tmp;
    terra(site.location, gast, pos.data(), vel.data());
    // The transpose undoes the nutation, true to mean equator of date, and must come before the
    // precession, which starts from the mean axes.
    rotate_transposed(frame.nutation, pos.data(), tmp.data());
    rotate(frame.precession_back, tmp.data(), pog.data());
    rotate_transposed(frame.nutation, vel.data(), tmp.data());
    rotate(frame.precession_back, tmp.data(), vog.data());
}

ObserverFrame kept_surface_observer(ChainState cs, DateFrame &f, double tjd, const Site *site) {
    const HomeState &e = f.home;
    // Must run before the key is built: a fresh frame has no tilt yet, and site_vectors also needs
    // the nutation and precession_back set here.
    frame_for_site(cs, f);
    const site_info &location = *site->location;
    const EarthTilt &tilt = f.tilt;
    // The matrices need no entry of their own, as they follow from the TDB date, the obliquities
    // and dpsi.
    const double key[10] = {tjd,       site->deltat, location.latitude, location.longitude,
                            location.height, tilt.eq, e.tdb, tilt.mobl, tilt.tobl,
                            tilt.dpsi};
    kept::SiteVectors &c = cs.kept.site;
    bool hit = c.valid;
    // Stops at the first differing input; 0.0 against -0.0 counts as different and only costs a
    // recomputation.
    for (int i = 0; hit && i < 10; ++i) hit = same_bits(key[i], c.key[i]);
    if (!hit) {
        site_vectors(f, tjd, *site, c.pog, c.vog);
        std::copy(key, key + 10, c.key);
        c.valid = true;
    }
    ObserverFrame o;
    // The home body's state is added afresh on each call, so the key can leave it out.
    surface_position(e, c.pog, c.vog, o.pob, o.vob, o.poh);
    o.sun = kept_sun_terms(cs, o.poh);
    o.velocity = kept_velocity_terms(cs, o.vob);
    return o;
}

} // namespace telva::place
