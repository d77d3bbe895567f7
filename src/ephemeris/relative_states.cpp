// The states of the bodies relative to the barycentre or the Sun in AU and AU/day, from the
// context's ephemeris source (jpleph), and the library's body numbers and origin codes mapped
// onto them (solarsystem).
#include "ephemeris/access.hpp"

#include "common/constants.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/ephemeris.hpp"
#include "telva.h"

namespace telva::ephem {
namespace {

constexpr int kBarycentre = 11;  // the centre code of the barycentre

}  // namespace

int jpleph_in(Cursor &cursor, double jdt, int targ, int cent, double *pos, double *vel, double jdt_low) {
    if (targ < 0 || targ > 10 || (cent != kSunItem && cent != kBarycentre) || !pos || !vel) {
        return TELVA_EPH_BAD_REQUEST;
    }
    const Ephemeris *file = file_for_request(cursor);
    if (!file) return static_cast<int>(Access::not_loaded);
    // Both bodies about the barycentre, at jdt from one record.
    const int bodies[2] = {targ, kSunItem};
    stateType s[2]{};
    const Access a = file->states(cursor.held, jdt, jdt_low, bodies, cent == kSunItem ? 2 : 1, s);
    if (a != Access::ok) return static_cast<int>(a);
    const stateType &target = s[0];
    const stateType &centre = s[1];  // zero about the barycentre
    // Kilometres to AU with the file's own AU.
    const double km_per_au = file->km_per_au();
    double p[3], v[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = (target.Position[i] - centre.Position[i]) / km_per_au;
        v[i] = ((target.Velocity[i] - centre.Velocity[i]) * kSecondsPerDay) / km_per_au;
    }
    // The change of unit cannot overflow a state the source accepts; checked all the same, as
    // nothing that is not finite is ever handed out.
    if (!all_finite(p, 3) || !all_finite(v, 3)) return TELVA_EPH_READ_FAILED;
    for (int i = 0; i < 3; ++i) {
        pos[i] = p[i];
        vel[i] = v[i];
    }
    return 0;
}

short solarsystem_in(Cursor &cursor, double tjd, short body, short origin, double *pos,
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
    return static_cast<short>(jpleph_in(cursor, tjd, targ, cent, pos, vel, tjd_low));
}

}  // namespace telva::ephem
