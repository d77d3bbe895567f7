// Opening a binary DE405 file, taking in its header, and positioned reads of its records.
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

static_assert(sizeof(int) == 4, "the file's integers are 32-bit and are read into int");
static_assert(sizeof(double) == 8, "the file's doubles are IEEE 754 binary64");

namespace telva::ephem {
namespace {

// Reads exactly size bytes at offset; false on a short read or an error.
bool pread_exact(int fd, void *dest, std::size_t size, off_t offset) {
    char *p = static_cast<char *>(dest);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The fields of records 1 and 2, taken one after the other from one read of both records:
// a field that the file ends inside is a short read.
class FieldReader {
public:
    explicit FieldReader(int fd) {
        while (have_ < sizeof bytes_) {
            const ssize_t n = ::pread(fd, bytes_ + have_, sizeof bytes_ - have_,
                                      static_cast<off_t>(have_));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            have_ += static_cast<std::size_t>(n);
        }
    }
    template <typename T> bool next(T *dest, std::size_t count) {
        const std::size_t size = sizeof(T) * count;
        if (have_ - offset_ < size) return false;
        std::memcpy(dest, bytes_ + offset_, size);
        offset_ += size;
        return true;
    }

private:
    char bytes_[2 * kRecordBytes];
    std::size_t have_ = 0;
    std::size_t offset_ = 0;
};

bool triple_fits(const Item &it, int k) {
    if (it.start < 1 || it.n < 1 || it.g < 1) return false;
    if (static_cast<long long>(k) * it.n > kWorkDoubles) return false;
    const long long last = static_cast<long long>(it.start) - 1 +
                           static_cast<long long>(it.g) * k * it.n;
    return last <= kRecordDoubles;
}

bool all_finite(const Record &r) {
    for (double v : r) {
        if (!std::isfinite(v)) return false;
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

Ephemeris::~Ephemeris() {
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<const Ephemeris> Ephemeris::open(const char *file_name, int &status,
                                                 HeaderCopies &h) {
    const int fd = file_name ? open_regular(file_name) : -1;
    if (fd < 0) {
        telva::message("\n Unable to open ephemeris file: %s.\n", file_name ? file_name : "");
        status = kLoadOpenOrDenum;
        return nullptr;
    }
    std::shared_ptr<Ephemeris> e;
    try {
        e = std::make_shared<Ephemeris>(Key{});
    } catch (...) {
        ::close(fd);
        status = kLoadOpenOrDenum;
        return nullptr;
    }
    e->fd_ = fd;

    const auto in_owner = std::make_unique<FieldReader>(fd);  // 16 KB: not on the stack
    FieldReader &in = *in_owner;
    auto fail = [&](int s) {
        status = s;
        return nullptr;
    };
    char ttl[kTitleBytes];
    if (!in.next(ttl, sizeof ttl)) return fail(kLoadShortTitle);
    char cnam[kNamesBytes];
    if (!in.next(cnam, sizeof cnam)) return fail(kLoadShortNames);
    if (!in.next(h.ss, 3)) return fail(kLoadShortSs);
    std::int32_t ncon;
    if (!in.next(&ncon, 1)) return fail(kLoadShortNcon);
    if (!in.next(&h.jplau, 1)) return fail(kLoadShortAu);
    if (!in.next(&h.em_ratio, 1)) return fail(kLoadShortEmrat);
    for (int i = 0; i < kItems; ++i) {
        for (int j = 0; j < 3; ++j) {
            std::int32_t v;
            if (!in.next(&v, 1)) return fail(kLoadShortIpt);
            h.ipt[j][i] = v;
        }
    }
    std::int32_t denum;
    if (!in.next(&denum, 1)) return fail(kLoadShortDenum);
    std::int32_t lib[3];
    if (!in.next(lib, 3)) return fail(kLoadShortLpt);
    for (int j = 0; j < 3; ++j) h.lpt[j] = lib[j];
    if (!in.next(h.buffer, kRestOfHeaderDoubles)) return fail(kLoadShortRecord1);
    if (!in.next(h.buffer, kRecordDoubles)) return fail(kLoadShortRecord2);

    for (int i = 0; i < kItems; ++i) e->items_[i] = Item{h.ipt[0][i], h.ipt[1][i], h.ipt[2][i]};
    e->items_[kLibrationItem] = Item{h.lpt[0], h.lpt[1], h.lpt[2]};
    for (int i = 0; i <= kLibrationItem; ++i) {
        if (!triple_fits(e->items_[i], components_of(i))) return fail(kLoadBadHeader);
    }

    // The data records that the file holds, whole ones only.
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(kLoadNoData);
    e->records_ = (static_cast<long long>(st.st_size) - 2 * static_cast<long long>(kRecordBytes)) /
                  static_cast<long long>(kRecordBytes);
    if (e->records_ < 1 ||
        !pread_exact(fd, e->first_.data(), kRecordBytes, static_cast<off_t>(2 * kRecordBytes))) {
        return fail(kLoadNoData);
    }
    e->first_beg_ = e->first_[0];
    e->first_span_ = e->first_[1] - e->first_[0];
    if (!(std::isfinite(e->first_beg_) && std::isfinite(e->first_span_) && e->first_span_ > 0.0)) {
        return fail(kLoadNoData);
    }

    if (denum != kRequiredDenum) {
        telva::message("\n Opened wrong file: %s for ephemeris: %d.\n", file_name, kRequiredDenum);
        e->status_ = kLoadOpenOrDenum;
    }
    status = e->status_;
    return e;
}

void Ephemeris::hold_first(HeldRecord &h) const {
    h.reads = 1;
    h.coeff = first_;
    // A first record with coefficients that are not finite is not held: a request for a date
    // in it reads it again and is refused there.
    if (!all_finite(first_)) {
        drop_record(h);
        return;
    }
    h.t_beg = first_[0];
    h.t_end = first_[1];
    h.t_span = h.t_end - h.t_beg;
    h.held = true;
    h.index = 0;
}

Access Ephemeris::read_record(HeldRecord &h, long long index, double time) const {
    const off_t byte_pos = static_cast<off_t>((2 + index) * static_cast<long long>(kRecordBytes));
    if (!pread_exact(fd_, h.coeff.data(), kRecordBytes, byte_pos)) {
        drop_record(h);
        return Access::read_failed;
    }
    ++h.reads;
    h.t_beg = h.coeff[0];
    h.t_end = h.coeff[1];
    h.t_span = h.t_end - h.t_beg;
    // A record that does not cover the date (a file whose records are not contiguous and of
    // equal span), that has no usable span, or whose coefficients are not all finite is not
    // evaluated.
    if (!(std::isfinite(h.t_span) && h.t_span > 0.0 && h.t_beg <= time && time <= h.t_end) ||
        !all_finite(h.coeff)) {
        drop_record(h);
        return Access::read_failed;
    }
    h.held = true;
    h.index = index;
    return Access::ok;
}

Access Ephemeris::read_covering(HeldRecord &h, double time) const {
    if (!std::isfinite(time)) return Access::out_of_range;
    if (time < first_beg_ || time > last_date()) return Access::out_of_range;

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
        index = std::ceil((time - first_beg_) / first_span_) - 1.0;
    }
    // The date lies inside the file, so only rounding can put the index outside; the clamp
    // keeps the read inside the file and the coverage check after the read has the last word.
    const double max_index = static_cast<double>(records_ - 1);
    if (!(index >= 0.0)) index = 0.0;
    if (index > max_index) index = max_index;
    return read_record(h, static_cast<long long>(index), time);
}

}  // namespace telva::ephem
