// Fuzz target: the leap-second table, Earth-orientation series and ISO-8601 time parsers on
// arbitrary text.
//
// The first byte chooses the parser (below 0x80: even leap-seconds.list, odd EOP C04; 0x80 and
// above: ISO-8601 text of UTC), the rest is the text.  Checks besides the sanitizers:
//   - a refusal names a line and returns nothing; an acceptance sets no message;
//   - an accepted leap table starts at 10 s in 1972, its offsets change by one second at
//     entries in time order, and the conversions UTC -> TAI -> UTC return to the start;
//   - an accepted series has consecutive whole days whose values are finite decimal numbers
//     in range, and its interpolation at each day gives the day's own values;
//   - an accepted time text has fields in range, only ASCII, and its move to UTC keeps the
//     seconds and gives a valid date and time.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "civil/eop_series.hpp"
#include "civil/leap_table.hpp"
#include "civil/time_text.hpp"

#define CHECK(cond)                    \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)

using namespace telva::civil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string error;
    if (data[0] >= 0x80) {
        const auto f = parse_iso_utc(text);
        if (!f) return 0;
        for (unsigned char c : text) CHECK(c < 0x80);
        CHECK(f->month >= 1 && f->month <= 12 && f->day >= 1 && f->day <= 31);
        CHECK(f->hour >= 0 && f->hour <= 23 && f->minute >= 0 && f->minute <= 59);
        CHECK(f->second >= 0.0 && f->second < 61.0);
        CHECK(f->offset_minutes > -1440 && f->offset_minutes < 1440);
        const IsoFields u = to_utc(*f);
        CHECK(u.offset_minutes == 0 && u.second == f->second);
        CHECK(u.month >= 1 && u.month <= 12 && u.day >= 1 && u.day <= 31);
        CHECK(u.hour >= 0 && u.hour <= 23 && u.minute >= 0 && u.minute <= 59);
        CHECK(u.year >= f->year - 1 && u.year <= f->year + 1);
        // Rounding the day's seconds gives a clock inside the day or the next day's start.
        const double elapsed = u.hour * 3600.0 + u.minute * 60.0 + u.second;
        for (int digits : {0, 3, 9}) {
            const ClockFields c = round_clock(elapsed, 86401.0, digits);
            CHECK(c.hour >= 0 && c.hour <= 23 && c.minute >= 0 && c.minute <= 59 && c.second_units >= 0);
        }
        return 0;
    }
    if (data[0] % 2 == 0) {
        const auto t = parse_leap_table(text, "fuzz", error);
        if (!t) {
            CHECK(error.find("line ") != std::string::npos);
            return 0;
        }
        CHECK(error.empty());
        CHECK(t->leaps >= 1);
        CHECK(t->segments.size() == 13 + static_cast<std::size_t>(t->leaps));
        CHECK(t->segments[13].start == kFirstLeapJd && t->segments[13].offset == 10.0);
        for (std::size_t i = 14; i < t->segments.size(); ++i) {
            CHECK(t->segments[i].start > t->segments[i - 1].start);
            CHECK(std::fabs(t->segments[i].offset - t->segments[i - 1].offset) == 1.0);
        }
        for (const auto &s : t->segments) {
            for (double jd : {s.start, s.start + 0.5, s.start - 1e-6}) {
                if (jd < kFirstUtcJd) continue;
                const double back = tai_to_utc_jd(*t, utc_to_tai_jd(*t, jd));
                CHECK(std::fabs(back - jd) * 86400.0 < 1e-4);
            }
        }
    } else {
        const auto s = parse_eop_c04(text, "fuzz", error);
        if (!s) {
            CHECK(error.find("line ") != std::string::npos);
            return 0;
        }
        CHECK(error.empty() && s->days.size() >= 2);
        for (const auto &d : s->days) {
            CHECK(d.mjd == std::floor(d.mjd) && std::isfinite(d.x) && std::isfinite(d.y));
            CHECK(std::fabs(d.ut1_utc) <= 1.0 && std::fabs(d.x) <= 2.0 && std::fabs(d.y) <= 2.0);
        }
        // The seven fields of a data line are decimal numbers: nothing but digits, signs,
        // points and exponents (no hexadecimal, infinity or NaN); later columns are free.
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            const std::size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string_view::npos || line[first] < '0' || line[first] > '9') continue;
            std::size_t i = first;
            for (int field = 0; field < 7 && i < line.size(); ++field) {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                    const char c = line[i++];
                    CHECK((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E');
                }
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            }
        }
        std::string e2;
        const auto t = parse_leap_table("#$ 1\n#@ 1\n2272060800 10\n", "fixed", e2);
        CHECK(t.has_value());
        for (std::size_t i = 0; i < s->days.size() && i < 64; ++i) {
            const auto &d = s->days[i];
            if (i) CHECK(d.mjd == s->days[i - 1].mjd + 1.0);
            if (d.mjd + kMjdZero < kFirstUtcJd) continue;
            const auto v = eop_at(*s, *t, d.mjd + kMjdZero);
            CHECK(v.has_value());
            CHECK(std::fabs(v->x - d.x) <= 1e-12 && std::fabs(v->y - d.y) <= 1e-12);
            CHECK(std::fabs(v->ut1_utc - d.ut1_utc) <= 1e-9);
        }
    }
    return 0;
}
