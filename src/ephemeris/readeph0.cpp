// The minor-planet hook.  A body registered with telva_minor_register (telva_minor.h) is
// answered from its orbit; every other request fails with code 9 and six zeros.
#include <cstdlib>

#include "minor/registry.hpp"
#include "telva.h"

extern "C" double *readeph(int mp, const char *name, double jd, int *error) {
    auto *six = static_cast<double *>(std::calloc(6, sizeof(double)));
    int code = TELVA_READEPH_NO_MINOR_PLANETS;
    if (six) {
        code = telva::minor::hook_state(mp, name, jd, six);
        if (code != 0)
            for (int k = 0; k < 6; ++k) six[k] = 0.0;
    }
    if (error) *error = code;
    return six;
}
