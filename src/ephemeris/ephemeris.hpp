// An opened ephemeris file: the descriptor, the accepted header and the first data record.
// Immutable once opened, so any number of contexts on any threads (and forked children)
// may share one; each reads records into its own HeldRecord with positioned reads, so no
// file offset is shared.  File I/O only: the Chebyshev arithmetic is in ephem_read.
#pragma once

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

class Ephemeris {
public:
    // Opens and loads the named file (the body of Initialize_Ephemeris_64).  status is the
    // loader status; the header fields read are written into header one by one, so after a
    // failure it keeps what was read.  Returns the ephemeris when the header and the first
    // data record were accepted (also for another ephemeris number, status 1: the file is
    // used all the same), otherwise null.  Prints the loader's two messages.
    static std::shared_ptr<const Ephemeris> open(const char *file_name, int &status,
                                                 HeaderCopies &header);

    // Only open() makes an Ephemeris (the key's constructor is private to it).
    class Key {
        friend class Ephemeris;
        Key() {}
    };
    explicit Ephemeris(Key) {}
    ~Ephemeris();
    Ephemeris(const Ephemeris &) = delete;
    Ephemeris &operator=(const Ephemeris &) = delete;

    int status() const { return status_; }  // kLoadOk, or kLoadOpenOrDenum (denum not 405)
    const Item &item(int i) const { return items_[i]; }

    // The first and the last date the file covers.
    double first_date() const { return first_beg_; }
    double last_date() const { return last_; }

    // Kilometres per AU of the file: a DE header's AU where it is finite and positive,
    // otherwise (an SPK kernel, which has none) that of DE405 (common/constants.hpp).  The
    // states of jpleph are converted with it.
    double km_per_au() const { return km_per_au_; }

    // The SPK kernel the file is (spk.hpp), or null for a DE file.
    const SpkKernel *spk() const { return spk_.get(); }

    // Makes h hold the first data record, as the load left it (counts one read).
    void hold_first(HeldRecord &h) const;

    // Finds and reads the record that covers time into h.  With a record held, the step
    // from it is counted in whole record spans: a date k spans before t_beg loads the record
    // that begins at that date, one k spans after t_end the record that ends there, and a
    // date inside the held record rereads it.  On failure h holds no record.
    Access read_covering(HeldRecord &h, double time) const;

private:
    Access read_record(HeldRecord &h, long long index, double time) const;

    int fd_ = -1;
    int status_ = kLoadOk;
    Items items_{};
    int record_doubles_ = kRecordDoubles;  // doubles per record (de_layout.hpp)
    bool swapped_ = false;      // the file's numbers are of the other byte order
    long long records_ = 0;     // whole data records in the file
    double first_beg_ = 0.0;    // first date of data record 0
    double first_span_ = 0.0;   // span of data record 0, the span of every record
    double last_ = 0.0;         // first_beg_ + records_ x first_span_ (a kernel: its span's end)
    double km_per_au_ = kKmPerAuDe405;  // see km_per_au()
    Record first_{};            // data record 0
    std::shared_ptr<const SpkKernel> spk_;  // an SPK kernel: everything above but fd_ unused
};

// Drops the record h holds (no record afterwards).
inline void drop_record(HeldRecord &h) {
    h.held = false;
    h.t_beg = h.t_end = h.t_span = 0.0;
}

}  // namespace telva::ephem
