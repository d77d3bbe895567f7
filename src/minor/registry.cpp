// The registry of minor bodies.  This is process-wide mutable state, the only such state of
// the minor-body code (each body keeps its own integrated segments, src/minor/body.hpp):
//   - by_number: registrations with a number other than 0, keyed by that number;
//   - by_name: every registration, keyed by its name in lower case;
//   - records: the bodies named by their own body records (telva_minor_body_record), keyed
//     by the record's id.  These are weak: a record keeps no orbit alive, its body goes
//     with the last handle, and the record then names nothing (readeph's code 9).  Expired
//     entries are swept when the table has doubled since the last sweep.
// The maps are guarded by one reader-writer lock: readeph takes it shared for the lookup
// only (the body found is kept alive by its shared pointer while its state is computed),
// registering, unregistering and making records take it exclusively.  telva_minor_clear
// empties by_number and by_name; records live as long as their bodies.
#include "minor/registry.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "ephemeris/minor_hook.hpp"

namespace telva::minor {
namespace {

// A body record's name: this byte, then "body " and the record's id in hexadecimal.  No
// registration may take a name that starts with it.
constexpr char kRecordMark = '\x1b';
constexpr const char *kRecordPrefix = "\x1b" "body ";

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<int, std::shared_ptr<telva_minor_body>> by_number;
    std::unordered_map<std::string, std::shared_ptr<telva_minor_body>> by_name;
    struct Record {
        std::weak_ptr<Body> body;
        telva_minor_body *maker;  // the handle the record was made from, null once it is freed
    };
    std::unordered_map<unsigned long long, Record> records;
    unsigned long long next_record = 1;
    std::size_t swept_at = 64;  // sweep expired records when the table reaches this size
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

// The id of a body record's name, or 0 when the name is not one.
unsigned long long record_id(const char *name) {
    const std::size_t prefix = std::strlen(kRecordPrefix);
    if (!name || strnlen(name, 99) <= prefix || std::strncmp(name, kRecordPrefix, prefix) != 0) return 0;
    char *end = nullptr;
    const unsigned long long id = std::strtoull(name + prefix, &end, 16);
    return end && *end == '\0' ? id : 0;
}

// With r.lock held (either way).
std::shared_ptr<Body> lookup(Registry &r, int number, const char *name) {
    if (const unsigned long long id = record_id(name)) {
        const auto it = r.records.find(id);
        return it != r.records.end() ? it->second.body.lock() : nullptr;
    }
    if (number != 0) {
        const auto it = r.by_number.find(number);
        if (it != r.by_number.end()) return it->second->body;
    }
    const auto it = r.by_name.find(key_of(name));
    if (it != r.by_name.end()) return it->second->body;
    return nullptr;
}

}  // namespace

std::shared_ptr<Body> find(int number, const char *name) {
    Registry &r = registry();
    std::shared_lock<std::shared_mutex> hold(r.lock);
    return lookup(r, number, name);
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
    if (name && name[0] == telva::minor::kRecordMark) return TELVA_MINOR_BAD_ARGUMENT;
    try {
        auto handle = std::make_shared<telva_minor_body>(telva_minor_body{b->body, 0});
        auto &r = registry();
        std::unique_lock<std::shared_mutex> hold(r.lock);
        if (number != 0) r.by_number[number] = handle;
        r.by_name[telva::minor::key_of(name)] = handle;
    } catch (const std::bad_alloc &) {
        return TELVA_MINOR_NO_MEMORY;
    }
    return 0;
}

int telva_minor_body_record(telva_minor_body *b, body *out) {
    if (!b || !b->body || !out) return TELVA_MINOR_BAD_ARGUMENT;
    auto &r = registry();
    try {
        std::unique_lock<std::shared_mutex> hold(r.lock);
        if (b->record == 0) {
            if (r.records.size() >= r.swept_at) {
                for (auto it = r.records.begin(); it != r.records.end();)
                    it = it->second.body.expired() ? r.records.erase(it) : std::next(it);
                r.swept_at = std::max<std::size_t>(64, 2 * r.records.size());
            }
            const unsigned long long id = r.next_record++;
            r.records.emplace(id, telva::minor::Registry::Record{b->body, b});
            b->record = id;
        }
    } catch (const std::bad_alloc &) {
        return TELVA_MINOR_NO_MEMORY;
    }
    char name[100];
    std::snprintf(name, sizeof name, "%s%llx", telva::minor::kRecordPrefix, b->record);
    *out = body{};
    out->type = 1;
    out->number = 0;
    std::memcpy(out->name, name, std::strlen(name) + 1);
    return 0;
}

void telva_minor_free(telva_minor_body *b) {
    if (b && b->record) {
        auto &r = registry();
        std::unique_lock<std::shared_mutex> hold(r.lock);
        const auto it = r.records.find(b->record);
        if (it != r.records.end() && it->second.maker == b) it->second.maker = nullptr;
    }
    delete b;  // the orbit goes with the last handle, outside the lock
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
    if (const unsigned long long id = telva::minor::record_id(name)) {
        const auto it = r.records.find(id);
        return it != r.records.end() && !it->second.body.expired() ? it->second.maker : nullptr;
    }
    if (number != 0) {
        const auto it = r.by_number.find(number);
        if (it != r.by_number.end()) return it->second.get();
    }
    const auto it = r.by_name.find(telva::minor::key_of(name));
    return it != r.by_name.end() ? it->second.get() : nullptr;
}

}  // extern "C"
