// TT - UT1 without an Earth-orientation series: the bundled monthly table and the models
// before and after it (the choice and the uncertainties are described at delta_t in
// include/telva_civil.h).
#pragma once

#include "civil/leap_table.hpp"

namespace telva::civil {

struct DeltaT {
    double seconds;
    double sigma;
    short source;  // TELVA_DT_...
};

// Years since 0 (a decimal Gregorian year, 2000.0 at 2000 January 1.5 roughly) of a Julian date.
double decimal_year(double jd);

// The polynomial model of the years before the table (any year).
double historical_delta_t(double year);
double historical_sigma(double year);

// The bundled table, cubic through four months; jd_utc within its dates.
bool table_covers(double jd_utc);
bool after_table(double jd_utc);
double table_delta_t(double jd_utc);

// Every source but the Earth-orientation series.  t may be null only before the table and
// inside it (the sources that do not need the leap seconds).
DeltaT model_delta_t(const LeapTable *t, double jd_utc);

}  // namespace telva::civil
