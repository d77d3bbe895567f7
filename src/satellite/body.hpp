// A satellite as a body of the body record (telva.h's body, type TELVA_BODY_SATELLITE): the
// place functions, their _r forms and the batches take it through the chains' own-place
// hook (context/own_places.hpp) and get its place as telva_satellite_radec gives it.
//
// A record names a satellite by an id in its name (the byte 0x1b, "satellite ", the id in
// hexadecimal), looked up in a table that holds the satellite's model while its handle
// lives: a record keeps nothing alive, and once the handle is freed the record names
// nothing (the place functions' TELVA_SATELLITE_NO_BODY).
#pragma once

#include <memory>

#include "satellite/satellite.hpp"
#include "telva.h"
#include "telva_civil.h"

struct telva_context;

namespace telva::satellite {

// A new record's id for a satellite (the table keeps s until drop_record); 0 when no memory.
unsigned long long make_record(std::shared_ptr<const Satellite> s);
void drop_record(unsigned long long id);
// The record's name for an id.
void record_body(unsigned long long id, body &out);

// The satellite a record names, or null.
std::shared_ptr<const Satellite> record_satellite(const body &object);

// The place of a record's satellite, as PlaceChain::body_place takes it: the geocentric kinds
// from the Earth's centre (astrometric and virtual on the celestial axes of ctx's model,
// apparent on those of date), topocentric (of date) and local (celestial) from the site on
// WGS-84; tjd the TT date, UTC from it by the leap-second table, UT1 = TT - deltat for the
// site kinds and by the library's TT - UT1 for the others; no polar motion.  Distances in AU.
short record_place(telva_context &ctx, int kind, double tjd, const body &object, double deltat,
                   const site_info *site, double &ra, double &dec, double &dis);

// rise_transit_set_r for a record's satellite (context/own_places.hpp): its passes above the
// geometric horizon (altitude 0, WGS-84, no refraction, no polar motion, the time scales of
// the window's start) as rise (where the window does not cut the pass), transit (the
// culmination) and set, times to 1 ms; TELVA_EV_ALWAYS_UP when one pass spans the window,
// TELVA_EV_NEVER_UP when none touches it.  TELVA_EV_TWILIGHT and TELVA_EV_WEATHER are bad
// arguments; the orbit model failing inside the window is TELVA_EV_PLACE_FAILED.
short record_events(telva_context &ctx, const body &object, const site_info &site, double jd_utc_start,
                    double jd_utc_end, short options, telva_event *events, int capacity, int *count,
                    short *always);

} // namespace telva::satellite
