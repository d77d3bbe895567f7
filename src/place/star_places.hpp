// The IAU 1976 chain of stars, in two steps shared by every path (the chain's scalar place, which
// the exported functions and the mean place call, and its star batches):
//   - frame_for: the star-independent frame of a place, built once from a context (the home
//     body's state at the date, the observer, the terms of deflection and aberration, the
//     rotations to the date as the kind needs);
//   - stars_in_frame: everything that happens to one star in that frame, up to its right
//     ascension and declination, for a block of stars.
// A scalar place is frame_for and a block of one star; a batch is frame_for once per distinct
// date, TT - UT1 and site and the same block function over its stars.  The results of the two
// are therefore the same to the bit by construction.
#pragma once

#include <cstddef>

#include "place/frames.hpp"
#include "telva.h"

namespace telva::place {

// The star-independent frame of a star place: what the star chain takes of the date frame
// (the date and the rotations to it) and the observer frame.  The rotations are those of the
// context's kept date frame, valid until the context's next call.
struct StarFrame {
    short status = 0;  // home_state's status: non-zero when there is no place at the date
    PlaceKind kind = PlaceKind::kApparent;
    double tdb = 0.0;         // TDB Julian date of the home body's state
    ObserverFrame observer{}; // the observer and its terms of deflection and aberration
    const Matrix3 *precession = nullptr;  // T0 to tdb (apparent and topocentric kinds only)
    const Matrix3 *nutation = nullptr;    // mean to true equator and equinox of tdb (the same)
};

// The frame of a place of the given kind at TT date tjd, seen from the centre of the home
// body (site null) or from a site on it (topocentric and local kinds), from the chain's kept
// values (get_earth's and earthtilt's reuse rules apply; cs keeps what it computed).  On
// failure the frame's status is get_earth's.
StarFrame frame_for(ChainState cs, double tjd, const body &home, const Site *site,
                    PlaceKind kind);

} // namespace telva::place

namespace telva::kept {

// The frame of the last star place of the IAU 1976 chain (Iau1976Chain::star_place).  Reuse
// rule: the same TT date (a number), home body number and kind, and for a site the same
// TT - UT1, latitude, longitude and height, bit for bit, while the kept home-body state is the
// one the frame was made from (valid, PlaceChain::home_serial unchanged) and no earthtilt or
// pole-offset change has been made since (Nutation::generation unchanged).  Assembling the
// frame again would then find each value it reads kept (place/caches.hpp), change none of
// them and give this frame, so the rule changes speed only.  Its rotations point into the
// kept date frame, which the same rule keeps as it was.
struct StarFrameEntry {
    bool valid = false;
    int kind = 0;
    double key[6] = {};  // TT date, home number, then TT - UT1, latitude, longitude, height
    unsigned long home_serial = 0, generation = 0;
    place::StarFrame frame{};
};

} // namespace telva::kept

namespace telva::place {

// frame_for through the kept entry c (its rule above): the kept frame, or null with the
// failed frame's status (a frame that failed is not kept).
const StarFrame *kept_star_frame(ChainState cs, kept::StarFrameEntry &c, double tjd,
                                 const body &home, const Site *site, PlaceKind kind,
                                 short &status);

// The stars of a block of the star batches (context/place_chain.hpp).
using telva::StarBlock;
using telva::kStarBlock;

// The places of the stars of a block in a frame whose status is 0: right ascension (hours,
// [0, 24)) and declination (degrees) into ra[0..count), dec[0..count).  Each star's result
// depends on that star and the frame alone, whatever else the block holds.
void stars_in_frame(const StarFrame &frame, const StarBlock &block, double *ra, double *dec);

// One star in a frame whose status is 0.
inline void star_in_frame(const StarFrame &frame, const cat_entry &star, double &ra,
                          double &dec) {
    StarBlock block;
    block.count = 1;
    put_star(block, 0, star);
    stars_in_frame(frame, block, &ra, &dec);
}


} // namespace telva::place
