// Bodies that answer their own places and find their own events.  A body record's type names how the body is found: 0
// and 1 through the ephemeris (a major body of the file, a minor planet of the hook), and a
// kind registered here (a satellite, TELVA_BODY_SATELLITE of telva_satellite.h) by its own
// function of the same inputs as PlaceChain::body_place.  Every chain asks here before it
// asks the ephemeris, so that every place function, batch and event that takes a body takes
// such a body too.  A kind registers once, before it makes its first record (nothing
// names it before), and stays registered.
#pragma once

#include "telva.h"
#include "telva_civil.h"

struct telva_context;

namespace telva {

using OwnPlace = short (*)(telva_context &ctx, int kind, double tjd, const body &object, double deltat,
                           const site_info *site, double &ra, double &dec, double &dis);

// The function of a record's type, or null for the records of the ephemeris.
OwnPlace own_place(short type);
void register_own_place(short type, OwnPlace place);

// rise_transit_set_r for such a body, with its arguments (checked but for the body's own):
// the events in time order, at most capacity of them, and the same statuses.  A body whose
// events come from its own search (a satellite's passes: a low orbit crosses the sky within
// minutes, between the samples of the planets' search).
using OwnEvents = short (*)(telva_context &ctx, const body &object, const site_info &site, double jd_utc_start,
                            double jd_utc_end, short options, telva_event *events, int capacity, int *count,
                            short *always);
OwnEvents own_events(short type);
void register_own_events(short type, OwnEvents events);

} // namespace telva
