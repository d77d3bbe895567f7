// The registry of minor bodies.  This is process-wide mutable state, the only such state of
// the minor-body code (each body keeps its own integrated segments, src/minor/body.hpp):
//   - by_number: registrations with a number other than 0, keyed by that number;
//   - by_name: every registration, keyed by its name in lower case.
// Both maps are guarded by one reader-writer lock: readeph takes it shared for the lookup
// only (the body found is kept alive by its shared pointer while its state is computed),
// registering and unregistering take it exclusively.  telva_minor_clear empties both.
#include "minor/registry.hpp"

#include <cctype>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "ephemeris/minor_hook.hpp"

namespace telva::minor {
namespace {

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<int, std::shared_ptr<telva_minor_body>> by_number;
    std::unordered_map<std::string, std::shared_ptr<telva_minor_body>> by_name;
};

Registry &registry() {
    static Registry r;  // never destroyed before the last readeph of a detached thread matters
    return r;
}

std::string key_of(const char *name) {
    std::string k;
    if (!name) return k;
    const std::size_t len = strnlen(name, 99);
    for (std::size_t i = 0; i < len; ++i)
        k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))));
    return k;
}

std::shared_ptr<telva_minor_body> lookup(Registry &r, int number, const char *name) {
    if (number != 0) {
        const auto it = r.by_number.find(number);
        if (it != r.by_number.end()) return it->second;
    }
    const auto it = r.by_name.find(key_of(name));
    if (it != r.by_name.end()) return it->second;
    return nullptr;
}

}  // namespace

std::shared_ptr<Body> find(int number, const char *name) {
    Registry &r = registry();
    std::shared_lock<std::shared_mutex> hold(r.lock);
    const auto h = lookup(r, number, name);
    return h ? h->body : nullptr;
}

int hook_state(int mp, const char *name, double jd, double *six) try {
    const std::shared_ptr<Body> b = find(mp, name);
    if (!b) return TELVA_MINOR_NOT_REGISTERED;
    State s;
    const int status = b->state(jd, s);
    if (status != 0) return status;
    for (int k = 0; k < 3; ++k) {
        six[k] = s.r[k];
        six[k + 3] = s.v[k];
    }
    return 0;
} catch (const std::bad_alloc &) {
    return TELVA_MINOR_NO_MEMORY;
}

namespace {

// readeph asks the registry through the ephemeris layer's hook, installed when the library
// is loaded.
[[maybe_unused]] const bool g_hook_installed = (ephem::install_minor_hook(&hook_state), true);

}  // namespace

}  // namespace telva::minor

using telva::minor::registry;

extern "C" {

int telva_minor_register(telva_minor_body *b, short number, const char *name) {
    if (!b || !b->body) return TELVA_MINOR_BAD_ARGUMENT;
    try {
        auto handle = std::make_shared<telva_minor_body>(telva_minor_body{b->body});
        auto &r = registry();
        std::unique_lock<std::shared_mutex> hold(r.lock);
        if (number != 0) r.by_number[number] = handle;
        r.by_name[telva::minor::key_of(name)] = handle;
    } catch (const std::bad_alloc &) {
        return TELVA_MINOR_NO_MEMORY;
    }
    return 0;
}

int telva_minor_unregister(short number, const char *name) {
    auto &r = registry();
    std::unique_lock<std::shared_mutex> hold(r.lock);
    std::size_t n = 0;
    if (number != 0) n += r.by_number.erase(number);
    n += r.by_name.erase(telva::minor::key_of(name));
    return n ? 0 : TELVA_MINOR_NOT_REGISTERED;
}

void telva_minor_clear(void) {
    auto &r = registry();
    std::unique_lock<std::shared_mutex> hold(r.lock);
    r.by_number.clear();
    r.by_name.clear();
}

telva_minor_body *telva_minor_find(short number, const char *name) {
    auto &r = registry();
    std::shared_lock<std::shared_mutex> hold(r.lock);
    return telva::minor::lookup(r, number, name).get();
}

}  // extern "C"
