"""Civil time, TT - UT1, Earth orientation, and rise/transit/set times (telva_civil.h).

Times of UTC may be given as ISO-8601 strings ("2024-10-17T21:30:00Z", "2016-12-31T23:59:60.5Z",
an offset such as "+02:00" is applied), as datetime objects with a time zone (naive ones are
refused), or as UTC Julian dates (numbers or numpy arrays of them); a list may mix them.
Julian dates are in days; seconds are SI seconds; angles are degrees, polar motion arcseconds.

    >>> import telva
    >>> telva.utc_to_tt("2017-01-01T00:00:00Z") - telva.utc_jd("2017-01-01T00:00:00Z")  # days
    >>> telva.delta_t("1990-01-01")                 # TT - UT1, seconds
    >>> telva.events("sun", telva.Site(51.48, 0.0), "2024-10-17", "2024-10-18", twilight=True)
"""

# The conversions live in telva._utc, the events in telva._events; this module is their
# public face.
from ._events import Event, Events, events
from ._status import (CIVIL_BAD_ARGUMENT as _BAD_ARGUMENT, CIVIL_BAD_FILE as _BAD_FILE,  # noqa: F401
                      CIVIL_BEFORE_UTC as _BEFORE_UTC, CIVIL_NO_EOP as _NO_EOP,
                      CIVIL_OK as _OK, CIVIL_PAST_TABLE as _PAST_TABLE,
                      EV_ALWAYS_UP as _ALWAYS_UP, EV_NEVER_UP as _NEVER_UP,
                      EV_PLACE_FAILED as _PLACE_FAILED)
from ._utc import (CivilTimeWarning, delta_t, eop_load, eop_lookup, leap_table, tt_to_utc,
                   use_leap_table, utc_iso, utc_jd, utc_to_tt)
from ._utc import _calendar_jd  # noqa: F401  (the calendar form of UTC, for telva.Time)

__all__ = [
    "CivilTimeWarning",
    "utc_jd",
    "utc_iso",
    "utc_to_tt",
    "tt_to_utc",
    "delta_t",
    "use_leap_table",
    "leap_table",
    "eop_load",
    "eop_lookup",
    "Event",
    "Events",
    "events",
]
