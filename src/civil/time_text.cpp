/*
 * Reads ISO-8601 text into calendar fields, moves such fields to UTC, and splits a day's elapsed
 * seconds into a clock time. The parser shortens a view of the text from the front, piece by
 * piece, and gives up at the first piece that does not fit. Its result keeps the written offset,
 * which to_utc then folds into the date, relying on the ranges the parser has checked. round_clock
 * stands apart and carries in integers.
 */
#include "civil/time_text.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/c_number.hpp"

namespace telva::civil {

namespace {

constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly n ASCII digits (n >= 1) from the front of s.
bool take_digits(std::string_view &s, std::size_t n, int &value) {
    if (s.size() < n) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!digit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
    }
    // s and value change only once all n characters have proved to be digits, so a refusal leaves
    // both as they were.
    s.remove_prefix(n);
    value = v;
    return true;
}

bool take(std::string_view &s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// The remainder of a negative multiple is also 0, so signed years follow the same rule: 2000 and 0
// are leap years, 1900 is not.
bool leap_year(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1-12, since it indexes the table.
int days_in_month(long long y, int m) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<IsoFields> parse_iso_utc(std::string_view text) {
    std::string_view s = trim(text);
    IsoFields f;
    // The year: four digits, or a sign and four digits or more (at most 6).
    int sign = 1;
    bool signed_year = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        sign = s.front() == '-' ? -1 : 1;
        signed_year = true;
        s.remove_prefix(1);
    }
    std::size_t n = 0;
    while (n < s.size() && digit(s[n])) ++n;
    // Six digits at most, so the value fits an int. "20161231" is refused here for its eight
    // digits, "10000" for its missing sign.
    if (n < 4 || n > 6 || (n > 4 && !signed_year)) return std::nullopt;
    int y;
    if (!take_digits(s, n, y)) return std::nullopt;
    f.year = sign * y;
    if (!take(s, '-') || !take_digits(s, 2, f.month) || !take(s, '-') || !take_digits(s, 2, f.day))
        return std::nullopt;
    // The month is tested first because days_in_month indexes its table with it.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > days_in_month(f.year, f.month)) return std::nullopt;
    // A blank after the date must lead to a time: "2016-12-31 Z" is refused, while "2016-12-31Z"
    // is midnight.
    if (!s.empty() && (s.front() == 'T' || s.front() == ' ')) {
        s.remove_prefix(1);
        if (!take_digits(s, 2, f.hour) || !take(s, ':') || !take_digits(s, 2, f.minute)) return std::nullopt;
        if (f.hour > 23 || f.minute > 59) return std::nullopt;
        if (take(s, ':')) {
            int whole;
            if (!take_digits(s, 2, whole) || whole > 60) return std::nullopt;
            std::string sec = std::to_string(whole);
            if (take(s, '.')) {
                std::size_t k = 0;
                while (k < s.size() && digit(s[k])) ++k;
                if (k == 0 || k > 30) return std::nullopt;
                sec += "." + std::string(s.substr(0, k));
                s.remove_prefix(k);
            }
            f.second = strtod_c(sec.c_str(), nullptr);
            // More fraction digits than a double holds can round up to the next whole second
            // ("59.999..." to 60, a leap second, or "60.999..." to 61); the value stays inside
            // the second that is written.
            if (f.second >= whole + 1.0) f.second = std::nextafter(whole + 1.0, 0.0);
        }
    }
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (take(s, 'Z')) {
        // UTC itself
    } else if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        const int zsign = s.front() == '-' ? -1 : 1;
        s.remove_prefix(1);
        int zh, zm;
        if (!take_digits(s, 2, zh)) return std::nullopt;
        take(s, ':');
        if (!take_digits(s, 2, zm) || zh > 23 || zm > 59) return std::nullopt;
        // The sign covers hours and minutes together, so "-00:30" gives -30.
        f.offset_minutes = zsign * (zh * 60 + zm);
    }
    if (!s.empty()) return std::nullopt;
    return f;
}

IsoFields to_utc(const IsoFields &f) {
    IsoFields u = f;
    // The offset is east of UTC, hence subtracted. For 2017-01-01T05:29:60+05:30 this is 329 - 330
    // = -1; the first loop makes it 1439 and steps the date back to 2016-12-31, giving 23:59 with
    // second 60 untouched.
    long long minutes = static_cast<long long>(f.hour) * 60 + f.minute - f.offset_minutes;
    long long y = f.year;
    int m = f.month, d = f.day;
    while (minutes < 0) {
        minutes += 1440;
        if (--d < 1) {
            if (--m < 1) m = 12, --y;
            d = days_in_month(y, m);
        }
    }
    while (minutes >= 1440) {
        minutes -= 1440;
        if (++d > days_in_month(y, m)) {  // the parser admits only days of the month
            d = 1;
            if (++m > 12) m = 1, ++y;
        }
    }
    u.year = static_cast<int>(y);
    u.month = m;
    u.day = d;
    u.hour = static_cast<int>(minutes / 60);
    u.minute = static_cast<int>(minutes % 60);
    u.offset_minutes = 0;
    return u;
}

ClockFields round_clock(double elapsed, double day_seconds, int digits) {
    if (digits < 0) digits = 0;
    if (digits > 9) digits = 9;
    const std::int64_t unit = kPow10[digits];
    // The negated test also turns a NaN into 0.
    if (!(elapsed > 0.0)) elapsed = 0.0;
    // Rounded once, on the day's count of seconds, so that the carry reaches the minutes, the
    // hours and the day; the last minute is 60 s + the day's step long.
    std::int64_t units = std::llround(elapsed * static_cast<double>(unit));
    const std::int64_t day_units = std::llround(day_seconds * static_cast<double>(unit));
    ClockFields c{0, 0, 0, false};
    if (units >= day_units) {
        c.next_day = true;
        units -= day_units;
        if (units >= 60 * unit) units = 60 * unit - 1;  // cannot happen for a rounding
    }
    // 86340 s is 23:59:00. Whatever lies beyond stays in this minute instead of being divided into
    // hours, which would give hour 24. With a day of 86401 s and one decimal, 86400.5 s is 864005
    // units, less 863400 leaves 605: 23:59:60.5.
    const std::int64_t last_minute = 86340 * unit;
    if (units >= last_minute) {
        c.hour = 23;
        c.minute = 59;
        c.second_units = units - last_minute;
    } else {
        c.hour = static_cast<int>(units / (3600 * unit));
        units -= static_cast<std::int64_t>(c.hour) * 3600 * unit;
        c.minute = static_cast<int>(units / (60 * unit));
        c.second_units = units - static_cast<std::int64_t>(c.minute) * 60 * unit;
    }
    return c;
}

}  // namespace telva::civil
