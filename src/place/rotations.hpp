// The date frame of the place chains: the rotations between T0 and the date (precession)
// and between the mean and true equator of date (nutation), and the Earth tilt they come
// from, with their date-dependent work kept in the context between calls.
//
// A pipeline asks for thousands of places at one instant; the matrices depend only on the
// dates and on the nutation angles, so each is built once and reused while its key is equal
// to the bit (context/context.hpp, kept::Rotations).  Building and applying a matrix is the
// same arithmetic, element for element and in the same order of products and sums, as
// precession() and nutate() perform, so a place computed with the kept matrices is
// bit-for-bit the one computed through those functions.  The checks are inline (they run
// once per place); building a matrix is in rotations.cpp.
#pragma once

#include "context/context.hpp"
#include "place/vectors.hpp"
#include "time/earthtilt.hpp"
#include "time/matrix.hpp"
#include "time/precession.hpp"

namespace telva::place {

// Matrices are the core's Matrix3 (common/vec.hpp): element 3*i + j multiplies input
// component j in output component i, applied by telva::rotate (precession(), nutate() with
// FN0) and telva::rotate_transposed (nutate() with FN1).

// The values of earthtilt() that the place chains use.
using Tilt = telva::EarthTilt;

namespace detail {
void build_precession(kept::PrecessionMatrix &c, double tjd1, double tjd2);
void build_nutation(kept::NutationMatrix &c, const Tilt &tilt);
Tilt call_earth_tilt(Context &ctx, double tdb);
} // namespace detail

inline bool date_caches_enabled(const Context &ctx) { return ctx.rotations.enabled; }

// earthtilt(tdb) on ctx, with the same results and the same effect on its kept nutation.
inline Tilt kept_earth_tilt(Context &ctx, double tdb) {
    const kept::Tilt &c = ctx.rotations.tilt;
    if (date_caches_enabled(ctx) && c.valid && same_bits(c.tdb, tdb) &&
        c.generation == ctx.nutation.generation)
        return c.tilt;
    return detail::call_earth_tilt(ctx, tdb);
}

// The precession matrix from the mean equator and equinox of tjd1 to those of tjd2, built as
// precession() builds it; kept for the last pair of dates asked.
inline const Matrix3 &kept_precession_matrix(Context &ctx, double tjd1, double tjd2) {
    kept::PrecessionMatrix &c = (tjd1 == kT0) ? ctx.rotations.from_t0 : ctx.rotations.to_t0;
    if (!(c.valid && same_bits(c.tjd1, tjd1) && same_bits(c.tjd2, tjd2)))
        detail::build_precession(c, tjd1, tjd2);
    return c.m;
}

// The nutation matrix (mean to true equator and equinox) that nutate() builds from the
// obliquities and the nutation in longitude of its earthtilt call; kept for the last angles.
inline const Matrix3 &kept_nutation_matrix(Context &ctx, const Tilt &tilt) {
    kept::NutationMatrix &c = ctx.rotations.nutation;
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
    DateRotations(Context &ctx, double tdb) : ctx_(ctx), tdb_(tdb) {}
    // On the calling thread's default context.
    explicit DateRotations(double tdb) : DateRotations(default_context(), tdb) {}

    double tdb() const { return tdb_; }

    // The values of earthtilt(tdb).
    const Tilt &tilt() {
        if (!date_caches_enabled(ctx_) || !have_tilt_) {
            tilt_ = kept_earth_tilt(ctx_, tdb_);
            have_tilt_ = true;
        }
        return tilt_;
    }

    // precession(T0 -> tdb).
    void precess_from_t0(const Vec3 &pos, Vec3 &out) {
        if (date_caches_enabled(ctx_))
            telva::rotate(kept_precession_matrix(ctx_, kT0, tdb_), pos.data(), out.data());
        else
            telva::rotate(telva::precession_matrix(kT0, tdb_), pos.data(), out.data());
    }

    // precession(tdb -> T0).
    void precess_to_t0(const Vec3 &pos, Vec3 &out) {
        if (date_caches_enabled(ctx_))
            telva::rotate(kept_precession_matrix(ctx_, tdb_, kT0), pos.data(), out.data());
        else
            telva::rotate(telva::precession_matrix(tdb_, kT0), pos.data(), out.data());
    }

    // nutate(tdb, FN0): mean to true equator and equinox.
    void to_true(const Vec3 &pos, Vec3 &out) {
        if (date_caches_enabled(ctx_))
            telva::rotate(kept_nutation_matrix(ctx_, tilt()), pos.data(), out.data());
        else
            telva::nutate_in(ctx_, tdb_, kFN0, pos.data(), out.data());
    }

    // nutate(tdb, FN1): true to mean equator and equinox.
    void to_mean(const Vec3 &pos, Vec3 &out) {
        if (date_caches_enabled(ctx_))
            telva::rotate_transposed(kept_nutation_matrix(ctx_, tilt()), pos.data(), out.data());
        else
            telva::nutate_in(ctx_, tdb_, kFN1, pos.data(), out.data());
    }

private:
    Context &ctx_;
    double tdb_;
    Tilt tilt_{};
    bool have_tilt_ = false;
};

// Test hook: switches the date caches of the calling thread's default context off and on
// (on at load).  With them off every chain calls precession(), nutate() and earthtilt() on
// each step as written.  Returns the previous setting.
bool set_date_caches(bool enabled);

} // namespace telva::place
