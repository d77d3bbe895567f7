// The stars of a batch that share a date (and site) through one date frame: the values the
// star chain of place/star_places.cpp keeps in a context after one star at that date, applied
// to a block of stars at once.
//
// The arithmetic below is the chain's own (star_vectors, proper_motion, bary_to_geo,
// sun_field, aberration, the two rotations, vector_to_radec), operation for operation and in
// the same order, on the same kept values: only the sequencing differs, so that the
// compiler can do a block's additions, products, quotients and square roots several stars
// to an instruction (each correctly rounded, so each star's result is its scalar one to the
// bit).  The sines, cosines and arc tangents are the same library calls per star.  The
// batch tests compare every kind with the scalar functions bit for bit.
#pragma once

#include <cstddef>

#include "place/observer_terms.hpp"
#include "place/vectors.hpp"
#include "telva_r.h"
#include "time/matrix.hpp"

namespace telva::batch {

// Stars per block.
constexpr std::size_t kBlock = 16;

// How far the chain goes, as place::StarPlace.
enum class ChainEnd { kAstrometric, kVirtual, kApparent };

struct StarFrame {
    ChainEnd end = ChainEnd::kApparent;
    double tdb = 0.0;            // TDB Julian date of the Earth state
    place::Vec3 pob{}, vob{};    // observer's barycentric position (AU), velocity (AU/day)
    place::SunTerms sun{};       // of the observer's heliocentric position
    place::VelocityTerms vt{};   // of vob
    Matrix3 precession{};        // T0 -> tdb
    Matrix3 nutation{};          // mean -> true equator and equinox of tdb
};

// The frame that the context's kept values make for the star chain after a successful star
// at one date, from the geocentre or (surface) the context's kept site.  False when any
// value the chain would use is not kept exactly for that date (the caller then computes
// star by star).
bool frame_from_context(const telva_context &ctx, bool surface, ChainEnd end, StarFrame &f);

// One block of catalog entries in the units of cat_entry.
struct StarBlock {
    std::size_t count = 0;  // at most kBlock
    double ra[kBlock], dec[kBlock], pm_ra[kBlock], pm_dec[kBlock], parallax[kBlock], rv[kBlock];
};

// The places of a block through the frame: hours and degrees into ra[0..count), dec[...].
void stars_in_frame(const StarFrame &f, const StarBlock &b, double *ra, double *dec);

}  // namespace telva::batch
