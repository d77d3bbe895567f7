// The per-thread default contexts, the process-wide settings they follow, and the C
// interface of contexts (telva_r.h).  The shared ephemeris file is the ephemeris code's own
// (ephemeris/shared_file.hpp).
#include "context/context.hpp"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "context/place_chain.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/shared_file.hpp"
#include "telva_model.h"
#include "telva_r.h"

namespace telva {

namespace {
std::atomic<PlaceChainMaker> g_chain_maker{nullptr};
} // namespace

void install_place_chain_maker(PlaceChainMaker maker) { g_chain_maker.store(maker, std::memory_order_release); }

std::unique_ptr<PlaceChain> make_place_chain(int model) {
    const PlaceChainMaker maker = g_chain_maker.load(std::memory_order_acquire);
    return maker ? maker(model) : nullptr;
}

} // namespace telva

telva_context::telva_context() : chain(telva::make_place_chain(TELVA_MODEL_IAU1976)) {}
telva_context::telva_context(std::unique_ptr<telva::PlaceChain> c) : chain(std::move(c)) {}
telva_context::~telva_context() = default;

namespace telva {

namespace context_detail {
std::atomic<unsigned long> g_pole_version{0};
__thread Context *t_default = nullptr;
} // namespace context_detail

namespace {

// What callers set for the default contexts, process-wide, besides the shared ephemeris file
// (ephemeris/shared_file.hpp): the pole offsets of cel_pole.
struct ProcessSettings {
    std::mutex lock;  // guards the offsets
    kept::PoleOffsets pole;
    // Bumped (under the lock) by every cel_pole; read without the lock on each entry of an
    // unsuffixed function.
    std::atomic<unsigned long> &pole_version = context_detail::g_pole_version;
};

ProcessSettings &process();

// A fork while another thread holds the lock would leave the child's copy locked for ever:
// the forking thread takes it across the fork.
extern "C" void settings_before_fork() { process().lock.lock(); }
extern "C" void settings_after_fork() { process().lock.unlock(); }

ProcessSettings &process() {
    static ProcessSettings p;
    static const bool fork_handlers =
        pthread_atfork(settings_before_fork, settings_after_fork, settings_after_fork) == 0;
    (void)fork_handlers;
    return p;
}

// A context takes an ephemeris: it holds the file's first data record, as after a load, and
// nothing it kept from another file survives.
void use_ephemeris(Context &ctx, std::shared_ptr<const ephem::Ephemeris> e, int status) {
    ephem::use_file(ctx.reader, std::move(e), status);
    ctx.chain->home = kept::HomeStateEntry{};
}

// A new context, or null when memory runs out.
std::unique_ptr<Context> make_context() noexcept {
    try {
        return std::make_unique<Context>();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

namespace context_detail {

// Owns a thread's default context; at thread exit the context goes and the thread-local
// pointer with it.
struct DefaultHolder {
    std::unique_ptr<Context> ctx;
    ~DefaultHolder() { t_default = nullptr; }
};

Context &make_thread_default() {
    thread_local DefaultHolder holder;
    if (!holder.ctx) {
        holder.ctx = std::make_unique<Context>();
        holder.ctx->reader.follows_shared = true;
    }
    t_default = holder.ctx.get();
    return *holder.ctx;
}

void adopt_process_settings(Context &ctx) {
    if (ctx.reader.version != ephem::g_shared_version.load(std::memory_order_acquire)) {
        ephem::adopt_shared(ctx.reader);
        ctx.chain->home = kept::HomeStateEntry{};
    }
    ProcessSettings &p = process();
    std::lock_guard<std::mutex> guard(p.lock);
    const unsigned long pv = p.pole_version.load(std::memory_order_relaxed);
    if (ctx.pole_version != pv) {
        ctx.pole = p.pole;
        ctx.pole_version = pv;
        ++ctx.nutation.generation;  // what was kept of earthtilt has the old offsets
    }
}

} // namespace context_detail

void forget_computed_values(Context &ctx) {
    const unsigned long generation = ctx.nutation.generation;
    ctx.nutation = kept::Nutation{};
    ctx.nutation.generation = generation + 1;  // values kept of earthtilt are void too
    ctx.chain->home = kept::HomeStateEntry{};
    ctx.chain->forget();
}

void reset_context(Context &ctx) {
    forget_computed_values(ctx);
    ctx.reader.held = ephem::HeldRecord{};
}

int load_default_ephemeris(Context &ctx, const char *name) {
    const int status = ephem::load_shared(ctx.reader, name);
    ctx.chain->home = kept::HomeStateEntry{};
    return status;
}

void set_process_pole_offsets(double psi_cor, double eps_cor) {
    ProcessSettings &p = process();
    std::lock_guard<std::mutex> guard(p.lock);
    p.pole.psi_cor = psi_cor;
    p.pole.eps_cor = eps_cor;
    p.pole_version.fetch_add(1, std::memory_order_release);
}

void reset_process_ephemeris_for_tests() {
    Context &ctx = default_context();
    ephem::reset_shared_for_tests(ctx.reader);
    reset_context(ctx);
}

} // namespace telva

using telva::Context;

extern "C" {

TELVA_API telva_context *telva_context_new(const char *ephemeris_path) {
    std::unique_ptr<Context> ctx = telva::make_context();
    if (!ctx) return nullptr;
    int status = telva::ephem::kLoadOpenOrDenum;
    auto e = telva::ephem::open_for_new_reader(ephemeris_path, status);
    telva::use_ephemeris(*ctx, std::move(e), status);
    return ctx.release();
}

TELVA_API telva_context *telva_context_new_without_ephemeris(void) {
    std::unique_ptr<Context> ctx = telva::make_context();
    if (!ctx) return nullptr;
    telva::use_ephemeris(*ctx, nullptr, telva::ephem::kLoadOpenOrDenum);
    return ctx.release();
}

TELVA_API telva_context *telva_context_clone(const telva_context *ctx) {
    if (!ctx) return nullptr;
    std::unique_ptr<Context> c;
    try {
        c = std::make_unique<Context>(ctx->chain->fresh());  // the model, nothing kept
    } catch (...) {
        return nullptr;
    }
    telva::use_ephemeris(*c, ctx->reader.file, ctx->reader.status);
    c->pole = ctx->pole;
    return c.release();
}

TELVA_API void telva_context_free(telva_context *ctx) { std::unique_ptr<Context> owned(ctx); }

TELVA_API int telva_context_set_model(telva_context *ctx, int model) {
    if (!ctx) return TELVA_MODEL_BAD_ARGUMENT;
    if (model == ctx->chain->model()) return 0;
    // A new chain keeps nothing, its horizon frame included; the context is left as it was when
    // the model is unknown or memory runs out.
    std::unique_ptr<telva::PlaceChain> chain;
    try {
        chain = telva::make_place_chain(model);
    } catch (...) {
        return TELVA_MODEL_BAD_ARGUMENT;
    }
    if (!chain) return TELVA_MODEL_BAD_ARGUMENT;
    telva::forget_computed_values(*ctx);
    ctx->chain = std::move(chain);
    return 0;
}

TELVA_API int telva_context_model(const telva_context *ctx) { return ctx ? ctx->chain->model() : TELVA_MODEL_IAU1976; }

TELVA_API void telva_context_reset(telva_context *ctx) {
    if (ctx) telva::reset_context(*ctx);
}

TELVA_API int telva_context_ephemeris_status(const telva_context *ctx) {
    if (!ctx) return TELVA_EPH_LOAD_OPEN_OR_DENUM;
    return ctx->reader.status;
}

TELVA_API int telva_context_span(const telva_context *ctx, double *first, double *last) {
    const telva::ephem::Ephemeris *e = ctx ? ctx->reader.file.get() : nullptr;
    const double f = e ? e->first_date() : 0.0;
    const double l = e ? e->last_date() : 0.0;
    if (first) *first = f;
    if (last) *last = l;
    return e ? 0 : TELVA_EPH_NOT_LOADED;
}

} // extern "C"
