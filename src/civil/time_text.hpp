// ISO-8601 text of UTC instants: the parser of "2016-12-31T23:59:60.5Z" and the rounding of
// a day's elapsed seconds into the fields a text shows.  Pure functions; the leap-second
// table comes in as the day's length.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace telva::civil {

// The fields of an ISO-8601 date and time of UTC as written, before its offset is applied.
struct IsoFields {
    int year = 0, month = 1, day = 1;  // the year may be signed ("-0001", "+10000")
    int hour = 0, minute = 0;
    double second = 0.0;
    int offset_minutes = 0;  // east of UTC: "+05:30" is 330; "Z" or none 0
};

// Parses [+-]YYYY-MM-DD[(T| )hh:mm[:ss[.f...]]][Z|(+|-)hh[:]mm], blanks around allowed.
// Digits are ASCII only; a year has four digits or more (five or more only with a sign),
// month 01-12, a day of that month (proleptic Gregorian), hour 00-23, minute 00-59, second
// 00-60 with any fraction, an offset's hours 00-23 and minutes 00-59.  Whether second 60
// exists that day is for utc_from_calendar.  Nothing on a refusal.
std::optional<IsoFields> parse_iso_utc(std::string_view text);

// The local date and time of f moved by its offset to UTC: whole minutes, with the carry
// into hours and days; the seconds stay as written (a leap second stays the 60th second of
// its minute).  The result's offset is 0.
IsoFields to_utc(const IsoFields &f);

// A day's elapsed seconds rounded to `digits` decimals (0-9) and split into the fields a text
// shows.  day_seconds is the length of the UTC day (86400 + its step); the last minute holds
// the step, so a leap second shows as 23:59:60.  An elapsed time that rounds to the day's end
// is the next day's 00:00:00 (next_day true).
struct ClockFields {
    int hour, minute;
    std::int64_t second_units;  // the seconds of the minute in units of 10^-digits
    bool next_day;
};
ClockFields round_clock(double elapsed, double day_seconds, int digits);

}  // namespace telva::civil
