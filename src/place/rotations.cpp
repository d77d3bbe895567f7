// Building the kept precession and nutation matrices and the kept Earth tilt.
#include "place/rotations.hpp"

namespace telva::place {
namespace detail {

void build_precession(kept::PrecessionMatrix &c, double tjd1, double tjd2) {
    c.m = telva::precession_matrix(tjd1, tjd2);
    c.tjd1 = tjd1;
    c.tjd2 = tjd2;
    c.valid = true;
}

// The mean-to-true nutation rotation that nutate() forms from the values of its earthtilt
// call: the time code's own matrix, so the two stay bit-identical.
void build_nutation(kept::NutationMatrix &c, const EarthTilt &tilt) {
    c.m = telva::nutation_matrix(tilt);
    c.oblm = tilt.mobl;
    c.oblt = tilt.tobl;
    c.psi = tilt.dpsi;
    c.valid = true;
}

EarthTilt call_earth_tilt(ChainState cs, double tdb) {
    const EarthTilt tilt = telva::earth_tilt(cs.ctx, tdb);
    kept::TiltEntry &c = cs.kept.rotations.tilt;
    c.tdb = tdb;
    c.generation = cs.ctx.nutation.generation;
    c.tilt = tilt;
    c.valid = true;
    return tilt;
}

} // namespace detail

} // namespace telva::place
