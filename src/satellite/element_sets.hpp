// Files of satellite element sets: two- and three-line TLEs and CCSDS OMM records (the GP
// format) as CSV, XML or JSON.  Each set that cannot be used is reported with the line it
// begins on and the reason, and skipped; the rest are read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "satellite/tle.hpp"

namespace telva::satellite {

enum class SetFormat { automatic, tle, omm_csv, omm_xml, omm_json };

struct BadSet {
    long line;           // 1-based line of the text where the set begins (0: the whole text)
    std::string reason;
};

struct SetsRead {
    std::vector<ElementSet> sets;
    std::vector<BadSet> bad;
    SetFormat format = SetFormat::automatic;  // the format read
};

// Reads every element set of a text.  With check_sum false, TLE checksum digits are not
// checked (a wrong one is otherwise an error of its set).
SetsRead read_element_sets(std::string_view text, SetFormat format = SetFormat::automatic,
                           bool check_sum = true);

// One OMM record from its keywords (the names of the CCSDS standard, upper case): false with
// `reason` when a required one is missing or malformed.
struct Keyword {
    std::string name, value;
};
bool element_set_from_omm(const std::vector<Keyword> &keywords, ElementSet &out, std::string &reason);

// An ISO 8601 UTC date and time ("2024-03-01T12:34:56.789", an optional trailing "Z") as a
// two-part Julian date (0h of the day, fraction of the day); false when malformed.
bool parse_iso_epoch(std::string_view text, double &jd_day, double &fraction);

} // namespace telva::satellite
