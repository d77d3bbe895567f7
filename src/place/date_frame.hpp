// The two frames of a place computation as plain values: the date frame, everything that
// depends on the date alone (the TDB date and the home body's state, the Earth tilt, the
// precession and nutation matrices), and the observer frame, everything that depends on the
// date and the observer.  Made by the pure functions of place/frames.hpp; the IAU 1976 chain keeps
// the last date frame it assembled, with the home body's centre as observer (place/caches.hpp).
#pragma once

#include "place/home_state.hpp"
#include "place/observer_terms.hpp"
#include "place/vectors.hpp"
#include "time/earthtilt.hpp"
#include "time/matrix.hpp"

namespace telva::place {

// The date frame is filled as far as a chain needs it: the home body's state always, the
// Earth tilt and the rotations only for a place on the true equator of date or for a site
// (so that a chain that needs no rotation calls earthtilt no more than it ever did).
struct DateFrame {
    HomeState home;           // TDB date and the home body's state
    bool has_tilt = false;     // tilt and nutation are set
    bool has_precession = false;
    bool has_precession_back = false;
    unsigned long tilt_generation = 0;  // the context's earthtilt count just after the tilt's call
    EarthTilt tilt;            // earthtilt(tdb)
    Matrix3 nutation;          // mean to true equator and equinox of tdb
    Matrix3 precession;        // mean equator and equinox of T0 to those of tdb
    Matrix3 precession_back;   // tdb to T0
};

struct ObserverFrame {
    Vec3 pob;                // barycentric position, AU
    Vec3 vob;                // barycentric velocity, AU/day
    Vec3 poh;                // heliocentric position, AU
    SunTerms sun;            // sun_terms(poh)
    VelocityTerms velocity;  // velocity_terms(vob)
};

} // namespace telva::place
