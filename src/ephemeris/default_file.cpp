// The ephemeris file's name (setEphemeris) and the default search.
#include "ephemeris/default_file.hpp"

#include <sys/stat.h>

#include <string>

#include "common/files.hpp"
#include "ephemeris/shared_file.hpp"
#include "ephemeris/ephemeris.hpp"
#include "telva.h"

namespace telva::ephem {
namespace {

// The name exists (any kind of file).
bool exists(const std::string &path) {
    struct stat st;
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
#ifdef TELVAC_EPHEMERIS_BUILD_PATH
    names.emplace_back(TELVAC_EPHEMERIS_BUILD_PATH);
#endif
#ifdef TELVAC_EPHEMERIS_INSTALL_PATH
    names.emplace_back(TELVAC_EPHEMERIS_INSTALL_PATH);
#endif
    return names;
}

std::string default_ephemeris_name() {
    for (const std::string &name : default_candidates()) {
        if (opens_as_regular_file(name)) return name;
    }
    return kWorkingDirName;
}

std::shared_ptr<const Ephemeris> open_default(int &status, HeaderCopies &header) {
    bool tried = false;
    for (const std::string &name : default_candidates()) {
        if (!exists(name)) continue;
        tried = true;
        auto e = Ephemeris::open(name.c_str(), status, header);
        if (e) return e;
    }
    if (tried) return nullptr;
    return Ephemeris::open(kWorkingDirName, status, header);
}

}  // namespace telva::ephem

extern "C" {

void setEphemeris(const char *file) { telva::ephem::set_shared_name(file); }

}  // extern "C"
