// Fuzz target: the leap-second table and Earth-orientation series parsers on arbitrary text.
//
// The first byte chooses the parser (even: leap-seconds.list, odd: EOP C04), the rest is the
// text.  Checks besides the sanitizers:
//   - a refusal names a line and returns nothing; an acceptance sets no message;
//   - an accepted leap table starts at 10 s in 1972, its offsets change by one second at
//     entries in time order, and the conversions UTC -> TAI -> UTC return to the start;
//   - an accepted series has consecutive days, and its interpolation at each day gives the
//     day's own values.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "civil/eop_series.hpp"
#include "civil/leap_table.hpp"

#define CHECK(cond)                    \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)

using namespace telva::civil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string error;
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
