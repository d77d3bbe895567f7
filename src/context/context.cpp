// The per-thread default contexts, the process-wide settings they follow, and the C
// interface of contexts (telva_r.h).
#include "context/context.hpp"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "ephemeris/ephemeris.hpp"
#include "ephemeris/jpleph.hpp"
#include "telva_r.h"

// Header copies of the default contexts' ephemeris file, exported for callers of the shared
// library.  Written only under the process lock, by a load made for the default contexts.
double ss[3];
double jplau;
double em_ratio;
double buffer[1018];
int ipt[3][12];
int lpt[3];

namespace telva {

namespace context_detail {
std::atomic<unsigned long> g_ephemeris_version{0};
std::atomic<unsigned long> g_pole_version{0};
__thread Context *t_default = nullptr;
} // namespace context_detail

namespace {

// What callers set for the default contexts, process-wide.
struct ProcessSettings {
    std::mutex lock;  // guards everything below but the two versions
    std::string name;
    bool name_set = false;
    std::shared_ptr<const ephem::Ephemeris> ephemeris;  // the default contexts' shared file
    int ephemeris_status = ephem::kLoadOpenOrDenum;
    kept::PoleOffsets pole;
    // Bumped (under the lock) by every load for the default contexts and every cel_pole;
    // read without the lock on each entry of an unsuffixed function.
    std::atomic<unsigned long> &ephemeris_version = context_detail::g_ephemeris_version;
    std::atomic<unsigned long> &pole_version = context_detail::g_pole_version;
};

ProcessSettings &process();

// A fork while another thread holds the lock (loading a file) would leave the child's copy
// locked for ever: the forking thread takes it across the fork.
extern "C" void settings_before_fork() { process().lock.lock(); }
extern "C" void settings_after_fork() { process().lock.unlock(); }

ProcessSettings &process() {
    static ProcessSettings p;
    static const bool fork_handlers =
        pthread_atfork(settings_before_fork, settings_after_fork, settings_after_fork) == 0;
    (void)fork_handlers;
    return p;
}

ephem::HeaderCopies exported_header() {
    ephem::HeaderCopies h;
    std::memcpy(h.ss, ss, sizeof ss);
    h.jplau = jplau;
    h.em_ratio = em_ratio;
    std::memcpy(h.buffer, buffer, sizeof buffer);
    std::memcpy(h.ipt, ipt, sizeof ipt);
    std::memcpy(h.lpt, lpt, sizeof lpt);
    return h;
}

void set_exported_header(const ephem::HeaderCopies &h) {
    std::memcpy(ss, h.ss, sizeof ss);
    jplau = h.jplau;
    em_ratio = h.em_ratio;
    std::memcpy(buffer, h.buffer, sizeof buffer);
    std::memcpy(ipt, h.ipt, sizeof ipt);
    std::memcpy(lpt, h.lpt, sizeof lpt);
}

// A context takes an ephemeris: it holds the file's first data record, as after a load, and
// nothing it kept from another file survives.
void use_ephemeris(Context &ctx, std::shared_ptr<const ephem::Ephemeris> e, int status) {
    ctx.ephemeris = std::move(e);
    ctx.ephemeris_status = status;
    ctx.held = ephem::HeldRecord{};
    ctx.home = kept::HomeStateEntry{};
    if (ctx.ephemeris) ctx.ephemeris->hold_first(ctx.held);
}

// A default context takes the process's shared ephemeris.  The lock is held.
void adopt_ephemeris_locked(Context &ctx, ProcessSettings &p) {
    use_ephemeris(ctx, p.ephemeris, p.ephemeris_status);
    ctx.ephemeris_version = p.ephemeris_version.load(std::memory_order_relaxed);
}

// Loads name (null: the default search) for the default contexts and makes it their shared
// file (null on failure, so that the next request tries again).  The lock is held.
int load_locked(ProcessSettings &p, const char *name, bool search = false) {
    ephem::HeaderCopies h = exported_header();
    int status = ephem::kLoadOpenOrDenum;
    p.ephemeris = search ? ephem::open_default(status, h) : ephem::Ephemeris::open(name, status, h);
    p.ephemeris_status = status;
    set_exported_header(h);
    p.ephemeris_version.fetch_add(1, std::memory_order_release);
    return status;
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
        holder.ctx->is_default = true;
    }
    t_default = holder.ctx.get();
    return *holder.ctx;
}

void adopt_process_settings(Context &ctx) {
    ProcessSettings &p = process();
    std::lock_guard<std::mutex> guard(p.lock);
    if (ctx.ephemeris_version != p.ephemeris_version.load(std::memory_order_relaxed))
        adopt_ephemeris_locked(ctx, p);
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
    ctx.home = kept::HomeStateEntry{};
    ctx.rotations = kept::Rotations{};
    ctx.site = kept::SiteVectors{};
    ctx.observer_terms = kept::ObserverTerms{};
}

void reset_context(Context &ctx) {
    forget_computed_values(ctx);
    ctx.held = ephem::HeldRecord{};
}

const ephem::Ephemeris *ephemeris_for_request(Context &ctx) {
    if (ctx.ephemeris || !ctx.is_default) return ctx.ephemeris.get();
    // First use by this default context: the shared file, loaded now if no thread has.
    ProcessSettings &p = process();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.ephemeris) {
        if (p.name_set) {
            load_locked(p, p.name.c_str());
        } else {
            load_locked(p, nullptr, true);
        }
    }
    adopt_ephemeris_locked(ctx, p);
    return ctx.ephemeris.get();
}

void set_ephemeris_name(const char *file) {
    ProcessSettings &p = process();
    std::lock_guard<std::mutex> guard(p.lock);
    if (file) {
        p.name = file;
        p.name_set = true;
    } else {
        p.name.clear();
        p.name_set = false;
    }
}

int load_default_ephemeris(Context &ctx, const char *name) {
    ProcessSettings &p = process();
    std::lock_guard<std::mutex> guard(p.lock);
    const int status = load_locked(p, name);
    adopt_ephemeris_locked(ctx, p);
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
    ProcessSettings &p = process();
    Context &ctx = default_context();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.name.clear();
        p.name_set = false;
        p.ephemeris.reset();
        p.ephemeris_status = ephem::kLoadOpenOrDenum;
        set_exported_header(ephem::HeaderCopies{});
        p.ephemeris_version.fetch_add(1, std::memory_order_release);
        adopt_ephemeris_locked(ctx, p);
    }
    reset_context(ctx);
}

} // namespace telva

using telva::Context;

extern "C" {

TELVA_API telva_context *telva_context_new(const char *ephemeris_path) {
    std::unique_ptr<Context> ctx = telva::make_context();
    if (!ctx) return nullptr;
    std::string name;
    bool search = false;
    if (ephemeris_path) {
        name = ephemeris_path;
    } else {
        telva::ProcessSettings &p = telva::process();
        std::lock_guard<std::mutex> guard(p.lock);
        name = p.name;
        search = !p.name_set;
    }
    telva::ephem::HeaderCopies unused{};
    int status = telva::ephem::kLoadOpenOrDenum;
    auto e = search ? telva::ephem::open_default(status, unused)
                    : telva::ephem::Ephemeris::open(name.c_str(), status, unused);
    telva::use_ephemeris(*ctx, std::move(e), status);
    return ctx.release();
}

TELVA_API telva_context *telva_context_clone(const telva_context *ctx) {
    if (!ctx) return nullptr;
    std::unique_ptr<Context> c = telva::make_context();
    if (!c) return nullptr;
    telva::use_ephemeris(*c, ctx->ephemeris, ctx->ephemeris_status);
    c->pole = ctx->pole;
    return c.release();
}

TELVA_API void telva_context_free(telva_context *ctx) { std::unique_ptr<Context> owned(ctx); }

TELVA_API void telva_context_reset(telva_context *ctx) {
    if (ctx) telva::reset_context(*ctx);
}

TELVA_API int telva_context_ephemeris_status(const telva_context *ctx) {
    if (!ctx) return TELVA_EPH_LOAD_OPEN_OR_DENUM;
    return ctx->ephemeris_status;
}

TELVA_API int telva_context_span(const telva_context *ctx, double *first, double *last) {
    const telva::ephem::Ephemeris *e = ctx ? ctx->ephemeris.get() : nullptr;
    const double f = e ? e->first_date() : 0.0;
    const double l = e ? e->last_date() : 0.0;
    if (first) *first = f;
    if (last) *last = l;
    return e ? 0 : TELVA_EPH_NOT_LOADED;
}

} // extern "C"
