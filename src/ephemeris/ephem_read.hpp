// The Chebyshev arithmetic of a DE file's records (through the one evaluator, chebyshev.hpp):
// evaluation of the record a cursor holds, and making that record cover a date.  The
// exported C functions (Read_Coefficients, Interpolate_*, context/exports_ephemeris.cpp) are
// thin wrappers over these helpers on the calling thread's default context's cursor;
// DeFile::raw_states, through which jpleph reads a DE file, is built on them.  File I/O is in
// ephemeris.hpp.
#pragma once

#include <cmath>

#include "ephemeris/shared_file.hpp"

namespace telva::ephem {

class DeFile;

// Makes the context's held record cover time (TDB Julian date) from the ephemeris e (the
// context's); reads another record only when time lies outside the held one.  On failure no
// record is held afterwards.
Access require_record(const DeFile *e, HeldRecord &h, double time);

// State of item 0..10 at time from the held record, which must cover time
// (require_record).  Position in km, velocity in km/s.  time_low: the low part of a date
// of two parts (time + time_low, |time_low| well below a day), 0 for a date of one.
void state_from_held(const DeFile &e, const HeldRecord &h, double time, int item,
                     stateType &out, double time_low = 0.0);

// The same for n items at once into out[0 .. n-1]; items of equal granule counts share one
// evaluation of the polynomials (the results are those of n state_from_held calls).
// velocities: bit i set for each item whose velocity is wanted; the others get the same
// positions and a velocity of 0.
void states_from_held(const DeFile &e, const HeldRecord &h, double time, const int *items, int n,
                      stateType *out, double time_low = 0.0, unsigned velocities = ~0u);

// Values of item 11..14 (nutations, librations, lunar mantle, TT-TDB: components_of(item)
// of them, in the file's units) at time from the held record, which must cover time.
// False, with nothing written, for an item the file's layout does not have.
bool values_from_held(const DeFile &e, const HeldRecord &h, double time, int item, double *out);

// True when the n values are all finite: a state evaluated from finite coefficients can
// still overflow (a damaged file), and such a state is never handed out.
inline bool all_finite(const double *v, int n) {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// The state of item target (0..10, km and km/s) at time from the cursor's file, reading the
// record that covers time where needed; nothing is written when the cursor has no file or
// the date is not served.  The body of Interpolate_State.
void interpolate_state(Cursor &cursor, double time, int target, stateType *out);

// The values of item target (k components, in the file's units) at time from the cursor's
// file, reading the record that covers time where needed; nothing is written when the
// cursor has no file, the date is not served or the file's layout lacks the item.  The body
// of Interpolate_Position, _Nutation and _Libration.
void interpolate_values(Cursor &cursor, double time, int target, int k, double *out);

}  // namespace telva::ephem
