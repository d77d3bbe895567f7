// The default search for the ephemeris file.
#pragma once

#include <string>

namespace telva::ephem {

// The file that a request with no name set opens: "JPLEPH" in the working directory when it
// can be opened; otherwise the bundled ephemeris of the build tree, then the installed one;
// "JPLEPH" again when neither exists (the loader then reports that name).
std::string default_ephemeris_name();

// Returns the name, the shared file and the calling thread's default context to their state
// at library load.  Tests only; not exported.
void reset_ephemeris_for_tests();

}  // namespace telva::ephem
