// The library's body numbers and origin codes mapped onto the items of the ephemeris file.
#include "ephemeris/access.hpp"
#include "telva.h"

namespace telva::ephem {

short solarsystem_in(Reader &reader, double tjd, short body, short origin, double *pos,
                     double *vel, double tjd_low) {
    // Unsigned 16-bit comparisons: negative numbers wrap to large values and are refused too.
    if (static_cast<unsigned short>(body - 1) > 10 || static_cast<unsigned short>(origin) > 1) {
        return TELVA_EPH_BAD_REQUEST;
    }
    int targ;
    switch (body) {
        case 10: targ = 10; break;  // the Sun
        case 11: targ = 9; break;   // the Moon, made barycentric by jpleph
        default: targ = body - 1; break;
    }
    const int cent = origin == 0 ? 11 : 10;
    return static_cast<short>(jpleph_in(reader, tjd, targ, cent, pos, vel, tjd_low));
}

}  // namespace telva::ephem
