// The ephemeris file reader: loader, record positioning and Chebyshev evaluation of the one
// record held in memory.  The exported C functions (Initialize_Ephemeris, Read_Coefficients,
// Interpolate_*) are thin wrappers over these helpers; jpleph uses the helpers directly so
// that it learns about failures.
#pragma once

#include "ephemeris/ephem_types.hpp"
#include "telva.h"

namespace telva::ephem {

// Result of making the held record cover a date.  The values are the status codes of
// jpleph and solarsystem (see telva.h).
enum class Access : int {
    ok = 0,
    not_loaded = TELVA_EPH_NOT_LOADED,      // no file, or the load failed
    out_of_range = TELVA_EPH_OUT_OF_RANGE,  // date not finite or outside the file's span
    read_failed = TELVA_EPH_READ_FAILED,    // seek or read failed, or the record is unusable
};

// Loads the named file (the body of Initialize_Ephemeris_64); returns the loader status.
int load(const char *file_name);

// True once a load has read the header and a usable first data record (a file of another
// ephemeris number included).
bool loaded();

// Makes the held record cover time (TDB Julian date); reads another record only when time
// lies outside the held one.  On failure no record is held afterwards.
Access require_record(double time);

// State of item 0..10 at time from the held record, which must cover time
// (require_record).  Position in km, velocity in km/s.
void state_from_held(double time, int item, stateType &out);

// The same for two items at once; items with equal granule counts share one evaluation of
// the polynomials (the results are those of two state_from_held calls).
void two_states_from_held(double time, int item_a, stateType &out_a, int item_b, stateType &out_b);

// The span of the held record (0, 0 when none is held) and the number of data records the
// reader has read from the file since loading began; for tests and benchmarks.
struct HeldRecord {
    double t_beg;
    double t_end;
    long long reads;
};
HeldRecord held_record();

// The first date and the last date that the loaded file covers (0, 0 before a load).
struct FileSpan {
    double first;
    double last;
};
FileSpan file_span();

// Returns the reader to its state at library load: no file, no record, header copies zero.
// Tests only; not exported.
void reset_reader_for_tests();

}  // namespace telva::ephem
