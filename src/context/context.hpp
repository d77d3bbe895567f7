// The mutable state of the library and of its Python packages: the per-thread contexts
// defined here, and every process-wide piece, each with where it lives.
//
// A context (struct telva_context, opaque to C callers) holds what one thread of computation
// keeps between calls: a reference to an opened ephemeris and the record it holds from that
// file, the pole offsets, the nutation state and the place chain of its model.  The chain owns
// the kept values of the places and of the horizon, each with its reuse rule beside it
// (context/place_chain.hpp: get_earth's home-body state; place/iau1976_chain.hpp,
// modern/iau2006_chain.hpp: each model's own).  Two reuse rules are part of the library's
// behaviour and change results within their tolerance (get_earth's and earthtilt's 1e-6 day);
// every other kept value is keyed bit for bit on its inputs and changes speed only.  The held
// record is declared in ephemeris/ephem_types.hpp, the nutation state in
// time/nutation_state.hpp.  The time, catalog and ephemeris code works on its own state alone
// (the nutation state and pole offsets, the horizon frame, the reader) and knows no context;
// the exported functions that take a context, or use the default one, hand it the context's
// parts (context/exports_time.cpp, exports_catalog.cpp, exports_ephemeris.cpp) or call its
// chain.
//
// The unsuffixed functions of telva.h use the calling thread's default context
// (default_context()); the _r functions of telva_r.h take one explicitly.
//
// Process-wide state, all behind locks or atomics:
//   - ephemeris/shared_file.cpp: the name given to setEphemeris, and the ephemeris the
//     default contexts share (loaded on the first request, or by Initialize_Ephemeris); a
//     load bumps a version that each default context checks on entry, dropping its held
//     record and home-body state; the exported header copies ss, jplau, em_ratio, buffer,
//     ipt, lpt, written under that file's lock by each load of the shared file (never by
//     telva_context_new).
//   - context.cpp: the pole offsets of cel_pole, with a version of their own checked the
//     same way; the thread-local pointer to each thread's default context and its holder.
//   - civil/civil_state.cpp: the civil-time state (the leap-second table in use, whether the
//     default search ran, whether the expiry message was given, the EOP series of eop_load,
//     the last civil message), under one lock; and a thread_local copy of the last message
//     per thread, which civil_last_message returns.
//   - common/messages.cpp: the message handler of telva_messages.h and its user pointer,
//     under a lock.
//   - common/files.cpp: the writers' temporary files in flight (lock-free slots that a
//     signal handler may read, for remove_pending_writes).
//   - context.cpp: the maker of place chains that the chains layer installs at load time
//     (an atomic pointer).
//   - minor/registry.cpp: the registry of minor bodies by their records (under its lock; a
//     body lives as long as its last handle), and ephemeris/minor_hook.cpp: the hook through
//     which readeph asks it (an atomic pointer, installed at load time).  Each body keeps its
//     integrated segments under its own lock (minor/body.hpp).
//   - minor/perturbers.cpp: per thread that integrates, a table of the perturbers' positions
//     by date (thread_local; it holds its file weakly and is emptied for another file, and a
//     date is read as a fresh reader would, so it changes speed only).
//   - batch/batch.cpp: two flags about forked processes (whether the OpenMP pool was let go
//     before a fork, and whether a child must run batches on one thread); the batches compute
//     on contexts of their own.  The OpenMP runtime keeps its own thread pool.
//   - Python, module telvac (src/python): the record arena and its table of live records
//     (live_records.cpp) and the registry of pointer-string type equivalences
//     (pointer_string.cpp), under the interpreter lock or their own lock.
//   - Python, package telva (src/python/telva): the default Ephemeris and the context kept
//     for horizon (__init__.py, under _default_lock), the per-path ephemerides of the Dask
//     workers (dask.py, under _ephemerides_lock), each Ephemeris object's context with the
//     lock its clones are made under (telva/ephemeris_object.hpp), and the bundled
//     bright-star table, read once on its first use (_catalogs.py; a race only reads the file
//     twice into equal values).
// A context is used by one thread at a time; contexts need no lock between them.
#pragma once

#include <atomic>
#include <memory>

#include "context/place_chain.hpp"  // the chain of the context's model
#include "ephemeris/access.hpp"       // the requests made on a context's reader
#include "ephemeris/ephem_types.hpp"  // the held record and its rule
#include "ephemeris/shared_file.hpp"  // the file a context reads, and the shared one
#include "time/earthtilt.hpp"         // earthtilt on a context's nutation state
#include "time/nutation_state.hpp"    // the kept nutation and the pole offsets

struct telva_context {
    // The opened ephemeris (shared with other contexts) and the record held from it.  A
    // default context follows the process's shared file, taken on its first request.
    telva::ephem::Cursor reader;
    unsigned long pole_version = 0;  // default contexts: the process's version adopted

    telva::kept::PoleOffsets pole;  // added by earthtilt

    telva::kept::Nutation nutation;

    // The place chain of the context's model (telva_model.h): the IAU 1976 chain for every
    // context of telva.h and a new one; telva_context_set_model installs another.  Never null.
    std::unique_ptr<telva::PlaceChain> chain;

    telva_context();  // the IAU 1976 chain; throws std::bad_alloc when memory runs out
    explicit telva_context(std::unique_ptr<telva::PlaceChain> chain);  // chain not null
    ~telva_context();
    telva_context(const telva_context &) = delete;
    telva_context &operator=(const telva_context &) = delete;
};

namespace telva {

using Context = telva_context;

namespace context_detail {
// Bumped by every cel_pole (context.cpp); the shared file has its own version
// (ephem::g_shared_version).
extern std::atomic<unsigned long> g_pole_version;
// The calling thread's default context once made (C-style thread-local data: one load on the
// usual path, no initialisation guard; 8 bytes of static TLS, also in a loaded module).
extern __thread Context *t_default __attribute__((tls_model("initial-exec")));
Context &make_thread_default();
void adopt_process_settings(Context &ctx);
} // namespace context_detail

// The calling thread's default context, brought up to date with the process settings
// (ephemeris loads and pole offsets made since its last call): two atomic loads on the
// usual path.
inline Context &default_context() {
    Context *ctx = context_detail::t_default;
    if (ctx == nullptr) ctx = &context_detail::make_thread_default();
    if (ctx->reader.version != ephem::g_shared_version.load(std::memory_order_acquire) ||
        ctx->pole_version != context_detail::g_pole_version.load(std::memory_order_acquire))
        context_detail::adopt_process_settings(*ctx);
    return *ctx;
}

// Drops every kept computed value (the nutation, the chain's kept values but its horizon
// frame: PlaceChain::forget) but keeps the held record, a copy of file bytes: afterwards results no longer
// depend on the computations made before (the record held matters only to a date exactly on
// the boundary of two records, which either serves).  The ephemeris and the pole offsets
// stay.  Cheaper than reset_context: no record is read again.
void forget_computed_values(Context &ctx);

// The one reset: forget_computed_values and the held record.
void reset_context(Context &ctx);

// Makes ctx compute its next request, at TT date tjd, as a fresh context would: drops every
// kept computed value (forget_computed_values), and the held record too where the record's
// rule says it may answer otherwise than a fresh read (ephem::serves_as_fresh).
inline void forget_for_date(Context &ctx, double tjd) {
    if (ephem::serves_as_fresh(ctx.reader.held, tjd)) {
        forget_computed_values(ctx);
    } else {
        reset_context(ctx);
    }
}

// Before a request with the same inputs as the one before, for chains that read the
// ephemeris on every call (the bodies' light-time iteration): only the held record matters.
inline void forget_record_for_date(Context &ctx, double tjd) {
    if (!ephem::serves_as_fresh(ctx.reader.held, tjd)) reset_context(ctx);
}

// The ephemeris a context has, without opening one.
inline const ephem::Ephemeris *ephemeris_held(const Context &ctx) { return ctx.reader.file.get(); }

// Process-wide settings of the default contexts.
int load_default_ephemeris(Context &ctx, const char *name);  // Initialize_Ephemeris
void set_process_pole_offsets(double psi_cor, double eps_cor);  // cel_pole

// Test hook: the process settings of the ephemeris (name, shared file, header copies) and
// the calling thread's default context as at library load.
void reset_process_ephemeris_for_tests();

// The subsystems' functions on a context's own state: its nutation state and pole offsets
// (time/earthtilt.hpp), its reader (ephemeris/access.hpp).
inline EarthTilt earth_tilt(Context &ctx, double tjd) {
    return earth_tilt(ctx.nutation, ctx.pole, tjd);
}

// earth_tilt_generation and nutation_matrix on the calling thread's default context
// (context/exports_time.cpp); for tests.
unsigned long earth_tilt_generation();
Matrix3 nutation_matrix(double tjd);

namespace ephem {

inline short ephemeris_in(Context &ctx, double tjd, const body &cel_obj, short origin,
                          double *pos, double *vel, double tjd_low = 0.0) {
    return ephemeris_in(ctx.reader, tjd, cel_obj, origin, pos, vel, tjd_low);
}

// The calling thread's default context's reader, for tests and benchmarks
// (context/exports_ephemeris.cpp).

// True once it has an ephemeris (a file of another ephemeris number included).
bool loaded();

// The span of its held record (0, 0 when none is held) and the number of data records it
// has read since its file was loaded.
struct HeldSpan {
    double t_beg;
    double t_end;
    long long reads;
};
HeldSpan held_record();

// The first date and the last date its file covers (0, 0 before a load).
struct FileSpan {
    double first;
    double last;
};
FileSpan file_span();

// Returns the reader to its state at library load: no file, no record, header copies zero.
// Tests only; not exported.
void reset_reader_for_tests();

// Returns the name, the shared file and the calling thread's default context to their state
// at library load.  Tests only; not exported.
void reset_ephemeris_for_tests();

} // namespace ephem

} // namespace telva
