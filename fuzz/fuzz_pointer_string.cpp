// Fuzz target: typed pointer strings, the type-equivalence registry and the table of live
// records, on arbitrary text and type strings.
//
// Besides running under the sanitizers, every outcome is compared with a plain model of the
// rules written here from their description: the parser's digits, carried type string and
// verdict; the registry's candidates (an origin name that is a prefix of the expected type,
// each equivalent name followed by the rest of the expected type, cut to 255 characters; a
// name of 255 characters or more fails); the round trip of the writer; and the live-record
// table against a map of what was created and released.  Lookup structures inside the real
// code only save time, so any difference from the model is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "python/live_records.hpp"
#include "python/pointer_string.hpp"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

void fail(const char *what) {
    __builtin_trap();
    (void)what;
}
#define CHECK(cond)                      \
    do {                                 \
        if (!(cond)) fail(#cond);        \
    } while (0)

// The module's twelve equivalences, as the module registers them.
const Pairs &module_pairs() {
    static const Pairs p{{"_signed_long", "_long"},   {"_long", "_unsigned_long"},
                         {"_long", "_signed_long"},   {"_unsigned_long", "_long"},
                         {"_signed_int", "_int"},     {"_unsigned_short", "_short"},
                         {"_signed_short", "_short"}, {"_unsigned_int", "_int"},
                         {"_short", "_unsigned_short"}, {"_short", "_signed_short"},
                         {"_int", "_unsigned_int"},   {"_int", "_signed_int"}};
    return p;
}

// Model of the registry: origins in first-registration order, each with its chain.
struct ModelRegistry {
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;

    void add(const std::string &origin, const std::string &equivalent) {
        for (auto &e : entries) {
            if (e.first == origin) {
                for (const auto &n : e.second)
                    if (n == equivalent) return;
                e.second.push_back(equivalent);
                return;
            }
        }
        entries.push_back({origin, {equivalent}});
    }

    // The verdict of the rule.  Origins are tried in byte-wise order of their names, as the
    // sorted array is searched; a chain name of 255 characters or more ends the search.
    bool accepts(const std::string &expected, const std::string &carried) const {
        std::vector<const std::pair<std::string, std::vector<std::string>> *> order;
        for (const auto &e : entries) order.push_back(&e);
        std::sort(order.begin(), order.end(), [](auto *a, auto *b) { return a->first < b->first; });
        for (const auto *e : order) {
            if (expected.compare(0, e->first.size(), e->first) != 0) continue;
            if (e->first.size() > expected.size()) continue;
            const std::string rest = expected.substr(e->first.size());
            for (const auto &name : e->second) {
                if (name.size() >= 255) return false;
                const std::string candidate = (name + rest).substr(0, 255);
                if (candidate == carried) return true;
            }
        }
        return false;
    }
};

bool is_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

struct ModelParse {
    bool ok;
    std::uintptr_t value;
    std::size_t rest;  // offset of the part that did not match, on failure
};

ModelParse model_parse(const std::string &text, const std::string &expected, const ModelRegistry &reg) {
    if (text.empty() || text[0] != '_') return {text == "NULL", 0, 0};
    std::size_t i = 1;
    std::uintptr_t v = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const char c = text[i];
        v = v * 16 + static_cast<std::uintptr_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    const std::string carried = text.substr(i);
    const bool ok = carried == expected || reg.accepts(expected, carried);
    return {ok, v, i};
}

// Texts as the C functions see them: up to the first NUL.
std::string c_text(const std::string &s) { return std::string(s.c_str()); }

const ModelRegistry &module_model() {
    static const ModelRegistry m = [] {
        ModelRegistry r;
        for (const auto &p : module_pairs()) r.add(p.first, p.second);
        return r;
    }();
    return m;
}

void check_parse(const std::string &text, const std::string &expected) {
    std::uintptr_t address = 12345;
    const char *bad = telva::py::parse_pointer_string(text.c_str(), &address, expected.c_str());
    const ModelParse m = model_parse(text, expected, module_model());
    CHECK((bad == nullptr) == m.ok);
    if (m.ok) CHECK(address == m.value);
    if (!m.ok) CHECK(bad == text.c_str() + m.rest);
}

void check_round_trip(std::uintptr_t address, const std::string &type) {
    char buf[telva::py::kPointerBufferSize];
    std::memset(buf, 0x7f, sizeof buf);
    telva::py::write_pointer_string(buf, sizeof buf, address, type.c_str());
    CHECK(std::memchr(buf, '\0', sizeof buf) != nullptr);
    const std::string whole = telva::py::pointer_string(address, type.c_str());
    CHECK(whole.compare(0, std::strlen(buf), buf) == 0);
    if (address == 0) {
        CHECK(std::strcmp(buf, "NULL") == 0);
    } else {
        CHECK(buf[0] == '_');
        CHECK(buf[1] != '0');
    }
    // Parsing gives the address back unless the type string itself begins with a digit
    // (it would run into the number) or the text was cut.
    if (whole.size() < sizeof buf && (type.empty() || !is_digit(type[0]))) {
        std::uintptr_t back = 1;
        CHECK(telva::py::parse_pointer_string(buf, &back, type.c_str()) == nullptr);
        CHECK(back == address);
    }
}

void check_registry(FuzzedDataProvider &in) {
    telva::py::TypeRegistry real;
    ModelRegistry model;
    const int steps = in.ConsumeIntegralInRange(0, 24);
    for (int s = 0; s < steps && in.remaining_bytes() > 0; ++s) {
        if (in.ConsumeBool()) {
            const std::string origin = c_text(in.ConsumeRandomLengthString(300));
            const std::string equivalent = c_text(in.ConsumeRandomLengthString(300));
            real.add(origin.c_str(), equivalent.c_str());
            model.add(origin, equivalent);
        } else {
            const std::string expected = c_text(in.ConsumeRandomLengthString(600));
            const std::string carried = c_text(in.ConsumeRandomLengthString(600));
            const bool got = real.accepts(expected.c_str(), carried.c_str());
            if (got != model.accepts(expected, carried)) {
                std::fprintf(stderr, "registry verdict %d differs from the rule for expected \"%s\", carried \"%s\"; origins:",
                             got, expected.c_str(), carried.c_str());
                for (const auto &e : model.entries) {
                    std::fprintf(stderr, " \"%s\" ->", e.first.c_str());
                    for (const auto &n : e.second) std::fprintf(stderr, " \"%s\"", n.c_str());
                }
                std::fprintf(stderr, "\n");
                fail("registry verdict");
            }
        }
    }
    CHECK(real.origin_count() == model.entries.size());
}

void check_live_records(FuzzedDataProvider &in) {
    telva::py::LiveRecords table;
    std::map<std::uintptr_t, int> model;  // address -> kind
    std::vector<std::uintptr_t> made;
    const int steps = in.ConsumeIntegralInRange(0, 32);
    for (int s = 0; s < steps && in.remaining_bytes() > 0; ++s) {
        const int op = in.ConsumeIntegralInRange(0, 3);
        const int kind = in.ConsumeIntegralInRange(0, 2);
        if (op == 0) {
            std::uintptr_t a = 0;
            if (kind == 0) a = reinterpret_cast<std::uintptr_t>(table.create<body>());
            if (kind == 1) a = reinterpret_cast<std::uintptr_t>(table.create<site_info>());
            if (kind == 2) a = reinterpret_cast<std::uintptr_t>(table.create<cat_entry>());
            CHECK(a != 0);
            CHECK(model.count(a) == 0);
            model[a] = kind;
            made.push_back(a);
            continue;
        }
        // An address: one made before (live or freed), a nudged one, or anything.
        std::uintptr_t a = in.ConsumeIntegral<std::uintptr_t>();
        if (!made.empty() && in.ConsumeBool()) {
            a = made[in.ConsumeIntegralInRange<std::size_t>(0, made.size() - 1)];
            if (in.ConsumeBool()) a += in.ConsumeIntegralInRange(-16, 16);
        }
        const auto it = model.find(a);
        const bool live_as = it != model.end() && it->second == kind;
        if (op == 1 || op == 2) {
            const void *found = kind == 0   ? static_cast<const void *>(table.find<body>(a))
                                : kind == 1 ? static_cast<const void *>(table.find<site_info>(a))
                                            : static_cast<const void *>(table.find<cat_entry>(a));
            CHECK((found != nullptr) == live_as);
            if (found) CHECK(reinterpret_cast<std::uintptr_t>(found) == a);
            if (found && kind == 0) {  // a live record is usable memory
                auto *b = table.find<body>(a);
                b->name[sizeof b->name - 1] = '\0';
                b->number = static_cast<short>(s);
            }
        } else {
            const bool freed = kind == 0   ? table.release<body>(a)
                               : kind == 1 ? table.release<site_info>(a)
                                           : table.release<cat_entry>(a);
            CHECK(freed == live_as);
            if (freed) model.erase(a);
        }
        CHECK(table.size() == model.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    telva::py::register_module_equivalences(telva::py::type_registry());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);

    // Arbitrary text against the module's record types, then against an arbitrary type.
    const std::string text = c_text(in.ConsumeRandomLengthString(400));
    static const char *const kTypes[] = {"_body_p", "_site_info_p", "_cat_entry_p", "_long_p",
                                         "_short_p", "_int", ""};
    for (const char *t : kTypes) check_parse(text, t);
    const std::string expected = c_text(in.ConsumeRandomLengthString(400));
    check_parse(text, expected);

    // The writer's text for an arbitrary address and type parses back.
    check_round_trip(in.ConsumeIntegral<std::uintptr_t>(), c_text(in.ConsumeRandomLengthString(200)));
    check_round_trip(0, expected);

    check_registry(in);
    check_live_records(in);
    return 0;
}
