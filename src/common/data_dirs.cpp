// Where the bundled data files are looked for: see data_dirs.hpp.
#include "common/data_dirs.hpp"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "telva_data.h"

// The installed data folder relative to the folder the shared object is installed in
// ("../share/telvac" for lib/libtelvac.so), written into each installed object by the build
// (cmake/object_layout.cpp.in); empty in the programs that link the library's code without
// being installed (the tests), which then use the compiled-in folders only.
extern "C" {
__attribute__((weak)) const char *telva_object_to_data = "";
}

namespace telva::data {
namespace {

// The folder of the shared object (or program) this function is part of, "" when the system
// does not say.
std::string own_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&own_folder), &info) == 0 || !info.dli_fname) return "";
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> find_folders() {
    std::vector<std::string> out;
    const auto add = [&](const std::string &dir) {
        if (dir.empty()) return;
        for (const auto &d : out)
            if (d == dir) return;
        out.push_back(dir);
    };
#ifdef TELVAC_DATA_BUILD_DIR
    add(TELVAC_DATA_BUILD_DIR);
#endif
    const std::string relative = telva_object_to_data;
    if (!relative.empty()) {
        const std::string own = own_folder();
        if (!own.empty()) add(relative[0] == '/' ? relative : own + "/" + relative);
    }
#ifdef TELVAC_DATA_INSTALL_DIR
    add(TELVAC_DATA_INSTALL_DIR);
#endif
    return out;
}

}  // namespace

const std::vector<std::string> &folders() {
    static const std::vector<std::string> found = find_folders();
    return found;
}

std::vector<std::string> candidates(const std::string &name) {
    std::vector<std::string> out;
    for (const auto &d : folders()) out.push_back(d + "/" + name);
    return out;
}

std::string searched(const std::vector<std::string> &paths) {
    if (paths.empty()) return "looked nowhere";
    std::string out = "looked in ";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i) out += i + 1 == paths.size() ? " and " : ", ";
        out += paths[i];
    }
    return out;
}

}  // namespace telva::data

extern "C" int telva_data_folder(int index, char *buf, size_t size) {
    const auto &dirs = telva::data::folders();
    if (index < 0 || static_cast<std::size_t>(index) >= dirs.size()) return -1;
    const std::string &d = dirs[static_cast<std::size_t>(index)];
    if (!buf || d.size() + 1 > size) return -1;
    d.copy(buf, d.size());
    buf[d.size()] = '\0';
    return 0;
}
