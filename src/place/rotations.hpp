// The rotations of the place chains (precession between T0 and the date, nutation at the
// date) with their date-dependent work kept between calls.
//
// A pipeline asks for thousands of places at one instant; the matrices depend only on the
// dates and on the nutation angles, so each is built once and reused while its key is equal
// to the bit.  Building and applying a matrix is the same arithmetic, element for element and
// in the same order of products and sums, as precession() and nutate() perform, so a place
// computed with the kept matrices is bit-for-bit the one computed through those functions.
// Nothing here is visible to callers of the library.  The checks are inline (they run once
// per place); building a matrix is in rotations.cpp.
#pragma once

#include "place/vectors.hpp"
#include "time/earthtilt.hpp"
#include "time/matrix.hpp"

namespace telva::place {

// Matrices are those of the time code: element 3*i + j multiplies input component j in
// output component i, applied by telva::rotate (precession(), nutate() with FN0) and
// telva::rotate_transposed (nutate() with FN1).
using Mat3 = telva::Matrix3;

// The values of earthtilt() that the place chains use.
using Tilt = telva::EarthTilt;

namespace detail {

// The last precession matrix built, for the exact pair of dates.
struct PrecessionMatrixCache {
    bool valid = false;
    double tjd1 = 0.0, tjd2 = 0.0;
    Mat3 m{};
};

// The last nutation matrix built, for the exact angles it was built from.
struct NutationMatrixCache {
    bool valid = false;
    double oblm = 0.0, oblt = 0.0, psi = 0.0;
    Mat3 m{};
};

// The values of the last earthtilt call made here.  earthtilt remembers the previous call's
// date and the series values; while the time code's generation count is unchanged since
// this call (no earthtilt or cel_pole call anywhere in between), repeating it at the same
// date would give the same values and leave the same state, so the values are reused.
struct TiltCache {
    bool valid = false;
    double tdb = 0.0;
    unsigned long generation = 0;
    Tilt tilt{};
};

// Every date cache of the place rotations.  One precession entry per direction, so that a
// topocentric place (date -> T0 for the observer, then T0 -> date for the object) keeps both.
struct RotationCaches {
    bool enabled = true;  // off only through the test hook set_date_caches
    PrecessionMatrixCache from_t0, to_t0;
    NutationMatrixCache nutation;
    TiltCache tilt;
};
extern RotationCaches g_rotations;

void build_precession(PrecessionMatrixCache &c, double tjd1, double tjd2);
void build_nutation(NutationMatrixCache &c, const Tilt &tilt);
Tilt call_earth_tilt(double tdb);

} // namespace detail

inline bool date_caches_enabled() { return detail::g_rotations.enabled; }

// earthtilt(tdb), with the same results and the same effect on its remembered state.
inline Tilt earth_tilt(double tdb) {
    const detail::TiltCache &c = detail::g_rotations.tilt;
    if (date_caches_enabled() && c.valid && same_bits(c.tdb, tdb) &&
        c.generation == telva::earth_tilt_generation())
        return c.tilt;
    return detail::call_earth_tilt(tdb);
}

// The precession matrix from the mean equator and equinox of tjd1 to those of tjd2, built as
// precession() builds it; kept for the last pair of dates asked.
inline const Mat3 &kept_precession_matrix(double tjd1, double tjd2) {
    detail::PrecessionMatrixCache &c =
        (tjd1 == kT0) ? detail::g_rotations.from_t0 : detail::g_rotations.to_t0;
    if (!(c.valid && same_bits(c.tjd1, tjd1) && same_bits(c.tjd2, tjd2)))
        detail::build_precession(c, tjd1, tjd2);
    return c.m;
}

// The nutation matrix (mean to true equator and equinox) that nutate() builds from the
// obliquities and the nutation in longitude of its earthtilt call; kept for the last angles.
inline const Mat3 &kept_nutation_matrix(const Tilt &tilt) {
    detail::NutationMatrixCache &c = detail::g_rotations.nutation;
    if (!(c.valid && same_bits(c.oblm, tilt.mobl) && same_bits(c.oblt, tilt.tobl) &&
          same_bits(c.psi, tilt.dpsi)))
        detail::build_nutation(c, tilt);
    return c.m;
}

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
    const Tilt &tilt() {
        if (!date_caches_enabled() || !have_tilt_) {
            tilt_ = earth_tilt(tdb_);
            have_tilt_ = true;
        }
        return tilt_;
    }

    // precession(T0 -> tdb).
    void precess_from_t0(const Vec3 &pos, Vec3 &out) {
        if (date_caches_enabled())
            telva::rotate(kept_precession_matrix(kT0, tdb_), pos.data(), out.data());
        else
            precession(kT0, pos.data(), tdb_, out.data());
    }

    // precession(tdb -> T0).
    void precess_to_t0(const Vec3 &pos, Vec3 &out) {
        if (date_caches_enabled())
            telva::rotate(kept_precession_matrix(tdb_, kT0), pos.data(), out.data());
        else
            precession(tdb_, pos.data(), kT0, out.data());
    }

    // nutate(tdb, FN0): mean to true equator and equinox.
    void to_true(const Vec3 &pos, Vec3 &out) {
        if (date_caches_enabled())
            telva::rotate(kept_nutation_matrix(tilt()), pos.data(), out.data());
        else
            nutate(tdb_, kFN0, pos.data(), out.data());
    }

    // nutate(tdb, FN1): true to mean equator and equinox.
    void to_mean(const Vec3 &pos, Vec3 &out) {
        if (date_caches_enabled())
            telva::rotate_transposed(kept_nutation_matrix(tilt()), pos.data(), out.data());
        else
            nutate(tdb_, kFN1, pos.data(), out.data());
    }

private:
    double tdb_;
    Tilt tilt_{};
    bool have_tilt_ = false;
};

// Test hook: switches the date caches of the place chains off and on (on at load).  With them
// off every chain calls precession(), nutate() and earthtilt() on each step as written.
// Returns the previous setting.
bool set_date_caches(bool enabled);

} // namespace telva::place
