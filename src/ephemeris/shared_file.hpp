// The ephemeris a cursor reads and the record it holds from it, and the one file that the
// cursors following the process's settings share (the default contexts of telva.h): its
// name (setEphemeris), the file itself (opened on the first request, or by
// Initialize_Ephemeris) and the exported header copies of its load (ss, jplau, em_ratio,
// buffer, ipt, lpt).  The process-wide part is guarded by one lock (shared_file.cpp).
#pragma once

#include <atomic>
#include <memory>

#include "ephemeris/ephem_types.hpp"
#include "telva.h"

namespace telva::ephem {

class Ephemeris;

// What a context keeps of the ephemeris source: the file (shared), its loader status and the
// record held from it, a position in the file that the context alone moves.  (The file
// helper's files::Reader is an open file to read; this opens nothing itself.)
struct Cursor {
    std::shared_ptr<const Ephemeris> file;      // shared with other cursors (null: none usable)
    int status = TELVA_EPH_LOAD_OPEN_OR_DENUM;  // loader status of that file
    HeldRecord held;                            // the data record held from the file
    bool follows_shared = false;  // reads the shared file, opening it on its first request
    unsigned long version = 0;    // the shared file's version adopted (follows_shared)
};

// Bumped by every load of the shared file; a cursor that follows it compares its version.
extern std::atomic<unsigned long> g_shared_version;

// A cursor takes a file: it holds the file's first data record, as after a load.
void use_file(Cursor &r, std::shared_ptr<const Ephemeris> file, int status);

// A cursor that follows the shared file takes the current one (perhaps none).
void adopt_shared(Cursor &r);

// The file a request of r reads: r's own, or for a cursor that follows the shared file and
// has none yet, the shared file, loaded now if no cursor has (the setEphemeris name, else the
// default search); null when none is usable.
const Ephemeris *file_for_request(Cursor &r);

// setEphemeris: the name the shared file is loaded from (null: the default search).
void set_shared_name(const char *file);

// Initialize_Ephemeris: loads name as the shared file and has r take it; the loader status.
int load_shared(Cursor &r, const char *name);

// The file of a new cursor that does not follow the shared one: path, or with path null
// the setEphemeris name, else the default search.  The exported header copies stay.
std::shared_ptr<const Ephemeris> open_for_new_reader(const char *path, int &status);

// Test hook: the name, the shared file and the header copies as at library load; r takes
// the (absent) shared file.
void reset_shared_for_tests(Cursor &r);

}  // namespace telva::ephem
