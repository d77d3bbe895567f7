// Fuzz target: the ephemeris loader and the four interpolators on arbitrary file bytes.
// (Records are taken at the length the header gives, in its byte order: de_layout.)
//
// The input is the whole file.  It is loaded through Initialize_Ephemeris_64 (from an
// in-memory file), then states are requested at dates inside the file, on the edges of its
// records, one and more spans outside, and at NaN, infinite and huge dates, for every target
// and for targets out of range.  Checks besides the sanitizers:
//   - a load that fails (any status but 0, or 1 for a file of another ephemeris number, which
//     is used all the same) serves nothing: every output stays untouched;
//   - an output is written only for an accepted target and only for a date that some complete
//     data record of the file covers, so no position comes from a stale or zero record;
//   - the access layer (solarsystem, through jpleph) on the same file writes a state only
//     when it reports success, and succeeds only where the file holds the date;
//   - reloading does not leak open files.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <vector>

#include "ephemeris/daf.hpp"
#include "ephemeris/de_layout.hpp"
#include "telva.h"

namespace {

constexpr std::size_t kRecordBytes = 1018 * 8;
constexpr double kUnset = -31415.25;

#define CHECK(cond)                        \
    do {                                   \
        if (!(cond)) __builtin_trap();     \
    } while (0)

double read_double(const uint8_t *data, std::size_t size, std::size_t offset) {
    double v = 0.0;
    if (offset + sizeof v <= size) std::memcpy(&v, data + offset, sizeof v);
    return v;
}

int count_open_files() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

// The input as the reader lays it out: records of the length its header gives (de_layout),
// in its byte order.  A DAF kernel (the SPK reader's, fuzzed by fuzz_spk) has no DE records.
struct FileView {
    const uint8_t *data;
    std::size_t size;
    std::size_t record_bytes = kRecordBytes;
    bool swapped = false;
    bool daf = false;

    double at(std::size_t offset) const {
        double v = read_double(data, size, offset);
        if (swapped) telva::ephem::swap_doubles(&v, 1);
        return v;
    }
    std::size_t records() const {
        return size < 2 * record_bytes ? 0 : (size - 2 * record_bytes) / record_bytes;
    }
    double begin_of(std::size_t k) const { return at(2 * record_bytes + k * record_bytes); }
    double end_of(std::size_t k) const { return at(2 * record_bytes + k * record_bytes + 8); }

    bool covered(double t) const {
        if (daf) return false;
        for (std::size_t k = 0; k < records(); ++k)
            if (begin_of(k) <= t && t <= end_of(k)) return true;
        return false;
    }
};

bool untouched(const double *v, int n) {
    for (int i = 0; i < n; ++i)
        if (v[i] != kUnset) return false;
    return true;
}

int memory_file() {
    static const int fd = memfd_create("fuzz-ephemeris", 0);
    return fd;
}

const char *memory_file_path() {
    static char path[64];
    if (path[0] == '\0') std::snprintf(path, sizeof path, "/proc/self/fd/%d", memory_file());
    return path;
}

}  // namespace

// The access layer opens the file named here on first use, and until a load succeeds tries
// again on every request: it follows the input of the current run.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setEphemeris(memory_file_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = memory_file();
    const char *path = memory_file_path();
    static int baseline_files = -1;
    static unsigned long runs = 0;
    if (fd < 0) return 0;
    CHECK(ftruncate(fd, 0) == 0);
    if (size > 0) CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

    const int status = Initialize_Ephemeris_64(path);
    const bool usable = status == 0 || status == 1;
    FileView file{data, size};
    file.daf = telva::ephem::is_daf(reinterpret_cast<const char *>(data), size);
    if (!file.daf) {
        telva::ephem::HeaderCopies h{};
        telva::ephem::DeLayout layout;
        telva::ephem::read_de_header(fd, h, layout);
        file.record_bytes = static_cast<std::size_t>(layout.record_doubles) * 8;
        file.swapped = layout.swapped;
    }

    // Dates: from the header and the first data record, and from the file's last 16 bytes.
    const double t_beg = file.begin_of(0), t_end = file.end_of(0), span = t_end - t_beg;
    const double ss0 = read_double(data, size, 2652), ss1 = read_double(data, size, 2660);
    std::vector<double> dates = {t_beg, t_end, 0.5 * (t_beg + t_end), t_beg - span, t_end + span,
                                 t_end + 0.5 * span, t_beg - 0.5 * span, t_end + 2.5 * span,
                                 t_beg + 1e-9, ss0, ss1, 0.5 * (ss0 + ss1),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2451545.0};
    if (size >= 16) {
        dates.push_back(read_double(data, size, size - 16));
        dates.push_back(read_double(data, size, size - 8));
    }
    const std::size_t last = file.records() ? file.records() - 1 : 0;
    dates.push_back(file.begin_of(last));
    dates.push_back(file.end_of(last));

    for (double t : dates) {
        for (int target : {-1, 0, 2, 3, 9, 10, 11, 12, 13, std::numeric_limits<int>::min()}) {
            stateType st;
            std::fill(std::begin(st.Position), std::end(st.Position), kUnset);
            std::fill(std::begin(st.Velocity), std::end(st.Velocity), kUnset);
            Interpolate_State(t, target, &st);
            const bool wrote = !untouched(st.Position, 3) || !untouched(st.Velocity, 3);
            if (wrote) {
                CHECK(usable);
                CHECK(target >= 0 && target <= 10);
                CHECK(file.covered(t));
            }

            double v[3] = {kUnset, kUnset, kUnset};
            Interpolate_Position(t, target, v);
            if (!untouched(v, 3)) {
                CHECK(usable && target >= 0 && target <= 10 && file.covered(t));
            }
            double n[2] = {kUnset, kUnset};
            Interpolate_Nutation(t, target, n);
            if (!untouched(n, 2)) {
                CHECK(usable && target == 11 && file.covered(t));
            }
            double l[3] = {kUnset, kUnset, kUnset};
            Interpolate_Libration(t, target, l);
            if (!untouched(l, 3)) {
                CHECK(usable && target == 12 && file.covered(t));
            }
        }
        // The access layer on the same file: a refused request writes nothing.
        for (short body : {short{3}, short{10}, short{11}, short{5}}) {
            for (short origin : {short{0}, short{1}}) {
                double pos[3] = {kUnset, kUnset, kUnset}, vel[3] = {kUnset, kUnset, kUnset};
                const short s = solarsystem(t, body, origin, pos, vel);
                if (s != 0) {
                    CHECK(untouched(pos, 3) && untouched(vel, 3));
                } else {
                    CHECK(usable && (file.daf || file.covered(t)));
                    CHECK(!untouched(pos, 3) && !untouched(vel, 3));
                }
            }
        }
        Read_Coefficients(t);
    }

    // Reloading must replace the open file, not pile files up.
    if (++runs % 256 == 0) {
        const int now = count_open_files();
        if (baseline_files < 0) baseline_files = now;
        CHECK(now <= baseline_files + 4);
    }
    return 0;
}
