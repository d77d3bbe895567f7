// The two frames of a place computation, as plain values:
//   - the date frame: everything that depends on the date alone (the TDB date and the home
//     body's state, the Earth tilt, the precession and nutation matrices);
//   - the observer frame: everything that depends on the date and the observer (its
//     barycentric position and velocity and heliocentric position, and the terms of
//     deflection and aberration that depend on the observer alone).
// Both are made by pure functions of their inputs (make_date_frame, make_observer_frame,
// surface_observer); observed_direction, the chain from a geometric direction to a place,
// is a pure function of them, shared by stars and planets.  The kept_* functions below and in
// frames.cpp assemble the frames from the IAU 1976 chain's kept values, with the reuse rules
// of place/caches.hpp.
#pragma once

#include "place/date_frame.hpp"
#include "place/deflection.hpp"
#include "place/home_state.hpp"
#include "place/observer_terms.hpp"
#include "place/vectors.hpp"
#include "time/earthtilt.hpp"
#include "time/precession.hpp"
#include "telva_model.h"
#include "telva_r.h"

namespace telva::place {

// The complete date frame from the home body's state and earthtilt's values at its TDB date:
// nutation_matrix(tilt), precession_matrix(T0, tdb), precession_matrix(tdb, T0).  Pure.
DateFrame make_date_frame(const HomeState &home, const EarthTilt &tilt);

// An observer on the Earth's surface: TT - UT1 (seconds) and the site.
struct Site {
    double deltat;
    const site_info *location;
};

// The observer frame of an observer at pob, vob, poh.  Pure.
inline ObserverFrame make_observer_frame(const Vec3 &pob, const Vec3 &vob, const Vec3 &poh) {
    return ObserverFrame{pob, vob, poh, sun_terms(poh), velocity_terms(vob)};
}

// The site's geocentric position and velocity in the axes of T0: apparent sidereal time of
// the UT1 date tjd - deltat / 86400 with the frame's equation of the equinoxes, terra, then
// the frame's nutation (true to mean) and precession (tdb to T0).  Pure; needs a kSurface
// frame.
void site_vectors(const DateFrame &frame, double tjd, const Site &site, Vec3 &pog, Vec3 &vog);

// The observer at a site whose geocentric vectors are pog, vog: the home body's state plus
// those, component by component.
inline void surface_position(const HomeState &e, const Vec3 &pog, const Vec3 &vog, Vec3 &pob,
                             Vec3 &vob, Vec3 &poh) {
    for (int j = 0; j < 3; ++j) {
        pob[j] = e.peb[j] + pog[j];
        poh[j] = e.pes[j] + pog[j];
        vob[j] = e.veb[j] + vog[j];
    }
}

// The kinds of place, one for every chain of the library: the scalar functions named, the
// batches (TELVA_PLACE_* of telva_r.h, the same numbers) and the planets.  The topocentric
// and local kinds are the apparent and virtual chains seen from a site.
enum class PlaceKind : int {
    kAstrometric = TELVA_PLACE_ASTROMETRIC,  // astro_*: the geometric direction
    kVirtual = TELVA_PLACE_VIRTUAL,          // virtual_*: with deflection and aberration
    kApparent = TELVA_PLACE_APPARENT,        // app_*: also rotated to the true equator of date
    kTopocentric = TELVA_PLACE_TOPOCENTRIC,  // topo_*: apparent, from a site
    kLocal = TELVA_PLACE_LOCAL,              // local_*: virtual, from a site
    kTopoAstrometric = TELVA_PLACE_TOPO_ASTROMETRIC,  // astrometric, from a site (telva_model.h)
};

// Whether a kind is seen from a site, is deflected and aberrated, is rotated to the date.
constexpr bool from_site(PlaceKind k) {
    return k == PlaceKind::kTopocentric || k == PlaceKind::kLocal || k == PlaceKind::kTopoAstrometric;
}
constexpr bool observed(PlaceKind k) { return k != PlaceKind::kAstrometric && k != PlaceKind::kTopoAstrometric; }
constexpr bool of_date(PlaceKind k) {
    return k == PlaceKind::kApparent || k == PlaceKind::kTopocentric;
}

// The chain shared by stars and planets, from the direction of the object relative to the
// observer (AU) and its light time (days): sun_field and aberration (every kind but the
// astrometric), then precession and nutation to the date (the apparent and topocentric kinds,
// which need the frame's tilt and precession), then right ascension (hours, [0, 24)) and
// declination (degrees).  Pure.
inline void observed_direction(const DateFrame &frame, const ObserverFrame &obs, const Vec3 &geo,
                               double lighttime, PlaceKind kind, double &ra, double &dec) {
    if (!observed(kind)) {
        place_radec(geo, ra, dec);
        return;
    }
    Vec3 deflected, aberrated;
    sun_field(geo, obs.sun, deflected);
    aberration(deflected, obs.vob, obs.velocity, lighttime, aberrated);
    if (!of_date(kind)) {
        place_radec(aberrated, ra, dec);
        return;
    }
    Vec3 of_date, true_of_date;
    rotate(frame.precession, aberrated.data(), of_date.data());
    rotate(frame.nutation, of_date.data(), true_of_date.data());
    place_radec(true_of_date, ra, dec);
}

// The date frame of one place on a context, the home body's state from the kept home-body
// state (get_earth's rule).  Returns the chain's kept frame (kept::DateFrameEntry), which
// later steps of the chain complete in place; null with status set to get_earth's status on
// failure.
inline DateFrame *kept_date_frame(ChainState cs, double tjd, const body &home, short &status) {
    const HomeState *e = home_state(cs.ctx, tjd, home, status);
    if (e == nullptr) return nullptr;
    kept::DateFrameEntry &c = cs.kept.rotations.frame;
    DateFrame &f = c.frame;
    // The kept frame serves while the home-body state it was made from is the one kept, and,
    // when it holds the tilt, while no earthtilt call has been made since the tilt's (so that
    // the tilt's own reuse rule would give the same values and leave the same state).
    const bool hit = c.valid && c.home_serial == cs.ctx.chain->home_serial &&
                     (!f.has_tilt || f.tilt_generation == cs.ctx.nutation.generation);
    if (!hit) {
        f.home = *e;
        f.has_tilt = f.has_precession = f.has_precession_back = false;
        c.home_serial = cs.ctx.chain->home_serial;
        c.valid = true;
        c.has_geocentre = false;
    }
    return &f;
}

// The tilt and the nutation: earthtilt's values at the frame's date (kept::TiltEntry) and the
// matrix built from them (kept::NutationMatrix).
inline void add_tilt(ChainState cs, DateFrame &f) {
    if (f.has_tilt) return;
    f.tilt = kept_earth_tilt(cs, f.home.tdb);
    f.nutation = kept_nutation_matrix(cs, f.tilt);
    f.tilt_generation = cs.ctx.nutation.generation;
    f.has_tilt = true;
}

// Adds to the frame what a site needs (the tilt, the nutation, the precession back to T0), or
// what a place on the true equator of date needs (the tilt, the nutation, the precession),
// from the chain's kept values.
inline void frame_for_site(ChainState cs, DateFrame &f) {
    add_tilt(cs, f);
    if (!f.has_precession_back) {
        f.precession_back = kept_precession_matrix(cs, f.home.tdb, kT0);
        f.has_precession_back = true;
    }
}

inline void frame_for_date(ChainState cs, DateFrame &f) {
    add_tilt(cs, f);
    if (!f.has_precession) {
        f.precession = kept_precession_matrix(cs, kT0, f.home.tdb);
        f.has_precession = true;
    }
}

// The observer frame at a site, whose geocentric vectors are kept by the chain
// (kept::SiteVectors); the observer terms come from the chain's kept ones.
ObserverFrame kept_surface_observer(ChainState cs, DateFrame &frame, double tjd, const Site *site);

// The observer frame of a place: the home body's centre, or the site.  The home body's centre
// is kept with the chain's date frame (kept::DateFrameEntry) when frame is that one;
// otherwise, and for a site, the frame is made in scratch.
inline const ObserverFrame &kept_observer_frame(ChainState cs, DateFrame &frame, double tjd,
                                                const Site *site, ObserverFrame &scratch) {
    if (site != nullptr) return scratch = kept_surface_observer(cs, frame, tjd, site);
    kept::DateFrameEntry &c = cs.kept.rotations.frame;
    const bool kept = &frame == &c.frame;
    if (kept && c.has_geocentre) return c.geocentre;
    const HomeState &e = frame.home;
    ObserverFrame &o = kept ? c.geocentre : scratch;
    o = ObserverFrame{e.peb, e.veb, e.pes, kept_sun_terms(cs, e.pes),
                      kept_velocity_terms(cs, e.veb)};
    if (kept) c.has_geocentre = true;
    return o;
}

} // namespace telva::place
