# Type stub of telva.civil: civil time, TT - UT1, Earth orientation and rise/transit/set, all
# public as telva.NAME too (the package stub's).
from . import (CivilTimeWarning as CivilTimeWarning, Event as Event, Events as Events, delta_t as delta_t,
               eop_load as eop_load, eop_lookup as eop_lookup, events as events, leap_table as leap_table,
               tt_to_utc as tt_to_utc, use_leap_table as use_leap_table, utc_iso as utc_iso, utc_jd as utc_jd,
               utc_to_tt as utc_to_tt)
