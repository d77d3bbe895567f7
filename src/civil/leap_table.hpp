// TAI - UTC: the leap-second table (leap-seconds.list format) and the published offsets of
// 1961-1971, and the conversions between UTC Julian dates and TAI built on them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/constants.hpp"

namespace telva::civil {

using telva::kSecondsPerDay;  // the library's one definition

constexpr double kMjdZero = 2400000.5;       // Julian date of MJD 0
constexpr double kNtpEpochJd = 2415020.5;    // Julian date of 1900 January 1, 0h (NTP zero)
constexpr double kTTminusTAI = 32.184;       // seconds
constexpr double kFirstUtcJd = 2437300.5;    // 1961 January 1, the start of UTC
constexpr double kFirstLeapJd = 2441317.5;   // 1972 January 1, TAI - UTC = 10 s

// One stretch of UTC: from start (UTC Julian date) on, TAI - UTC is
// offset + (MJD - base_mjd) * rate seconds (rate 0 since 1972).
struct UtcSegment {
    double start;
    double offset;
    double base_mjd;
    double rate;
};

// A leap-second table as read from its file, with the segments of 1961-1971 in front.
struct LeapTable {
    std::string path;
    double updated = 0.0;   // "#$": UTC Julian date of the file's last update
    double expires = 0.0;   // "#@": UTC Julian date after which the file is not valid
    int leaps = 0;          // entries of the file (the first, 10 s in 1972, included)
    std::vector<UtcSegment> segments;
};

// Parses a table in the leap-seconds.list format.  On a refusal returns nothing and sets
// error to a message naming the line.
std::optional<LeapTable> parse_leap_table(std::string_view text, const std::string &path,
                                          std::string &error);

// TAI - UTC (seconds) at a UTC Julian date, jd_utc >= kFirstUtcJd, taken from the segment
// that holds the day the date falls in.
double tai_minus_utc_at(const LeapTable &t, double jd_utc);

// The step of TAI - UTC at the end of the UTC day that begins at day_start (seconds; 1 at a
// leap second): the day is 86400 s + step long.
double day_step(const LeapTable &t, double day_start);

// TAI Julian date of a UTC Julian date (jd_utc >= kFirstUtcJd) with the day fraction
// stretched over the day's real length.
double utc_to_tai_jd(const LeapTable &t, double jd_utc);

// A Julian date in two parts: the start of a day and the fraction of it (a fraction may pass
// 1 by the day's step or a time-scale offset).
struct TwoPartDate {
    double day;
    double fraction;
};

// utc_to_tai_jd of the UTC date utc1 + utc2 (any split of it), as the day it falls in and
// the fraction of TAI from that day's start, without rounding the date to one double.
TwoPartDate utc_to_tai_two_part(const LeapTable &t, double utc1, double utc2);

// The inverse: UTC Julian date of a TAI Julian date after the start of UTC.
double tai_to_utc_jd(const LeapTable &t, double jd_tai);

}  // namespace telva::civil
