// The star chain of the modern profile as pure functions: a frame of one date and observer,
// built once from the Earth's state (as the ephemeris file gives it) and the Earth's
// orientation, then one function per star.
//
//   frame   = modern_frame(tdb_1, tdb_2, earth, eo, bodies, site)     once per date and site
//   place   = modern_star_in_frame(frame, star)                        per star
//
// The per-star step: space motion and parallax, light deflection by each body of the frame
// (Sun, Jupiter, Saturn, and the Earth for an observer on its surface), fully relativistic
// aberration, then the rotation to the CIRS; the true equator and equinox of date differ from
// the CIRS by the equation of the origins alone.  observed_place() carries a CIRS direction on
// to the site's horizon through the Earth rotation angle, polar motion and s'.
#pragma once

#include <array>
#include <cstddef>

#include "common/vec.hpp"
#include "modern/earth_orientation.hpp"

namespace telva::modern {

// A body that deflects light: its barycentric position (au) and velocity (au/day) at the date
// of observation, its mass in solar masses and the deflection limiter: the floor of the
// geometry factor p.(p + e), which is about theta^2 / 2 at an angle theta from the body, so
// that the deflection stays finite for lines of sight through the body.
struct Deflector {
    Vec3 pos;
    Vec3 vel;
    double mass;
    double limiter;
};

// Mass ratios (Sun / body) of the deflecting bodies, DE405 values.
constexpr double kSunJupiterMassRatio = 1047.3486;
constexpr double kSunSaturnMassRatio = 3497.898;
constexpr double kSunEarthMassRatio = 332946.050895;  // Earth alone, without the Moon
// Deflection limiters: of the order of half the square of each body's angular radius seen
// from the Earth; the Earth's own acts only on lines of sight below the horizon.
constexpr double kSunLimiter = 6e-6;
constexpr double kJupiterLimiter = 3e-9;
constexpr double kSaturnLimiter = 3e-10;
constexpr double kEarthLimiter = 1e-4;

// The Earth's state for the frame: barycentric position (au) and velocity (au/day) of the
// geocentre, and its heliocentric position (au), all in the ICRS / BCRS axes.
struct EarthState {
    Vec3 pos;
    Vec3 vel;
    Vec3 helio;
};

// An observer on the Earth's surface.  The position is given in the ITRS (metres); the
// longitude and latitude are those of the site's local vertical (radians, east and north
// positive), which orient the horizon; polar motion (radians) and UT1 fix the Earth's place.
struct TerrestrialSite {
    Vec3 itrs;        // geocentric position in the ITRS, m
    double elong;     // east longitude, radians
    double phi;       // latitude, radians
    double xp, yp;    // pole coordinates, radians
    double ut1_1, ut1_2;  // Julian date of UT1 at the instant of observation
};

// WGS84 ellipsoid: equatorial radius (m) and flattening.
constexpr double kWgs84Radius = 6378137.0;
constexpr double kWgs84Flattening = 1.0 / 298.257223563;

// Geocentric ITRS position (m) of a point at geodetic east longitude elong and latitude phi
// (radians) and height h (m) above an ellipsoid of equatorial radius a (m) and flattening f.
Vec3 geodetic_to_itrs(double elong, double phi, double h, double a = kWgs84Radius,
                      double f = kWgs84Flattening);

constexpr std::size_t kMaxDeflectors = 4;

// Everything that depends on the date and the observer, not on the star.
struct ModernFrame {
    double pmt;               // Julian years (TDB) from J2000.0, the proper-motion interval
    Vec3 eb;                  // observer's barycentric position, au
    Vec3 eh;                  // unit vector Sun -> observer
    double em;                // Sun-observer distance, au
    Vec3 v;                   // observer's barycentric velocity in units of c
    double bm1;               // sqrt(1 - |v|^2), the reciprocal Lorentz factor
    Matrix3 c2i;              // GCRS -> CIRS
    double eo;                // equation of the origins: true RA = CIRS RA - eo
    std::array<Deflector, kMaxDeflectors> bodies;
    std::array<Vec3, kMaxDeflectors> body_offset;  // observer - body at the date, au
    std::array<double, kMaxDeflectors> body_dist;   // its length, au
    std::array<double, kMaxDeflectors> body_inv_dist;  // and the reciprocal
    std::array<double, kMaxDeflectors> body_far;    // sn.e above which the body's motion
                                                    // during the light's passage is left out
    std::size_t nbodies;
    // For an observer on the surface (topocentric frames only):
    bool topocentric;
    double era;               // Earth rotation angle, radians
    double sp;                // the TIO locator s', radians: the terrestrial frame is turned
                              // by era + sp about the pole (then polar motion)
    Matrix3 cirs_to_local;    // CIRS -> the site's equatorial axes (x on the meridian, y east
                              // at hour angle -6h, z the site's pole): R3(elong) W R3(era)
    double sphi, cphi;        // sine and cosine of the site's latitude
};

// The frame of a date.
//   tdb_1 + tdb_2  Julian date of TDB
//   earth          the Earth's state at that date
//   eo             the Earth's orientation at that date (earth_orientation())
//   bodies, n      the deflecting bodies, applied in the order given (up to kMaxDeflectors,
//                  more are ignored; barycentric states at the same date); the standard set
//                  is date_inputs_from()'s.  The Sun's potential in the aberration step comes
//                  from earth.helio whatever the list holds.
//   site           null for the geocentre; otherwise the observer on the surface
ModernFrame modern_frame(double tdb_1, double tdb_2, const EarthState &earth, const EarthOrientation &eo,
                         const Deflector *bodies, std::size_t n, const TerrestrialSite *site);

// A catalog star: ICRS right ascension and declination at J2000.0 (radians), proper motion
// in right ascension as d(RA)/dt and in declination (radians per Julian year), parallax
// (arcseconds) and radial velocity (km/s, positive receding).
struct ModernStar {
    double ra, dec;
    double pmra, pmdec;
    double parallax;
    double rv;
};

// The places of one star in one frame: unit vectors, and the CIRS right ascension and
// declination (radians, RA in [0, 2 pi)); the true (equinox-based) RA is cirs_ra - eo.
struct ModernPlace {
    Vec3 astrometric;   // ICRS direction from the observer: space motion and parallax only
    Vec3 cirs;          // CIRS direction: deflected, aberrated, rotated
    double cirs_ra, cirs_dec;
    double true_ra;     // right ascension on the true equator and equinox of date, [0, 2 pi)
};

ModernPlace modern_star_in_frame(const ModernFrame &f, const ModernStar &star);

// The deflection and aberration steps alone: natural direction from the astrometric one.
//   p   astrometric unit vector (from the observer);  returns the proper (aberrated) direction
Vec3 deflect_and_aberrate(const ModernFrame &f, const Vec3 &p);

// Aberration alone: the proper direction of light arriving from natural direction sn.
Vec3 aberrate(const ModernFrame &f, const Vec3 &sn);

// The observed place at the frame's site (a frame made with a site) of a CIRS direction.
// Refraction by the model dZ = A tan z + B tan^3 z (A, B radians; zero for none).
struct ObservedPlace {
    double azimuth;   // radians, north 0, east pi/2, [0, 2 pi)
    double zenith;    // zenith distance, radians
    double ha;        // hour angle, radians (west positive)
    double dec;       // declination referred to the site's pole (polar motion applied), radians
    double ra;        // observed right ascension referred to the CIO: the local Earth rotation
                      // angle less the hour angle, radians [0, 2 pi)
};
ObservedPlace observed_place(const ModernFrame &f, double cirs_ra, double cirs_dec, double refa, double refb);

// The observer's geocentric position (m) and velocity (m/s) in the GCRS for a site at the
// Earth rotation angle era, with polar motion matrix pom and the frame's c2i.
struct PosVel {
    Vec3 pos, vel;
};
PosVel site_gcrs(const Vec3 &itrs, double era, const Matrix3 &pom, const Matrix3 &c2i);

// Light time for a body: the position of the body, seen from the observer at time t
// (barycentric position obs, au), as the light left it, found by iteration until two
// successive positions agree to better than tol_au (1 mm by default).
//   body_at(t_days_before) returns the body's barycentric position (au) at t - t_days_before
// Returns the vector observer -> body (au) at the time of emission and, in *lt, the light
// time in days; *iterations the number of iterations taken (at most 10).
template <class BodyAt>
Vec3 light_time_vector(const Vec3 &obs, BodyAt &&body_at, double *lt, int *iterations,
                       double tol_au = 1e-3 / 149597870700.0);

// The date's inputs from an ephemeris, the standard set of deflectors: Jupiter, Saturn, the
// Earth (for an observer on the surface) and the Sun, in that order (the Sun last, as its
// deflection is the largest).
//   state(jd, targ, cent, pos, vel)  the ephemeris' states in au and au/day; items as jpleph's
//                                     (2 the Earth, 4 Jupiter, 5 Saturn, 10 the Sun; centres
//                                     10 the Sun, 11 the barycentre); returns 0 or a status
//   tdb_jd   Julian date of TDB;  surface  whether the observer stands on the Earth
// Returns 0, or the first nonzero status of state (out is then incomplete).
struct DateInputs {
    EarthState earth;
    std::array<Deflector, kMaxDeflectors> bodies;
    std::size_t nbodies;
};
template <class StateFn>
int date_inputs_from(double tdb_jd, StateFn &&state, bool surface, DateInputs *out);

// Index of the deflector that is the observed body itself (its own light is not bent by it);
// kNoDeflector for none.
constexpr std::size_t kNoDeflector = static_cast<std::size_t>(-1);

// Deflection (for a source at a finite distance) and aberration of light from a body.
//   p     unit vector observer -> body at the time of emission
//   body  the body's barycentric position at the time of emission, au
//   self  the deflector that is the body itself, or kNoDeflector
// Returns the proper direction, GCRS axes.
Vec3 deflect_and_aberrate_near(const ModernFrame &f, const Vec3 &p, const Vec3 &body, std::size_t self);

// The places of a solar-system body in one frame.
struct ModernBodyPlace {
    Vec3 astrometric;    // ICRS direction observer -> body, light time applied
    Vec3 cirs;           // CIRS direction: deflected, aberrated, rotated
    double cirs_ra, cirs_dec;
    double true_ra;      // right ascension on the true equator and equinox of date
    double distance;     // observer -> body at emission, au
    double light_time;   // days
    int iterations;      // of the light-time loop
};

// body_at(tau) gives the body's barycentric position (au) at the frame's date less tau days.
template <class BodyAt>
ModernBodyPlace modern_body_in_frame(const ModernFrame &f, BodyAt &&body_at, std::size_t self = kNoDeflector);

// The whole date frame from an ephemeris, the entry for a place request of the modern
// profile: the Earth's orientation at the date, the Earth's state and the standard deflectors
// (date_inputs_from), the frame (modern_frame).  TT is taken equal to TDB for the Earth's
// orientation (their 1.7 ms difference moves the pole by 1e-13 rad).
//   tdb_1 + tdb_2  Julian date of TDB;  site  null for the geocentre
// Returns 0 or the ephemeris' first nonzero status (out is then unchanged).
template <class StateFn>
int modern_date_frame(double tdb_1, double tdb_2, StateFn &&state, const TerrestrialSite *site, ModernFrame *out);

// Hour angle of a CIRS right ascension at east longitude elong, from the angle about the pole
// between the CIRS and the terrestrial frame, the Earth rotation angle plus the TIO locator s'
// (radians; in [-pi, pi], west positive): the intermediate place's hour angle.
double intermediate_hour_angle(double era, double elong, double cirs_ra);

// The CIRS right ascension, declination and the true right ascension of a direction.
void cirs_angles(const ModernFrame &f, const Vec3 &cirs, double *ra, double *dec, double *true_ra);

} // namespace telva::modern

#include "modern/modern_frame.inl"
