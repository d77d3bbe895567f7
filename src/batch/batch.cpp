// Batches of places over threads: the C functions of the batch section of telva_r.h.
//
// Every element is what one call of the scalar _r function gives on the worker thread's own
// clone of the caller's context: the stars run the two steps of the context's chain
// (PlaceChain::stars_frame and stars_in_frame, context/place_chain.hpp), its frame once per
// run of elements at one key and its block function over the stars of the run; the bodies
// and the horizon call the chain's scalar steps.  The clone's kept values are dropped before
// an element whose key (TT date, TT - UT1) is not bit-equal to the key of the element that
// thread computed before, so that no element sees a value kept within a tolerance from
// another date, nor a record held for another date where that matters (context/context.hpp,
// forget_for_date): each element is then what the scalar function gives on a fresh context,
// and a run of elements at one date computes that date's frame once.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "batch/workers.hpp"
#include "context/context.hpp"
#include "telva_model.h"
#include "telva_r.h"

namespace telva::batch {
namespace {

// Elements a worker takes at a time, by batch: large enough that taking work is rare next
// to the work, small enough that a core slowed by other load does not hold up the end.
constexpr std::size_t kStarChunk = 512;
constexpr std::size_t kBodyChunk = 32;
constexpr std::size_t kHorizonChunk = 256;
// Places per call of the chain's horizon in telva_horizon.
constexpr std::size_t kHorizonBlock = 16;

// One core's time per element, nanoseconds, for the thread policy (workers.hpp): a star
// through a kept frame, a frame made for a new key, a body's place at a new date (its
// frame included), a horizon place.  Rounded up from bench/bench_threads.py on one thread
// of a loaded 15-core machine.
constexpr double kStarNs = 200.0;
constexpr double kStarFrameNs = 3500.0;
constexpr double kBodyNs = 3000.0;
constexpr double kHorizonNs = 300.0;

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using ContextPtr = std::unique_ptr<telva_context, ContextFree>;

// What decides whether an element may reuse its thread's kept values: bit equality of the
// inputs that the kept values depend on besides the batch-wide ones (body, site, kind).
struct Key {
    double tjd;
    double deltat;
};

inline bool same_key(const Key &a, const Key &b) {
    return std::memcmp(&a, &b, sizeof(Key)) == 0;
}

inline double at(const telva_column &c, std::size_t i) {
    return c.data ? c.data[static_cast<std::ptrdiff_t>(i) * c.stride] : 0.0;
}

// Whether n elements fit the arrays of a process: n records of the given size, or n doubles
// of a column read with its stride (the byte offset of the last element within PTRDIFF_MAX).
constexpr std::size_t kMaxBytes = static_cast<std::size_t>(PTRDIFF_MAX);
bool fits(std::size_t n, std::size_t record) { return n <= kMaxBytes / record; }
bool fits(std::size_t n, const telva_column &c) {
    if (!c.data || n == 0) return true;
    const std::size_t stride = c.stride < 0 ? std::size_t{0} - static_cast<std::size_t>(c.stride)
                                            : static_cast<std::size_t>(c.stride);
    return stride == 0 || n - 1 <= kMaxBytes / sizeof(double) / stride;
}

body the_earth() {
    body earth;
    set_body(0, 3, "Earth", &earth);
    return earth;
}

// One context per worker, cloned from ctx; false when memory runs out.
bool make_contexts(const telva_context *ctx, int workers, std::vector<ContextPtr> &contexts) {
    contexts.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        contexts.emplace_back(telva_context_clone(ctx));
        if (!contexts.back()) return false;
    }
    return true;
}

// Runs chunk(state, begin, end) over the chunks of `size` elements of [0, n) on the call's
// share of workers (WorkerShare, workers.hpp), each worker with a State of its
// own made from its clone of ctx, the chunks taken from a shared counter as workers become
// free (a worker that begins late finds none and does nothing).  Returns the sum of chunk's
// results, or TELVA_BATCH_NO_MEMORY when a clone or a
// worker's memory could not be had.
template <typename State, typename Chunk>
long over_chunks(const telva_context *ctx, std::size_t n, std::size_t size, int threads,
                 double work_ns, Chunk chunk) {
    if (n == 0) return 0;
    const std::size_t chunks = (n + size - 1) / size;
    const WorkerShare share(threads, chunks, work_ns);
    std::vector<ContextPtr> contexts;
    if (!make_contexts(ctx, share.count(), contexts)) return TELVA_BATCH_NO_MEMORY;
    std::atomic<std::size_t> next{0};
    std::atomic<long> total{0};
    std::atomic<bool> no_memory{false};
    auto work = [&](int w) noexcept {
        try {
            State state(contexts[static_cast<std::size_t>(w)].get());
            long mine = 0;
            for (std::size_t c = next++; c < chunks; c = next++) {
                const std::size_t begin = c * size;
                mine += chunk(state, begin, std::min(n, begin + size));
            }
            total += mine;
        } catch (const std::bad_alloc &) {
            no_memory = true;
            next = chunks;  // the others stop at their next chunk
        }
    };
    run_workers(static_cast<int>(contexts.size()), work);
    return no_memory ? TELVA_BATCH_NO_MEMORY : total.load();
}

// What a worker knows of the element it computed before.
struct Worker {
    explicit Worker(telva_context *c) : own(c) {}
    telva_context *own;
    bool have_last = false;
    Key last{};
};

// Runs compute(context, i) for i in [0, n) over the workers; key_of(i) gives each element's
// key.  every_call_reads is true for chains that read the ephemeris even when all they keep
// is reused (the bodies).  Returns the number of elements for which compute returned
// non-zero, or TELVA_BATCH_NO_MEMORY.
template <typename KeyOf, typename Compute>
long for_each_element(const telva_context *ctx, std::size_t n, std::size_t chunk, int threads,
                      double element_ns, bool every_call_reads, KeyOf key_of, Compute compute) {
    const double work_ns = element_ns * static_cast<double>(n);
    return over_chunks<Worker>(ctx, n, chunk, threads, work_ns,
                               [&](Worker &w, std::size_t begin, std::size_t end) {
        long failed = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const Key key = key_of(i);
            if (w.have_last && !same_key(key, w.last)) {
                telva::forget_for_date(*w.own, key.tjd);
            } else if (w.have_last && every_call_reads) {
                telva::forget_record_for_date(*w.own, key.tjd);
            }
            w.have_last = true;
            w.last = key;
            if (compute(w.own, i) != 0) ++failed;
        }
        return failed;
    });
}

bool needs_site(int kind) {
    return kind == TELVA_PLACE_TOPOCENTRIC || kind == TELVA_PLACE_LOCAL || kind == TELVA_PLACE_TOPO_INTERMEDIATE;
}

// Checks shared by the place batches; 0 when the call may go ahead.
long check_place_call(const telva_context *ctx, int kind, const site_info *site, int threads) {
    if (!ctx) return TELVA_BATCH_BAD_ARGUMENT;
    if (!ctx->chain->has_kind(kind)) return TELVA_BATCH_BAD_KIND;
    if (needs_site(kind) && !site) return TELVA_BATCH_NO_SITE;
    if (threads < 0) return TELVA_BATCH_BAD_THREADS;
    return 0;
}

// A worker of a star batch: also the status of the current key's frame (kept by the chain of
// the worker's context) and a block to fill.
struct StarWorker : Worker {
    explicit StarWorker(telva_context *c) : Worker(c) {}
    short frame_status = 0;
    StarBlock block;
};

// The work of n stars for the thread policy: each star through a frame, and a frame for each
// run of elements at one key.  The runs are counted only as far as the work could occupy
// every core: a longer batch gets every core whatever its runs.
template <typename KeyOf>
double star_work_ns(std::size_t n, KeyOf key_of) {
    const double enough = kMinWorkPerWorkerNs * static_cast<double>(available_cores());
    double work = kStarNs * static_cast<double>(n) + kStarFrameNs;
    if (n == 0 || work >= enough) return work;
    Key last = key_of(0);
    for (std::size_t i = 1; i < n && work < enough; ++i) {
        const Key key = key_of(i);
        if (!same_key(key, last)) {
            work += kStarFrameNs;
            last = key;
        }
    }
    return work;
}

// The star batches: for_each_element's rule, with the frame made once per run of elements
// at one key and the stars of the run put through it a block at a time.  star_of(i, block, k)
// puts element i's entry in lane k of a block.  A failed frame fails every element of its
// run with its status (the scalar function fails the same way for each of them).
template <typename KeyOf, typename StarOf>
long star_batch(const telva_context *ctx, std::size_t n, int threads, int kind, const body &home,
                const site_info *site, KeyOf key_of, StarOf star_of, double *ra, double *dec,
                short *status) {
    return over_chunks<StarWorker>(ctx, n, kStarChunk, threads, star_work_ns(n, key_of),
                                   [&](StarWorker &w, std::size_t i, std::size_t stop) {
        long failed = 0;
        while (i < stop) {
            const Key key = key_of(i);
            if (!w.have_last || !same_key(key, w.last)) {
                if (w.have_last) telva::forget_for_date(*w.own, key.tjd);
                w.have_last = true;
                w.last = key;
                w.frame_status = w.own->chain->stars_frame(*w.own, kind, key.tjd, home, key.deltat, site);
            }
            // The next elements at this key, a block at a time.
            StarBlock &b = w.block;
            b.count = 0;
            const std::size_t first = i;
            do {
                star_of(i, b, b.count);
                ++b.count;
                ++i;
            } while (i < stop && b.count < kStarBlock && same_key(key_of(i), w.last));
            const short s = w.frame_status;
            if (s == 0) {
                w.own->chain->stars_in_frame(b, ra + first, dec + first);
            } else {
                std::fill(ra + first, ra + i, 0.0);
                std::fill(dec + first, dec + i, 0.0);
                failed += static_cast<long>(i - first);
            }
            if (status) std::fill(status + first, status + i, s);
        }
        return failed;
    });
}

inline short body_place(telva_context *c, int kind, double tjd, const body &object,
                        const body &earth, double deltat, const site_info *site, double &ra,
                        double &dec, double &dis) {
    return c->chain->body_place(*c, kind, tjd, object, earth, deltat, site, ra, dec, dis);
}

}  // namespace
}  // namespace telva::batch

using namespace telva::batch;

extern "C" {

TELVA_API int telva_batch_threads(void) { return default_threads(); }

TELVA_API long telva_star_places(telva_context *ctx, int kind, double tjd, const body *earth,
                                 double deltat, const site_info *site, size_t n,
                                 const cat_entry *stars, double *ra, double *dec, short *status,
                                 int threads) {
    if (const long bad = check_place_call(ctx, kind, site, threads)) return bad;
    if (n > 0 && (!stars || !ra || !dec)) return TELVA_BATCH_BAD_ARGUMENT;
    if (!fits(n, sizeof(cat_entry))) return TELVA_BATCH_TOO_MANY;
    try {
        const body home = earth ? *earth : the_earth();
        // The key holds the date and, for the kinds that read it, TT - UT1: the inputs the
        // scalar function gets besides the star.
        const Key key{tjd, needs_site(kind) ? deltat : 0.0};
        return star_batch(
            ctx, n, threads, kind, home, site, [&](std::size_t) { return key; },
            [&](std::size_t i, telva::StarBlock &b, std::size_t k) {
                telva::put_star(b, k, stars[i]);
            },
            ra, dec, status);
    } catch (const std::bad_alloc &) {
        return TELVA_BATCH_NO_MEMORY;
    }
}

TELVA_API long telva_star_places_columns(telva_context *ctx, int kind, telva_column tjd,
                                         const body *earth, telva_column deltat,
                                         const site_info *site, size_t n,
                                         const telva_star_columns *stars, double *ra,
                                         double *dec, short *status, int threads) {
    if (const long bad = check_place_call(ctx, kind, site, threads)) return bad;
    if (n > 0 && (!stars || !stars->ra.data || !stars->dec.data || !tjd.data || !ra || !dec))
        return TELVA_BATCH_BAD_ARGUMENT;
    if (n > 0 && !(fits(n, sizeof(double)) && fits(n, tjd) && fits(n, deltat) &&
                   fits(n, stars->ra) && fits(n, stars->dec) && fits(n, stars->pm_ra) &&
                   fits(n, stars->pm_dec) && fits(n, stars->parallax) && fits(n, stars->rv)))
        return TELVA_BATCH_TOO_MANY;
    try {
        const body home = earth ? *earth : the_earth();
        const bool reads_deltat = needs_site(kind);
        const telva_star_columns &k = *stars;
        return star_batch(
            ctx, n, threads, kind, home, site,
            [&](std::size_t i) { return Key{at(tjd, i), reads_deltat ? at(deltat, i) : 0.0}; },
            [&](std::size_t i, telva::StarBlock &b, std::size_t lane) {
                b.ra[lane] = at(k.ra, i);
                b.dec[lane] = at(k.dec, i);
                b.pm_ra[lane] = at(k.pm_ra, i);
                b.pm_dec[lane] = at(k.pm_dec, i);
                b.parallax[lane] = at(k.parallax, i);
                b.rv[lane] = at(k.rv, i);
            },
            ra, dec, status);
    } catch (const std::bad_alloc &) {
        return TELVA_BATCH_NO_MEMORY;
    }
}

TELVA_API long telva_body_places(telva_context *ctx, int kind, const body *object,
                                 const body *earth, size_t n, telva_column tjd,
                                 telva_column deltat, const site_info *site, double *ra,
                                 double *dec, double *dis, short *status, int threads) {
    if (const long bad = check_place_call(ctx, kind, site, threads)) return bad;
    if (!object || (n > 0 && (!tjd.data || !ra || !dec || !dis))) return TELVA_BATCH_BAD_ARGUMENT;
    if (!(fits(n, sizeof(double)) && fits(n, tjd) && fits(n, deltat))) return TELVA_BATCH_TOO_MANY;
    try {
        const body home = earth ? *earth : the_earth();
        const body target = *object;
        const bool reads_deltat = needs_site(kind);
        return for_each_element(
            ctx, n, kBodyChunk, threads, kBodyNs, true,
            [&](std::size_t i) { return Key{at(tjd, i), reads_deltat ? at(deltat, i) : 0.0}; },
            [&](telva_context *c, std::size_t i) {
                const short s = body_place(c, kind, at(tjd, i), target, home, at(deltat, i), site,
                                           ra[i], dec[i], dis[i]);
                if (status) status[i] = s;
                return s;
            });
    } catch (const std::bad_alloc &) {
        return TELVA_BATCH_NO_MEMORY;
    }
}

TELVA_API long telva_bodies_places(telva_context *ctx, int kind, double tjd, const body *earth,
                                   double deltat, const site_info *site, size_t n,
                                   const body *objects, double *ra, double *dec, double *dis,
                                   short *status, int threads) {
    if (const long bad = check_place_call(ctx, kind, site, threads)) return bad;
    if (n > 0 && (!objects || !ra || !dec || !dis)) return TELVA_BATCH_BAD_ARGUMENT;
    if (!(fits(n, sizeof(body)) && fits(n, sizeof(double)))) return TELVA_BATCH_TOO_MANY;
    try {
        const body home = earth ? *earth : the_earth();
        // Every element at one date: the key is the same for all, so what a worker keeps for
        // that date serves every body, and only the held record is checked before each.
        const Key key{tjd, needs_site(kind) ? deltat : 0.0};
        return for_each_element(
            ctx, n, kBodyChunk, threads, kBodyNs, true, [&](std::size_t) { return key; },
            [&](telva_context *c, std::size_t i) {
                const short s = body_place(c, kind, tjd, objects[i], home, deltat, site, ra[i],
                                           dec[i], dis[i]);
                if (status) status[i] = s;
                return s;
            });
    } catch (const std::bad_alloc &) {
        return TELVA_BATCH_NO_MEMORY;
    }
}

TELVA_API long telva_horizon(telva_context *ctx, size_t n, telva_column tjd, telva_column deltat,
                             double x, double y, const site_info *site, telva_column ra,
                             telva_column dec, short ref_option, double *zd, double *az,
                             double *rar, double *decr, int threads) {
    if (!ctx) return TELVA_BATCH_BAD_ARGUMENT;
    if (!site) return TELVA_BATCH_NO_SITE;
    if (threads < 0) return TELVA_BATCH_BAD_THREADS;
    if (n > 0 && (!tjd.data || !ra.data || !dec.data || !zd || !az || !rar || !decr))
        return TELVA_BATCH_BAD_ARGUMENT;
    if (!(fits(n, sizeof(double)) && fits(n, tjd) && fits(n, deltat) && fits(n, ra) &&
          fits(n, dec)))
        return TELVA_BATCH_TOO_MANY;
    try {
        const site_info where = *site;
        // for_each_element's rule, with each run of elements at one key put through the
        // chain's horizon a block at a time (each element as equ2hor_r gives it).
        auto key_of = [&](std::size_t i) { return Key{at(tjd, i), at(deltat, i)}; };
        // Columns of one value: one key for the whole batch.
        const bool one_key = (!tjd.data || tjd.stride == 0) && (!deltat.data || deltat.stride == 0);
        return over_chunks<Worker>(ctx, n, kHorizonChunk, threads, kHorizonNs * static_cast<double>(n),
                                   [&](Worker &w, std::size_t i, std::size_t stop) {
            double block_ra[kHorizonBlock], block_dec[kHorizonBlock];
            while (i < stop) {
                const Key key = key_of(i);
                if (w.have_last && !same_key(key, w.last)) telva::forget_for_date(*w.own, key.tjd);
                w.have_last = true;
                w.last = key;
                const std::size_t first = i;
                std::size_t count = 0;
                do {
                    block_ra[count] = at(ra, i);
                    block_dec[count] = at(dec, i);
                    az[i] = 0.0;  // equ2hor leaves the azimuth as it is at the zenith and nadir
                    ++count;
                    ++i;
                } while (i < stop && count < kHorizonBlock && (one_key || same_key(key_of(i), key)));
                w.own->chain->equ2hor(*w.own, key.tjd, key.deltat, x, y, &where, count, block_ra,
                                      block_dec, ref_option, zd + first, az + first, rar + first,
                                      decr + first);
            }
            return 0L;
        });
    } catch (const std::bad_alloc &) {
        return TELVA_BATCH_NO_MEMORY;
    }
}

}  // extern "C"
