// The ephemeris source (Ephemeris) and its DE implementation (DeFile); the SPK one is in
// spk.hpp (SpkFile).
#pragma once

#include <array>
#include <memory>

#include "common/constants.hpp"
#include "ephemeris/ephem_types.hpp"

namespace telva::ephem {

class SpkKernel;

// Loader statuses (see telva.h).
constexpr int kLoadOk = TELVA_EPH_LOAD_OK;
constexpr int kLoadOpenOrDenum = TELVA_EPH_LOAD_OPEN_OR_DENUM;
constexpr int kLoadShortTitle = TELVA_EPH_LOAD_SHORT_TITLE;
constexpr int kLoadShortNames = TELVA_EPH_LOAD_SHORT_NAMES;
constexpr int kLoadShortSs = TELVA_EPH_LOAD_SHORT_SS;
constexpr int kLoadShortNcon = TELVA_EPH_LOAD_SHORT_NCON;
constexpr int kLoadShortAu = TELVA_EPH_LOAD_SHORT_AU;
constexpr int kLoadShortEmrat = TELVA_EPH_LOAD_SHORT_EMRAT;
constexpr int kLoadShortIpt = TELVA_EPH_LOAD_SHORT_IPT;
constexpr int kLoadShortDenum = TELVA_EPH_LOAD_SHORT_DENUM;
constexpr int kLoadShortLpt = TELVA_EPH_LOAD_SHORT_LPT;
constexpr int kLoadShortRecord1 = TELVA_EPH_LOAD_SHORT_RECORD1;
constexpr int kLoadShortRecord2 = TELVA_EPH_LOAD_SHORT_RECORD2;
constexpr int kLoadBadHeader = TELVA_EPH_LOAD_BAD_HEADER;
constexpr int kLoadNoData = TELVA_EPH_LOAD_NO_DATA;

// An ephemeris source: what an opened file gives, whatever its format (a JPL DE binary,
// DeFile; an SPK kernel, SpkFile): the bodies' states at a date of two parts, the span, the
// AU, the masses and, where the file has it, TT-TDB.  Immutable once opened, so any number
// of contexts on any threads (and forked children) may share one; each reads into its own
// HeldRecord with positioned reads, so no file offset is shared.
class DeFile;
class Ephemeris {
public:
    // Opens and loads the named file (the body of Initialize_Ephemeris_64); the format is
    // told from the first bytes.  status is the loader status; the header fields read are
    // written into header one by one, so after a failure it keeps what was read.  Returns
    // the source when the file was accepted (also a DE file of another ephemeris number,
    // status 1: the file is used all the same), otherwise null.  Prints the loader's two
    // messages.
    static std::shared_ptr<const Ephemeris> open(const char *file_name, int &status,
                                                 HeaderCopies &header);

    virtual ~Ephemeris();
    Ephemeris(const Ephemeris &) = delete;
    Ephemeris &operator=(const Ephemeris &) = delete;

    int status() const { return status_; }  // kLoadOk, or kLoadOpenOrDenum (denum not 405)

    // The first and the last date the file covers.
    double first_date() const { return first_; }
    double last_date() const { return last_; }

    // Kilometres per AU of the file: a DE header's AU where it is finite and positive,
    // otherwise (an SPK kernel, which has none) that of DE405 (common/constants.hpp).
    double km_per_au() const { return km_per_au_; }

    const Masses &masses() const { return masses_; }

    // The bodies: 0..8 Mercury .. Pluto (2 the Earth), 9 the Moon, 10 the Sun (jpleph's
    // targets).
    static constexpr int kBodies = 11;

    // Barycentric states of the n bodies at tdb + tdb_low (TDB Julian date of two parts,
    // |tdb_low| well below a day; the record is chosen by tdb) into out, km and km/s, reading
    // through h.  The one exit of every state a file gives: a state that is not finite or not
    // physical (beyond kMaxKm of the barycentre, or faster than light) is refused as a record
    // that cannot be read, and on any failure nothing is written.  velocities: bit i set for
    // each out[i] whose velocity is wanted; the others get their positions alone (the same
    // bits) and a velocity of 0, which saves the derivative series.
    static constexpr unsigned kAllVelocities = ~0u;
    Access states(HeldRecord &h, double tdb, double tdb_low, const int *bodies, int n,
                  stateType *out, unsigned velocities = kAllVelocities) const;
    Access state(HeldRecord &h, double tdb, double tdb_low, int body, stateType &out) const {
        return states(h, tdb, tdb_low, &body, 1, &out);
    }

    // TT-TDB (seconds) at tdb from a file that has it (a DE file of ephemeris number 430
    // and later); has_tt_minus_tdb() false otherwise.
    virtual bool has_tt_minus_tdb() const { return false; }
    virtual Access tt_minus_tdb(HeldRecord &, double, double &) const { return Access::read_failed; }

    // Makes h as a fresh cursor on the file holds it (a DE file: its first data record).
    virtual void hold_first(HeldRecord &h) const = 0;

    // The DE file this is, for the functions of the DE records (Read_Coefficients,
    // Interpolate_*); null for a kernel.
    virtual const DeFile *de() const { return nullptr; }
    // The SPK kernel this is (spk.hpp), or null.
    virtual const SpkKernel *spk() const { return nullptr; }

    // A body farther than this from the barycentre (km, about 6,700 AU) is not a state of a
    // planetary ephemeris.
    static constexpr double kMaxKm = 1e12;
    // The check of every state a file gives, here and for the DE record functions: finite,
    // within kMaxKm of the barycentre and slower than light (km, km/s).  Finite coefficients
    // can still overflow, or make a body absurdly far or fast (a damaged file); such a state
    // is never handed out.
    static bool usable_state(const stateType &s);

protected:
    Ephemeris() = default;
    // The states before the exit's checks; out may be written on failure.
    virtual Access raw_states(HeldRecord &h, double tdb, double tdb_low, const int *bodies, int n,
                              stateType *out, unsigned velocities) const = 0;

    int status_ = kLoadOk;
    double first_ = 0.0;
    double last_ = 0.0;
    double km_per_au_ = kKmPerAuDe405;
    Masses masses_ = Masses::de405();
};

// A JPL DE binary: the descriptor, the accepted header and the first data record.  File
// I/O only: the Chebyshev arithmetic of its records is in ephem_read.
class DeFile final : public Ephemeris {
public:
    const Item &item(int i) const { return items_[i]; }

    void hold_first(HeldRecord &h) const override;

    // Finds and reads the record that covers time into h.  With a record held, the step
    // from it is counted in whole record spans: a date k spans before t_beg loads the record
    // that begins at that date, one k spans after t_end the record that ends there, and a
    // date inside the held record rereads it.  On failure h holds no record.
    Access read_covering(HeldRecord &h, double time) const;

    bool has_tt_minus_tdb() const override { return items_[kTtTdbItem].n > 0; }
    Access tt_minus_tdb(HeldRecord &h, double tdb, double &seconds) const override;
    const DeFile *de() const override { return this; }

    ~DeFile() override;
    DeFile() = default;  // made by Ephemeris::open

private:
    friend class Ephemeris;
    Access raw_states(HeldRecord &h, double tdb, double tdb_low, const int *bodies, int n,
                      stateType *out, unsigned velocities) const override;
    Access read_record(HeldRecord &h, long long index, double time) const;

    int fd_ = -1;
    Items items_{};
    int record_doubles_ = kRecordDoubles;  // doubles per record (de_layout.hpp)
    bool swapped_ = false;      // the file's numbers are of the other byte order
    long long records_ = 0;     // whole data records in the file
    double first_span_ = 0.0;   // span of data record 0, the span of every record
    Record first_record_{};     // data record 0
};

// Drops the record h holds (no record afterwards).
inline void drop_record(HeldRecord &h) {
    h.held = false;
    h.t_beg = h.t_end = h.t_span = 0.0;
}

}  // namespace telva::ephem
