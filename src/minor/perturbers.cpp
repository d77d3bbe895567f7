// The perturbers of a minor body from the ephemeris source (see perturbers.hpp).
#include "minor/perturbers.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/constants.hpp"
#include "ephemeris/ephemeris.hpp"
#include "telva_minor.h"

namespace telva::minor {

// The table of one thread's dates (see `table` below).
struct PerturberTable {
    struct Entry {
        double t = NAN;  // the date (NaN: empty, equal to no date)
        Perturbers::At at;
    };
    // The Sun alone at the dates of the fitting nodes and the ends of the segments (one in
    // six of the dates read): 2^12 of them (200 kB) in a table of their own, so that they
    // take no room from the steps' dates.
    struct SunEntry {
        double t = NAN;
        State s;
    };
    std::weak_ptr<const ephem::Ephemeris> file;
    std::uint64_t generation = 0;  // counts the times the table was emptied for a file
    std::vector<Entry> entries;
    std::vector<SunEntry> suns;
    std::unique_ptr<ephem::HeldRecord> held;  // the thread's record of the file (8 KiB)
};

namespace {

// The source's body of each perturber, in the perturbers' order.
constexpr int kBodies[Perturbers::kCount] = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8, 10};

// The dates last read on this thread, direct-mapped by the bits of the date: 2^16 of them
// (19 MB), room for some 70 years of one epoch's steps of 4 days (ten dates a step); bodies
// integrated back to 1965 from a 2022 epoch find two dates in three already read (with 2^14,
// one in three).  Its file is held weakly: a table of a file that is gone (or of another
// file) is emptied before use, and the weak hold keeps the file's control block, so a new
// file cannot pass for the old one.
constexpr int kTableBits = 16;
constexpr int kSunTableBits = 12;
using Table = PerturberTable;
thread_local Table table;

std::size_t slot_of(double t, int table_bits = kTableBits) {
    std::uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - table_bits));
}

bool same_file(const std::weak_ptr<const ephem::Ephemeris> &a, const std::shared_ptr<const ephem::Ephemeris> &b) {
    return !a.owner_before(b) && !b.owner_before(a) && !a.expired();
}

// This thread's table, of the file e (emptied first when it was of another).
Table &table_of(const std::shared_ptr<const ephem::Ephemeris> &e) {
    Table &tb = table;
    if (!same_file(tb.file, e)) {
        tb.entries.assign(std::size_t{1} << kTableBits, Table::Entry{});
        tb.suns.assign(std::size_t{1} << kSunTableBits, Table::SunEntry{});
        if (!tb.held) tb.held = std::make_unique<ephem::HeldRecord>();
        *tb.held = ephem::HeldRecord{};
        tb.file = e;
        ++tb.generation;
    }
    return tb;
}

// The n bodies at t from the file, as a fresh reader reads them: a date the held record does
// not hold strictly inside (a record's boundary dates among them, which two records answer)
// is read with no record held, so the record chosen depends on the date alone.  The polynomials
// of a body do not depend on the other bodies read with it, so the Sun read alone has the
// bits of the Sun read with the others.
int read(const ephem::Ephemeris &e, ephem::HeldRecord &held, double t, const int *bodies, int n,
         unsigned velocities, stateType *s) {
    if (!(held.held && t > held.t_beg && t < held.t_end)) ephem::drop_record(held);
    const ephem::Access a = e.states(held, t, 0.0, bodies, n, s, velocities);
    if (a == ephem::Access::out_of_range) return TELVA_MINOR_OUT_OF_RANGE;
    if (a != ephem::Access::ok) return TELVA_MINOR_NO_EPHEMERIS;
    return TELVA_MINOR_OK;
}

int read(const ephem::Ephemeris &e, ephem::HeldRecord &held, double t, Perturbers::At &out) {
    stateType s[Perturbers::kCount];
    if (const int st = read(e, held, t, kBodies, Perturbers::kCount, 1u << Perturbers::kSun, s)) return st;
    const double au = e.km_per_au();
    for (std::size_t b = 0; b < Perturbers::kCount; ++b)
        for (std::size_t k = 0; k < 3; ++k) out.pos[b][k] = s[b].Position[k] / au;
    for (std::size_t k = 0; k < 3; ++k) out.sun_velocity[k] = s[Perturbers::kSun].Velocity[k] * kSecondsPerDay / au;
    return TELVA_MINOR_OK;
}

}  // namespace

Perturbers::Perturbers(std::shared_ptr<const ephem::Ephemeris> e) : e_(std::move(e)) {
    for (std::size_t i = 0; i < kCount; ++i) gm_[i] = e_->masses().body[static_cast<std::size_t>(kBodies[i])];
}

const ephem::Masses &Perturbers::masses() const { return e_->masses(); }

int Perturbers::at(double t, const At *&out) const {
    // This thread's table, found once and kept while it stays the table of e_ (its
    // generation unchanged): e_ holds the file, so the table cannot pass to another file of
    // the same address in between.
    if (!cached_ || cached_->generation != generation_) {
        cached_ = &table_of(e_);
        generation_ = cached_->generation;
    }
    Table &tb = *cached_;
    Table::Entry &slot = tb.entries[slot_of(t)];
    if (slot.t != t) {
        slot.t = NAN;
        if (const int s = read(*e_, *tb.held, t, slot.at)) return s;
        slot.t = t;
    }
    out = &slot.at;
    return TELVA_MINOR_OK;
}

int Perturbers::sun(const std::shared_ptr<const ephem::Ephemeris> &e, double t, State &out) {
    Table &tb = table_of(e);
    Table::SunEntry &slot = tb.suns[slot_of(t, kSunTableBits)];
    if (slot.t != t) {
        slot.t = NAN;
        stateType s;
        if (const int st = read(*e, *tb.held, t, &kBodies[kSun], 1, 1u, &s)) return st;
        const double au = e->km_per_au();
        for (std::size_t k = 0; k < 3; ++k) {
            slot.s.r[k] = s.Position[k] / au;
            slot.s.v[k] = s.Velocity[k] * kSecondsPerDay / au;
        }
        slot.t = t;
    }
    out = slot.s;
    return TELVA_MINOR_OK;
}

}  // namespace telva::minor
