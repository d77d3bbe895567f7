// The constellation of a place, by the IAU boundaries of B1875.0.
#pragma once

#include <array>

namespace telva {

// The constellation of a place on the ICRS (mean equator and equinox of J2000.0).
//   ra_hours  right ascension, hours, any finite value (wraps)
//   dec_deg   declination, degrees, within [-90, 90]
// Returns the index of the constellation's abbreviation in kConstellationAbbr, or -1 for a
// place that is no place (ra not finite, dec outside [-90, 90] or NaN).
int constellation_index(double ra_hours, double dec_deg);

// The 88 IAU abbreviations in alphabetical order: the indices above.
extern const std::array<const char *, 88> kConstellationAbbr;

// What the lookup made of the boundaries, for the tests: the rings (Serpens has two), the
// edges along parallels, and the edges that were neither along a parallel nor along an hour
// circle at B1875.0 after the vertices were snapped, and the rings of no known abbreviation
// (both 0 for sound boundaries).
struct ConstellationTableStats {
    int rings, parallel_edges, hour_circle_edges, skew_edges, unnamed_rings;
};
ConstellationTableStats constellation_table_stats();

// The number of rings that contain the place at B1875.0 (ra, dec in degrees of B1875.0):
// 1 everywhere for boundaries that tile the sky.  For the tests.
int constellation_rings_containing_b1875(double ra_deg, double dec_deg);

} // namespace telva
