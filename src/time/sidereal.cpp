// Greenwich sidereal time from a UT1 Julian date (the 1982 IAU expression).
#include <cmath>

#include "common/constants.hpp"
#include "telva.h"
#include "time/timescales.hpp"

namespace telva {

double sidereal_hours(double jd_high, double jd_low, double ee) {
    const double t_hi = (jd_high - kT0) / kDaysPerCentury;
    const double t_lo = jd_low / kDaysPerCentury;
    const double t = t_hi + t_lo;
    const double t2 = t * t;
    const double t3 = t2 * t;

    // Seconds of time.  67310.54841 = 24110.54841 + 43200 because a Julian date begins at
    // noon; 3155760000 = 86400 * 36525 carries the whole turns of the day.  Small terms are
    // added first and the two large t_hi terms last, so that the split form of a date keeps
    // the precision of its fraction.
    const double st = ee - 6.2e-6 * t3 + 0.093104 * t2 + 67310.54841 +
                      8640184.812866 * t_lo + 3155760000.0 * t_lo +
                      8640184.812866 * t_hi + 3155760000.0 * t_hi;

    double gst = std::fmod(st / 3600.0, 24.0);
    if (gst < 0.0) {
        gst += 24.0;
        // A remainder a hair below zero rounds up to a full day; that is 0h.
        if (gst >= 24.0) gst = 0.0;
    }
    return gst;
}

} // namespace telva

extern "C" TELVA_API void sidereal_time(double jd_high, double jd_low, double ee, double *gst) {
    *gst = telva::sidereal_hours(jd_high, jd_low, ee);
}
