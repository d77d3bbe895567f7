// Star vectors and coordinate conversion: the exported C functions.
#include "place/vectors.hpp"

#include <cmath>

using namespace telva;
using namespace telva::place;

extern "C" {

TELVA_API void starvectors(const cat_entry *star, double *pos, double *vel) {
    Vec3 p, v;
    star_vectors(*star, p, v);
    store(p, pos);
    store(v, vel);
}

// Returns 0 normally, 1 for the zero vector and 2 on the polar axis: (0, 0, -3) gives ra 0, dec
// -90 and 2.
TELVA_API short vector2radec(const double *pos, double *ra, double *dec) {
    return vector_to_radec(load(pos), *ra, *dec);
}

TELVA_API void radec2vector(double ra, double dec, double dist, double *vector) {
    // An hour is 15 degrees, so ra 6 with dec 0 points along y at length dist.
    const double r = ra * 15.0 * kDeg2Rad;
    const double d = dec * kDeg2Rad;
    const double cdc = std::cos(d);
    vector[0] = dist * cdc * std::cos(r);
    vector[1] = dist * cdc * std::sin(r);
    vector[2] = dist * std::sin(d);
}

TELVA_API void proper_motion(double tjd1, const double *pos, const double *vel, double tjd2,
                             double *pos2) {
    Vec3 out;
    // The place:: prefix selects the inline Vec3 version over this function's own name. Because
    // out is complete before the store, pos2 may be the same array as pos.
    place::proper_motion(tjd1, load(pos), load(vel), tjd2, out);
    store(out, pos2);
}

TELVA_API void bary_to_geo(const double *pos, const double *earthvector, double *pos2,
                           double *lighttime) {
    Vec3 out;
    place::bary_to_geo(load(pos), load(earthvector), out, *lighttime);
    store(out, pos2);
}

} // extern "C"
