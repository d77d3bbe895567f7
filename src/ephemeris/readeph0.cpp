// The minor-planet hook.  This library has no minor-planet theory: every request fails with
// code 9 and six zeros.
#include <cstdlib>

#include "telva.h"

extern "C" double *readeph(int mp, const char *name, double jd, int *error) {
    (void)mp;
    (void)name;
    (void)jd;
    if (error) *error = TELVA_READEPH_NO_MINOR_PLANETS;
    return static_cast<double *>(std::calloc(6, sizeof(double)));
}
