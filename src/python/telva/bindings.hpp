// The parts of the extension module telva._telva.  Each source file of this folder binds one
// area with a bind_xxx function declared here; _telva.cpp calls them all in order.  A new
// area is a new file with its own bind_xxx, declared below and called from _telva.cpp.
#pragma once

#include <pybind11/pybind11.h>

#include "telva_r.h"

namespace telva::python {

// An opened ephemeris for the module's functions: one telva_context that the batch functions
// clone for their worker threads.  Cloning only reads the context; the lock lets several
// interpreter threads (with the lock released) start batches on one Context at once.
class Context;

// Context, default_ephemeris_path, default_threads.
void bind_context(pybind11::module_ &m);

// star_places, body_places, horizon: the batch functions on numpy arrays.
void bind_places(pybind11::module_ &m);

// utc_to_tt, tt_to_utc, delta_t, eop_load, eop_lookup, rise_transit_set and their helpers
// (telva_civil.h), for _utc.py and _events.py.
void bind_civil(pybind11::module_ &m);

// tdb_minus_tt, transform_epoch, earth_tilt, constellation: time scales, catalog epochs, the
// Earth's tilt and constellations for the Time, Catalog and sky helpers of the package.
void bind_astro(pybind11::module_ &m);

// MinorHandle and the minor_* functions (telva_minor.h), for minor.py.
void bind_minor(pybind11::module_ &m);

// The body record of a body argument: a body number of the ephemeris file (an int), or a
// (type, number, name) tuple (what MinorHandle.record gives).  Raises ValueError otherwise.
body body_record(pybind11::handle value);

// SatelliteHandle and the satellite_* functions (satellite/), for satellite.py.
void bind_satellite(pybind11::module_ &m);

// moon_phases, seasons and their names (telva_almanac.h), for almanac.py.
void bind_almanac(pybind11::module_ &m);

// solar_eclipses, local_solar_eclipses, transits (telva_almanac.h), for almanac.py.
void bind_solar(pybind11::module_ &m);
// Stationary points, the Moon's nodes, apsides, least separations and occultations
// (telva_almanac.h), for almanac.py.
void bind_almanac_searches(pybind11::module_ &m);

// The telva_context of a Context object (for bindings in other files); raises TypeError for
// anything else.  The pointer lives as long as the object.
telva_context *context_of(pybind11::handle context);

}  // namespace telva::python
