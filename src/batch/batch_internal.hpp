// Internal helpers of the batch functions.
#pragma once

#include "telva_r.h"

namespace telva::batch {

// Drops every value a worker context keeps for the dates and sites it computed (Earth state,
// nutation, rotations, observer terms), so that its next element is computed as on a fresh
// context.  The held ephemeris record may stay: it serves any date inside it alike.
inline void drop_kept_values(telva_context *ctx) { telva_context_reset(ctx); }

// The thread count of threads = 0 (telva_batch_threads).
int default_threads();

}  // namespace telva::batch
