"""Rising, transit and setting of a body or a star at a site, and the Sun's twilights
(telva_civil.h).  Public through telva.civil and telva.
"""

import warnings
from collections import namedtuple

from . import _args, _telva
from ._catalogs import is_star_name, star as named_star
from ._ephem import EphemerisRangeError, _ephemeris
from ._status import (CIVIL_BAD_ARGUMENT as _BAD_ARGUMENT, CIVIL_BEFORE_UTC as _BEFORE_UTC,
                      CIVIL_PAST_TABLE as _PAST_TABLE, EV_ALWAYS_UP as _ALWAYS_UP,
                      EV_NEVER_UP as _NEVER_UP, EV_PLACE_FAILED as _PLACE_FAILED)
from ._time import Time, utc_of, utc_to_astropy
from ._utc import CivilTimeWarning, utc_iso

__all__ = ["Event", "Events", "events"]


#: One event: its kind ("rise", "transit", "set", "civil dawn", ...), UTC Julian date, ISO
#: text, and the object's geometric topocentric altitude and azimuth then (degrees).
class Event(namedtuple("Event", "kind utc iso altitude azimuth", module="telva.civil")):
    """One event of telva.events: a rising, transit, setting or twilight.

    Parameters
    ----------
    kind : str
        "rise", "transit", "set", "civil dawn", ...
    utc : float
        Its UTC Julian date.
    iso : str
        Its ISO-8601 text, UTC.
    altitude : float
        The object's geometric topocentric altitude then, degrees.
    azimuth : float
        Its azimuth, degrees from north through east.
    """

    __slots__ = ()

    @property
    def time(self):
        """The event's instant as a telva.Time (also when utc is an astropy Time)."""
        return Time.utc(self.utc)


class Events(list):
    """The events in time order, a list of Event.

    ``always`` is None, "always up" (circumpolar over the whole interval) or "never up".

    Parameters
    ----------
    iterable : iterable of Event, optional
        The events.
    """

    always = None


def events(body, site, start, end, *, rise_set=True, transits=True, twilight=False, weather=False,
           ephemeris=None, model="iau1976", as_astropy=False, as_frame=False):
    """Rising, upper transit and setting of a body or a star at a site between two UTC times.

    With twilight=True also the Sun's civil, nautical and astronomical dawn and dusk.
    Standard altitudes: -0.8333 degrees for the Sun, -0.5667 for stars and planets, the Moon's
    upper limb (-0.5667 minus its semidiameter); twilights at -6, -12 and -18 degrees; each
    time found to 0.05 s.  The places are computed on a context of this call's own.

    Parameters
    ----------
    body : str, MinorBody, Satellite or sequence of float
        "sun", "moon", a planet's name, a telva.MinorBody, a telva.Satellite (its passes: rise,
        culmination as the transit, set, above the geometric horizon, refined to 1 ms), a
        bundled star's name ("Vega", telva.stars()), or a star as (ra hours, dec degrees[, pm_ra s/cy, pm_dec "/cy, parallax
        ", rv km/s]) of J2000.0.
    site : Site
        A telva.Site (temperature and pressure used with weather=True).
    start, end : Time or time-like
        telva.Time instants or UTC times (see utc_jd), at most 400 days apart.
    rise_set : bool, optional
        Risings and settings (True by default).
    transits : bool, optional
        Upper transits (True by default).
    twilight : bool, optional
        The Sun's dawns and dusks.
    weather : bool, optional
        Refraction at the horizon from the site's weather instead of the standard 34'.
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None: the package's default one.
    model : {'iau1976', 'iau2006'}, optional
        The model profile ("iau2006": its topocentric places, horizon and sidereal time).
    as_astropy : bool, optional
        Give each event's utc as an astropy Time (scale utc, the same UTC Julian date) instead
        of a float; astropy is imported only then.
    as_frame : bool, optional
        Give the events as a pandas DataFrame, a row per event with a column per field of
        Event (utc the float), ``always`` in its ``attrs``; pandas is imported only then.

    Returns
    -------
    Events or DataFrame

    Raises
    ------
    ValueError
        Bad arguments.
    EphemerisRangeError
        Outside the ephemeris.
    """
    site = _args.required_site(site)
    model_code = _args.model(model)
    if as_astropy and as_frame:
        raise ValueError("as_astropy and as_frame: ask for one of the two")
    if callable(getattr(body, "_body_record", None)):
        number = body._body_record()  # a body handle (telva.MinorBody, telva.Satellite): its record
        star = []
    elif isinstance(body, str) and is_star_name(body):
        star = [float(c[0]) for c in named_star(body).columns()]
        number = 0
    elif isinstance(body, str):
        number = _args.body_number(body)
        star = []
    else:
        star = _args.star(body)
        number = 0
    if twilight and number != 10:
        raise ValueError("twilight is the Sun's: give body='sun'")
    options = ((_telva.EV_RISE_SET if rise_set else 0) | (_telva.EV_TRANSIT if transits else 0)
               | (_telva.EV_TWILIGHT if twilight else 0) | (_telva.EV_WEATHER if weather else 0))
    a, b = (utc_of(t) for t in (start, end))
    context = _ephemeris(ephemeris)._context
    status, found, always = _telva.rise_transit_set(context, number, star, list(site._values()), a, b, options,
                                                    model_code)
    if status == _telva.EV_NO_MEMORY:
        raise MemoryError("events: out of memory")
    if status == _PLACE_FAILED:
        raise EphemerisRangeError(f"places between {utc_iso(a)} and {utc_iso(b)} are outside the ephemeris")
    if status >= _BAD_ARGUMENT:
        raise ValueError(f"events: bad arguments (status {status}; start before end, at most 400 days apart)")
    if status in (_PAST_TABLE, _BEFORE_UTC):
        warnings.warn("events: times after the leap-second table's expiry or before 1961", CivilTimeWarning,
                      stacklevel=2)
    out = Events(Event(_telva.event_name(k), jd, utc_iso(jd, 1), alt, az) for k, jd, alt, az in found)
    out.always = {_ALWAYS_UP: "always up", _NEVER_UP: "never up"}.get(always)
    if as_astropy:
        instants = utc_to_astropy([e.utc for e in out])
        given = Events(e._replace(utc=instants[i]) for i, e in enumerate(out))
        given.always = out.always
        return given
    if as_frame:
        return _frame(out)
    return out


def _frame(out):
    """Events as a pandas DataFrame: a column per field of Event, a row per event."""
    import pandas as pd

    frame = pd.DataFrame({"kind": pd.Series([e.kind for e in out], dtype=object),
                          "utc": pd.Series([e.utc for e in out], dtype="float64"),
                          "iso": pd.Series([e.iso for e in out], dtype=object),
                          "altitude": pd.Series([e.altitude for e in out], dtype="float64"),
                          "azimuth": pd.Series([e.azimuth for e in out], dtype="float64")})
    frame.attrs["always"] = out.always
    return frame


for _name in __all__:
    globals()[_name].__module__ = "telva.civil"  # public as telva.civil.{_name}
del _name
