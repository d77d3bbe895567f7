// The DAF container of NAIF kernels: the file record, the chain of summary records and
// bounds-checked positioned reads of the double-precision words.
//
// Layout, in records of 1024 bytes: record 1 is the file record (the identification word
// "DAF/SPK " or "NAIF/DAF", ND and NI the numbers of doubles and of integers in a summary,
// the internal name, the first and last summary record, the first free address, and the
// format word "BIG-IEEE" or "LTL-IEEE", the byte order of every number in the file).  A
// summary record holds the next and previous summary record and the summary count (as
// doubles), then the summaries: ND doubles followed by NI integers packed two to a double;
// the name record after it holds the segments' names (not read here).  Addresses count
// doubles from 1 at the file's first byte.
//
// Hostile-file rules: every count, record number and address is checked against the file's
// size before it is used; the summary chain visits each record once at most (a chain that
// comes back to a record, itself included, is refused there, whatever the file's size);
// every read is a positioned read of a checked range, so any number of threads and forked
// children can read one descriptor.
#pragma once

#include <cstddef>
#include <vector>

namespace telva::ephem {

// The start of a DAF file (its identification word), from its first 8 bytes.
bool is_daf(const char *first_bytes, std::size_t n);

// One summary of an SPK kernel (ND 2, NI 6).
struct DafSummary {
    double start = 0.0;  // first epoch, seconds of TDB from J2000
    double end = 0.0;    // last epoch
    int target = 0;      // NAIF id of the body
    int centre = 0;      // NAIF id of the centre
    int frame = 0;       // NAIF frame id (1 the mean equator and equinox of J2000)
    int type = 0;        // segment type
    long long begin = 0;  // first address of the segment's data (1-based, doubles)
    long long last = 0;   // last address
};

class DafFile {
public:
    // Reads the file record and every summary of the open file fd (not owned; it must stay
    // open while this is used).  Returns 0 or a TELVA_EPH_LOAD_DAF_* status (telva_ephem.h).
    int open(int fd);

    // Reads count doubles from address (1-based) into dest in host order.  False when the
    // range leaves the file or the read fails.
    bool read(long long address, std::size_t count, double *dest) const;

    const std::vector<DafSummary> &summaries() const { return summaries_; }
    long long words() const { return words_; }  // whole doubles in the file

private:
    int fd_ = -1;
    bool swapped_ = false;
    long long words_ = 0;
    std::vector<DafSummary> summaries_;
};

}  // namespace telva::ephem
