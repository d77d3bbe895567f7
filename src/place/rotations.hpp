// The rotations of the date frame (place/frames.hpp): between T0 and the date (precession)
// and between the mean and true equator of date (nutation), and the Earth tilt they come
// from, with their date-dependent work kept by the IAU 1976 chain between calls.
//
// A pipeline asks for thousands of places at one instant; the matrices depend only on the
// dates and on the nutation angles, so each is built once and reused while its key is equal
// to the bit (place/caches.hpp, kept::Rotations).  Building and applying a matrix is the
// same arithmetic, element for element and in the same order of products and sums, as
// precession() and nutate() perform, so a place computed with the kept matrices is
// bit-for-bit the one computed through those functions.  The checks are inline (they run
// once per place); building a matrix is in rotations.cpp.
#pragma once

#include "place/caches.hpp"
#include "place/vectors.hpp"
#include "time/earthtilt.hpp"
#include "time/matrix.hpp"
#include "time/precession.hpp"

namespace telva::place {

// Matrices are the core's Matrix3 (common/vec.hpp): element 3*i + j multiplies input
// component j in output component i, applied by telva::rotate (precession(), nutate() with
// FN0) and telva::rotate_transposed (nutate() with FN1).

namespace detail {
void build_precession(kept::PrecessionMatrix &c, double tjd1, double tjd2);
void build_nutation(kept::NutationMatrix &c, const EarthTilt &tilt);
EarthTilt call_earth_tilt(ChainState cs, double tdb);
} // namespace detail

// earthtilt(tdb) on cs, with the same results and the same effect on its kept nutation.
inline EarthTilt kept_earth_tilt(ChainState cs, double tdb) {
    const kept::TiltEntry &c = cs.kept.rotations.tilt;
    if (c.valid && same_bits(c.tdb, tdb) &&
        c.generation == cs.ctx.nutation.generation)
        return c.tilt;
    return detail::call_earth_tilt(cs, tdb);
}

// The precession matrix from the mean equator and equinox of tjd1 to those of tjd2, built as
// precession() builds it; kept for the last pair of dates asked.
inline const Matrix3 &kept_precession_matrix(ChainState cs, double tjd1, double tjd2) {
    kept::PrecessionMatrix &c = (tjd1 == kT0) ? cs.kept.rotations.from_t0 : cs.kept.rotations.to_t0;
    if (!(c.valid && same_bits(c.tjd1, tjd1) && same_bits(c.tjd2, tjd2)))
        detail::build_precession(c, tjd1, tjd2);
    return c.m;
}

// The nutation matrix (mean to true equator and equinox) that nutate() builds from the
// obliquities and the nutation in longitude of its earthtilt call; kept for the last angles.
inline const Matrix3 &kept_nutation_matrix(ChainState cs, const EarthTilt &tilt) {
    kept::NutationMatrix &c = cs.kept.rotations.nutation;
    if (!(c.valid && same_bits(c.oblm, tilt.mobl) && same_bits(c.oblt, tilt.tobl) &&
          same_bits(c.psi, tilt.dpsi)))
        detail::build_nutation(c, tilt);
    return c.m;
}

} // namespace telva::place
