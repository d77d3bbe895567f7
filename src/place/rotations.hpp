// The rotations of the place chains (precession between T0 and the date, nutation at the
// date) with their date-dependent work kept between calls.
//
// A pipeline asks for thousands of places at one instant; the matrices depend only on the
// dates and on the nutation angles, so each is built once and reused while its key is equal
// to the bit.  Building and applying a matrix is the same arithmetic, element for element and
// in the same order of products and sums, as precession() and nutate() perform, so a place
// computed with the kept matrices is bit-for-bit the one computed through those functions.
// Nothing here is visible to callers of the library.
#pragma once

#include "place/vectors.hpp"
#include "time/matrix.hpp"

namespace telva::place {

// Matrices are those of the time code: element 3*i + j multiplies input component j in
// output component i, applied by telva::rotate (precession(), nutate() with FN0) and
// telva::rotate_transposed (nutate() with FN1).
using Mat3 = telva::Matrix3;

// The values of earthtilt() that the place chains use.
struct Tilt {
    double oblm;  // mean obliquity, degrees
    double oblt;  // true obliquity, degrees
    double eqeq;  // equation of the equinoxes, seconds of time
    double psi;   // nutation in longitude with the pole offset, arcseconds
    double eps;   // nutation in obliquity with the pole offset, arcseconds
};

// earthtilt(tdb), with the same results and the same effect on its remembered state.
Tilt earth_tilt(double tdb);

// The precession matrix from the mean equator and equinox of tjd1 to those of tjd2, built as
// precession() builds it; kept for the last pair of dates asked.
const Mat3 &kept_precession_matrix(double tjd1, double tjd2);

// The nutation matrix (mean to true equator and equinox) that nutate() builds from the
// obliquities and the nutation in longitude of its earthtilt call; kept for the last angles.
const Mat3 &kept_nutation_matrix(const Tilt &tilt);

// The rotations of one place computation at one TDB date.  The first step that needs the
// Earth tilt calls earthtilt once; the later steps of the same computation reuse its values,
// since repeating earthtilt at the same date changes neither its results nor its state.
// With the date caches off every step calls precession(), nutate() and earthtilt() as the
// chain is written.
class DateRotations {
public:
    explicit DateRotations(double tdb) : tdb_(tdb) {}

    double tdb() const { return tdb_; }
    // The values of earthtilt(tdb).
    const Tilt &tilt();
    // precession(T0 -> tdb) and precession(tdb -> T0).
    void precess_from_t0(const Vec3 &pos, Vec3 &out);
    void precess_to_t0(const Vec3 &pos, Vec3 &out);
    // nutate(tdb, FN0): mean to true; nutate(tdb, FN1): true to mean.
    void to_true(const Vec3 &pos, Vec3 &out);
    void to_mean(const Vec3 &pos, Vec3 &out);

private:
    double tdb_;
    Tilt tilt_{};
    bool have_tilt_ = false;
};

// Test hook: switches the date caches of the place chains off and on (on at load).  With them
// off every chain calls precession(), nutate() and earthtilt() on each step as written.
// Returns the previous setting.
bool set_date_caches(bool enabled);
bool date_caches_enabled();

} // namespace telva::place
