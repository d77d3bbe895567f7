// Typed pointer strings: the textual handles by which scripts name records of the library,
// and the process-wide registry of type-name equivalences consulted when a handle's carried
// type string differs from the expected one.  Nothing here knows about Python.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telva::py {

// Room a writer hands to write_pointer_string: "_", 16 hex digits, a type string, NUL.
constexpr std::size_t kPointerBufferSize = 128;

// Longest candidate type string the registry builds (longer chain names fail outright).
constexpr std::size_t kMaxTypeLength = 255;

// Writes the pointer string of address and type into buf (cap bytes, NUL-terminated):
// "NULL" for the null address, otherwise "_", the address in lowercase hexadecimal without
// leading zeros, and the type string.  The text is cut to cap - 1 bytes if it does not fit
// (a buffer of kPointerBufferSize always fits the module's type strings).
void write_pointer_string(char *buf, std::size_t cap, std::uintptr_t address, const char *type);

// The same text as a std::string.
std::string pointer_string(std::uintptr_t address, const char *type);

// Parses text and verifies its carried type string against expected.  Returns nullptr on
// success, with the address stored through address; on failure returns the part of text that
// did not match (the whole text when it does not begin with "_", otherwise the carried type
// string) and stores the null address or the parsed value, which callers must not use.
// "NULL" succeeds with the null address whatever type is expected.  Hexadecimal digits are
// "0"-"9" and "a"-"f" only; a value of more than 16 digits wraps.  The exact-match path reads
// no shared state; a mismatch consults the process-wide registry.
const char *parse_pointer_string(const char *text, std::uintptr_t *address, const char *expected);

// Equivalences between type names: a carried type string beginning with an equivalent name
// is accepted where an expected type string beginning with its origin name is expected, the
// rest of the expected string carrying over.  Grows only.
class TypeRegistry {
public:
    // Records that equivalent may stand for origin.  Registering a pair twice changes nothing.
    void add(const char *origin, const char *equivalent);

    // True when carried may stand for expected through a registered equivalence.
    bool accepts(const char *expected, const char *carried);

    std::size_t origin_count() const { return entries_.size(); }

private:
    struct Entry {
        std::string name;
        std::vector<std::string> chain; // in registration order
    };
    std::vector<Entry> entries_;
    bool sorted_ = true;
};

// The registry the module fills at initialisation and the parser consults.
TypeRegistry &type_registry();

// Registers the module's twelve integer type-name equivalences, in the module's order.
void register_module_equivalences(TypeRegistry &registry);

} // namespace telva::py
