// Layout of a binary DE405 ephemeris file, as the reader takes it in, and the plain values
// the reader hands around: an item's triple, a data record, the record a context holds.
// Other JPL layouts (another record length, items 13 and 14) are described in de_layout.hpp.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "telva.h"

namespace telva::ephem {

constexpr int kRecordDoubles = 1018;                      // doubles per record (DE405)
constexpr std::size_t kRecordBytes = kRecordDoubles * 8;  // 8144 bytes per record
constexpr int kItems = 12;                                // item triples in the header
constexpr int kWorkDoubles = 50;                          // K x N of one granule at most
constexpr int kRequiredDenum = 405;
// Record capacity for every JPL layout the reader takes (DE405 and DE4xx: 1018, DE200: 826,
// the files with TT-TDB somewhat more); the file's own length is the reader's record_doubles.
constexpr int kMaxRecordDoubles = 2048;

// Byte sizes of the header fields of record 1, in file order.
constexpr std::size_t kTitleBytes = 252;
constexpr std::size_t kNamesBytes = 2400;
constexpr std::size_t kRestOfHeaderDoubles = 661;  // completes record 1 after byte 2856

// Items of the file: 0..10 bodies (9 the geocentric Moon, 10 the Sun), 11 the nutations,
// 12 the librations (the triple kept in lpt), 13 the lunar mantle angular velocity and 14
// TT-TDB (the two items of the DE43x and later files; absent elsewhere, triple 0 0 0).
constexpr int kSunItem = 10;
constexpr int kEmbItem = 2;
constexpr int kMoonItem = 9;
constexpr int kNutationItem = 11;
constexpr int kLibrationItem = 12;
constexpr int kMantleItem = 13;
constexpr int kTtTdbItem = 14;
constexpr int kAllItems = 15;

// Components per item: two nutation angles, one TT-TDB, three for everything else.
constexpr int components_of(int item) {
    return item == kNutationItem ? 2 : (item == kTtTdbItem ? 1 : 3);
}

// Result of making the held record cover a date.  The values are the status codes of
// jpleph and solarsystem (see telva.h).
enum class Access : int {
    ok = 0,
    not_loaded = TELVA_EPH_NOT_LOADED,      // no file, or the load failed
    out_of_range = TELVA_EPH_OUT_OF_RANGE,  // date not finite or outside the file's span
    read_failed = TELVA_EPH_READ_FAILED,    // read failed, or the record is unusable
};

// One item's accepted triple: 1-based first coefficient, coefficients per component,
// granules per record.
struct Item {
    int start = 0;
    int n = 0;
    int g = 0;
};
using Items = std::array<Item, kAllItems>;  // 0..11 from ipt, 12 from lpt, 13 and 14 after

using Record = std::array<double, kMaxRecordDoubles>;

// What a context keeps of an SPK kernel (spk.hpp): the last record read of each of up to
// kSpkSlots segments, so that dates close together cost no read.  Segment i goes to slot
// i % slots and its record to coeff[slot * stride ...] of the holder, where stride is the
// kernel's longest record and slots = min(kSpkSlots, kMaxRecordDoubles / stride) (at least
// 6); the state computed does not depend on what is kept.
constexpr int kSpkSlots = 32;
constexpr int kSpkMaxRecordDoubles = 2 + 6 * kWorkDoubles;  // a type 3 record of degree 49
static_assert(6 * kSpkMaxRecordDoubles <= kMaxRecordDoubles, "six slots share the record");
struct SpkSlot {
    int segment = -1;       // segment index in the kernel; -1 when the slot is empty
    long long record = -1;  // record index in that segment
};

// The one data record a context holds: a copy of file bytes and where it came from.
struct HeldRecord {
    Record coeff{};            // the record's doubles
    double t_beg = 0.0;        // its first date (TDB Julian date); 0 when none is held
    double t_end = 0.0;        // its last date
    double t_span = 0.0;       // t_end - t_beg, days
    bool held = false;         // coeff holds a record that may be evaluated
    long long index = 0;       // 0-based index of the held data record in the file
    long long reads = 0;       // data records read into this holder since its file was loaded
    std::array<SpkSlot, kSpkSlots> spk{};  // records of an SPK kernel kept in coeff
};

// The rule of a held record: a record serves every date inside it alike, so the record held
// answers a date as the record a fresh reader takes (the file's first one, then whatever
// covers the date) would, except for a date exactly on the boundary of two records: the
// record held serves it, while a fresh reader takes the earlier one, and the two differ in
// the last bits.  Dates within this many days of a boundary of the held record's grid count
// as near it (the date itself, or one light time before it: at most a third of a day for the
// bodies of the file).
constexpr double kNearRecordBoundary = 1.0;

// Whether h answers requests at and around the date tjd (TT or TDB Julian date) as a fresh
// reader would.  A reader holding the first record is a fresh one; a NaN date is never
// answered as fresh (which costs only a read).
inline bool serves_as_fresh(const HeldRecord &h, double tjd) {
    if (!(h.held && h.index > 0 && h.t_span > 0.0)) return true;
    const double into = std::fmod(tjd - h.t_beg, h.t_span);
    const double from_start = into < 0.0 ? into + h.t_span : into;
    return from_start > kNearRecordBoundary && from_start < h.t_span - kNearRecordBoundary;
}

// The masses of the bodies a file's ephemeris was integrated with, GM in AU^3/day^2, by the
// bodies of Ephemeris::states (0..8 Mercury .. Pluto with 2 the Earth, 9 the Moon, 10 the
// Sun), and the three largest asteroids: the header constants of a DE file where it has them
// (GM1 .. GM9, GMB with EMRAT, GMS, MA0001, MA0002, MA0004), those of DE405 for an SPK
// kernel (which carries none) and for any constant a header lacks.
struct Masses {
    std::array<double, 11> body{};
    double ceres = 0.0, pallas = 0.0, vesta = 0.0;

    // The Earth and the Moon from the Earth-Moon barycentre's GM and the Earth/Moon ratio.
    void set_earth_moon(double gm_emb, double emrat) {
        body[2] = gm_emb * emrat / (1.0 + emrat);
        body[9] = gm_emb / (1.0 + emrat);
    }
    // DE405's header constants.
    static Masses de405() {
        Masses m;
        m.body = {4.912547451450812e-11, 7.243452486162703e-10, 0.0, 9.549535105779258e-11,
                  2.8253459095242264e-07, 8.459715185680659e-08, 1.2920249167819694e-08,
                  1.5243589007842763e-08, 2.1886997654259697e-12, 0.0, 2.959122082855911e-04};
        m.set_earth_moon(8.997011346712499e-10, 81.30056);
        m.ceres = 1.390787378942278e-13;
        m.pallas = 2.959122082855911e-14;
        m.vesta = 3.846858707712684e-14;
        return m;
    }
};

// Copies of the header fields that the library exports (ss, jplau, em_ratio, buffer, ipt,
// lpt), as one value.
struct HeaderCopies {
    double ss[3];
    double jplau;
    double em_ratio;
    double buffer[kRecordDoubles];
    int ipt[3][kItems];
    int lpt[3];
};

}  // namespace telva::ephem
