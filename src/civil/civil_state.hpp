// The civil-time functions' state: the leap-second table and the Earth-orientation series in
// use, and the last message.  All of it lives in civil_state.cpp behind one lock.
#pragma once

#include <string>
#include <vector>

#include "civil/leap_table.hpp"

namespace telva::civil {

// The files the default search considers, in this order: the system's, the build tree's
// bundled copy, the installed bundled copy.
std::vector<std::string> default_leap_table_candidates();

// Reads each candidate that opens and parses and keeps the one with the latest "#$" update
// (the first of equal ones).  Refused candidates add their message to messages.
std::optional<LeapTable> newest_leap_table(const std::vector<std::string> &candidates,
                                           std::string &messages);

// UTC Julian date of the system clock.
double clock_jd_utc();

// Forgets the table, the series and the messages (tests only).
void reset_civil_for_tests();

}  // namespace telva::civil
