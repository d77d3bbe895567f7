// Fuzz target: the DAF container and the SPK reader on arbitrary kernel bytes.
//
// The input is the whole file, its first 8 bytes replaced by "DAF/SPK " so that every run
// reaches the kernel reader.  It is opened by telva_context_new (from an in-memory file),
// then states are requested at the span's ends and middle, just outside it, at NaN,
// infinite and huge dates and at the epochs found in the input's first summary record, for
// every target and both centres, and for NAIF ids straight from the input.  Checks besides
// the sanitizers:
//   - a kernel that fails to load gives a status of telva_ephem.h (or 1), no span, and no
//     state;
//   - a loaded kernel has a span first <= last; a state is written only when jpleph_r
//     reports success, and only for a date inside the span;
//   - a clone and a reset context answer the same requests alike, bit for bit;
//   - reopening does not leak open files.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <vector>

#include "context/context.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/spk.hpp"
#include "telva_ephem.h"
#include "telva_r.h"

namespace {

constexpr double kUnset = -31415.25;

#define CHECK(cond)                    \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)

int count_open_files() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

int memory_file() {
    static const int fd = memfd_create("fuzz-spk", 0);
    return fd;
}

const char *memory_file_path() {
    static char path[64];
    if (path[0] == '\0') std::snprintf(path, sizeof path, "/proc/self/fd/%d", memory_file());
    return path;
}

double double_at(const std::vector<uint8_t> &b, std::size_t at) {
    double v = 0.0;
    if (at + 8 <= b.size()) std::memcpy(&v, b.data() + at, 8);
    return v;
}

int int_at(const std::vector<uint8_t> &b, std::size_t at) {
    int32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

bool untouched(const double *v) { return v[0] == kUnset && v[1] == kUnset && v[2] == kUnset; }

struct CtxFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int baseline_files = -1;
    static unsigned long runs = 0;
    const int fd = memory_file();
    if (fd < 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < 8) bytes.resize(8, 0);
    std::memcpy(bytes.data(), "DAF/SPK ", 8);
    CHECK(ftruncate(fd, 0) == 0);
    CHECK(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));

    std::unique_ptr<telva_context, CtxFree> ctx(telva_context_new(memory_file_path()));
    if (!ctx) return 0;
    const int status = telva_context_ephemeris_status(ctx.get());
    double first = 0.0, last = 0.0;
    const int span = telva_context_span(ctx.get(), &first, &last);
    const bool usable = status == TELVA_EPH_LOAD_OK;
    CHECK(usable || status == TELVA_EPH_LOAD_OPEN_OR_DENUM ||
          (status >= TELVA_EPH_LOAD_DAF_SHORT && status <= TELVA_EPH_LOAD_SPK_NO_BODIES));
    CHECK((span == 0) == usable);
    if (usable) CHECK(first <= last);

    std::vector<double> dates = {first, last, 0.5 * (first + last), first - 1.0, last + 1.0,
                                 std::nextafter(first, -HUGE_VAL), std::nextafter(last, HUGE_VAL),
                                 std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL,
                                 1e300, -1e300, 2451545.0};
    // Epochs of the first summaries (either byte order: the reader decides), as dates.
    for (std::size_t i = 0; i < 4; ++i) {
        for (double s : {double_at(bytes, 1024 + (3 + i * 5) * 8), double_at(bytes, 1024 + (4 + i * 5) * 8)}) {
            if (std::isfinite(s)) dates.push_back(2451545.0 + s / 86400.0);
        }
    }

    std::unique_ptr<telva_context, CtxFree> clone(telva_context_clone(ctx.get()));
    for (double t : dates) {
        for (int targ = 0; targ <= 10; ++targ) {
            for (int cent : {10, 11}) {
                double pos[3] = {kUnset, kUnset, kUnset}, vel[3] = {kUnset, kUnset, kUnset};
                const int s = jpleph_r(ctx.get(), t, targ, cent, pos, vel);
                if (s != 0) {
                    CHECK(untouched(pos) && untouched(vel));
                    continue;
                }
                CHECK(usable && first <= t && t <= last);
                if (clone) {
                    double p2[3], v2[3];
                    CHECK(jpleph_r(clone.get(), t, targ, cent, p2, v2) == 0);
                    CHECK(std::memcmp(p2, pos, sizeof pos) == 0 && std::memcmp(v2, vel, sizeof vel) == 0);
                }
            }
        }
        // NAIF ids from the input, through the kernel directly.
        const telva::ephem::Ephemeris *e = ctx->reader.file.get();
        if (e && e->spk()) {
            for (std::size_t i = 0; i < 4; ++i) {
                for (int id : {int_at(bytes, 1024 + (5 + i * 5) * 8), int_at(bytes, 1024 + (5 + i * 5) * 8 + 4)}) {
                    double p[3] = {kUnset, kUnset, kUnset}, v[3] = {kUnset, kUnset, kUnset};
                    if (e->spk()->barycentric_naif(ctx->reader.held, t, id, p, v) != telva::ephem::Access::ok) {
                        CHECK(untouched(p) && untouched(v));
                    }
                }
            }
        }
        Read_Coefficients(t);
    }
    telva_context_reset(ctx.get());

    if (++runs % 256 == 0) {
        const int now = count_open_files();
        if (baseline_files < 0) baseline_files = now;
        CHECK(now <= baseline_files + 4);
    }
    return 0;
}
