"""Places of stars and solar-system bodies on numpy arrays, computed on every core.

The telva package is the array interface of the telvac library: whole catalogs at one
date, one body over many dates, horizon coordinates of many places, with the work split
over threads and the interpreter lock released while it runs.  Element i of every result
is bit-identical to the library's scalar function for the same inputs (the C functions of
telva.h and telva_r.h); a batch only shares the work that depends on the date.

Units are the catalog's: right ascension in hours, declination in degrees, proper motion in
seconds of time per Julian century (RA) and arcseconds per Julian century (Dec), parallax in
arcseconds, radial velocity in km/s; dates are TT Julian dates and TT - UT1 is in seconds.

Masked arrays (numpy.ma) are honoured: a masked element of any input is not computed, and
comes out masked in every result (its data NaN).  ``threads`` counts above the cores this
process may run on stand for those cores.  Files are read and written through one helper
(telva/_files.py): regular files only, never waited on, any name the file system holds (str,
bytes or os.PathLike); a file that cannot be used raises telva.FileError, an OSError naming it.

    >>> import numpy as np, telva
    >>> ra, dec = telva.star_places(2460676.5, np.array([2.53, 6.75]), np.array([89.26, -16.72]))
"""

from ._version import __version__  # noqa: F401  (the project's version, written by CMake)

# Arguments, ephemeris files and the places on arrays.
from ._args import BODIES, BODY_EARTH, KINDS, Site
from ._ephem import Ephemeris, EphemerisError, EphemerisRangeError
from ._files import FileError
from ._places import default_threads, horizon, intermediate_hour_angle, star_places

__all__ = [
    "Site",
    "Ephemeris",
    "EphemerisError",
    "EphemerisRangeError",
    "FileError",
    "star_places",
    "body_places",
    "horizon",
    "default_threads",
    "KINDS",
    "BODIES",
    "BODY_EARTH",
    "intermediate_hour_angle",
]

# The internals, also under the package for code that reaches them there (the package's own
# modules import them from the modules they live in).
from ._batch import _Batch, _numeric, _settle, _site_columns  # noqa: E402,F401
from ._ephem import _ephemeris, _no_ephemeris_context, _open_context  # noqa: E402,F401
from ._places import _compute_stars  # noqa: E402,F401

# Instants, catalogs in their own units, named stars, and what observers read beside a place.
from ._time import Time  # noqa: E402
from ._catalogs import Catalog, star, stars  # noqa: E402
from ._sky import altaz, constellation, ecliptic, elongation, galactic, magnitude, phase, separation, vectors  # noqa: E402

__all__ += ["Time", "Catalog", "star", "stars", "altaz", "ecliptic", "elongation", "galactic",
            "magnitude", "phase", "separation", "vectors", "constellation"]

# Civil time, TT - UT1, Earth orientation and rise/transit/set (telva_civil.h).
from .civil import *  # noqa: E402,F401,F403
from .civil import __all__ as _civil_all  # noqa: E402

__all__ += _civil_all

from .minor import MINOR_BODIES, MinorBody, read_elements, write_spk  # noqa: E402,F401
from ._bodies import bodies_places, body_places, minor_places  # noqa: E402
__all__ += ["MINOR_BODIES", "MinorBody", "minor_places", "bodies_places", "read_elements", "write_spk"]

from .satellite import (  # noqa: E402
    Satellite, SatelliteError, read_satellites, satellite_states, satellites_in_field)
__all__ += ["Satellite", "SatelliteError", "read_satellites", "satellite_states", "satellites_in_field"]

from .almanac import (AlmanacEvent, LunarEclipse, conjunctions, greatest_elongations, lunar_eclipses,  # noqa: E402
                      moon_apsides, moon_phases, seasons)
__all__ += ["AlmanacEvent", "moon_phases", "seasons", "conjunctions", "greatest_elongations", "moon_apsides",
            "LunarEclipse", "lunar_eclipses"]


from ._field import FieldIndex, FieldIndexError, in_field  # noqa: E402
__all__ += ["FieldIndex", "FieldIndexError", "in_field"]


# The public submodules, for dir(telva) beside __all__ (the package's own imports stay out).
_PUBLIC_MODULES = ("civil", "dask", "catalog", "minor", "satellite", "almanac", "field")


def __dir__():
    import sys

    here = sys.modules[__name__]
    return sorted(set(__all__) | {"__version__"} | {m for m in _PUBLIC_MODULES if hasattr(here, m)})
