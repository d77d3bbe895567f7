// The shared ephemeris file of the default contexts and the cursors' taking of files
// (shared_file.hpp).
#include "ephemeris/shared_file.hpp"

#include <pthread.h>

#include <cstring>
#include <mutex>
#include <string>

#include "ephemeris/ephemeris.hpp"
#include "ephemeris/default_file.hpp"

// Header copies of the shared ephemeris file, exported for callers of the shared library.
// Written only under the lock below, by a load of the shared file.
double ss[3];
double jplau;
double em_ratio;
double buffer[1018];
int ipt[3][12];
int lpt[3];

namespace telva::ephem {

std::atomic<unsigned long> g_shared_version{0};

namespace {

struct Shared {
    std::mutex lock;  // guards everything below but the version
    std::string name;
    bool name_set = false;
    std::shared_ptr<const Ephemeris> file;
    int status = kLoadOpenOrDenum;
};

Shared &shared();

// A fork while another thread holds the lock (loading a file) would leave the child's copy
// locked for ever: the forking thread takes it across the fork.
extern "C" void shared_file_before_fork() { shared().lock.lock(); }
extern "C" void shared_file_after_fork() { shared().lock.unlock(); }

Shared &shared() {
    static Shared s;
    static const bool fork_handlers =
        pthread_atfork(shared_file_before_fork, shared_file_after_fork, shared_file_after_fork) ==
        0;
    (void)fork_handlers;
    return s;
}

HeaderCopies exported_header() {
    HeaderCopies h;
    std::memcpy(h.ss, ss, sizeof ss);
    h.jplau = jplau;
    h.em_ratio = em_ratio;
    std::memcpy(h.buffer, buffer, sizeof buffer);
    std::memcpy(h.ipt, ipt, sizeof ipt);
    std::memcpy(h.lpt, lpt, sizeof lpt);
    return h;
}

void set_exported_header(const HeaderCopies &h) {
    std::memcpy(ss, h.ss, sizeof ss);
    jplau = h.jplau;
    em_ratio = h.em_ratio;
    std::memcpy(buffer, h.buffer, sizeof buffer);
    std::memcpy(ipt, h.ipt, sizeof ipt);
    std::memcpy(lpt, h.lpt, sizeof lpt);
}

// The lock is held.
void adopt_locked(Cursor &r, Shared &s) {
    use_file(r, s.file, s.status);
    r.version = g_shared_version.load(std::memory_order_relaxed);
}

// Loads name (null: the default search) as the shared file (null on failure, so that the
// next request tries again).  The lock is held.
int load_locked(Shared &s, const char *name, bool search = false) {
    HeaderCopies h = exported_header();
    int status = kLoadOpenOrDenum;
    s.file = search ? open_default(status, h) : Ephemeris::open(name, status, h);
    s.status = status;
    set_exported_header(h);
    g_shared_version.fetch_add(1, std::memory_order_release);
    return status;
}

}  // namespace

void use_file(Cursor &r, std::shared_ptr<const Ephemeris> file, int status) {
    r.file = std::move(file);
    r.status = status;
    r.held = HeldRecord{};
    if (r.file) r.file->hold_first(r.held);
}

void adopt_shared(Cursor &r) {
    Shared &s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    adopt_locked(r, s);
}

const Ephemeris *file_for_request(Cursor &r) {
    if (r.file || !r.follows_shared) return r.file.get();
    // First use by this cursor: the shared file, loaded now if no cursor has.
    Shared &s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.file) {
        if (s.name_set) {
            load_locked(s, s.name.c_str());
        } else {
            load_locked(s, nullptr, true);
        }
    }
    adopt_locked(r, s);
    return r.file.get();
}

void set_shared_name(const char *file) {
    Shared &s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    if (file) {
        s.name = file;
        s.name_set = true;
    } else {
        s.name.clear();
        s.name_set = false;
    }
}

int load_shared(Cursor &r, const char *name) {
    Shared &s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    const int status = load_locked(s, name);
    adopt_locked(r, s);
    return status;
}

std::shared_ptr<const Ephemeris> open_for_new_reader(const char *path, int &status) {
    std::string name;
    bool search = false;
    if (path) {
        name = path;
    } else {
        Shared &s = shared();
        std::lock_guard<std::mutex> guard(s.lock);
        name = s.name;
        search = !s.name_set;
    }
    HeaderCopies unused{};
    status = kLoadOpenOrDenum;
    return search ? open_default(status, unused) : Ephemeris::open(name.c_str(), status, unused);
}

void reset_shared_for_tests(Cursor &r) {
    Shared &s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.name.clear();
    s.name_set = false;
    s.file.reset();
    s.status = kLoadOpenOrDenum;
    set_exported_header(HeaderCopies{});
    g_shared_version.fetch_add(1, std::memory_order_release);
    adopt_locked(r, s);
}

}  // namespace telva::ephem
