// The Chebyshev arithmetic of the ephemeris: evaluation of the record a context holds, and
// making that record cover a date.  The exported C functions (Read_Coefficients,
// Interpolate_*) are thin wrappers over these helpers on the calling thread's default
// context; jpleph uses them directly so that it learns about failures.  File I/O is in
// ephemeris.hpp.
#pragma once

#include <cmath>

#include "ephemeris/ephem_types.hpp"

struct telva_context;

namespace telva::ephem {

class Ephemeris;

// True once the calling thread's default context has an ephemeris (a file of another
// ephemeris number included).  For tests.
bool loaded();

// Makes the context's held record cover time (TDB Julian date) from the ephemeris e (the
// context's); reads another record only when time lies outside the held one.  On failure no
// record is held afterwards.
Access require_record(const Ephemeris *e, HeldRecord &h, double time);

// State of item 0..10 at time from the held record, which must cover time
// (require_record).  Position in km, velocity in km/s.  time_low: the low part of a date
// of two parts (time + time_low, |time_low| well below a day), 0 for a date of one.
void state_from_held(const Ephemeris &e, const HeldRecord &h, double time, int item,
                     stateType &out, double time_low = 0.0);

// The same for two items at once; items with equal granule counts share one evaluation of
// the polynomials (the results are those of two state_from_held calls).
void two_states_from_held(const Ephemeris &e, const HeldRecord &h, double time, int item_a,
                          stateType &out_a, int item_b, stateType &out_b, double time_low = 0.0);

// Values of item 11..14 (nutations, librations, lunar mantle, TT-TDB: components_of(item)
// of them, in the file's units) at time from the held record, which must cover time.
// False, with nothing written, for an item the file's layout does not have.
bool values_from_held(const Ephemeris &e, const HeldRecord &h, double time, int item, double *out);

// True when the n values are all finite: a state evaluated from finite coefficients can
// still overflow (a damaged file), and such a state is never handed out.
inline bool all_finite(const double *v, int n) {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// The span of the default context's held record (0, 0 when none is held) and the number of
// data records it has read since its file was loaded; for tests and benchmarks.
struct HeldSpan {
    double t_beg;
    double t_end;
    long long reads;
};
HeldSpan held_record();

// The first date and the last date that the default context's file covers (0, 0 before a
// load).
struct FileSpan {
    double first;
    double last;
};
FileSpan file_span();

// Returns the reader to its state at library load: no file, no record, header copies zero.
// Tests only; not exported.
void reset_reader_for_tests();

}  // namespace telva::ephem
