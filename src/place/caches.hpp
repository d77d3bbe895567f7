// What the IAU 1976 chain keeps between calls (place/iau1976_chain.hpp): the rotations of the
// date, the date frame last assembled, the site vectors and the observer terms, each with its
// reuse rule.  The home body's state it starts from is get_earth's, kept by every chain
// (context/place_chain.hpp, PlaceChain::home).
#pragma once

#include "context/context.hpp"
#include "place/date_frame.hpp"
#include "place/home_state.hpp"
#include "place/observer_terms.hpp"
#include "place/vectors.hpp"
#include "time/earthtilt.hpp"
#include "time/matrix.hpp"

namespace telva::kept {

// The last precession matrix built, reused for the exact pair of dates (bit for bit).
struct PrecessionMatrix {
    bool valid = false;
    double tjd1 = 0.0, tjd2 = 0.0;
    Matrix3 m{};
};

// The last nutation matrix built, reused for the exact angles it was built from (bit for
// bit: mean and true obliquity, nutation in longitude).
struct NutationMatrix {
    bool valid = false;
    double oblm = 0.0, oblt = 0.0, psi = 0.0;
    Matrix3 m{};
};

// The values of the last earthtilt call a place chain made.  Reuse rule: the same date (bit
// for bit) while the context's Nutation::generation is unchanged since that call (no
// earthtilt or pole-offset change in between), since repeating the call would then give the
// same values and leave the same state.
struct TiltEntry {
    bool valid = false;
    double tdb = 0.0;
    unsigned long generation = 0;
    EarthTilt tilt{};
};

// The date rotations of the place chains.  One precession entry per direction, so that a
// topocentric place (date -> T0 for the observer, then T0 -> date for the object) keeps both.
// The date frame the last place chain assembled from the values above, completed as far as
// that chain needed.  Reuse rule: the same kept home-body state (PlaceChain::home_serial),
// and, for the tilt and nutation it holds, no earthtilt call since the tilt's; its matrices
// are those the kept matrices give for its dates and angles.  It changes speed only: each
// step that would have asked the caches above gets what they would have given.
struct DateFrameEntry {
    bool valid = false;
    unsigned long home_serial = 0;  // PlaceChain::home_serial of its home-body state
    place::DateFrame frame{};
    // The home body's centre as observer of that frame, with the observer terms of its state
    // (what kept::ObserverTerms gives for it); set by the first geocentric place of the frame.
    bool has_geocentre = false;
    place::ObserverFrame geocentre{};
};

struct Rotations {
    PrecessionMatrix from_t0, to_t0;
    NutationMatrix nutation;
    TiltEntry tilt;
    DateFrameEntry frame;
};

// The site's geocentric position and velocity in the axes of T0.  Reuse rule: the same ten
// inputs bit for bit (TT date, TT - UT1, latitude, longitude, height, and the TDB date and
// earthtilt values they were rotated with).
struct SiteVectors {
    bool valid = false;
    double key[10] = {};
    place::Vec3 pog{}, vog{};
};

// The observer terms of deflection and aberration.  Reuse rule: the same observer vector bit
// for bit.
struct ObserverTerms {
    bool sun_valid = false;
    place::Vec3 sun_key{};
    place::SunTerms sun{};
    bool velocity_valid = false;
    place::Vec3 velocity_key{};
    place::VelocityTerms velocity{};
};

// Everything above, as the chain holds it.
struct Iau1976Kept {
    Rotations rotations;
    SiteVectors site;
    ObserverTerms observer_terms;
};

} // namespace telva::kept

namespace telva::place {

// What the steps of the IAU 1976 chain work on: the context (its reader, its nutation state and
// pole offsets, get_earth's home-body state in its chain) and the chain's own kept values.
struct ChainState {
    Context &ctx;
    kept::Iau1976Kept &kept;
};

} // namespace telva::place
