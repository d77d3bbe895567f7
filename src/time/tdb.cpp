// The periodic difference between Barycentric Dynamical Time and Terrestrial Time.
#include <cmath>

#include "common/constants.hpp"
#include "telva.h"
#include "time/timescales.hpp"

namespace telva {

double tdb_minus_tt_two_terms(double tdb) {
    constexpr double rev = 1296000.0; // arcseconds in one revolution
    constexpr double ecc = 0.01671022; // eccentricity of the Earth's orbit
    const double tdays = tdb - kT0;

    // Mean elements in degrees, to arcseconds, reduced to one turn (a negative remainder is
    // left as it is), to radians.
    const double m = std::fmod((357.51716 + 0.985599987 * tdays) * 3600.0, rev) / kRad2Sec;
    const double l = std::fmod((280.46435 + 0.9856091 * tdays) * 3600.0, rev) / kRad2Sec;
    const double lj = std::fmod((34.40438 + 0.083086762 * tdays) * 3600.0, rev) / kRad2Sec;

    // Eccentric anomaly to second order in the eccentricity.
    const double e = m + ecc * std::sin(m) + 0.5 * ecc * ecc * std::sin(2.0 * m);
    return 0.001658 * std::sin(e) + 0.00002073 * std::sin(l - lj);
}

} // namespace telva

extern "C" TELVA_API void tdb2tdt(double tdb, double *tdtjd, double *secdiff) {
    const double diff = telva::tdb_minus_tt_two_terms(tdb);
    *secdiff = diff;
    *tdtjd = tdb - diff / telva::kSecondsPerDay;
}
