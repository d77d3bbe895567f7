// Opening an ephemeris file (a JPL DE binary of any layout, or an SPK kernel: the format is
// told from the first bytes), and positioned reads of the DE records.  The DE header is
// taken in by de_layout, a kernel by spk.
//
// Safety rules of this reader, beyond the plain file layout:
//   - only a regular file is opened, without blocking (a FIFO or a device named as the
//     ephemeris is refused like a missing file), read-only and close-on-exec;
//   - the loader accepts a header only when every item triple lies inside a record, fits the
//     working arrays (K x N <= 50) and has N >= 1 and G >= 1, and when the first data record
//     has a positive, finite span; the evaluators use the accepted copy of the triples, so a
//     caller that writes into the exported ipt/lpt cannot make them read out of bounds;
//   - a date that is not finite, or that the file does not cover, is refused before any
//     float-to-integer conversion or read; a failed or short read, a record that does not
//     cover the requested date, or one whose coefficients are not all finite leaves no
//     record held, and the request fails.
#include "ephemeris/ephemeris.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/files.hpp"
#include "common/messages.hpp"
#include "ephemeris/daf.hpp"
#include "ephemeris/de_layout.hpp"
#include "ephemeris/spk.hpp"

static_assert(sizeof(int) == 4, "the file's integers are 32-bit and are read into int");
static_assert(sizeof(double) == 8, "the file's doubles are IEEE 754 binary64");

namespace telva::ephem {
namespace {

// Exactly size bytes at offset, through the file helper's one positioned read.
bool pread_exact(int fd, void *dest, std::size_t size, off_t offset) {
    return files::read_exact_at(fd, dest, size, static_cast<std::uint64_t>(offset)) == 0;
}

bool all_finite(const Record &r, int doubles) {
    for (int i = 0; i < doubles; ++i) {
        if (!std::isfinite(r[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

// A regular file opened through the one opener (read-only, close-on-exec, without waiting on
// a FIFO); -1 else.
int open_regular(const char *name) {
    files::Reader r;
    if (r.open(name) != files::Status::ok) return -1;
    return r.release();
}

}  // namespace

Ephemeris::~Ephemeris() = default;

DeFile::~DeFile() {
    if (fd_ >= 0) ::close(fd_);
}

SpkFile::~SpkFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool Ephemeris::usable_state(const stateType &s) {
    constexpr double kMaxKmPerSecond = 299792.458;  // the speed of light
    for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(s.Position[k]) <= kMaxKm && std::fabs(s.Velocity[k]) < kMaxKmPerSecond)) return false;
    }
    return true;
}

Access Ephemeris::states(HeldRecord &h, double tdb, double tdb_low, const int *bodies, int n,
                         stateType *out, unsigned velocities) const {
    constexpr int kMost = kBodies;
    if (n < 1 || n > kMost) return Access::read_failed;
    for (int i = 0; i < n; ++i) {
        if (bodies[i] < 0 || bodies[i] >= kBodies) return Access::read_failed;
    }
    stateType s[kMost];
    const Access a = raw_states(h, tdb, tdb_low, bodies, n, s, velocities);
    if (a != Access::ok) return a;
    for (int i = 0; i < n; ++i) {
        if (!usable_state(s[i])) return Access::read_failed;
    }
    for (int i = 0; i < n; ++i) out[i] = s[i];
    return Access::ok;
}

std::shared_ptr<const Ephemeris> Ephemeris::open(const char *file_name, int &status,
                                                 HeaderCopies &h) {
    const int fd = file_name ? open_regular(file_name) : -1;
    if (fd < 0) {
        telva::message("\n Unable to open ephemeris file: %s.\n", file_name ? file_name : "");
        status = kLoadOpenOrDenum;
        return nullptr;
    }
    auto fail = [&](int s) {
        status = s;
        return nullptr;
    };

    // An SPK kernel: the DAF reader takes the file from here.
    char magic[8];
    if (pread_exact(fd, magic, sizeof magic, 0) && is_daf(magic, sizeof magic)) {
        std::shared_ptr<SpkFile> e;
        try {
            e = std::make_shared<SpkFile>();
        } catch (...) {
            ::close(fd);
            return fail(kLoadOpenOrDenum);
        }
        e->fd_ = fd;
        int spk_status = kLoadOk;
        e->kernel_ = SpkKernel::open(fd, spk_status);
        if (!e->kernel_) return fail(spk_status);
        e->first_ = e->kernel_->first_date();
        e->last_ = e->kernel_->last_date();
        h = HeaderCopies{};
        h.ss[0] = e->first_;
        h.ss[1] = e->last_;
        status = e->status_;
        return e;
    }

    std::shared_ptr<DeFile> e;
    try {
        e = std::make_shared<DeFile>();
    } catch (...) {
        ::close(fd);
        return fail(kLoadOpenOrDenum);
    }
    e->fd_ = fd;
    DeLayout layout;
    const int header_status = read_de_header(fd, h, layout);
    if (header_status != kLoadOk) return fail(header_status);
    e->items_ = layout.items;
    e->masses_ = layout.masses;
    if (std::isfinite(h.jplau) && h.jplau > 0.0) e->km_per_au_ = h.jplau;
    e->record_doubles_ = layout.record_doubles;
    e->swapped_ = layout.swapped;
    const long long record_bytes = static_cast<long long>(layout.record_doubles) * 8;
    const std::int32_t denum = layout.denum;

    // The data records that the file holds, whole ones only.
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(kLoadNoData);
    e->records_ = (static_cast<long long>(st.st_size) - 2 * record_bytes) / record_bytes;
    if (e->records_ < 1 || !pread_exact(fd, e->first_record_.data(), static_cast<std::size_t>(record_bytes),
                                        static_cast<off_t>(2 * record_bytes))) {
        return fail(kLoadNoData);
    }
    if (e->swapped_) swap_doubles(e->first_record_.data(), static_cast<std::size_t>(e->record_doubles_));
    e->first_ = e->first_record_[0];
    e->first_span_ = e->first_record_[1] - e->first_record_[0];
    if (!(std::isfinite(e->first_) && std::isfinite(e->first_span_) && e->first_span_ > 0.0)) {
        return fail(kLoadNoData);
    }
    e->last_ = e->first_ + static_cast<double>(e->records_) * e->first_span_;

    if (denum != kRequiredDenum) {
        telva::message("\n Opened wrong file: %s for ephemeris: %d.\n", file_name, kRequiredDenum);
        e->status_ = kLoadOpenOrDenum;
    }
    status = e->status_;
    return e;
}

void DeFile::hold_first(HeldRecord &h) const {
    h.reads = 1;
    h.coeff = first_record_;
    // A first record with coefficients that are not finite is not held: a request for a date
    // in it reads it again and is refused there.
    if (!all_finite(first_record_, record_doubles_)) {
        drop_record(h);
        return;
    }
    h.t_beg = first_record_[0];
    h.t_end = first_record_[1];
    h.t_span = h.t_end - h.t_beg;
    h.held = true;
    h.index = 0;
}

Access DeFile::read_record(HeldRecord &h, long long index, double time) const {
    const long long record_bytes = static_cast<long long>(record_doubles_) * 8;
    const off_t byte_pos = static_cast<off_t>((2 + index) * record_bytes);
    if (!pread_exact(fd_, h.coeff.data(), static_cast<std::size_t>(record_bytes), byte_pos)) {
        drop_record(h);
        return Access::read_failed;
    }
    if (swapped_) swap_doubles(h.coeff.data(), static_cast<std::size_t>(record_doubles_));
    ++h.reads;
    h.t_beg = h.coeff[0];
    h.t_end = h.coeff[1];
    h.t_span = h.t_end - h.t_beg;
    // A record that does not cover the date (a file whose records are not contiguous and of
    // equal span), that has no usable span, or whose coefficients are not all finite is not
    // evaluated.
    if (!(std::isfinite(h.t_span) && h.t_span > 0.0 && h.t_beg <= time && time <= h.t_end) ||
        !all_finite(h.coeff, record_doubles_)) {
        drop_record(h);
        return Access::read_failed;
    }
    h.held = true;
    h.index = index;
    return Access::ok;
}

Access DeFile::read_covering(HeldRecord &h, double time) const {
    if (!std::isfinite(time)) return Access::out_of_range;
    if (time < first_ || time > last_date()) return Access::out_of_range;

    double index;
    if (h.held) {
        double offset = 0.0;
        if (h.t_beg > time) {
            offset = -std::ceil((h.t_beg - time) / h.t_span);
        } else if (time > h.t_end) {
            offset = std::ceil((time - h.t_end) / h.t_span);
        }
        index = static_cast<double>(h.index) + offset;
    } else {
        index = std::ceil((time - first_) / first_span_) - 1.0;
    }
    // The date lies inside the file, so only rounding can put the index outside; the clamp
    // keeps the read inside the file and the coverage check after the read has the last word.
    const double max_index = static_cast<double>(records_ - 1);
    if (!(index >= 0.0)) index = 0.0;
    if (index > max_index) index = max_index;
    return read_record(h, static_cast<long long>(index), time);
}

}  // namespace telva::ephem
