// Reading the DAF container (see daf.hpp).
#include "ephemeris/daf.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "common/files.hpp"
#include "telva_ephem.h"

namespace telva::ephem {
namespace {

constexpr std::size_t kRecordBytes = 1024;
constexpr std::size_t kRecordWords = kRecordBytes / 8;
constexpr int kSpkDoubles = 2;   // ND of an SPK
constexpr int kSpkIntegers = 6;  // NI of an SPK
constexpr std::size_t kSummaryWords = kSpkDoubles + (kSpkIntegers + 1) / 2;  // 5
constexpr std::size_t kMaxSummaries = (kRecordWords - 3) / kSummaryWords;   // 25 a record
// Summaries of a whole file at most (planetary kernels have a few dozen, the large small-body
// kernels a few hundred): more is refused rather than searched.
constexpr std::size_t kMaxFileSummaries = 10000;

// Offsets in the file record.
constexpr std::size_t kNdAt = 8;
constexpr std::size_t kNiAt = 12;
constexpr std::size_t kForwardAt = 76;
constexpr std::size_t kFormatAt = 88;

bool host_is_big_endian() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

// Exactly size bytes at offset, through the file helper's one positioned read.
bool pread_exact(int fd, void *dest, std::size_t size, off_t offset) {
    return files::read_exact_at(fd, dest, size, static_cast<std::uint64_t>(offset)) == 0;
}

std::int32_t int_at(const unsigned char *bytes, bool swapped) {
    std::uint32_t u;
    std::memcpy(&u, bytes, 4);
    if (swapped) u = __builtin_bswap32(u);
    return static_cast<std::int32_t>(u);
}

double double_at(const unsigned char *bytes, bool swapped) {
    std::uint64_t u;
    std::memcpy(&u, bytes, 8);
    if (swapped) u = __builtin_bswap64(u);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// A double that holds a whole number in [lo, hi] (false for NaN and anything else).
bool whole_in(double v, double lo, double hi, long long &out) {
    if (!(v >= lo && v <= hi) || v != std::floor(v)) return false;
    out = static_cast<long long>(v);
    return true;
}

}  // namespace

bool is_daf(const char *first_bytes, std::size_t n) {
    if (n < 8) return false;
    return std::memcmp(first_bytes, "DAF/SPK ", 8) == 0 || std::memcmp(first_bytes, "NAIF/DAF", 8) == 0;
}

int DafFile::open(int fd) {
    fd_ = fd;
    summaries_.clear();
    struct stat st;
    if (::fstat(fd, &st) != 0) return TELVA_EPH_LOAD_DAF_SHORT;
    const long long size = static_cast<long long>(st.st_size);
    words_ = size / 8;
    const long long records = size / static_cast<long long>(kRecordBytes);  // whole records

    std::array<unsigned char, kRecordBytes> rec{};
    if (records < 1 || !pread_exact(fd, rec.data(), kRecordBytes, 0)) return TELVA_EPH_LOAD_DAF_SHORT;

    // The byte order the format word names, which the counts must confirm.
    bool big;
    if (std::memcmp(rec.data() + kFormatAt, "BIG-IEEE", 8) == 0) {
        big = true;
    } else if (std::memcmp(rec.data() + kFormatAt, "LTL-IEEE", 8) == 0) {
        big = false;
    } else {
        return TELVA_EPH_LOAD_DAF_BYTE_ORDER;
    }
    swapped_ = big != host_is_big_endian();
    const std::int32_t nd = int_at(rec.data() + kNdAt, swapped_);
    const std::int32_t ni = int_at(rec.data() + kNiAt, swapped_);
    if (nd != kSpkDoubles || ni != kSpkIntegers) {
        const bool other = int_at(rec.data() + kNdAt, !swapped_) == kSpkDoubles &&
                           int_at(rec.data() + kNiAt, !swapped_) == kSpkIntegers;
        return other ? TELVA_EPH_LOAD_DAF_BYTE_ORDER : TELVA_EPH_LOAD_DAF_BAD_COUNTS;
    }

    // The summary records, each visited once at most: a chain that comes back to a record it
    // passed (a record pointing to itself, or any loop) is refused at that record, and so is
    // a chain of more records than the file may have summaries, so that a large sparse file
    // is never scanned.
    long long next = int_at(rec.data() + kForwardAt, swapped_);
    std::unordered_set<long long> visited;
    while (next != 0) {
        if (next < 2 || next > records) return next > records ? TELVA_EPH_LOAD_DAF_SHORT
                                                              : TELVA_EPH_LOAD_DAF_BAD_COUNTS;
        if (visited.size() >= kMaxFileSummaries || !visited.insert(next).second) {
            return TELVA_EPH_LOAD_DAF_BAD_COUNTS;
        }
        const off_t at = static_cast<off_t>((next - 1) * static_cast<long long>(kRecordBytes));
        if (!pread_exact(fd, rec.data(), kRecordBytes, at)) return TELVA_EPH_LOAD_DAF_SHORT;
        long long following, count;
        if (!whole_in(double_at(rec.data(), swapped_), 0.0, static_cast<double>(records), following) ||
            !whole_in(double_at(rec.data() + 16, swapped_), 0.0, static_cast<double>(kMaxSummaries),
                      count)) {
            return TELVA_EPH_LOAD_DAF_BAD_COUNTS;
        }
        for (long long i = 0; i < count; ++i) {
            const unsigned char *s = rec.data() + (3 + i * kSummaryWords) * 8;
            DafSummary d;
            d.start = double_at(s, swapped_);
            d.end = double_at(s + 8, swapped_);
            d.target = int_at(s + 16, swapped_);
            d.centre = int_at(s + 20, swapped_);
            d.frame = int_at(s + 24, swapped_);
            d.type = int_at(s + 28, swapped_);
            d.begin = int_at(s + 32, swapped_);
            d.last = int_at(s + 36, swapped_);
            if (d.begin < 1 || d.begin > d.last || d.last > words_) return TELVA_EPH_LOAD_DAF_BAD_ADDRESS;
            if (summaries_.size() >= kMaxFileSummaries) return TELVA_EPH_LOAD_DAF_BAD_COUNTS;
            summaries_.push_back(d);
        }
        next = following;
    }
    return 0;
}

bool DafFile::read(long long address, std::size_t count, double *dest) const {
    if (address < 1 || count == 0 || address > words_ ||
        static_cast<long long>(count) > words_ - address + 1) {
        return false;
    }
    if (!pread_exact(fd_, dest, count * 8, static_cast<off_t>((address - 1) * 8))) return false;
    if (swapped_) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t u;
            std::memcpy(&u, dest + i, 8);
            u = __builtin_bswap64(u);
            std::memcpy(dest + i, &u, 8);
        }
    }
    return true;
}

}  // namespace telva::ephem
