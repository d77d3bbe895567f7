// Catalog entries as vectors: the conversions between a cat_entry and its barycentric position
// and space motion that transform_cat works with, and the bounded text copies of the records.
#pragma once

#include <array>
#include <cstddef>

#include "common/constants.hpp"
#include "common/vec.hpp"
#include "telva.h"

namespace telva::catalog {

using Vec3 = telva::Vec3;

constexpr double kEpochHip = 2448349.0625;  // Hipparcos epoch J1991.25, Julian date (TT)
constexpr double kEpochFk5 = 2451545.0;     // FK5 epoch J2000.0, Julian date (TT)
constexpr double kMinParallax = kParallaxFloor;  // arcsec; stands for a parallax of 0 or below
constexpr double kNoParallax = 1.01e-7;     // arcsec; a result at or below this has none
constexpr double kEpochLimit = 10000.0;     // dates below this are Julian epochs in years
constexpr double kDaysPerYear = 365.25;     // Julian year, days

// The catalog code and the name: at most 3 and 50 characters.
constexpr std::size_t kCodeLength = sizeof(cat_entry::catalog) - 1;
constexpr std::size_t kNameLength = sizeof(cat_entry::starname) - 1;

// Position (AU) and space motion (AU/day) of a star, on the axes of its catalog.
struct StarVectors {
    Vec3 pos;
    Vec3 vel;
};

// A catalog date as a Julian date: values of 10000 or more are Julian dates already, smaller
// ones Julian epochs in years (2000.0 is J2000.0).
double epoch_to_jd(double date);

// Copies the text src into dst, at most n - 1 characters up to src's terminator, and fills
// the rest of dst with zero bytes, so dst is always terminated.  A null src counts as "".
void copy_text(char *dst, std::size_t n, const char *src);

template <std::size_t N>
void copy_text(char (&dst)[N], const char *src) {
    copy_text(dst, N, src);
}

// The position and space motion of a catalog entry.  A parallax of 0 or below is taken as
// kMinParallax; an infinite one gives a NaN position.
StarVectors entry_to_vectors(const cat_entry &star);

// Right ascension, declination, parallax, proper motions and radial velocity of a position
// and space motion, written into star (the texts and the number are left alone).  A position
// exactly on the pole gets right ascension 0 and no proper motion in right ascension; one
// that is not finite, or the zero vector, makes all six numbers NaN.  The parallax is the
// plain result; transform_cat applies the no-parallax rule itself.
void vectors_to_entry(const Vec3 &pos, const Vec3 &vel, cat_entry &star);

} // namespace telva::catalog
