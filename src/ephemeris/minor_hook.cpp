// The minor-planet hook (minor_hook.hpp) and readeph, which asks it.  A body registered
// with telva_minor_register (telva_minor.h) is answered from its orbit; every other request
// fails with code 9 and six zeros.
#include "ephemeris/minor_hook.hpp"

#include <atomic>
#include <cstdlib>

#include "telva.h"

namespace telva::ephem {
namespace {

std::atomic<MinorStateFunction> g_hook{nullptr};

}  // namespace

void install_minor_hook(MinorStateFunction f) { g_hook.store(f, std::memory_order_release); }

}  // namespace telva::ephem

extern "C" double *readeph(int mp, const char *name, double jd, int *error) {
    auto *six = static_cast<double *>(std::calloc(6, sizeof(double)));
    int code = TELVA_READEPH_NO_MINOR_PLANETS;
    if (six) {
        const telva::ephem::MinorStateFunction hook = telva::ephem::g_hook.load(std::memory_order_acquire);
        code = hook ? hook(mp, name, jd, six) : TELVA_READEPH_NO_MINOR_PLANETS;
        if (code != 0)
            for (int k = 0; k < 6; ++k) six[k] = 0.0;
    }
    if (error) *error = code;
    return six;
}
