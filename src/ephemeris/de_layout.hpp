// The header of a JPL DE binary file of any layout (DE200 through DE441): the record length,
// the items present (13 to 15 of them), the byte order.
//
// Record 1 holds, in file order: the title (252 bytes), 400 constant names (6 bytes each),
// ss (3 doubles), the number of constants ncon, the AU, the Earth/Moon mass ratio, the 12
// item triples (36 int32), the ephemeris number, the libration triple; files of ephemeris
// number 430 and later then hold the names of constants 401..ncon and the triples of the
// lunar mantle angular velocity (item 13) and TT-TDB (item 14).  Record 2 holds the values
// of the constants.  Records are 2 + the sum of K x N x G over the items present doubles
// long (1018 for DE405).  A file written on a machine of the other byte order is
// recognised by its ephemeris number (1 to 100000 only when swapped, and the first item's
// start a coefficient of a record then) and read swapped.
//
// A file of ephemeris number 405 is read by the rules of the DE405 layout: every one of
// items 0..12 must lie inside a record of 1018 doubles.  Any other number: items 0..11 must
// be present, 12..14 may be absent (N or G 0), the items must not overlap and must lie
// inside the record the triples give, of at most kMaxRecordDoubles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ephemeris/ephem_types.hpp"

namespace telva::ephem {

struct DeLayout {
    Items items{};                      // accepted triples; absent items are 0 0 0
    int record_doubles = kRecordDoubles;  // doubles per record
    bool swapped = false;               // the file's byte order is not the host's
    int denum = 0;                      // the ephemeris number
    Masses masses = Masses::de405();    // from the constants of record 2 where named
};

// Reads records 1 and 2 of the file fd with positioned reads.  Writes the header fields
// into h one by one as they are read (so after a failure h keeps what was read) and the
// layout into out.  Returns kLoadOk or the TELVA_EPH_LOAD_* status of the first fault:
// the short-file statuses in field order, then TELVA_EPH_LOAD_BAD_HEADER for triples the
// rules above refuse.
int read_de_header(int fd, HeaderCopies &h, DeLayout &out);

// Item i is present in the layout (its triple is not 0 0 0).
inline bool item_present(const Item &it) { return it.n > 0; }

// Reverses the bytes of n doubles in place.
void swap_doubles(double *v, std::size_t n);

}  // namespace telva::ephem
