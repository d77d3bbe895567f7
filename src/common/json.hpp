// A JSON reader for the data files the library reads: the whole grammar (RFC 8259), values
// held as a tree.  Safe on hostile text: nesting is bounded, numbers that do not fit a double
// are refused, and every error names the line it was found on.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace telva::json {

struct Value {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;         // a string's value; a number's text as written
    std::vector<Value> items; // an array's values
    std::vector<std::pair<std::string, Value>> members;  // an object's, in order
    long line = 0;            // where the value begins

    // The member named key, or nullptr.
    const Value *find(std::string_view key) const;
};

// Parses a whole document; false with `error` ("line N: reason") when it is not JSON.
bool parse(std::string_view text, Value &out, std::string &error);

} // namespace telva::json
