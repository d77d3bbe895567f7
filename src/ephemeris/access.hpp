// The ephemeris as the place code reaches it: the requests of jpleph, solarsystem and
// ephemeris made on a cursor (an opened file and the record held from it).  The exported
// functions (context/exports_ephemeris.cpp) are these on a context's cursor, the unsuffixed
// ones on the calling thread's default context's.
#pragma once

#include "ephemeris/shared_file.hpp"
#include "telva.h"

namespace telva::ephem {

// jpleph: item targ (0..10) relative to centre cent (10 the Sun, 11 the barycentre), AU and
// AU/day.  Returns 0 or a TELVA_EPH_* status with nothing written.  jdt_low: the low part of
// a date of two parts (jdt + jdt_low, |jdt_low| well below a day; 0 for a date of one), for
// the modern profile's dates; the record is chosen by jdt.
int jpleph_in(Cursor &cursor, double jdt, int targ, int cent, double *pos, double *vel,
              double jdt_low = 0.0);

// solarsystem: body 1..11 relative to origin 0 (barycentre) or 1 (Sun).
short solarsystem_in(Cursor &cursor, double tjd, short body, short origin, double *pos,
                     double *vel, double tjd_low = 0.0);

// ephemeris: the body a record names (major bodies and the minor-planet hook, which takes
// tjd alone).
short ephemeris_in(Cursor &cursor, double tjd, const body &cel_obj, short origin,
                   double *pos, double *vel, double tjd_low = 0.0);

}  // namespace telva::ephem
