// The small text kit of the readers: blanks trimmed from a field, a text walked line by line.
#pragma once

#include <cstddef>
#include <string_view>

namespace telva::text {

// s without the spaces, tabs and carriage returns at either end.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Calls f(line, n) for each line of text in order, n from 1, each line without its '\n' and
// a '\r' before it; a last line without '\n' counts, an empty text has none.  f returns
// false to stop.
template <class F>
void for_each_line(std::string_view text, F f) {
    long n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++n;
        if (!f(line, n)) return;
        pos = end + 1;
    }
}

}  // namespace telva::text
