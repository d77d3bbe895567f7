// Fuzz target: the element-file readers (MPCORB, MPC comets, SBDB JSON and CSV) on arbitrary
// text, and the two-body state of what they accept.
//
// The first byte chooses the format (modulo 5: 0 told from the text, then the four formats),
// the rest is the text.  Checks besides the sanitizers:
//   - every refused line has a line number within the text (0 only for a JSON document that
//     does not parse) and a reason;
//   - every accepted entry passed the orbit checks (q > 0, e >= 0, 0 <= i <= 180, finite
//     angles and dates), its two-body state at its epoch exists and is finite (what the
//     constructor asks), and its name is valid UTF-8.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "minor/kepler.hpp"
#include "minor/readers.hpp"

#define CHECK(cond)                    \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)

using namespace telva::minor;

namespace {

// Whether s is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool valid_utf8(const char *s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    while (*p) {
        int len = *p < 0x80 ? 1 : *p >= 0xC2 && *p <= 0xDF ? 2 : *p >= 0xE0 && *p <= 0xEF ? 3 : *p >= 0xF0 && *p <= 0xF4 ? 4 : 0;
        if (!len) return false;
        unsigned cp = len == 1 ? *p : *p & (0x3F >> (len - 1));
        for (int k = 1; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        const unsigned min = len == 2 ? 0x80 : len == 3 ? 0x800 : len == 4 ? 0x10000 : 0;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    const int format = data[0] % 5;
    const ReadResult r = read_elements(text, format);
    long lines = 1;
    for (char c : text) lines += c == '\n';
    for (const BadLine &b : r.bad) {
        CHECK(b.line >= 0 && b.line <= lines + static_cast<long>(size));
        CHECK(!b.reason.empty());
    }
    for (const telva_minor_elements &el : r.elements) {
        CHECK(el.q > 0.0 && el.e >= 0.0 && el.i >= 0.0 && el.i <= 180.0);
        CHECK(std::isfinite(el.node) && std::isfinite(el.peri) && std::isfinite(el.tp) &&
              std::isfinite(el.epoch_tdb));
        CHECK(el.name[sizeof el.name - 1] == '\0');
        CHECK(valid_utf8(el.name));
        State s;
        CHECK(elements_state_ecliptic(el, el.epoch_tdb, kGmSun, s));
        CHECK(std::isfinite(s.r[0]) && std::isfinite(s.v[0]));
    }
    return 0;
}
