"""UTC, TT and TT - UT1: the calendar and ISO-8601 forms of UTC, the leap-second table and
the Earth-orientation series (telva_civil.h).  Public through telva.civil and telva.
"""

import datetime as _dt
import errno
import operator
import warnings

import numpy as np

from . import _args, _files, _telva
from ._status import (CIVIL_BAD_ARGUMENT as _BAD_ARGUMENT, CIVIL_BAD_FILE as _BAD_FILE,
                      CIVIL_BEFORE_UTC as _BEFORE_UTC, CIVIL_NO_EOP as _NO_EOP,
                      CIVIL_OK as _OK, CIVIL_PAST_TABLE as _PAST_TABLE)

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
]

# The largest files the readers take (bytes): a leap-second table is a few kilobytes, the
# daily EOP C04 series since 1962 a few megabytes.
_LEAP_TABLE_CAP = 4 << 20
_EOP_CAP = 256 << 20


class CivilTimeWarning(UserWarning):
    """A result that was computed but may be off: a date after the leap-second table's expiry
    (a leap second may be missing) or before 1961 (UTC taken as UT1)."""


def _calendar_parts(y, mo, d, h, mi, s):
    """(start of the UTC day, fraction of it) of one date and time of UTC."""
    day, fraction = calendar_parts(y, mo, d, h, mi, s)
    return float(day), float(fraction)


def _calendar_jd(y, mo, d, h, mi, s):
    day, fraction = _calendar_parts(y, mo, d, h, mi, s)
    return day + fraction


def calendar_parts(year, month, day, hour, minute, second):
    """UTC instants of UTC calendar fields (numbers or arrays, broadcast together; the integer
    fields truncated to integers) in two parts: the Julian date of the day's start and the
    fraction of the day, through utc_from_calendar2 (their sum rounded once is
    utc_from_calendar's date).  Floats for scalars, else arrays of the broadcast shape.
    ValueError names the first date and time that does not exist."""
    fields = np.broadcast_arrays(*(np.asarray(v) for v in (year, month, day, hour, minute, second)))
    shape = fields[0].shape
    with np.errstate(invalid="ignore"):  # a NaN field is refused by its element's status
        ints = [np.ascontiguousarray(f, dtype=np.float64).reshape(-1) for f in fields[:5]]
        ints = [np.where(np.isfinite(f) & (np.abs(f) < 2.0 ** 62), f, 2.0 ** 62).astype(np.int64) for f in ints]
    seconds = np.ascontiguousarray(fields[5], dtype=np.float64).reshape(-1)
    starts, fractions, status = _telva.utc_from_calendars(*ints, seconds)
    bad = status >= _BAD_ARGUMENT
    if bad.any():
        i = int(np.argmax(bad))
        y, mo, d, h, mi = (int(f[i]) for f in ints)
        raise ValueError(f"no such UTC date and time: {y:04d}-{mo:02d}-{d:02d} {h:02d}:{mi:02d}:{seconds[i]:g}"
                         + (f" (element {i})" if shape else ""))
    if shape == ():
        return float(starts[0]), float(fractions[0])
    return starts.reshape(shape), fractions.reshape(shape)


def calendar_jds(year, month, day, hour, minute, second):
    """UTC Julian dates of UTC calendar fields: calendar_parts summed (utc_from_calendar's
    dates): a float for scalars, else an array of the broadcast shape."""
    starts, fractions = calendar_parts(year, month, day, hour, minute, second)
    return starts + fractions


def _one_parts(t):
    """(day, fraction) of one UTC time: for a text or a datetime the start of its UTC day and
    the fraction of it; for a Julian date the date itself and 0."""
    if isinstance(t, str):
        # The library's ISO-8601 parser: ASCII digits, offsets 00-23:00-59 moving whole minutes
        # (a leap second stays the 60th second), then utc_from_calendar's rules.
        if "\0" in t:
            raise ValueError(f"not an ISO-8601 date and time: {t!r}")
        status, day, fraction = _telva.utc_from_iso(t)
        if status >= _BAD_ARGUMENT:
            raise ValueError(f"not an ISO-8601 UTC date and time, or no such time: {t!r} "
                             "(e.g. 2024-10-17T21:30:00Z, 2016-12-31T23:59:60.5Z, 2024-10-17 23:30+02:00)")
        return day, fraction
    if isinstance(t, _dt.datetime):
        if t.tzinfo is None or t.utcoffset() is None:
            raise ValueError("a datetime without a time zone is ambiguous: give tzinfo (e.g. datetime.timezone.utc)")
        u = t.astimezone(_dt.timezone.utc)
        return _calendar_parts(u.year, u.month, u.day, u.hour, u.minute, u.second + u.microsecond * 1e-6)
    if isinstance(t, _dt.date):
        return _calendar_parts(t.year, t.month, t.day, 0, 0, 0.0)
    if isinstance(t, (bool, np.bool_)):
        raise TypeError("a time must be an ISO-8601 string, a datetime or a Julian date, not a bool")
    if isinstance(t, (int, float, np.integer, np.floating)):
        return float(t), 0.0
    raise TypeError(f"a time must be an ISO-8601 string, a datetime or a Julian date, not {type(t).__name__}")


def _one_jd(t):
    day, fraction = _one_parts(t)
    return day + fraction


def utc_parts(t):
    """utc_jd in two parts (day, fraction) whose sum rounded once is utc_jd's date: for texts
    and datetimes the start of the UTC day and the fraction of it, for Julian dates the dates
    and 0.  Floats for a scalar, else arrays of t's shape (masked elements not read: the parts
    of J2000.0 stand in)."""
    if isinstance(t, (str, _dt.date, int, float, np.integer, np.floating)):
        return _one_parts(t)
    t, _ = _unmasked(t)
    a = np.asarray(t, dtype=object if not isinstance(t, np.ndarray) else None)
    if a.dtype.kind in "iuf":
        return a.astype(np.float64), np.zeros(a.shape)
    if a.size == 0:
        return np.zeros(a.shape), np.zeros(a.shape)
    day, fraction = np.vectorize(_one_parts, otypes=[np.float64, np.float64])(a)
    return day, fraction


def utc_to_tt_parts(day, fraction):
    """TT of UTC instants in two parts (utc_to_tt2): arrays (day of the UTC date, TT fraction
    from it) of the shape of day broadcast against fraction, and the statuses."""
    day, fraction = np.broadcast_arrays(np.asarray(day, dtype=np.float64), np.asarray(fraction, dtype=np.float64))
    shape = day.shape
    tt1, tt2, status = _telva.utc_to_tt2(np.ascontiguousarray(day).reshape(-1), np.ascontiguousarray(fraction).reshape(-1))
    return tt1.reshape(shape), tt2.reshape(shape), status.reshape(shape)


# What stands in for a masked date while the others are converted (J2000.0).
_FILL_JD = 2451545.0


def _unmasked(t):
    """(t with its masked elements replaced by a usable date, the mask or None)."""
    data, mask = _args.masked(t)
    if mask is None:
        return t, None
    data = np.array(data, dtype=object if data.dtype.kind in "USOM" else np.float64, copy=True)
    data[mask] = _FILL_JD
    return data, mask


def utc_jd(t):
    """UTC Julian date(s) of t.

    Parameters
    ----------
    t : Time or time-like
        UTC times: telva.Time instants, ISO-8601 strings, datetimes with a time zone, astropy
        Times, or UTC Julian dates (numbers or arrays).

    Returns
    -------
    float or ndarray
        A float for a scalar, else a numpy array of its shape; a masked array (numpy.ma) gives a
        masked array, its masked elements not read.
    """
    if isinstance(t, (str, _dt.date, int, float, np.integer, np.floating)):
        return _one_jd(t)
    t, mask = _unmasked(t)
    if mask is not None:
        return _args.with_mask(np.asarray(utc_jd(t), dtype=np.float64), mask)
    a = np.asarray(t, dtype=object if not isinstance(t, np.ndarray) else None)
    if a.dtype.kind in "iuf":
        return a.astype(np.float64)
    return np.vectorize(_one_jd, otypes=[np.float64])(a)


def utc_iso(jd_utc, digits=3):
    """ISO-8601 text of a UTC Julian date ("2016-12-31T23:59:60.500Z" during a leap second).

    From the library's one formatter: the seconds rounded once to digits decimals with the
    carry into minutes, hours and days (a leap second stays :60), years outside 0-9999 signed
    ("-0001-01-01T...").

    Parameters
    ----------
    jd_utc : float
        A UTC Julian date.
    digits : int, optional
        Decimals of the seconds, 0-9 (3 by default).

    Returns
    -------
    str

    Raises
    ------
    ValueError
        A date that is not usable: not finite, or outside the years -32768 to 32767 that the
        calendar conversion holds.
    """
    try:
        places = operator.index(digits)
    except TypeError:
        places = None
    if isinstance(digits, bool) or places is None or not 0 <= places <= 9:
        raise ValueError(f"digits must be an integer from 0 to 9, not {digits!r}")
    status, text = _telva.utc_iso_text(float(jd_utc), places)
    if status >= _BAD_ARGUMENT:
        raise ValueError(f"not a usable UTC Julian date: {jd_utc!r} (a finite date in the years "
                         "-32768 to 32767)")
    return text


def _settle(values, status, errors, what, shape, mask=None):
    if mask is not None:  # masked dates were not the caller's: no error, no warning
        status = np.where(mask.reshape(-1), _OK, status)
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
    if mask is not None:
        out = tuple(_args.with_mask(v, mask) for v in out)
    elif shape == ():
        out = tuple(float(v) for v in out)
    return out if len(out) > 1 else out[0]


_errors = _args.errors


def _dates(t):
    """(flat UTC Julian dates, their shape, the mask or None) of UTC times t."""
    t, mask = _unmasked(t)
    jd = np.asarray(utc_jd(t), dtype=np.float64)
    return jd.reshape(-1), jd.shape, None if mask is None else mask.reshape(jd.shape)


def utc_to_tt(t, *, errors="raise"):
    """TT Julian date(s) of UTC times: TT = UTC + (TAI - UTC) + 32.184 s.

    Parameters
    ----------
    t : Time or time-like
        UTC times: telva.Time instants, ISO-8601 strings, datetimes with a time zone, astropy
        Times, or UTC Julian dates (numbers or arrays).
    errors : {'raise', 'nan'}, optional
        "raise" (the default): ValueError for a date that cannot be converted; "nan": NaN there.

    Returns
    -------
    float or ndarray

    Warns
    -----
    CivilTimeWarning
        For dates after the leap-second table's expiry or before 1961.
    """
    _errors(errors)
    jd, shape, mask = _dates(t)
    tt, status = _telva.utc_to_tt(jd)
    return _settle([tt], status, errors, "utc_to_tt", shape, mask)


def tt_to_utc(jd_tt, *, errors="raise"):
    """UTC Julian date(s) of TT Julian dates; utc_iso gives the text.

    Parameters
    ----------
    jd_tt : float or array_like
        TT Julian dates, numbers or arrays.
    errors : {'raise', 'nan'}, optional
        "raise" (the default): ValueError for a date that cannot be converted; "nan": NaN there.

    Returns
    -------
    float or ndarray
    """
    _errors(errors)
    jd_tt, mask = _unmasked(jd_tt)
    a = np.asarray(jd_tt, dtype=np.float64)
    utc, status = _telva.tt_to_utc(a.reshape(-1))
    return _settle([utc], status, errors, "tt_to_utc", a.shape, mask)


def delta_t(t, *, details=False, errors="raise"):
    """TT - UT1 in seconds at UTC times t.

    Parameters
    ----------
    t : Time or time-like
        UTC times: telva.Time instants, ISO-8601 strings, datetimes with a time zone, astropy
        Times, or UTC Julian dates (numbers or arrays).
    details : bool, optional
        Also return the one-sigma uncertainty (seconds) and the source's name: an IERS series
        given to eop_load, the bundled monthly table 1962-2022, the historical polynomials
        before it, the leap-second table with the UT1 - UTC trend after it, or the prediction
        beyond the leap-second table (see telva_civil.h).
    errors : {'raise', 'nan'}, optional
        "raise" (the default): ValueError for a date that cannot be converted; "nan": NaN there.

    Returns
    -------
    float, ndarray or tuple
        Seconds; with details=True (seconds, uncertainty, source).
    """
    _errors(errors)
    jd, shape, mask = _dates(t)
    dt, sigma, source, status = _telva.delta_t(jd)
    names = np.array([_telva.delta_t_source_name(int(s)) for s in source], dtype=object)
    status = np.where(status == _PAST_TABLE, _OK, status)  # the prediction is documented
    dt, sigma = _settle([dt, sigma], status, errors, "delta_t", shape, mask)
    if not details:
        return dt
    if mask is not None:
        names = np.ma.masked_array(np.where(mask.reshape(-1), "", names).reshape(shape), mask=mask)
        return dt, sigma, (names[()] if shape == () else names)
    return dt, sigma, (names[0] if shape == () else names.reshape(shape))


def use_leap_table(path=None):
    """Uses the leap-seconds.list file at path from now on.

    Parameters
    ----------
    path : str, bytes, os.PathLike or None, optional
        The file; None: the default search, the newer of the system's copy and the bundled one.

    Raises
    ------
    FileError
        An OSError naming the file, for a file that cannot be read; the table in use then stays.
    ValueError
        A malformed file (with the line); the table in use then stays.
    """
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
    """The leap-second table in use.

    Returns
    -------
    dict
        path, updated and expires (UTC Julian dates) and entries.

    Raises
    ------
    OSError
        There is none.
    """
    status, path, updated, expires, entries = _telva.civil_leap_table_info()
    if status != _OK:
        raise OSError("no leap-second table found")
    return {"path": path, "updated": updated, "expires": expires, "entries": entries}


def eop_load(path=None):
    """Loads an IERS Earth-orientation series in the EOP C04 format.

    From then on delta_t uses it inside its dates.

    Parameters
    ----------
    path : str, bytes, os.PathLike or None, optional
        The file; None unloads the series.

    Raises
    ------
    FileError
        An OSError naming the file: missing, unreadable, not a regular file, too large.
    ValueError
        A malformed file (with the line).
    """
    _load(_telva.eop_load, path, "the Earth-orientation series", _EOP_CAP)


def eop_lookup(t, *, errors="raise"):
    """Earth orientation at UTC times t from the series of eop_load.

    Interpolated linearly between its days.

    Parameters
    ----------
    t : Time or time-like
        UTC times: telva.Time instants, ISO-8601 strings, datetimes with a time zone, astropy
        Times, or UTC Julian dates (numbers or arrays).
    errors : {'raise', 'nan'}, optional
        "nan" gives NaN outside the series.

    Returns
    -------
    dut1, x, y : float or ndarray
        UT1 - UTC seconds, polar motion x and y arcseconds.
    """
    _errors(errors)
    jd, shape, mask = _dates(t)
    u, x, y, status = _telva.eop_lookup(jd)
    if (status == _NO_EOP).any():
        raise ValueError("no Earth-orientation series is loaded (telva.eop_load)")
    return _settle([u, x, y], status, errors, "eop_lookup", shape, mask)


for _name in __all__:
    globals()[_name].__module__ = "telva.civil"  # public as telva.civil.{_name}
del _name
