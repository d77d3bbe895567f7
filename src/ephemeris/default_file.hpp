// The default search for the ephemeris file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ephemeris/ephem_types.hpp"

namespace telva::ephem {

class Ephemeris;

// The candidates of the default search, in order: "JPLEPH" in the working directory, then
// the bundled ephemeris in each data folder (common/data_dirs.hpp: the build tree's, the
// installed one found from the library's own place, the configured prefix's).
std::vector<std::string> default_candidates();

// The first candidate that exists and opens as a regular file; "JPLEPH" when none does.
std::string default_ephemeris_name();

// The default search: each candidate that exists is loaded in turn until one is usable; a
// candidate that cannot be used (a directory, a FIFO, an empty or damaged file) prints the
// loader's message, if it has one, and the search goes on.  With no candidate at all,
// "JPLEPH" is tried so that its open failure is reported, and a second message lists every
// place searched.  status and header as
// Ephemeris::open, for the last candidate tried.
std::shared_ptr<const Ephemeris> open_default(int &status, HeaderCopies &header);

}  // namespace telva::ephem
