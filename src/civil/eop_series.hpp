// An IERS Earth-orientation series in the EOP C04 format: parsing and interpolation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "civil/leap_table.hpp"

namespace telva::civil {

struct EopDay {
    double mjd;      // 0h UTC
    double x, y;     // polar motion, arcseconds
    double ut1_utc;  // seconds
};

struct EopSeries {
    std::string path;
    std::vector<EopDay> days;  // consecutive days
};

// Parses a C04 text; lines that do not begin with a digit are the header.  A data line is
// year, month and day (integers, the date of the MJD), the MJD (whole) and x, y, UT1 - UTC as
// decimal numbers (no hexadecimal, infinities or NaN), then any further columns.  On a refusal
// returns nothing and sets error to a message naming the line.
std::optional<EopSeries> parse_eop_c04(std::string_view text, const std::string &path,
                                       std::string &error);

struct EopValues {
    double ut1_utc, x, y;
};

// Linear interpolation at a UTC Julian date inside the series (UT1 - UTC through UT1 - TAI,
// with TAI - UTC from the leap-second table).  Nothing for a date outside.
std::optional<EopValues> eop_at(const EopSeries &s, const LeapTable &t, double jd_utc);

}  // namespace telva::civil
