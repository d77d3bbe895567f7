// Where a satellite is with respect to the Earth: its model's TEME frame turned to the
// terrestrial frame, a site's position, the look angles and range from the site, the point
// beneath it, and whether the Earth shadows it from the Sun.
#pragma once

#include <array>

#include "satellite/sgp4.hpp"

namespace telva::satellite {

using Vec3 = std::array<double, 3>;

struct Ellipsoid {
    double equatorial_radius_km;
    double flattening;
};
// The GPS and mapping ellipsoid: what site coordinates of today are given on.
constexpr Ellipsoid kWgs84{6378.137, 1.0 / 298.257223563};
// The library's own Earth figure, that of its topocentric places of stars and planets.
constexpr Ellipsoid kLibraryEllipsoid{6378.14, 0.00335281};

// A TEME state (km, km/s) in the terrestrial frame (ITRS) at a UT1 date given in two parts:
// turned by the Greenwich mean sidereal time (IAU 1982, the library's) about the pole, then by
// the pole's offsets xp, yp (arcseconds; both 0 to leave polar motion out).  The velocity is
// the one seen in the rotating frame.
State teme_to_itrs(const State &teme, double ut1_high, double ut1_low, double xp, double yp);

// A site's position in the terrestrial frame, km: geodetic latitude and east longitude in
// degrees, height in metres above the ellipsoid.
Vec3 site_position(double latitude, double longitude, double height_m, const Ellipsoid &e);

// What a site sees of a terrestrial state: altitude and azimuth (degrees, azimuth from north
// through east, geometric: no refraction), range (km) and range rate (km/s, positive going
// away).
struct Look {
    double altitude, azimuth, range, range_rate;
};
Look look_from(double latitude, double longitude, double height_m, const Ellipsoid &e, const State &itrs);

// The point beneath a terrestrial position: geodetic latitude, east longitude (degrees) and
// height above the ellipsoid (km).
struct Geodetic {
    double latitude, longitude, height_km;
};
Geodetic subpoint(const Vec3 &itrs, const Ellipsoid &e);

// The Earth's shadow, by the overlap of the Sun's and the Earth's discs as the satellite sees
// them (both spheres; the Earth with its equatorial radius).  Positions in one geocentric
// frame, km.
enum class Light { sunlit, penumbra, umbra };
struct Shadow {
    Light light;
    double sunlit_fraction;  // the part of the Sun's disc not covered by the Earth's, 0 to 1
};
Shadow earth_shadow(const Vec3 &satellite, const Vec3 &sun);

} // namespace telva::satellite

namespace telva::satellite {

// The osculating Keplerian elements of a state about a centre of gravitational parameter mu
// (km^3/s^2), after Vallado, "Fundamentals of Astrodynamics and Applications", algorithm
// RV2COE.  Angles in radians in [0, 2 pi); a in km (infinite for a parabola).  An angle that
// the orbit leaves undefined (the node of an equatorial orbit, the perigee of a circular one)
// is NaN.
struct Osculating {
    double p, a, eccentricity, inclination, node, argument_of_perigee, true_anomaly, mean_anomaly;
};
Osculating osculating_elements(const State &s, double mu);

} // namespace telva::satellite
