// Writer, parser and equivalence registry of typed pointer strings.
#include "python/pointer_string.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace telva::py {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The value of a lowercase hexadecimal digit, or -1.  Uppercase letters are not digits here:
// they end the number and belong to the carried type string.
int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// The byte that places a name in the lookup order by second character; names shorter than
// two characters sort with the expected texts that are shorter than two characters.
unsigned char second_char(const std::string &s) {
    return s.size() >= 2 ? static_cast<unsigned char>(s[1]) : 0;
}

} // namespace

void write_pointer_string(char *buf, std::size_t cap, std::uintptr_t address, const char *type) {
    if (cap == 0) return;
    std::string text = pointer_string(address, type);
    std::size_t n = std::min(text.size(), cap - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

std::string pointer_string(std::uintptr_t address, const char *type) {
    if (address == 0) return "NULL";
    // Digits come out least significant first; write them back to front.
    std::array<char, 2 * sizeof(std::uintptr_t)> digits{};
    std::size_t count = 0;
    for (std::uintptr_t v = address; v != 0; v >>= 4) digits[count++] = kDigits[v & 0xf];
    std::string text;
    text.reserve(1 + count + (type ? std::strlen(type) : 0));
    text.push_back('_');
    while (count > 0) text.push_back(digits[--count]);
    if (type) text.append(type);
    return text;
}

const char *parse_pointer_string(const char *text, std::uintptr_t *address, const char *expected) {
    *address = 0;
    if (text == nullptr || expected == nullptr) return text ? text : "";
    if (text[0] != '_') {
        return std::strcmp(text, "NULL") == 0 ? nullptr : text;
    }
    const char *c = text + 1;
    std::uintptr_t value = 0;
    for (int d; (d = hex_value(*c)) >= 0; ++c) {
        value = (value << 4) | static_cast<std::uintptr_t>(d); // wraps past 16 digits
    }
    *address = value;
    // The path of every correct call: one comparison, no shared state.
    if (std::strcmp(c, expected) == 0) return nullptr;
    return type_registry().accepts(expected, c) ? nullptr : c;
}

void TypeRegistry::add(const char *origin, const char *equivalent) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry &e) { return e.name == origin; });
    if (it == entries_.end()) {
        if (entries_.capacity() == entries_.size()) {
            entries_.reserve(std::max<std::size_t>(64, 2 * entries_.capacity()));
        }
        entries_.push_back(Entry{origin, {}});
        it = entries_.end() - 1;
    }
    if (std::find(it->chain.begin(), it->chain.end(), equivalent) != it->chain.end()) return;
    it->chain.emplace_back(equivalent);
    sorted_ = false;
}

bool TypeRegistry::accepts(const char *expected, const char *carried) {
    if (!sorted_) {
        // Byte-wise order of the origin names; the names are unique, so the order is total.
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry &a, const Entry &b) { return a.name < b.name; });
        sorted_ = true;
    }
    const std::string want(expected);
    const unsigned char key = second_char(want);
    for (const Entry &e : entries_) {
        // The index by second character applies to names of two characters or more; a
        // shorter origin name can be a prefix of any expected type string.
        if (e.name.size() >= 2 && second_char(e.name) != key) continue;
        if (want.compare(0, e.name.size(), e.name) != 0) continue; // origin not a prefix
        const std::string rest = want.substr(e.name.size());
        for (const std::string &alias : e.chain) {
            if (alias.size() >= kMaxTypeLength) return false;
            std::string candidate = alias + rest.substr(0, kMaxTypeLength - alias.size());
            if (candidate == carried) return true;
        }
    }
    return false;
}

TypeRegistry &type_registry() {
    static TypeRegistry registry;
    return registry;
}

void register_module_equivalences(TypeRegistry &registry) {
    static constexpr std::array<std::array<const char *, 2>, 12> kPairs = {{
        {"_signed_long", "_long"},
        {"_long", "_unsigned_long"},
        {"_long", "_signed_long"},
        {"_unsigned_long", "_long"},
        {"_signed_int", "_int"},
        {"_unsigned_short", "_short"},
        {"_signed_short", "_short"},
        {"_unsigned_int", "_int"},
        {"_short", "_unsigned_short"},
        {"_short", "_signed_short"},
        {"_int", "_unsigned_int"},
        {"_int", "_signed_int"},
    }};
    for (const auto &pair : kPairs) registry.add(pair[0], pair[1]);
}

} // namespace telva::py
