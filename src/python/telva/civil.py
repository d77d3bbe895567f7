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

import datetime as _dt
import errno
import operator
import warnings
from collections import namedtuple

import numpy as np

from . import _args, _files, _telva
from ._status import (CIVIL_BAD_ARGUMENT as _BAD_ARGUMENT, CIVIL_BAD_FILE as _BAD_FILE,
                      CIVIL_BEFORE_UTC as _BEFORE_UTC, CIVIL_NO_EOP as _NO_EOP,
                      CIVIL_OK as _OK, CIVIL_PAST_TABLE as _PAST_TABLE,
                      EV_ALWAYS_UP as _ALWAYS_UP, EV_NEVER_UP as _NEVER_UP,
                      EV_PLACE_FAILED as _PLACE_FAILED)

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

# The largest files the readers take (bytes): a leap-second table is a few kilobytes, the
# daily EOP C04 series since 1962 a few megabytes.
_LEAP_TABLE_CAP = 4 << 20
_EOP_CAP = 256 << 20


class CivilTimeWarning(UserWarning):
    """A result that was computed but may be off: a date after the leap-second table's expiry
    (a leap second may be missing) or before 1961 (UTC taken as UT1)."""


def _calendar_jd(y, mo, d, h, mi, s):
    status, jd = _telva.utc_from_calendar(y, mo, d, h, mi, s)
    if status >= _BAD_ARGUMENT:
        raise ValueError(f"no such UTC date and time: {y:04d}-{mo:02d}-{d:02d} {h:02d}:{mi:02d}:{s:g}")
    return jd


def _one_jd(t):
    if isinstance(t, str):
        # The library's ISO-8601 parser: ASCII digits, offsets 00-23:00-59 moving whole minutes
        # (a leap second stays the 60th second), then utc_from_calendar's rules.
        if "\0" in t:
            raise ValueError(f"not an ISO-8601 date and time: {t!r}")
        status, jd = _telva.utc_from_iso(t)
        if status >= _BAD_ARGUMENT:
            raise ValueError(f"not an ISO-8601 UTC date and time, or no such time: {t!r} "
                             "(e.g. 2024-10-17T21:30:00Z, 2016-12-31T23:59:60.5Z, 2024-10-17 23:30+02:00)")
        return jd
    if isinstance(t, _dt.datetime):
        if t.tzinfo is None or t.utcoffset() is None:
            raise ValueError("a datetime without a time zone is ambiguous: give tzinfo (e.g. datetime.timezone.utc)")
        u = t.astimezone(_dt.timezone.utc)
        return _calendar_jd(u.year, u.month, u.day, u.hour, u.minute, u.second + u.microsecond * 1e-6)
    if isinstance(t, _dt.date):
        return _calendar_jd(t.year, t.month, t.day, 0, 0, 0.0)
    if isinstance(t, (bool, np.bool_)):
        raise TypeError("a time must be an ISO-8601 string, a datetime or a Julian date, not a bool")
    if isinstance(t, (int, float, np.integer, np.floating)):
        return float(t)
    raise TypeError(f"a time must be an ISO-8601 string, a datetime or a Julian date, not {type(t).__name__}")


def utc_jd(t):
    """UTC Julian date(s) of t: ISO-8601 strings, datetimes with a time zone, or Julian dates
    (passed through).  A scalar gives a float, anything else a numpy array of its shape."""
    if isinstance(t, (str, _dt.date, int, float, np.integer, np.floating)):
        return _one_jd(t)
    a = np.asarray(t, dtype=object if not isinstance(t, np.ndarray) else None)
    if a.dtype.kind in "iuf":
        return a.astype(np.float64)
    return np.vectorize(_one_jd, otypes=[np.float64])(a)


def utc_iso(jd_utc, digits=3):
    """ISO-8601 text of a UTC Julian date ("2016-12-31T23:59:60.500Z" during a leap second),
    from the library's one formatter: the seconds rounded once to digits decimals (0-9) with
    the carry into minutes, hours and days (a leap second stays :60), years outside 0-9999
    signed ("-0001-01-01T...").  ValueError for a date that is not usable."""
    try:
        places = operator.index(digits)
    except TypeError:
        places = None
    if isinstance(digits, bool) or places is None or not 0 <= places <= 9:
        raise ValueError(f"digits must be an integer from 0 to 9, not {digits!r}")
    status, text = _telva.utc_iso_text(float(jd_utc), places)
    if status >= _BAD_ARGUMENT:
        raise ValueError(f"not a usable UTC Julian date: {jd_utc!r}")
    return text


def _settle(values, status, errors, what, shape):
    bad = status >= _BAD_ARGUMENT
    if bad.any():
        if errors == "raise":
            i = int(np.argmax(bad))
            raise ValueError(f"{what} failed for element {i} (status {int(status[i])}: "
                             f"{_telva.civil_last_message() or 'a date out of range or not a number'})")
        for v in values:
            v[bad] = np.nan
    for code, text in ((_PAST_TABLE, "after the expiry of the leap-second table (a leap second may be missing)"),
                       (_BEFORE_UTC, "before 1961, when UTC began: taken as UT1")):
        if (status == code).any():
            warnings.warn(f"{what}: {int((status == code).sum())} date(s) {text}", CivilTimeWarning, stacklevel=3)
    out = tuple(v.reshape(shape) for v in values)
    if shape == ():
        out = tuple(float(v) for v in out)
    return out if len(out) > 1 else out[0]


_errors = _args.errors


def _dates(t):
    jd = np.asarray(utc_jd(t), dtype=np.float64)
    return jd.reshape(-1), jd.shape


def utc_to_tt(t, *, errors="raise"):
    """TT Julian date(s) of UTC times t (see utc_jd): TT = UTC + (TAI - UTC) + 32.184 s.

    errors  "raise" (ValueError for a date that cannot be converted) or "nan"
    Warns (CivilTimeWarning) for dates after the leap-second table's expiry or before 1961."""
    _errors(errors)
    jd, shape = _dates(t)
    tt, status = _telva.utc_to_tt(jd)
    return _settle([tt], status, errors, "utc_to_tt", shape)


def tt_to_utc(jd_tt, *, errors="raise"):
    """UTC Julian date(s) of TT Julian dates (numbers or arrays); utc_iso gives the text."""
    _errors(errors)
    a = np.asarray(jd_tt, dtype=np.float64)
    utc, status = _telva.tt_to_utc(a.reshape(-1))
    return _settle([utc], status, errors, "tt_to_utc", a.shape)


def delta_t(t, *, details=False, errors="raise"):
    """TT - UT1 in seconds at UTC times t (see utc_jd).

    details  also return the one-sigma uncertainty (seconds) and the source's name: an IERS
             series given to eop_load, the bundled monthly table 1962-2022, the historical
             polynomials before it, the leap-second table with the UT1 - UTC trend after it,
             or the prediction beyond the leap-second table (see telva_civil.h).
    """
    _errors(errors)
    jd, shape = _dates(t)
    dt, sigma, source, status = _telva.delta_t(jd)
    names = np.array([_telva.delta_t_source_name(int(s)) for s in source], dtype=object)
    status = np.where(status == _PAST_TABLE, _OK, status)  # the prediction is documented
    dt, sigma = _settle([dt, sigma], status, errors, "delta_t", shape)
    if not details:
        return dt
    return dt, sigma, (names[0] if shape == () else names.reshape(shape))


def use_leap_table(path=None):
    """Uses the leap-seconds.list file at path from now on (None: the default search, the newer
    of the system's copy and the bundled one).  Raises telva.FileError (an OSError naming the
    file) for a file that cannot be read, ValueError (with the line) for a malformed one; the
    table in use then stays.  path is str, bytes or os.PathLike."""
    _load(_telva.civil_use_leap_table, path, "the leap-second table", _LEAP_TABLE_CAP)


def _load(loader, path, what, cap):
    """Runs a C loader on path (None: the loader's own default) after the package's file
    check.  A malformed file is a ValueError (the library's message names the line); any
    other failure a telva.FileError (an OSError) naming the file."""
    raw = None
    if path is not None:
        raw, _ = _files.check_regular(path, what, cap)
    status = loader(raw)
    if status == _OK:
        return
    message = _telva.civil_last_message()
    if status == _BAD_FILE:
        raise ValueError(message or f"{what} is malformed")
    raise _files.FileError(errno.EIO, f"cannot read {what}: {message or 'status %d' % status}",
                           None if raw is None else _files.shown(raw))


def leap_table():
    """The leap-second table in use: dict of path, updated and expires (UTC Julian dates) and
    entries.  Raises OSError when there is none."""
    status, path, updated, expires, entries = _telva.civil_leap_table_info()
    if status != _OK:
        raise OSError("no leap-second table found")
    return {"path": path, "updated": updated, "expires": expires, "entries": entries}


def eop_load(path=None):
    """Loads an IERS Earth-orientation series in the EOP C04 format (None unloads it).  From
    then on delta_t uses it inside its dates.  Raises telva.FileError (an OSError naming the
    file: missing, unreadable, not a regular file, too large) or ValueError (with the line)."""
    _load(_telva.eop_load, path, "the Earth-orientation series", _EOP_CAP)


def eop_lookup(t, *, errors="raise"):
    """(UT1 - UTC seconds, x arcsec, y arcsec) at UTC times t from the series of eop_load,
    interpolated linearly between its days.  errors="nan" gives NaN outside the series."""
    _errors(errors)
    jd, shape = _dates(t)
    u, x, y, status = _telva.eop_lookup(jd)
    if (status == _NO_EOP).any():
        raise ValueError("no Earth-orientation series is loaded (telva.eop_load)")
    return _settle([u, x, y], status, errors, "eop_lookup", shape)


#: One event: its kind ("rise", "transit", "set", "civil dawn", ...), UTC Julian date, ISO
#: text, and the object's geometric topocentric altitude and azimuth then (degrees).
class Event(namedtuple("Event", "kind utc iso altitude azimuth")):
    __slots__ = ()

    @property
    def time(self):
        """The event's instant as a telva.Time."""
        from ._time import Time

        return Time.utc(self.utc)


class Events(list):
    """The events in time order; ``always`` is None, "always up" (circumpolar over the whole
    interval) or "never up"."""

    always = None


def events(body, site, start, end, *, rise_set=True, transits=True, twilight=False, weather=False,
           ephemeris=None, model="iau1976"):
    """Rising, upper transit and setting of a body or a star at a site between two UTC times,
    and with twilight=True the Sun's civil, nautical and astronomical dawn and dusk.

    body      "sun", "moon", a planet's name, a telva.MinorBody, a bundled star's name
              ("Vega", telva.stars()), or
              a star as (ra hours, dec degrees[, pm_ra s/cy, pm_dec "/cy, parallax ", rv
              km/s]) of J2000.0
    site      a telva.Site (temperature and pressure used with weather=True)
    start, end  telva.Time instants or UTC times (see utc_jd), at most 400 days apart
    weather   refraction at the horizon from the site's weather instead of the standard 34'

    Standard altitudes: -0.8333 degrees for the Sun, -0.5667 for stars and planets, the Moon's
    upper limb (-0.5667 minus its semidiameter); twilights at -6, -12 and -18 degrees; each
    time found to 0.05 s.  The places come from ephemeris (a telva.Ephemeris; None: the
    package's default one, as for star_places), computed on a context of this call's own, in
    the model profile model ("iau1976", the default, or "iau2006": its topocentric places,
    horizon and sidereal time).
    Raises ValueError for bad arguments and telva.EphemerisRangeError outside the ephemeris.
    """
    from . import EphemerisRangeError, _ephemeris

    from ._catalogs import is_star_name, star as named_star
    from ._time import Time

    site = _args.required_site(site)
    model_code = _args.model(model)
    if callable(getattr(body, "_body_record", None)):
        number = body._body_record()  # a body handle (telva.MinorBody): its record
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
    a, b = (float(t.utc) if isinstance(t, Time) else float(utc_jd(t)) for t in (start, end))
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
    return out
