// Refraction and horizon coordinates: the limits and tolerances that refract and equ2hor share
// with their tests, the horizon frame a place chain keeps for equ2hor, and equ2hor on that
// frame.
#pragma once

#include <cstddef>

#include "common/vec.hpp"
#include "telva.h"
#include "time/nutation_state.hpp"

namespace telva::horizon {

constexpr double kMinZenithDistance = 0.1;   // degrees; refract gives 0 below this
constexpr double kMaxZenithDistance = 91.0;  // degrees; and above this
constexpr double kRefractionTolerance = 5.0e-5;  // degrees between successive estimates
// Steps of the refraction iteration in equ2hor.  Physical weather converges in fewer than ten;
// the bound only stops weather values far outside the physical range.
constexpr int kMaxRefractionSteps = 100;
constexpr double kMinRefractedZd = 0.01;     // degrees; no displaced place nearer the zenith
// Places per block of equ2hor_in: the lanes that share vector instructions.
constexpr std::size_t kHorizonBlock = 16;

} // namespace telva::horizon

namespace telva::catalog {

// The star-independent part of equ2hor for one date and site: the apparent sidereal time, the
// Earth's rotation and polar motion as equ2hor applies them, the site's zenith, north and
// west, and the refraction constant of the site's atmosphere.  Each value is computed by the
// same expressions equ2hor evaluates per call, so a place through the frame is bit for bit
// the place equ2hor computed before it kept one.
//
// Reuse rule (one entry, kept by each context's chain):
//   - the geometry: the same TT date, TT - UT1, x, y, latitude and longitude bit for bit, and
//     no earthtilt call on the context since the frame's own (earth_tilt_generation
//     unchanged), since repeating that call would return the same equation of the equinoxes
//     and leave the kept nutation as it is;
//   - the refraction constant: the same refraction option, pressure, temperature and height
//     bit for bit.
// It changes speed only.
struct HorizonFrame {
    bool valid = false;
    double tjd = 0.0, deltat = 0.0, x = 0.0, y = 0.0, latitude = 0.0, longitude = 0.0;
    unsigned long generation = 0;  // earth_tilt_generation right after the frame's earthtilt

    double gast = 0.0;                    // apparent sidereal time, hours
    bool spins = false;                   // gast != 0: the rotation stage applies
    double cos_spin = 1.0, sin_spin = 0.0;  // of the rotation by -gast
    bool wobbles = false;                 // x, y not both 0: the polar-motion stage applies
    double xpole = 0.0, ypole = 0.0;      // -x, -y in radians
    Vec3 uze{}, une{}, uwe{};             // zenith, north, west in the Earth-fixed frame
    Vec3 uz{};                            // the zenith on the true equator and equinox of date

    bool refraction_valid = false;
    short ref_option = 0;
    double pressure = 0.0, temperature = 0.0, height = 0.0;
    bool weather_unknown = false;  // the atmosphere's inputs are not finite: refraction NaN
    double scale = 0.0;            // 0.28 p / T of refract, p in millibars, T in kelvins
};

// The sidereal time of a place chain (hours) at TT date tjd and TT - UT1 deltat (seconds): the
// angle about the pole that turns the true equator and equinox of date to the Earth-fixed axes
// (polar motion aside).  Asked only when the frame is rebuilt.
struct SiderealTime {
    double (*hours)(void *state, double tjd, double deltat);
    void *state;
};

// equ2hor of count places at one date and site on a kept horizon frame, with the chain's
// sidereal time and earthtilt's nutation state and pole offsets (read and updated only when
// the frame is rebuilt).  Arguments and results as equ2hor's, one element of each array per
// place (az holds the caller's azimuths on entry, left as they are at the zenith and nadir);
// each place's results are those of a call with count 1, bit for bit: the places go through
// the frame a block at a time, on the math kernel (numeric/kernel.hpp), several to an
// instruction.  The exported equ2hor and equ2hor_r (context/exports_catalog.cpp) are this
// with count 1 on a context's chain (PlaceChain::equ2hor), the batch telva_horizon the same
// over runs of places at one date.
void equ2hor_in(HorizonFrame &frame, SiderealTime sidereal, kept::Nutation &nutation, const kept::PoleOffsets &pole,
                double tjd, double deltat, double x, double y, const site_info *location,
                std::size_t count, const double *ra, const double *dec, short ref_option,
                double *zd, double *az, double *rar, double *decr);

} // namespace telva::catalog
