// What is kept of the nutation for earthtilt, and the pole offsets it adds: the time code's
// own state (time/earthtilt.hpp works on it), which each context composes.
#pragma once

namespace telva::kept {

// The nutation series of earthtilt.  Reuse rule: the series is evaluated on the first call
// and whenever the date differs from the date of the last evaluation by more than 1e-6 day
// (or is NaN), so reused angles are never more than 1e-6 day old however small the steps
// between calls.
struct Nutation {
    bool valid = false;     // false until a call has evaluated the series
    double tjd_eval = 0.0;  // date of the last evaluation (TDB Julian date)
    double dp = 0.0;        // nutation in longitude of the 1980 theory, arcseconds
    double de = 0.0;        // nutation in obliquity of the 1980 theory, arcseconds
    double t = 0.0;         // the previous call's date, Julian centuries from J2000.0
    // Counts earthtilt calls and pole-offset changes of this state, so that code keeping
    // earthtilt's values can tell whether anything has touched this state since its own call.
    unsigned long generation = 0;
};

// The celestial pole offsets that earthtilt adds to the theory, arcseconds.
struct PoleOffsets {
    double psi_cor = 0.0;
    double eps_cor = 0.0;
};

} // namespace telva::kept
