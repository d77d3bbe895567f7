// Internal helpers of the batch functions.
#pragma once

#include <cmath>

#include "context/context.hpp"
#include "telva_r.h"

namespace telva::batch {

// Elements closer than this to a record boundary (TT or TDB Julian date, days) may have an
// ephemeris date exactly on it: the date itself, or one light time before it (at most a
// third of a day for the bodies of the file).
constexpr double kNearRecordBoundary = 1.0;

// Makes a worker context compute its next element, at TT date tjd, as a fresh context would:
// drops every value it keeps for the dates and sites computed before (home-body state, nutation,
// rotations, site vectors, observer terms).  The held record is kept where it cannot matter
// (a record serves every date inside it alike, so a batch over dates needs no read per
// element), but not near a record boundary: a date exactly on the boundary of two records
// is served by the record held, while a fresh context, holding the file's first record,
// takes the earlier one; the two differ in the last bits.
inline bool near_record_boundary(const telva_context *ctx, double tjd) {
    const ephem::HeldRecord &h = ctx->held;
    // A fresh context holds the first record itself: no difference then.
    if (!(h.held && h.index > 0 && h.t_span > 0.0)) return false;
    const double into = std::fmod(tjd - h.t_beg, h.t_span);
    const double from_start = into < 0.0 ? into + h.t_span : into;
    // A NaN date compares false both ways and counts as near, which costs nothing.
    return !(from_start > kNearRecordBoundary && from_start < h.t_span - kNearRecordBoundary);
}

inline void drop_kept_values(telva_context *ctx, double tjd) {
    if (near_record_boundary(ctx, tjd)) {
        reset_context(*ctx);
    } else {
        forget_computed_values(*ctx);
    }
}

// Before an element with the same inputs as the one before, for chains that read the
// ephemeris on every call (the bodies' light-time iteration): only the held record matters,
// and only near a boundary.
inline void drop_record_near_boundary(telva_context *ctx, double tjd) {
    if (near_record_boundary(ctx, tjd)) reset_context(*ctx);
}

// The thread count of threads = 0 (telva_batch_threads).
int default_threads();

}  // namespace telva::batch
