// The ephemeris file reader: opens a binary DE405 file, takes in its header, holds one data
// record and replaces it as requested dates move, and evaluates the Chebyshev series of the
// held record.
//
// Safety rules of this reader, beyond the plain file layout:
//   - the loader accepts a header only when every item triple lies inside a record, fits the
//     working arrays (K x N <= 50) and has N >= 1 and G >= 1, and when the first data record
//     has a positive, finite span; the evaluators use a private copy of the accepted triples,
//     so a caller that writes into the exported ipt/lpt cannot make them read out of bounds;
//   - a date that is not finite, or that the file does not cover, is refused before any
//     float-to-integer conversion or seek; a failed seek, a short read, or a record that does
//     not cover the requested date leaves no record held, and the request fails.
#include "ephemeris/ephem_read.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/messages.hpp"

static_assert(sizeof(int) == 4, "the file's integers are 32-bit and are read into int");
static_assert(sizeof(double) == 8, "the file's doubles are IEEE 754 binary64");

// Header copies of the open ephemeris file, exported for callers of the shared library.
double ss[3];
double jplau;
double em_ratio;
double buffer[1018];
int ipt[3][12];
int lpt[3];

namespace telva::ephem {
namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One item's accepted triple: 1-based first coefficient, coefficients per component,
// granules per record.
struct Item {
    int start = 0;
    int n = 0;
    int g = 0;
};

struct Reader {
    FilePtr file;
    std::array<double, kRecordDoubles> coeff{};  // the held data record
    double t_beg = 0.0;                           // its first date (TDB Julian date)
    double t_end = 0.0;                           // its last date
    double t_span = 0.0;                          // t_end - t_beg, days
    std::array<Item, kItems + 1> items{};         // 0..11 from ipt, 12 from lpt
    bool loaded = false;       // header and first data record accepted
    bool held = false;         // coeff holds a record that may be evaluated
    long long held_index = 0;  // 0-based index of the held data record
    long long records = 0;     // data records in the file
    double first_beg = 0.0;    // first date of data record 0
    double first_span = 0.0;   // span of data record 0, the span of every record
    long long reads = 0;       // data records read since the load began
};

Reader g_reader;

// Loader statuses (see telva.h).
constexpr int kLoadOk = TELVA_EPH_LOAD_OK;
constexpr int kLoadOpenOrDenum = TELVA_EPH_LOAD_OPEN_OR_DENUM;
constexpr int kLoadBadHeader = TELVA_EPH_LOAD_BAD_HEADER;
constexpr int kLoadNoData = TELVA_EPH_LOAD_NO_DATA;

template <typename T>
bool read_exact(std::FILE *f, T *dest, std::size_t count) {
    return std::fread(dest, sizeof(T), count, f) == count;
}

bool triple_fits(const Item &it, int k) {
    if (it.start < 1 || it.n < 1 || it.g < 1) return false;
    if (static_cast<long long>(k) * it.n > kWorkDoubles) return false;
    const long long last = static_cast<long long>(it.start) - 1 +
                           static_cast<long long>(it.g) * k * it.n;
    return last <= kRecordDoubles;
}

void drop_record(Reader &r) {
    r.held = false;
    r.t_beg = r.t_end = r.t_span = 0.0;
}

// Reads data record index into the held record and checks that it covers time.
Access read_record(Reader &r, long long index, double time) {
    const long long byte_pos = (2 + index) * static_cast<long long>(kRecordBytes);
    if (std::fseek(r.file.get(), static_cast<long>(byte_pos), SEEK_SET) != 0 ||
        !read_exact(r.file.get(), r.coeff.data(), r.coeff.size())) {
        drop_record(r);
        return Access::read_failed;
    }
    ++r.reads;
    r.t_beg = r.coeff[0];
    r.t_end = r.coeff[1];
    r.t_span = r.t_end - r.t_beg;
    // A record that does not cover the date (a file whose records are not contiguous and of
    // equal span) or that has no usable span is not evaluated.
    if (!(std::isfinite(r.t_span) && r.t_span > 0.0 && r.t_beg <= time && time <= r.t_end)) {
        drop_record(r);
        return Access::read_failed;
    }
    r.held = true;
    r.held_index = index;
    return Access::ok;
}

// Finds and reads the record that covers time.  With a record held, the step from it is
// counted in whole record spans: a date k spans before t_beg loads the record that begins
// at that date, one k spans after t_end the record that ends there, and a date inside the
// held record rereads it.
Access read_covering(Reader &r, double time) {
    if (!r.loaded) return Access::not_loaded;
    if (!std::isfinite(time)) return Access::out_of_range;
    const double last = r.first_beg + static_cast<double>(r.records) * r.first_span;
    if (time < r.first_beg || time > last) return Access::out_of_range;

    double index;
    if (r.held) {
        double offset = 0.0;
        if (r.t_beg > time) {
            offset = -std::ceil((r.t_beg - time) / r.t_span);
        } else if (time > r.t_end) {
            offset = std::ceil((time - r.t_end) / r.t_span);
        }
        index = static_cast<double>(r.held_index) + offset;
    } else {
        index = std::ceil((time - r.first_beg) / r.first_span) - 1.0;
    }
    // The date lies inside the file, so only rounding can put the index outside; the clamp
    // keeps the seek inside the file and the coverage check after the read has the last word.
    const double max_index = static_cast<double>(r.records - 1);
    if (!(index >= 0.0)) index = 0.0;
    if (index > max_index) index = max_index;
    return read_record(r, static_cast<long long>(index), time);
}

// The granule (0-based) of a record divided into g granules that holds time, and the
// normalised time in it.
struct Granule {
    int index;
    double tc;  // normalised time, -1 .. +1
};

inline Granule select_granule(const Reader &r, int g, double time) {
    if (g == 1) return {0, 2.0 * (time - r.t_beg) / r.t_span - 1.0};
    const double t_sub = r.t_span / g;
    // Strict comparison: a date on an inner boundary belongs to the earlier granule.
    for (int j = g; j >= 1; --j) {
        const double t_break = (j - 1) * t_sub + r.t_beg;
        if (time > t_break) return {j - 1, 2.0 * (time - t_break) / t_sub - 1.0};
    }
    return {0, 2.0 * (time - r.t_beg) / t_sub - 1.0};
}

inline const double *granule_coefficients(const Reader &r, const Item &it, int k, int index) {
    return r.coeff.data() + (it.start - 1) + static_cast<std::ptrdiff_t>(index) * k * it.n;
}

// Chebyshev polynomial values and their derivatives with respect to tc, degrees 0 .. n-1.
struct Polynomials {
    std::array<double, kWorkDoubles> cp;
    std::array<double, kWorkDoubles> up;
};

inline void make_polynomials(double tc, int n, Polynomials &p) {
    p.cp[0] = 1.0;
    p.cp[1] = tc;
    p.cp[2] = 2.0 * tc * tc - 1.0;
    p.up[0] = 0.0;
    p.up[1] = 1.0;
    p.up[2] = 4.0 * tc;
    for (int k = 3; k < n; ++k) {
        p.cp[k] = 2.0 * tc * p.cp[k - 1] - p.cp[k - 2];
        p.up[k] = 2.0 * tc * p.up[k - 1] + 2.0 * p.cp[k - 1] - p.up[k - 2];
    }
}

// Position and velocity of a three-component item from its granule's coefficients:
// descending sums of the polynomial values and of their derivatives.
inline void sum_state(const Reader &r, const Item &it, const double *a, const Polynomials &p,
                      stateType &out) {
    const int n = it.n;
    // The three components in one pass: six independent sums, each still accumulated from
    // the highest degree down.
    const double *ax = a;
    const double *ay = a + n;
    const double *az = a + 2 * n;
    double px = 0.0, py = 0.0, pz = 0.0;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        px += ax[k] * p.cp[k];
        py += ay[k] * p.cp[k];
        pz += az[k] * p.cp[k];
        sx += ax[k] * p.up[k];
        sy += ay[k] * p.up[k];
        sz += az[k] * p.up[k];
    }
    out.Position[0] = px + ax[0] * p.cp[0];
    out.Position[1] = py + ay[0] * p.cp[0];
    out.Position[2] = pz + az[0] * p.cp[0];
    // d/dt in seconds: the granule's half-length in days is t_span / (2 G).
    const double g = static_cast<double>(it.g);
    const double vel_div = r.t_span * 86400.0;
    out.Velocity[0] = (2.0 * sx * g) / vel_div;
    out.Velocity[1] = (2.0 * sy * g) / vel_div;
    out.Velocity[2] = (2.0 * sz * g) / vel_div;
}

void evaluate_state(const Reader &r, const Item &it, double time, stateType &out) {
    const Granule gr = select_granule(r, it.g, time);
    Polynomials p;
    make_polynomials(gr.tc, it.n, p);
    sum_state(r, it, granule_coefficients(r, it, 3, gr.index), p, out);
}

// Values of a K-component item, ascending sums; no derivative.
void evaluate_values(const Reader &r, const Item &it, int k, double time, double *out) {
    const Granule gr = select_granule(r, it.g, time);
    const int n = it.n;
    const double tc = gr.tc;
    const double *coeff = granule_coefficients(r, it, k, gr.index);
    for (int i = 0; i < k; ++i) {
        const double *a = coeff + i * n;
        if (n == 1) {
            out[i] = a[0];
            continue;
        }
        double v = a[1] * tc + a[0];
        double c2 = 1.0;
        double c1 = tc;
        for (int j = 2; j < n; ++j) {
            const double c = 2.0 * tc * c1 - c2;
            v += c * a[j];
            c2 = c1;
            c1 = c;
        }
        out[i] = v;
    }
}

}  // namespace

int load(const char *file_name) {
    Reader &r = g_reader;
    r.file.reset();
    r.loaded = false;
    drop_record(r);
    r.records = 0;
    r.first_beg = r.first_span = 0.0;
    r.reads = 0;

    std::FILE *f = file_name ? std::fopen(file_name, "rb") : nullptr;
    if (!f) {
        telva::message("\n Unable to open ephemeris file: %s.\n", file_name ? file_name : "");
        return kLoadOpenOrDenum;
    }
    r.file.reset(f);

    std::array<char, kTitleBytes> ttl;
    if (!read_exact(f, ttl.data(), ttl.size())) return 2;
    std::array<char, kNamesBytes> cnam;
    if (!read_exact(f, cnam.data(), cnam.size())) return 3;
    if (!read_exact(f, ss, 3)) return 4;
    std::int32_t ncon;
    if (!read_exact(f, &ncon, 1)) return 5;
    if (!read_exact(f, &jplau, 1)) return 7;
    if (!read_exact(f, &em_ratio, 1)) return 8;
    for (int i = 0; i < kItems; ++i) {
        for (int j = 0; j < 3; ++j) {
            std::int32_t v;
            if (!read_exact(f, &v, 1)) return 9;
            ipt[j][i] = v;
        }
    }
    std::int32_t denum;
    if (!read_exact(f, &denum, 1)) return 10;
    std::array<std::int32_t, 3> lib;
    if (!read_exact(f, lib.data(), lib.size())) return 11;
    for (int j = 0; j < 3; ++j) lpt[j] = lib[j];
    if (!read_exact(f, buffer, kRestOfHeaderDoubles)) return 12;
    if (!read_exact(f, buffer, kRecordDoubles)) return 13;

    for (int i = 0; i < kItems; ++i) r.items[i] = Item{ipt[0][i], ipt[1][i], ipt[2][i]};
    r.items[kLibrationItem] = Item{lpt[0], lpt[1], lpt[2]};
    for (int i = 0; i <= kLibrationItem; ++i) {
        if (!triple_fits(r.items[i], components_of(i))) return kLoadBadHeader;
    }

    // The data records that the file holds, whole ones only.
    if (std::fseek(f, 0, SEEK_END) != 0) return kLoadNoData;
    const long size = std::ftell(f);
    if (size < 0) return kLoadNoData;
    r.records = (static_cast<long long>(size) - 2 * static_cast<long long>(kRecordBytes)) /
                static_cast<long long>(kRecordBytes);
    if (r.records < 1 || std::fseek(f, static_cast<long>(2 * kRecordBytes), SEEK_SET) != 0 ||
        !read_exact(f, r.coeff.data(), r.coeff.size())) {
        r.records = 0;
        return kLoadNoData;
    }
    ++r.reads;
    r.t_beg = r.coeff[0];
    r.t_end = r.coeff[1];
    r.t_span = r.t_end - r.t_beg;
    if (!(std::isfinite(r.t_beg) && std::isfinite(r.t_span) && r.t_span > 0.0)) {
        drop_record(r);
        r.records = 0;
        return kLoadNoData;
    }
    r.first_beg = r.t_beg;
    r.first_span = r.t_span;
    r.held = true;
    r.held_index = 0;
    r.loaded = true;

    if (denum != kRequiredDenum) {
        telva::message("\n Opened wrong file: %s for ephemeris: %d.\n", file_name, kRequiredDenum);
        return kLoadOpenOrDenum;
    }
    return kLoadOk;
}

bool loaded() { return g_reader.loaded; }

Access require_record(double time) {
    Reader &r = g_reader;
    if (r.held && r.t_beg <= time && time <= r.t_end) return Access::ok;
    return read_covering(r, time);
}

void state_from_held(double time, int item, stateType &out) {
    evaluate_state(g_reader, g_reader.items[item], time, out);
}

void two_states_from_held(double time, int item_a, stateType &out_a, int item_b, stateType &out_b) {
    const Reader &r = g_reader;
    const Item &a = r.items[item_a];
    const Item &b = r.items[item_b];
    if (a.g != b.g) {
        evaluate_state(r, a, time, out_a);
        evaluate_state(r, b, time, out_b);
        return;
    }
    // Same granules, same normalised time: one set of polynomials serves both items.
    const Granule gr = select_granule(r, a.g, time);
    Polynomials p;
    make_polynomials(gr.tc, a.n > b.n ? a.n : b.n, p);
    sum_state(r, a, granule_coefficients(r, a, 3, gr.index), p, out_a);
    sum_state(r, b, granule_coefficients(r, b, 3, gr.index), p, out_b);
}

HeldRecord held_record() { return {g_reader.t_beg, g_reader.t_end, g_reader.reads}; }

FileSpan file_span() {
    const Reader &r = g_reader;
    if (!r.loaded) return {0.0, 0.0};
    return {r.first_beg, r.first_beg + static_cast<double>(r.records) * r.first_span};
}

void reset_reader_for_tests() {
    g_reader.file.reset();
    g_reader = Reader{};
    std::memset(ss, 0, sizeof ss);
    jplau = 0.0;
    em_ratio = 0.0;
    std::memset(buffer, 0, sizeof buffer);
    std::memset(ipt, 0, sizeof ipt);
    std::memset(lpt, 0, sizeof lpt);
}

}  // namespace telva::ephem

using telva::ephem::Access;

extern "C" {

int Initialize_Ephemeris_64(const char *fileName) { return telva::ephem::load(fileName); }

int Initialize_Ephemeris(const char *fileName) { return Initialize_Ephemeris_64(fileName); }

void Read_Coefficients(double Time) { telva::ephem::read_covering(telva::ephem::g_reader, Time); }

void Interpolate_State(double Time, int Target, stateType *Planet) {
    if (Target < 0 || Target > 10) {
        telva::message("\n This function does not compute nutations or librations.\n");
        return;
    }
    if (!Planet || telva::ephem::require_record(Time) != Access::ok) return;
    telva::ephem::state_from_held(Time, Target, *Planet);
}

void Interpolate_Position(double Time, int Target, double *Position) {
    if (Target < 0 || Target > 10) {
        telva::message("\n This function does not compute nutations or librations.\n");
        return;
    }
    if (!Position || telva::ephem::require_record(Time) != Access::ok) return;
    const auto &r = telva::ephem::g_reader;
    telva::ephem::evaluate_values(r, r.items[Target], 3, Time, Position);
}

void Interpolate_Nutation(double Time, int Target, double *Nutation) {
    if (Target != telva::ephem::kNutationItem) {
        telva::message("\n This function only computes nutations.\n");
        return;
    }
    if (!Nutation || telva::ephem::require_record(Time) != Access::ok) return;
    const auto &r = telva::ephem::g_reader;
    telva::ephem::evaluate_values(r, r.items[Target], 2, Time, Nutation);
}

void Interpolate_Libration(double Time, int Target, double *Libration) {
    if (Target != telva::ephem::kLibrationItem) {
        telva::message("\n This function only computes librations.\n");
        return;
    }
    if (!Libration || telva::ephem::require_record(Time) != Access::ok) return;
    const auto &r = telva::ephem::g_reader;
    telva::ephem::evaluate_values(r, r.items[Target], 3, Time, Libration);
}

}  // extern "C"
