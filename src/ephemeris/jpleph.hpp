// The ephemeris file's name and its opening on first use.
#pragma once

#include <string>

namespace telva::ephem {

// The file that a request with no name set opens: "JPLEPH" in the working directory when it
// can be opened; otherwise the bundled ephemeris of the build tree, then the installed one;
// "JPLEPH" again when neither exists (the loader then reports that name).
std::string default_ephemeris_name();

// Returns the name, the first-use state and the reader to their state at library load.
// Tests only; not exported.
void reset_ephemeris_for_tests();

}  // namespace telva::ephem
