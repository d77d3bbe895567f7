// The ephemeris file's name (setEphemeris) and the default search.
#include "ephemeris/default_file.hpp"

#include <sys/stat.h>

#include <string>

#include "common/data_dirs.hpp"
#include "common/files.hpp"
#include "common/messages.hpp"
#include "ephemeris/shared_file.hpp"
#include "ephemeris/ephemeris.hpp"
#include "telva.h"

namespace telva::ephem {
namespace {

// The name exists (any kind of file).
bool exists(const std::string &path) {
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

// The name opens, without blocking, as a regular file.
bool opens_as_regular_file(const std::string &path) {
    files::Reader r;
    return r.open(path) == files::Status::ok;
}

constexpr const char *kWorkingDirName = "JPLEPH";

}  // namespace

std::vector<std::string> default_candidates() {
    std::vector<std::string> names{kWorkingDirName};
#ifdef TELVAC_EPHEMERIS_NAME
    for (auto &path : data::candidates(TELVAC_EPHEMERIS_NAME)) names.push_back(std::move(path));
#endif
    return names;
}

std::string default_ephemeris_name() {
    for (const std::string &name : default_candidates()) {
        // Only the opening is tested, not the contents: a damaged JPLEPH that opens is still named
        // here, while open_default goes on to the next candidate.
        if (opens_as_regular_file(name)) return name;
    }
    return kWorkingDirName;
}

std::shared_ptr<const Ephemeris> open_default(int &status, HeaderCopies &header) {
    bool tried = false;
    for (const std::string &name : default_candidates()) {
        // A missing name is passed over before the loader sees it, so it neither prints a message
        // nor overwrites status and header.
        if (!exists(name)) continue;
        tried = true;
        auto e = Ephemeris::open(name.c_str(), status, header);
        if (e) return e;
    }
    // Something was there but unusable: status and header stay as the last attempt left them, and
    // the list of places is not printed.
    if (tried) return nullptr;
    auto e = Ephemeris::open(kWorkingDirName, status, header);
    if (!e) {
        auto places = default_candidates();
        // The front entry is the bare working-directory name, reworded for the message only.
        places.front() = std::string(kWorkingDirName) + " in the working directory";
        telva::message(" No ephemeris file was found: %s.\n", data::searched(places).c_str());
    }
    return e;
}

}  // namespace telva::ephem

extern "C" {

void setEphemeris(const char *file) { telva::ephem::set_shared_name(file); }

}  // extern "C"
