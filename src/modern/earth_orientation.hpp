// Earth orientation of the modern profile: IAU 2006 precession (Fukushima-Williams angles),
// IAU 2000A nutation with the IAU 2006 adjustments, the bias-precession-nutation matrix, the
// CIP X, Y, the CIO locator s, the TIO locator s', the Earth rotation angle, the Greenwich
// sidereal time consistent with them (through the equation of the origins), polar motion and
// the celestial-to-intermediate and celestial-to-terrestrial rotations.  All pure functions.
//
// Dates come as two parts (jd1 + jd2 = Julian date) where a single double would lose the
// precision the models carry; any split works, the best is a whole or half day in jd1.
// Matrices rotate vectors as rotate(m, in, out) does (see common/vec.hpp).
#pragma once

#include "common/vec.hpp"

namespace telva::modern {

// Julian centuries of the given scale from J2000.0 (JD 2451545.0) for a two-part date.
double centuries_since_j2000(double jd1, double jd2);

// Nutation in longitude and obliquity, radians.
struct Nutation {
    double dpsi;
    double deps;
};

// IAU 2000A nutation (the MHB2000 series, 1365 terms) without the IAU 2006 adjustments.
//   t  Julian centuries of TDB (or TT) from J2000.0
Nutation nutation_iau2000a(double t);

// IAU 2000A nutation with the IAU 2006 adjustments for the precession's change of the
// dynamical form factor J2 and of the obliquity (IERS Conventions 2010, 5.6.3): the angles to
// use with the IAU 2006 precession.
Nutation nutation_iau2006a(double t);

// The Fukushima-Williams precession angles of IAU 2006 (including the frame bias), radians:
// gamma-bar, phi-bar, psi-bar, and the mean obliquity of date epsilon-A.
struct FwAngles {
    double gamb, phib, psib, epsa;
};
FwAngles precession_fw_iau2006(double t);

// Mean obliquity of the ecliptic of date, IAU 2006, radians.
double mean_obliquity_iau2006(double t);

// The rotation R1(-eps) R3(-psi) R1(phi) R3(gam) from four Fukushima-Williams angles.
Matrix3 fw_matrix(double gam, double phi, double psi, double eps);

// Bias-precession-nutation matrix, GCRS to the true equator and equinox of date, from the
// IAU 2006 precession and the given nutation (normally nutation_iau2006a(t)).
Matrix3 npb_matrix(double t, const Nutation &nut);

// The bias-precession-matrix alone (GCRS to the mean equator and equinox of date).
Matrix3 bp_matrix(double t);

// Coordinates X, Y of the celestial intermediate pole in the GCRS: the third row of an NPB
// matrix (radians, as direction cosines).
struct CipXY {
    double x, y;
};
CipXY cip_xy(const Matrix3 &npb);

// CIO locator s, IAU 2006/2000A series (IERS Conventions 2010, Table 5.2d), radians.
//   t     Julian centuries of TT from J2000.0
//   x, y  the CIP coordinates of the same date
double cio_locator_s(double t, double x, double y);

// TIO locator s', radians: -47 microarcseconds per century.
double tio_locator_sp(double t);

// Earth rotation angle (IAU 2000), radians in [0, 2 pi).
//   ut1_1 + ut1_2  Julian date of UT1
double earth_rotation_angle(double ut1_1, double ut1_2);

// Equation of the origins (ERA - GST, radians) from an NPB matrix and the CIO locator s of
// the same date.  Subtract it from a CIRS right ascension to get the equinox-based one.
double equation_of_origins(const Matrix3 &npb, double s);

// Greenwich apparent sidereal time consistent with the IAU 2006/2000A models, radians in
// [0, 2 pi): ERA - EO.
//   ut1_1 + ut1_2  Julian date of UT1;  tt_1 + tt_2  Julian date of TT (TDB will do)
double gst_iau2006a(double ut1_1, double ut1_2, double tt_1, double tt_2);

// The Earth-orientation quantities of one date, computed once.
struct EarthOrientation {
    Nutation nut;      // IAU 2000A with the 2006 adjustments, radians
    Matrix3 npb;       // GCRS -> true equator and equinox of date
    CipXY xy;          // CIP X, Y
    double s;          // CIO locator, radians
    Matrix3 c2i;       // GCRS -> CIRS
    double eo;         // equation of the origins, radians
};
EarthOrientation earth_orientation(double tt_1, double tt_2);

// Polar motion matrix W = R1(-yp) R2(-xp) R3(s'): it rotates TIRS vectors to the ITRS
// (ITRS = W * TIRS; the transpose goes back).
//   xp, yp  pole coordinates, radians;  sp  the TIO locator s'
Matrix3 polar_motion_matrix(double xp, double yp, double sp);

// GCRS to CIRS, from the CIP X, Y and the CIO locator s.
Matrix3 celestial_to_intermediate(double x, double y, double s);

// GCRS to ITRS: W * R3(era) * C2I.
Matrix3 celestial_to_terrestrial(const Matrix3 &c2i, double era, const Matrix3 &pom);

// Matrix product a * b.
Matrix3 multiply(const Matrix3 &a, const Matrix3 &b);

// TDB - TT in seconds at a geocentre (the Fairhead & Bretagnon series, 787 terms, and the
// corrections for the JPL masses), plus the topocentric terms for an observer at distance u
// from the Earth's axis and v north of the equator (km), east longitude elong (radians);
// pass 0 for all three at the geocentre.  ut is the UT1 (UT will do) Julian date's fraction
// of a day.  Good to a few nanoseconds over 1600-2200.
//   tdb_1 + tdb_2  Julian date of TDB (TT will do)
double tdb_minus_tt_full(double tdb_1, double tdb_2, double ut, double elong, double u, double v);

} // namespace telva::modern
