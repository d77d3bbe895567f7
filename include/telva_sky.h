/* The observer's sky: the constellation of a place.
 *
 * The constellations are the IAU's 88, bounded as Delporte drew them in 1930 along the hour
 * circles and parallels of the equinox B1875.0.  A place is precessed from J2000.0 to B1875.0
 * (IAU 1976 precession) and looked up among the boundaries there.  The boundaries' vertices
 * come from data/constellation_bounds.tsv (see the README), given to 0.0001 degree: a place
 * within about an arcsecond of a boundary may fall on either side of it. */
#ifndef TELVA_SKY_H
#define TELVA_SKY_H

#include "telva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of constellations, and of their indices 0 .. TELVA_CONSTELLATIONS - 1 (in the
 * alphabetical order of their abbreviations, And first, Vul last). */
#define TELVA_CONSTELLATIONS 88

/* The constellation of a place.
 *   ra, dec  right ascension (hours) and declination (degrees) on the ICRS, which the library
 *            treats as the mean equator and equinox of J2000.0; ra wraps (any finite value)
 *   abbr     if not NULL, receives the IAU abbreviation ("Ori"), or "" for no place
 * Returns the constellation's index (0 .. 87), or -1 when ra is not finite or dec is not
 * within [-90, 90] degrees.  A pure function: any number of threads may call it at once. */
TELVA_API int telva_constellation(double ra, double dec, char abbr[4]);

/* The IAU abbreviation ("And" ... "Vul") of a constellation's index, or NULL for an index
 * outside 0 .. 87. */
TELVA_API const char *telva_constellation_abbr(int index);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_SKY_H */
