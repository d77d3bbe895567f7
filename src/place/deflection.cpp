// Light deflection and aberration: the exported C functions.
#include "place/deflection.hpp"

using namespace telva;
using namespace telva::place;

extern "C" {

// The result is built in a local and stored last, so pos2 may be the same array as pos.
TELVA_API short sun_field(const double *pos, const double *earthvector, double *pos2) {
    Vec3 out;
    telva::place::sun_field(load(pos), load(earthvector), out);
    store(out, pos2);
    return 0;
}

// The speed terms are worked out from ve on each call, without the context's kept ones.
TELVA_API short aberration(const double *pos, const double *ve, double lighttime, double *pos2) {
    Vec3 out;
    telva::place::aberration(load(pos), load(ve), lighttime, out);
    store(out, pos2);
    return 0;
}

} // extern "C"
