// Where the bundled data files are looked for (the ephemeris, the leap-second table, the
// element set, the star catalog, the chart script).
//
// The folders, in order:
//   1. the build tree's data folder (compiled in; gone once the build tree is removed);
//   2. the installed data folder found from the place of the shared object this code is part
//      of (dladdr), through the install layout compiled into that object: libtelvac.so in
//      <prefix>/lib finds <prefix>/share/telvac, wherever the prefix was moved or installed
//      to (cmake --install --prefix P of a build configured for another prefix);
//   3. the installed data folder compiled in (the configured prefix).
// A folder named twice is listed once.  Each reader takes the first candidate that serves,
// and a reader that finds none says where it looked (searched()).
#pragma once

#include <string>
#include <vector>

namespace telva::data {

// The folders above, in order (computed once; the object does not move while loaded).
const std::vector<std::string> &folders();

// name in each folder, in order.
std::vector<std::string> candidates(const std::string &name);

// The places a search looked in, for a message: "looked in A, B and C" (or "looked
// nowhere" for an empty list).
std::string searched(const std::vector<std::string> &paths);

}  // namespace telva::data
