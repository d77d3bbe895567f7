// Internal forms of the sidereal-time and TDB routines (sidereal.cpp, tdb.cpp).  The
// exported functions sidereal_time and tdb2tdt call these, so results are bit-identical.
#pragma once

#include "common/constants.hpp"

namespace telva {

// Greenwich sidereal time in hours, 0 <= result < 24, for the UT1 date jd_high + jd_low;
// ee is the equation of the equinoxes in seconds of time (0 for mean sidereal time).
double sidereal_hours(double jd_high, double jd_low, double ee);

// TDB - TT in seconds at a TDB Julian date (two periodic terms).  Given a TT date instead,
// the value differs far below its size.
double tdb_minus_tt_two_terms(double tdb);

// The TDB Julian date of a TT Julian date: tjd + tdb_minus_tt_two_terms(tjd) / 86400.
inline double tdb_of_tt(double tjd) { return tjd + tdb_minus_tt_two_terms(tjd) / kSecondsPerDay; }

} // namespace telva
