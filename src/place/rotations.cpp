// Precession and nutation matrices of the place chains, kept between calls.
#include "place/rotations.hpp"

#include <cmath>

#include "place/observer.hpp"
#include "time/earthtilt.hpp"
#include "time/precession.hpp"

namespace telva::place {
namespace {

bool g_date_caches = true;

// The last precession matrix built, for the exact pair of dates (compared bit for bit).
struct PrecessionMatrixCache {
    bool valid = false;
    double tjd1 = 0.0, tjd2 = 0.0;
    Mat3 m{};
};
// One entry per direction, so that a topocentric place (date -> T0 for the observer, then
// T0 -> date for the object) keeps both.
PrecessionMatrixCache g_from_t0, g_to_t0;

// The last nutation matrix built, for the exact angles it was built from.
struct NutationMatrixCache {
    bool valid = false;
    double oblm = 0.0, oblt = 0.0, psi = 0.0;
    Mat3 m{};
};
NutationMatrixCache g_nutation;

// The values of the last earthtilt call made here.  earthtilt remembers the previous call's
// date and the series values; while no earthtilt or cel_pole call has happened since (the
// generation count of the time code is unchanged), the previous call was this one, and
// repeating it at the same date would give the same values and leave the same state.
struct TiltCache {
    bool valid = false;
    double tdb = 0.0;
    unsigned long generation = 0;
    Tilt tilt{};
};
TiltCache g_tilt;

// The mean-to-true nutation rotation that nutate() forms from the values of its earthtilt
// call (rotation by the mean obliquity about x, by -dpsi about z, by minus the true obliquity
// about x); the same elements with the same products in the same order.
Mat3 build_nutation(double oblm, double oblt, double psi) {
    const double cobm = std::cos(oblm * kDeg2Rad), sobm = std::sin(oblm * kDeg2Rad);
    const double cobt = std::cos(oblt * kDeg2Rad), sobt = std::sin(oblt * kDeg2Rad);
    const double cpsi = std::cos(psi / kRad2Sec), spsi = std::sin(psi / kRad2Sec);

    const double xx = cpsi;
    const double yx = -spsi * cobm;
    const double zx = -spsi * sobm;
    const double xy = spsi * cobt;
    const double yy = cpsi * cobm * cobt + sobm * sobt;
    const double zy = cpsi * sobm * cobt - cobm * sobt;
    const double xz = spsi * sobt;
    const double yz = cpsi * cobm * sobt - sobm * cobt;
    const double zz = cpsi * sobm * sobt + cobm * cobt;
    return {xx, yx, zx, xy, yy, zy, xz, yz, zz};
}

const Mat3 &kept(PrecessionMatrixCache &cache, double tjd1, double tjd2) {
    if (!(cache.valid && same_bits(cache.tjd1, tjd1) && same_bits(cache.tjd2, tjd2))) {
        cache.m = telva::precession_matrix(tjd1, tjd2);
        cache.tjd1 = tjd1;
        cache.tjd2 = tjd2;
        cache.valid = true;
    }
    return cache.m;
}

} // namespace

Tilt earth_tilt(double tdb) {
    TiltCache &c = g_tilt;
    if (g_date_caches && c.valid && same_bits(c.tdb, tdb) &&
        c.generation == telva::earth_tilt_generation())
        return c.tilt;
    const telva::EarthTilt t = telva::earth_tilt(tdb);
    const Tilt tilt{t.mobl, t.tobl, t.eq, t.dpsi, t.deps};
    if (g_date_caches) {
        c.tdb = tdb;
        c.generation = telva::earth_tilt_generation();
        c.tilt = tilt;
        c.valid = true;
    }
    return tilt;
}

const Mat3 &kept_precession_matrix(double tjd1, double tjd2) {
    return kept(tjd1 == kT0 ? g_from_t0 : g_to_t0, tjd1, tjd2);
}

const Mat3 &kept_nutation_matrix(const Tilt &tilt) {
    NutationMatrixCache &c = g_nutation;
    if (!(c.valid && same_bits(c.oblm, tilt.oblm) && same_bits(c.oblt, tilt.oblt) &&
          same_bits(c.psi, tilt.psi))) {
        c.m = build_nutation(tilt.oblm, tilt.oblt, tilt.psi);
        c.oblm = tilt.oblm;
        c.oblt = tilt.oblt;
        c.psi = tilt.psi;
        c.valid = true;
    }
    return c.m;
}

const Tilt &DateRotations::tilt() {
    if (!g_date_caches || !have_tilt_) {
        tilt_ = earth_tilt(tdb_);
        have_tilt_ = true;
    }
    return tilt_;
}

void DateRotations::precess_from_t0(const Vec3 &pos, Vec3 &out) {
    if (g_date_caches) {
        telva::rotate(kept_precession_matrix(kT0, tdb_), pos.data(), out.data());
    } else {
        precession(kT0, pos.data(), tdb_, out.data());
    }
}

void DateRotations::precess_to_t0(const Vec3 &pos, Vec3 &out) {
    if (g_date_caches) {
        telva::rotate(kept_precession_matrix(tdb_, kT0), pos.data(), out.data());
    } else {
        precession(tdb_, pos.data(), kT0, out.data());
    }
}

void DateRotations::to_true(const Vec3 &pos, Vec3 &out) {
    if (g_date_caches) {
        telva::rotate(kept_nutation_matrix(tilt()), pos.data(), out.data());
    } else {
        nutate(tdb_, kFN0, pos.data(), out.data());
    }
}

void DateRotations::to_mean(const Vec3 &pos, Vec3 &out) {
    if (g_date_caches) {
        telva::rotate_transposed(kept_nutation_matrix(tilt()), pos.data(), out.data());
    } else {
        nutate(tdb_, kFN1, pos.data(), out.data());
    }
}

bool set_date_caches(bool enabled) {
    const bool old = g_date_caches;
    g_date_caches = enabled;
    return old;
}

bool date_caches_enabled() { return g_date_caches; }

} // namespace telva::place
