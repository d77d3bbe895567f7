// The library's constants, for use inside the code.  The public header carries the same
// values as TELVA_* macros and the library exports them as read-only data (constants.cpp).
#pragma once

#include "telva.h"

namespace telva {

constexpr double kT0 = TELVA_T0;             // Julian date (TDB) of J2000.0
constexpr double kKmAu = TELVA_KMAU;         // kilometres per AU
constexpr double kMAu = TELVA_MAU;           // metres per AU
constexpr double kC = TELVA_C;               // speed of light, AU per day
constexpr double kGS = TELVA_GS;             // heliocentric gravitational constant, m^3/s^2
constexpr double kEarthRad = TELVA_EARTHRAD; // equatorial radius of the Earth, km
constexpr double kF = TELVA_F;               // flattening of the Earth ellipsoid
constexpr double kOmega = TELVA_OMEGA;       // Earth's rotation rate, radians per second
constexpr double kTwoPi = TELVA_TWOPI;       // 2 pi
constexpr double kPi = 0.5 * kTwoPi;         // pi (the halving is exact: the double nearest pi)
constexpr double kRad2Sec = TELVA_RAD2SEC;   // arcseconds per radian
constexpr double kDeg2Rad = TELVA_DEG2RAD;   // radians per degree
constexpr double kRad2Deg = TELVA_RAD2DEG;   // degrees per radian
constexpr short kFN0 = TELVA_FN0;            // nutate: mean to true
constexpr short kFN1 = TELVA_FN1;            // nutate: true to mean

constexpr double kDaysPerCentury = 36525.0;  // Julian century, days
constexpr double kSecondsPerDay = 86400.0;   // seconds per day

// Kilometres per AU of the DE405 ephemeris, the AU of its header.  An ephemeris converts its
// kilometres with its own file's AU (ephem::Ephemeris::km_per_au); this value serves the SPK
// kernels, which carry none, and a DE header without a usable one.  Distinct from kKmAu, the
// library's own AU of the public header.
constexpr double kKmPerAuDe405 = 149597870.691;

// The parallax that stands for a catalog parallax of zero or below (a star very far away but
// at a finite distance, so its motions still act), arcseconds.
constexpr double kParallaxFloor = 1e-7;

} // namespace telva
