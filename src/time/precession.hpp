// Precession matrix (IAU 1976 angles) for reuse across the core.  precession() is
// rotate(precession_matrix(tjd1, tjd2), pos, pos2), so callers that keep the matrix for one
// pair of dates get results bit-identical to the exported function.
#pragma once

#include "time/matrix.hpp"

namespace telva {

// Rotation from the mean equator and equinox of tjd1 to those of tjd2 (Julian dates on one
// time scale, TDB in this library).  Apply with rotate(); rotate_transposed() goes back.
// For the place computations: precession_matrix(kT0, tdb) carries J2000.0 to the date.
Matrix3 precession_matrix(double tjd1, double tjd2);

} // namespace telva
