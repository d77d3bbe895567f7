// The constants exported as read-only data for callers of the shared library.
#include "common/constants.hpp"

extern "C" {
const double T0 = telva::kT0;
const double KMAU = telva::kKmAu;
const double MAU = telva::kMAu;
const double C = telva::kC;
const double GS = telva::kGS;
const double EARTHRAD = telva::kEarthRad;
const double F = telva::kF;
const double OMEGA = telva::kOmega;
const double TWOPI = telva::kTwoPi;
const double RAD2SEC = telva::kRad2Sec;
const double DEG2RAD = telva::kDeg2Rad;
const double RAD2DEG = telva::kRad2Deg;
const short FN0 = telva::kFN0;
const short FN1 = telva::kFN1;
}
