// Star vectors and coordinate conversion: the small vector steps every place computation is
// built from.  Inline so that the place chains compile into straight-line code; the exported
// C functions in vectors.cpp call exactly these.  The sines, cosines and arc tangents are the
// math kernel's (numeric/kernel.hpp), the same bits in the star chain's lanes as here.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/constants.hpp"
#include "common/vec.hpp"
#include "numeric/kernel.hpp"
#include "telva.h"

namespace telva::place {

using telva::Vec3;  // the core's vector (common/vec.hpp)

// Catalog entry (J2000.0, hours/degrees, s/cy, "/cy, ", km/s) to the barycentric position (AU)
// and velocity (AU/day) at the catalog epoch.
// The parallax used is the given one, or kParallaxFloor when it is zero or below.  A NaN
// parallax is neither and stays NaN, so it cannot pass as a star at the floor; an infinite one
// gives a NaN distance.
inline void star_vectors(const cat_entry &star, Vec3 &pos, Vec3 &vel) {
    const double paralx = (star.parallax <= 0.0) ? kParallaxFloor : star.parallax;
    // An infinite parallax would put the star at the barycentre with no direction at all.
    const double dist = std::isinf(paralx) ? std::nan("") : kRad2Sec / paralx;
    const double r = star.ra * 15.0 * kDeg2Rad;
    const double d = star.dec * kDeg2Rad;
    double cra, sra, cdc, sdc;
    numeric::sincos_one(r, sra, cra);
    numeric::sincos_one(d, sdc, cdc);

    pos[0] = dist * cdc * cra;
    pos[1] = dist * cdc * sra;
    pos[2] = dist * sdc;

    // Transverse velocities (AU/day) from the proper motions at the star's distance, and the
    // radial velocity along the position vector.
    const double pmr = star.promora * 15.0 * cdc / (paralx * kDaysPerCentury);
    const double pmd = star.promodec / (paralx * kDaysPerCentury);
    const double rvl = star.radialvelocity * kSecondsPerDay / kKmAu;

    vel[0] = -pmr * sra - pmd * sdc * cra + rvl * cdc * cra;
    vel[1] = pmr * cra - pmd * sdc * sra + rvl * cdc * sra;
    vel[2] = pmd * cdc + rvl * sdc;
}

// Status of vector_to_radec.
constexpr short kRadecOk = 0;
constexpr short kRadecZeroVector = 1;
constexpr short kRadecPolar = 2;

// Rectangular vector to right ascension (hours, [0, 24]) and declination (degrees).  A vector
// with an infinite component has no direction worth reporting: both angles come out NaN.
inline short vector_to_radec(const Vec3 &pos, double &ra, double &dec) {
    if (std::isinf(pos[0]) || std::isinf(pos[1]) || std::isinf(pos[2])) {
        ra = std::nan("");
        dec = std::nan("");
        return kRadecOk;
    }
    const double xyproj = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
    if (xyproj == 0.0) {
        ra = 0.0;
        if (pos[2] == 0.0) {
            dec = 0.0;
            return kRadecZeroVector;
        }
        dec = (pos[2] < 0.0) ? -90.0 : 90.0;
        return kRadecPolar;
    }
    ra = numeric::atan2(pos[1], pos[0]) * kRad2Sec / 54000.0;
    dec = numeric::atan2(pos[2], xyproj) * kRad2Sec / 3600.0;
    // One addition only: a tiny negative angle becomes exactly 24.0 and is left so.
    if (ra < 0.0) ra += 24.0;
    return kRadecOk;
}

// The right ascension (hours, [0, 24)) and declination (degrees) of a place: the values of
// vector_to_radec, with the tiny negative angle that vector_to_radec turns into exactly 24.0
// given as 0.  Written with selects instead of branches (both arc tangents are always taken),
// so that it is one path for every vector: an infinite component gives NaN for both, a vector
// on the polar axis right ascension 0 and declination +-90 (0 for the zero vector).  Forced
// inline, so that the star chain's loop over it vectorises.
__attribute__((always_inline)) inline void place_radec(double x, double y, double z, double &ra,
                                                       double &dec) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // (A sum rather than ||, which would branch.)
    const bool infinite = static_cast<int>(std::isinf(x)) + static_cast<int>(std::isinf(y)) +
                              static_cast<int>(std::isinf(z)) != 0;
    const double xyproj = std::sqrt(x * x + y * y);
    double a = numeric::atan2(y, x) * kRad2Sec / 54000.0;
    const double d = numeric::atan2(z, xyproj) * kRad2Sec / 3600.0;
    a = (a < 0.0) ? a + 24.0 : a;
    a = (a >= 24.0) ? a - 24.0 : a;
    const bool polar = xyproj == 0.0;
    const double pole = (z == 0.0) ? 0.0 : (z < 0.0) ? -90.0 : 90.0;
    ra = infinite ? kNaN : polar ? 0.0 : a;
    dec = infinite ? kNaN : polar ? pole : d;
}
inline void place_radec(const Vec3 &pos, double &ra, double &dec) {
    place_radec(pos[0], pos[1], pos[2], ra, dec);
}

// Linear space motion from tjd1 to tjd2 (same time scale).
inline void proper_motion(double tjd1, const Vec3 &pos, const Vec3 &vel, double tjd2, Vec3 &pos2) {
    const double dt = tjd2 - tjd1;
    for (int j = 0; j < 3; ++j) pos2[j] = pos[j] + vel[j] * dt;
}

// Moves the origin to the observer and gives the light time (days) of the translated vector.
inline void bary_to_geo(const Vec3 &pos, const Vec3 &earthvector, Vec3 &pos2, double &lighttime) {
    for (int j = 0; j < 3; ++j) pos2[j] = pos[j] - earthvector[j];
    lighttime = length(pos2) / kC;
}

} // namespace telva::place
