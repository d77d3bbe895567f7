// Fuzz target: the satellite element-set readers (two- and three-line TLEs, OMM as CSV, XML
// and JSON) on arbitrary text, the two-line parser on its own, and the orbit model of what
// they accept.
//
// The first byte chooses the reader (modulo 6: 0 told from the text, then TLE, CSV, XML,
// JSON, and 5 the two-line parser on the first two lines with the checksum checked when the
// byte's bit 3 is set).  Checks besides the sanitizers:
//   - every refused set has a line within the text (0 only for the whole text) and a reason;
//   - every accepted set has finite elements within their ranges (0 <= e < 1, 0 <= i <= 180,
//     a positive mean motion, an epoch day of the year 0 to 367, a catalogue number >= 0)
//     and a name and designator of valid UTF-8;
//   - its orbit model, made, gives at the epoch and a day later either an error status or a
//     finite state.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string_view>

#include "satellite/element_sets.hpp"
#include "satellite/sgp4.hpp"
#include "satellite/tle.hpp"

#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            std::fprintf(stderr, "check failed, line %d: %s\n", __LINE__, #cond); \
            __builtin_trap();                                         \
        }                                                             \
    } while (0)

using namespace telva::satellite;

namespace {

bool valid_utf8(std::string_view s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        const int len = *p < 0x80 ? 1 : *p >= 0xC2 && *p <= 0xDF ? 2 : *p >= 0xE0 && *p <= 0xEF ? 3 : *p >= 0xF0 && *p <= 0xF4 ? 4 : 0;
        if (!len || end - p < len) return false;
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

void check_set(const ElementSet &s) {
    CHECK(std::isfinite(s.epoch_jd) && std::isfinite(s.epoch_fraction) && std::isfinite(s.epoch_day));
    CHECK(s.epoch_fraction >= 0.0 && s.epoch_fraction < 1.0);
    CHECK(s.epoch_day >= 0.0 && s.epoch_day < 368.0);
    CHECK(s.eccentricity >= 0.0 && s.eccentricity < 1.0);
    CHECK(s.inclination >= 0.0 && s.inclination <= 180.0);
    CHECK(s.mean_motion > 0.0 && std::isfinite(s.mean_motion));
    CHECK(std::isfinite(s.node) && std::isfinite(s.argument_of_perigee) && std::isfinite(s.mean_anomaly));
    CHECK(std::isfinite(s.ndot) && std::isfinite(s.nddot) && std::isfinite(s.bstar));
    CHECK(s.catalog_number >= 0);
    CHECK(valid_utf8(s.name) && valid_utf8(s.designator));
    Sgp4 model;
    const int st = model.initialise(mean_elements(s), Gravity::wgs72, OpsMode::improved);
    if (st != kSgp4Ok && st != kSgp4Decayed) return;
    for (double minutes : {0.0, 1440.0}) {
        State out;
        const int ps = model.propagate(minutes, out);
        if (ps == kSgp4Ok || ps == kSgp4Decayed) {
            for (int i = 0; i < 3; ++i) CHECK(std::isfinite(out.r[i]) && std::isfinite(out.v[i]));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    const int which = data[0] % 6;
    if (which == 5) {
        const size_t nl = text.find('\n');
        const std::string_view l1 = text.substr(0, nl);
        const std::string_view l2 = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ElementSet s;
        std::string field;
        const int st = parse_tle(l1, l2.substr(0, l2.find('\n')), (data[0] & 8) != 0, s, &field);
        CHECK(st >= kTleOk && st <= kTleRange);
        if (st == kTleOk) check_set(s);
        return 0;
    }
    static const SetFormat formats[] = {SetFormat::automatic, SetFormat::tle, SetFormat::omm_csv,
                                        SetFormat::omm_xml, SetFormat::omm_json};
    const SetsRead r = read_element_sets(text, formats[which], (data[0] & 8) != 0);
    long lines = 1;
    for (char c : text) lines += c == '\n';
    for (const BadSet &b : r.bad) {
        CHECK(b.line >= 0 && b.line <= lines);
        CHECK(!b.reason.empty());
    }
    for (const ElementSet &s : r.sets) check_set(s);
    return 0;
}
