// Fuzz target: the ASCII-to-binary ephemeris converter on arbitrary text.
//
// The input is split at NUL bytes: the first piece is the header text, the following pieces
// (at most four) are the data texts in order.  Checks besides the sanitizers:
//   - a refusal writes nothing and says why;
//   - an accepted conversion writes the header record, the constants record and as many data
//     records as it reports, each of 1018 doubles, in time order without gaps, and its first
//     and last dates are those of the records written;
//   - the library's loader takes what the converter accepted (status 0, or 1 for another
//     ephemeris number), and answers for a date inside every record written.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

#include "convert.hpp"
#include "telva.h"

namespace {

constexpr std::size_t kRecordBytes = 1018 * 8;

#define CHECK(cond)                        \
    do {                                   \
        if (!(cond)) __builtin_trap();     \
    } while (0)

double at(const std::string &bytes, std::size_t offset) {
    double v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view all(reinterpret_cast<const char *>(data), size);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (pieces.size() < 5) {
        const std::size_t nul = all.find('\0', start);
        if (nul == std::string_view::npos) {
            pieces.push_back(all.substr(start));
            break;
        }
        pieces.push_back(all.substr(start, nul - start));
        start = nul + 1;
    }
    const std::string_view header = pieces.front();
    const std::vector<std::string_view> texts(pieces.begin() + 1, pieces.end());

    std::ostringstream out;
    const telva::de405::Result r = telva::de405::convert_texts(header, texts, out, {"first", "second"});
    const std::string bytes = out.str();
    if (r.status != telva::de405::Status::ok) {
        CHECK(bytes.empty());
        CHECK(!r.message.empty());
        return 0;
    }
    CHECK(r.message.empty());
    CHECK(r.records >= 1);
    CHECK(bytes.size() == static_cast<std::size_t>(2 + r.records) * kRecordBytes);
    CHECK(at(bytes, 2652) == r.first);  // ss: the first start and the last end
    CHECK(at(bytes, 2660) == r.last);
    const std::size_t first = 2 * kRecordBytes;
    CHECK(at(bytes, first) == r.first);
    CHECK(at(bytes, first + static_cast<std::size_t>(r.records - 1) * kRecordBytes + 8) == r.last);
    for (long long k = 0; k < r.records; ++k) {
        const std::size_t rec = first + static_cast<std::size_t>(k) * kRecordBytes;
        CHECK(at(bytes, rec) < at(bytes, rec + 8));  // a positive span
        if (k > 0) CHECK(at(bytes, rec) == at(bytes, rec - kRecordBytes + 8));  // no gap
    }

    static const int fd = memfd_create("fuzz-converted", 0);
    static char path[64];
    if (fd < 0) return 0;
    if (path[0] == '\0') std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    CHECK(ftruncate(fd, 0) == 0);
    CHECK(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    const int status = Initialize_Ephemeris_64(path);
    CHECK(status == 0 || status == 1);
    for (long long k = 0; k < r.records; ++k) {
        const std::size_t rec = first + static_cast<std::size_t>(k) * kRecordBytes;
        const double mid = 0.5 * (at(bytes, rec) + at(bytes, rec + 8));
        stateType st;
        st.Position[0] = -31415.25;
        Interpolate_State(mid, 3, &st);
        CHECK(st.Position[0] != -31415.25);
    }
    return 0;
}
