// Gregorian calendar dates and Julian dates (Fliegel and Van Flandern, 1968).
#include <climits>
#include <cmath>
#include <limits>

#include "telva.h"

extern "C" {

TELVA_API double julian_date(short year, short month, short day, double hour) {
    // 64-bit integer arithmetic; every division truncates toward zero.
    long y = year;
    const long m = month, d = day;
    const long mm = (m - 14) / 12; // -1 for January and February, 0 otherwise
    // Truncating divisions hold from -4800 March 1 on.  An earlier year is first moved up by
    // whole 400-year cycles, whose 146097 days each are taken off the day number again; later
    // dates take no cycle and go through the formula as they are.
    long cycles = 0;
    if (y + 4800L + mm < 0) {
        cycles = (399L - (y + 4800L + mm)) / 400L;
        y += 400L * cycles;
    }
    const long jd12h = d - 32075L + 1461L * (y + 4800L + mm) / 4L +
                       367L * (m - 2L - mm * 12L) / 12L - 3L * ((y + 4900L + mm) / 100L) / 4L -
                       146097L * cycles;
    return static_cast<double>(jd12h) - 0.5 + hour / 24.0;
}

TELVA_API void cal_date(double tjd, short *year, short *month, short *day, double *hour) {
    const double djd = tjd + 0.5;
    // Beyond 1e9 days every year lies far outside a short; the bound also keeps the
    // truncation to a 64-bit integer defined and rejects NaN and infinities.
    if (!(std::fabs(djd) < 1.0e9)) {
        *year = *month = *day = 0;
        *hour = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const long jd = static_cast<long>(djd); // truncation toward zero
    // The remainder of djd / 1 with the sign of djd, as fmod gives it: the subtraction is
    // exact, and copysign keeps fmod's -0 for negative whole numbers.
    const double h = std::copysign(djd - std::trunc(djd), djd) * 24.0;

    long k = jd + 68569L;
    // The formula's divisions truncate toward zero, so it holds from day number -68569
    // (-4900 March 1) on.  An earlier day is first moved up by whole 400-year cycles of
    // 146097 days, whose years are taken off again at the end; later days take no cycle and
    // go through the formula as they are.
    long cycles = 0;
    if (k < 0) {
        cycles = (146096L - k) / 146097L;
        k += cycles * 146097L;
    }
    const long n = 4L * k / 146097L;
    k = k - (146097L * n + 3L) / 4L;
    const long m = 4000L * (k + 1L) / 1461001L;
    k = k - 1461L * m / 4L + 31L;
    long mon = static_cast<short>(80L * k / 2447L);
    const long d = k - 2447L * mon / 80L;
    k = mon / 11L;
    mon = mon + 2L - 12L * k;
    const long y = 100L * (n - 49L) + m + k - 400L * cycles;

    if (y < SHRT_MIN || y > SHRT_MAX) {
        *year = *month = *day = 0;
        *hour = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    *year = static_cast<short>(y);
    *month = static_cast<short>(mon);
    *day = static_cast<short>(d);
    *hour = h;
}

} // extern "C"
