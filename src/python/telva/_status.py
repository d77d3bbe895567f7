"""The library's status codes, named once for the telva package (the values come from the C
headers through the extension: telva.h for the place functions, telva_civil.h for civil time
and events).

A star's place function returns the status of get_earth, which is solarsystem's; a body's
place function adds TELVA_PLANET_EARTH_OFFSET to it (ephemeris returns the same sums).
"""

from . import _telva

# Ephemeris requests (telva.h, TELVA_EPH_*).
EPH_BAD_REQUEST = _telva.EPH_BAD_REQUEST
EPH_NOT_LOADED = _telva.EPH_NOT_LOADED
EPH_OUT_OF_RANGE = _telva.EPH_OUT_OF_RANGE
EPH_READ_FAILED = _telva.EPH_READ_FAILED
PLANET_OFFSET = _telva.PLANET_EARTH_OFFSET
PLANET_LIGHTTIME_UNSETTLED = _telva.PLANET_LIGHTTIME_UNSETTLED
PLANET_OBSERVER_AT_BODY = _telva.PLANET_OBSERVER_AT_BODY

# Loader statuses of an ephemeris file.
EPH_LOAD_OK = _telva.EPH_LOAD_OK
EPH_LOAD_OPEN_OR_DENUM = _telva.EPH_LOAD_OPEN_OR_DENUM

# Civil time (telva_civil.h): below CIVIL_BAD_ARGUMENT a warning with a usable result.
CIVIL_OK = _telva.CIVIL_OK
CIVIL_PAST_TABLE = _telva.CIVIL_PAST_TABLE
CIVIL_BEFORE_UTC = _telva.CIVIL_BEFORE_UTC
CIVIL_BAD_ARGUMENT = _telva.CIVIL_BAD_ARGUMENT
CIVIL_NO_TABLE = _telva.CIVIL_NO_TABLE
CIVIL_BAD_FILE = _telva.CIVIL_BAD_FILE
CIVIL_CANNOT_OPEN = _telva.CIVIL_CANNOT_OPEN
CIVIL_NO_EOP = _telva.CIVIL_NO_EOP
CIVIL_OUTSIDE_EOP = _telva.CIVIL_OUTSIDE_EOP
EV_TRUNCATED = _telva.EV_TRUNCATED
EV_PLACE_FAILED = _telva.EV_PLACE_FAILED
EV_ALWAYS_UP = _telva.EV_ALWAYS_UP
EV_NEVER_UP = _telva.EV_NEVER_UP


# The package's own status of an element, beside the library's (which are 0 or more): a star
# column outside its range (right ascension beyond [-24, 24] hours, declination beyond
# [-90, 90] degrees), refused or NaN per errors=.
STAR_COLUMN_OUTSIDE = -1


class Chain:
    """The failure statuses of one family of place functions: the stars' (offset 0) or the
    bodies' (offset PLANET_OFFSET)."""

    def __init__(self, name, offset, bad_column=None):
        self.name = name
        self.out_of_range = EPH_OUT_OF_RANGE + offset
        self.file_failures = (EPH_NOT_LOADED + offset, EPH_READ_FAILED + offset)
        self.bad_column = bad_column


STARS = Chain("star", 0, STAR_COLUMN_OUTSIDE)
BODIES = Chain("body", PLANET_OFFSET)
