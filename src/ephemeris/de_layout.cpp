// Taking in the header of a JPL DE binary file of any layout (see de_layout.hpp).
#include "ephemeris/de_layout.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ephemeris/ephemeris.hpp"

namespace telva::ephem {
namespace {

constexpr std::size_t kFixedHeaderBytes = 2856;  // title .. libration triple
constexpr int kOldNames = 400;                  // constant names in the fixed part
constexpr int kNameBytes = 6;
constexpr int kFirstMantleDenum = 430;          // first ephemeris number with items 13, 14
constexpr std::int32_t kFirstCoefficient = 3;   // an item's start after the record's two dates
constexpr std::int32_t kMaxPlausibleDenum = 100000;

std::uint32_t swap32(std::uint32_t v) { return __builtin_bswap32(v); }

std::int32_t swapped_int(std::int32_t v) {
    return static_cast<std::int32_t>(swap32(static_cast<std::uint32_t>(v)));
}

// The bytes of records 1 and 2 (of the longest layout), taken field after field: a field
// that the file ends inside is a short read.
class FieldReader {
public:
    explicit FieldReader(int fd) : bytes_(2 * kMaxRecordDoubles * sizeof(double)) {
        while (have_ < bytes_.size()) {
            const ssize_t n = ::pread(fd, bytes_.data() + have_, bytes_.size() - have_,
                                      static_cast<off_t>(have_));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            have_ += static_cast<std::size_t>(n);
        }
    }
    template <typename T> bool next(T *dest, std::size_t count) {
        const std::size_t size = sizeof(T) * count;
        if (have_ - offset_ < size) return false;
        std::memcpy(dest, bytes_.data() + offset_, size);
        offset_ += size;
        return true;
    }
    // Moves to byte offset at (false, and no move, past the bytes the file has).
    bool seek(std::size_t at) {
        if (at > have_) return false;
        offset_ = at;
        return true;
    }
    std::size_t offset() const { return offset_; }
    std::size_t have() const { return have_; }

private:
    std::vector<char> bytes_;
    std::size_t have_ = 0;
    std::size_t offset_ = 0;
};

// The DE405 rule: the triple lies inside a record of 1018 doubles and fits the working
// arrays.
bool triple_fits(const Item &it, int k, long long record_doubles) {
    if (it.start < 1 || it.n < 1 || it.g < 1) return false;
    if (static_cast<long long>(k) * it.n > kWorkDoubles) return false;
    const long long last = static_cast<long long>(it.start) - 1 +
                           static_cast<long long>(it.g) * k * it.n;
    return last <= record_doubles;
}

// The record length the triples of a file of another ephemeris number give, or 0 when the
// triples are refused (see de_layout.hpp).  An optional item (12..14) with no coefficients
// (N or G 0, whatever its start) is absent and set to 0 0 0.
int general_record_doubles(Items &items) {
    long long sum = 2;
    for (int i = 0; i < kAllItems; ++i) {
        Item &it = items[i];
        if (i >= kLibrationItem && (it.n == 0 || it.g == 0)) {
            it = Item{};
            continue;
        }
        if (it.start < kFirstCoefficient || it.n < 1 || it.g < 1) return 0;
        const long long k = components_of(i);
        if (k * it.n > kWorkDoubles) return 0;
        if (it.g > kMaxRecordDoubles) return 0;
        sum += k * it.n * it.g;
        if (sum > kMaxRecordDoubles) return 0;
    }
    // Inside the record and no two items sharing a coefficient.
    std::array<std::pair<long long, long long>, kAllItems> spans{};
    int used = 0;
    for (int i = 0; i < kAllItems; ++i) {
        const Item &it = items[i];
        if (!item_present(it)) continue;
        const long long first = it.start;
        const long long last = first - 1 + static_cast<long long>(components_of(i)) * it.n * it.g;
        if (last > sum) return 0;
        spans[used++] = {first, last};
    }
    std::sort(spans.begin(), spans.begin() + used);
    for (int i = 1; i < used; ++i) {
        if (spans[i].first <= spans[i - 1].second) return 0;
    }
    return static_cast<int>(sum);
}

// The masses among the first 400 constants (names of 6 characters, blank-padded; values in
// record 2): a constant present, finite and positive replaces DE405's value.
void read_masses(const char *names, const double *values, std::size_t count, Masses &m) {
    const std::size_t n = std::min<std::size_t>(count, kNamesBytes / 6);
    double gm_emb = -1.0, emrat = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
        std::string name(names + 6 * i, 6);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        const double v = values[i];
        if (!(std::isfinite(v) && v > 0.0)) continue;
        static const char *const kPlanets[] = {"GM1", "GM2", "", "GM4", "GM5", "GM6", "GM7", "GM8", "GM9"};
        for (int b = 0; b < 9; ++b) {
            if (b != 2 && name == kPlanets[b]) m.body[static_cast<std::size_t>(b)] = v;
        }
        if (name == "GMS") m.body[10] = v;
        if (name == "GMB") gm_emb = v;
        if (name == "EMRAT") emrat = v;
        if (name == "MA0001") m.ceres = v;
        if (name == "MA0002") m.pallas = v;
        if (name == "MA0004") m.vesta = v;
    }
    if (gm_emb > 0.0 && emrat > 0.0) m.set_earth_moon(gm_emb, emrat);
}

}  // namespace

void swap_doubles(double *v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t u;
        std::memcpy(&u, v + i, sizeof u);
        u = __builtin_bswap64(u);
        std::memcpy(v + i, &u, sizeof u);
    }
}

int read_de_header(int fd, HeaderCopies &h, DeLayout &out) {
    const auto in_owner = std::make_unique<FieldReader>(fd);
    FieldReader &in = *in_owner;
    char ttl[kTitleBytes];
    if (!in.next(ttl, sizeof ttl)) return kLoadShortTitle;
    char cnam[kNamesBytes];
    if (!in.next(cnam, sizeof cnam)) return kLoadShortNames;
    if (!in.next(h.ss, 3)) return kLoadShortSs;
    std::int32_t ncon;
    if (!in.next(&ncon, 1)) return kLoadShortNcon;
    if (!in.next(&h.jplau, 1)) return kLoadShortAu;
    if (!in.next(&h.em_ratio, 1)) return kLoadShortEmrat;
    std::int32_t raw_ipt[kItems][3];
    for (int i = 0; i < kItems; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!in.next(&raw_ipt[i][j], 1)) return kLoadShortIpt;
            h.ipt[j][i] = raw_ipt[i][j];
        }
    }
    std::int32_t denum;
    if (!in.next(&denum, 1)) return kLoadShortDenum;
    std::int32_t lib[3];
    if (!in.next(lib, 3)) return kLoadShortLpt;
    for (int j = 0; j < 3; ++j) h.lpt[j] = lib[j];

    // The other byte order: the ephemeris number makes sense only swapped, and so does the
    // first item's start.
    const std::int32_t sw_denum = swapped_int(denum);
    const std::int32_t sw_start = swapped_int(raw_ipt[0][0]);
    const bool native_ok = denum >= 1 && denum <= kMaxPlausibleDenum;
    out.swapped = !native_ok && sw_denum >= 1 && sw_denum <= kMaxPlausibleDenum &&
                  sw_start >= kFirstCoefficient && sw_start <= kMaxRecordDoubles;
    if (out.swapped) {
        swap_doubles(h.ss, 3);
        swap_doubles(&h.jplau, 1);
        swap_doubles(&h.em_ratio, 1);
        ncon = swapped_int(ncon);
        denum = sw_denum;
        for (int i = 0; i < kItems; ++i) {
            for (int j = 0; j < 3; ++j) h.ipt[j][i] = swapped_int(raw_ipt[i][j]);
        }
        for (int j = 0; j < 3; ++j) h.lpt[j] = swapped_int(lib[j]);
    }
    out.denum = denum;
    for (int i = 0; i < kItems; ++i) out.items[i] = Item{h.ipt[0][i], h.ipt[1][i], h.ipt[2][i]};
    out.items[kLibrationItem] = Item{h.lpt[0], h.lpt[1], h.lpt[2]};

    bool triples_ok = true;
    int record_doubles = kRecordDoubles;
    if (denum == kRequiredDenum) {
        for (int i = 0; i <= kLibrationItem; ++i) {
            if (!triple_fits(out.items[i], components_of(i), kRecordDoubles)) triples_ok = false;
        }
    } else {
        if (denum >= kFirstMantleDenum) {
            // Names of constants 401..ncon, then the triples of items 13 and 14.
            const long long extra = ncon > kOldNames ? static_cast<long long>(ncon - kOldNames) : 0;
            const long long at = static_cast<long long>(kFixedHeaderBytes) + extra * kNameBytes;
            std::int32_t more[6];
            if (at + static_cast<long long>(sizeof more) >
                static_cast<long long>(kMaxRecordDoubles) * 8) {
                return kLoadBadHeader;
            }
            if (!in.seek(static_cast<std::size_t>(at)) || !in.next(more, 6)) {
                return kLoadShortRecord1;
            }
            for (std::int32_t &v : more) {
                if (out.swapped) v = swapped_int(v);
            }
            out.items[kMantleItem] = Item{more[0], more[1], more[2]};
            out.items[kTtTdbItem] = Item{more[3], more[4], more[5]};
        }
        const int general = general_record_doubles(out.items);
        if (general == 0 || static_cast<std::size_t>(general) * 8 < in.offset()) {
            triples_ok = false;
        } else {
            record_doubles = general;
        }
        in.seek(kFixedHeaderBytes);
    }
    out.record_doubles = record_doubles;

    // The rest of record 1, then record 2 (the constants; as many as the exported copy
    // holds).  A refused set of triples is reported after these, on the DE405 length.
    const std::size_t record_bytes = static_cast<std::size_t>(record_doubles) * 8;
    if (record_doubles == kRecordDoubles) {
        if (!in.next(h.buffer, kRestOfHeaderDoubles)) return kLoadShortRecord1;
    } else if (in.have() < record_bytes) {
        return kLoadShortRecord1;
    }
    if (!in.seek(record_bytes)) return kLoadShortRecord2;
    const std::size_t constants = std::min<std::size_t>(record_doubles, kRecordDoubles);
    if (in.have() < 2 * record_bytes || !in.next(h.buffer, constants)) return kLoadShortRecord2;
    if (out.swapped) swap_doubles(h.buffer, constants);
    const std::size_t named = ncon > 0 ? static_cast<std::size_t>(ncon) : 0;
    read_masses(cnam, h.buffer, std::min(constants, named), out.masses);
    if (!triples_ok) return kLoadBadHeader;
    return kLoadOk;
}

}  // namespace telva::ephem
