"""telva.Time: instants, scalar or array, that carry their time scales.

A Time holds TT Julian dates; UTC, UT1 and TDB follow from them (UTC through the leap-second
table, UT1 through TT - UT1 from telva.delta_t, i.e. a loaded EOP series or the bundled
tables, unless given explicitly, TDB through the library's TDB - TT terms).  Every telva
function that takes a date takes a Time; plain numbers stay TT Julian dates.

    >>> t = telva.Time.utc("2025-03-01T19:00Z")
    >>> t = telva.Time.utc(2025, 3, 1, 19, 0, 0.0)
    >>> t = telva.Time.tt(2460736.29)
    >>> t = telva.Time.now()
    >>> t.iso(), t.iso("Europe/Berlin"), t.tt, t.utc, t.ut1, t.tdb, t.delta_t
"""

import datetime as _dt

import numpy as np

from . import _telva
from . import _utc

__all__ = ["Time"]

_SECONDS_PER_DAY = 86400.0
_UNIX_EPOCH_JD = 2440587.5  # 1970-01-01T00:00:00 UTC


def _zone(zone):
    """A tzinfo from None (UTC), an IANA name, or a tzinfo."""
    if zone is None:
        return None
    if isinstance(zone, _dt.tzinfo):
        return zone
    if isinstance(zone, str):
        import zoneinfo

        try:
            return zoneinfo.ZoneInfo(zone)
        except (zoneinfo.ZoneInfoNotFoundError, ValueError):
            raise ValueError(f"unknown time zone {zone!r} (an IANA name such as 'Europe/Berlin')") from None
    raise TypeError(f"a time zone must be an IANA name or a tzinfo, not {type(zone).__name__}")


def _text_fields(text):
    """(year, month, day, hour, minute, seconds text) of the library's ISO-8601 UTC text."""
    date, clock = text[:-1].split("T")
    sign = -1 if date.startswith("-") else 1
    y, mo, d = date.lstrip("+-").split("-")
    h, mi, sec = clock.split(":")
    return sign * int(y), int(mo), int(d), int(h), int(mi), sec


def format_utc(jd_utc, digits=3, zone=None):
    """ISO-8601 text of a UTC Julian date from the library's one formatter (utc_iso: seconds
    rounded once with the carry, a leap second as :60), in UTC ("Z") or moved to a time zone's
    offset at that instant ("+01:00"; the zone moves whole minutes, a leap second stays the
    60th second)."""
    text = _utc.utc_iso(jd_utc, digits)
    tz = _zone(zone)
    if tz is None:
        return text
    y, mo, d, h, mi, sec = _text_fields(text)
    try:
        instant = _dt.datetime(y, mo, d, h, mi, tzinfo=_dt.timezone.utc)
    except ValueError:
        raise ValueError(f"{text}: time zones apply to the years 1-9999 only") from None
    local = instant.astimezone(tz)
    minutes = int(local.utcoffset().total_seconds() // 60)
    sign = "+" if minutes >= 0 else "-"
    return (f"{local.year:04d}-{local.month:02d}-{local.day:02d}T{local.hour:02d}:{local.minute:02d}:{sec}"
            f"{sign}{abs(minutes) // 60:02d}:{abs(minutes) % 60:02d}")


def _utc_jd_of_datetime64(a):
    """UTC Julian dates of datetime64 values (which count no leap seconds: each is taken as the
    UTC calendar date and time it names)."""
    ns = np.atleast_1d(np.asarray(a)).astype("datetime64[ns]")
    bad = np.isnat(ns)
    days = ns.astype("datetime64[D]")
    frac_ns = (ns - days).astype(np.int64)
    jd = _UNIX_EPOCH_JD + days.astype(np.int64).astype(np.float64)
    out = jd + frac_ns.astype(np.float64) / (_SECONDS_PER_DAY * 1e9)
    if bad.any():
        raise ValueError("a datetime64 value is NaT (not a time)")
    return out


class _Scale:
    """A time scale's two faces: on the class a constructor (Time.tt(jd), Time.utc(...)), on
    an instance its Julian dates in that scale (t.tt, t.utc)."""

    def __init__(self, make, read):
        self._make, self._read = make, read
        self.__doc__ = f"{make.__doc__}\n\nOn an instance: {read.__doc__}"

    def __set_name__(self, owner, name):
        self._name = name

    def __get__(self, obj, cls):
        if obj is None:
            return self._make.__get__(None, cls)
        return self._read(obj)


class Time:
    """An instant or an array of instants; see the module's help (telva.Time.__module__).

    Make one with Time.utc(...), Time.tt(jd), Time.tdb(jd), Time.now() or Time(value):
    Time(value) takes an ISO-8601 string, a datetime with a time zone, a numpy datetime64
    (UTC), a list or array of those, or numbers (TT Julian dates).
    """

    __slots__ = ("_tt", "_delta_t", "_scalar")

    def __init__(self, value):
        if isinstance(value, Time):
            self._tt, self._delta_t, self._scalar = value._tt, value._delta_t, value._scalar
            return
        if isinstance(value, (bool, np.bool_)):
            raise TypeError("a time must be a date, an ISO-8601 string or a Julian date, not a bool")
        if not isinstance(value, (str, _dt.date, np.datetime64)):
            a = np.asarray(value) if isinstance(value, (list, tuple, np.ndarray, int, float, np.number)) else None
            if a is not None and a.dtype.kind in "iuf":
                self._set_tt(a.astype(np.float64))
                return
        t = Time.utc(value)
        self._tt, self._delta_t, self._scalar = t._tt, t._delta_t, t._scalar

    def _set_tt(self, tt, delta_t=None):
        tt = np.asarray(tt, dtype=np.float64)
        self._scalar = tt.ndim == 0
        self._tt = tt.reshape(-1) if self._scalar else tt
        self._delta_t = None if delta_t is None else np.broadcast_to(
            np.asarray(delta_t, dtype=np.float64), tt.shape).reshape(self._tt.shape).copy()
        if not np.isfinite(self._tt).all():
            raise ValueError("a Julian date is not finite")
        return self

    @classmethod
    def _of_tt(cls, tt, delta_t=None):
        t = cls.__new__(cls)
        return t._set_tt(tt, delta_t)

    # Constructors.

    @classmethod
    def _make_tt(cls, jd):
        """Instants at TT Julian dates (scalar or array)."""
        return cls._of_tt(jd)

    @classmethod
    def _make_tdb(cls, jd):
        """Instants at TDB Julian dates: TT = TDB - (TDB - TT), the difference taken at TT
        (two iterations make it exact to far below a microsecond)."""
        tdb = np.asarray(jd, dtype=np.float64)
        tt = tdb.copy()
        for _ in range(2):
            tt = tdb - _telva.tdb_minus_tt(tt.reshape(-1)).reshape(tdb.shape) / _SECONDS_PER_DAY
        return cls._of_tt(tt)

    @classmethod
    def _make_utc(cls, value, month=None, day=1, hour=0, minute=0, second=0.0):
        """Instants of UTC: Time.utc(year, month, day, hour, minute, second) (numbers or arrays;
        second may be 60.x in a leap second), or Time.utc(value) with ISO-8601 strings (with Z
        or an offset), datetimes with a time zone (naive ones are refused), numpy datetime64
        values (taken as UTC), or UTC Julian dates."""
        if month is not None:
            fields = np.broadcast_arrays(*(np.asarray(v) for v in (value, month, day, hour, minute, second)))
            shape = fields[0].shape

            def one(y, mo, d, h, mi, s):
                return _utc._calendar_jd(int(y), int(mo), int(d), int(h), int(mi), float(s))

            jd = np.vectorize(one, otypes=[np.float64])(*fields) if shape else one(*(f[()] for f in fields))
        elif isinstance(value, np.datetime64) or (isinstance(value, np.ndarray) and value.dtype.kind == "M"):
            jd = _utc_jd_of_datetime64(value)
            jd = jd[()] if np.ndim(value) == 0 else jd
        elif isinstance(value, (list, tuple)) and any(isinstance(v, np.datetime64) for v in value):
            jd = _utc_jd_of_datetime64(np.array(value, dtype="datetime64[ns]"))
        else:
            jd = _utc.utc_jd(value)
        return cls._of_tt(_utc.utc_to_tt(jd))

    @classmethod
    def now(cls):
        """The current instant from the system clock (UTC)."""
        return cls.utc(_dt.datetime.now(_dt.timezone.utc))

    # Scales.

    def _out(self, a):
        return float(a[0]) if self._scalar else a

    @property
    def shape(self):
        return () if self._scalar else self._tt.shape

    def __len__(self):
        if self._scalar:
            raise TypeError("a scalar Time has no length")
        return len(self._tt)

    def __getitem__(self, index):
        if self._scalar:
            raise TypeError("a scalar Time cannot be indexed")
        dt = None if self._delta_t is None else self._delta_t[index]
        return Time._of_tt(self._tt[index], dt)

    def __iter__(self):
        for i in range(len(self)):
            yield self[i]

    def _read_tt(self):
        """TT Julian date(s)."""
        return self._out(self._tt)

    def _read_utc(self):
        """UTC Julian date(s) (the library's convention during a leap second)."""
        return self._out(np.asarray(_utc.tt_to_utc(self._tt), dtype=np.float64).reshape(self._tt.shape))

    @property
    def delta_t(self):
        """TT - UT1 in seconds: as given to with_delta_t, else telva.delta_t at the UTC date (a
        loaded EOP series inside its dates, the bundled tables and models elsewhere)."""
        if self._delta_t is not None:
            return self._out(self._delta_t)
        utc = np.asarray(_utc.tt_to_utc(self._tt), dtype=np.float64).reshape(self._tt.shape)
        return self._out(np.asarray(_utc.delta_t(utc), dtype=np.float64).reshape(self._tt.shape))

    @property
    def ut1(self):
        """UT1 Julian date(s): TT - (TT - UT1)."""
        return self._out(self._tt - np.asarray(self.delta_t, dtype=np.float64).reshape(self._tt.shape) / _SECONDS_PER_DAY)

    def _read_tdb(self):
        """TDB Julian date(s): TT + (TDB - TT) from the library's two periodic terms."""
        flat = self._tt.reshape(-1)
        return self._out((flat + _telva.tdb_minus_tt(flat) / _SECONDS_PER_DAY).reshape(self._tt.shape))

    tt = _Scale(_make_tt, _read_tt)
    utc = _Scale(_make_utc, _read_utc)
    tdb = _Scale(_make_tdb, _read_tdb)

    def with_delta_t(self, seconds):
        """The same instants with TT - UT1 given (seconds, scalar or one per instant)."""
        return Time._of_tt(self._tt[0] if self._scalar else self._tt, seconds)

    def __add__(self, days):
        """Later instants: days (or a datetime.timedelta) of TT added."""
        if isinstance(days, _dt.timedelta):
            days = days.total_seconds() / _SECONDS_PER_DAY
        tt = self._tt + np.asarray(days, dtype=np.float64)
        if self._scalar and np.ndim(days) == 0:
            tt = tt[0]
        return Time._of_tt(tt)

    def __sub__(self, other):
        """Days of TT between two Times, or an earlier Time for a number of days."""
        if isinstance(other, Time):
            return self._out(self._tt - other._tt) if other._scalar else self._tt - other._tt
        return self + (-np.asarray(other, dtype=np.float64) if not isinstance(other, _dt.timedelta) else -other)

    # Text.

    def iso(self, zone=None, digits=3):
        """ISO-8601 text in UTC, or in a time zone (an IANA name or a tzinfo) with its offset;
        the seconds are rounded to digits decimals with carry.  A str, or an array of them."""
        utc = np.asarray(_utc.tt_to_utc(self._tt), dtype=np.float64).reshape(-1)
        texts = [format_utc(u, digits, zone) for u in utc]
        if self._scalar:
            return texts[0]
        return np.array(texts, dtype=object).reshape(self._tt.shape)

    def datetime(self, zone=None):
        """datetime object(s) with a time zone (UTC by default).  A leap second, which a
        datetime cannot hold, is given as the last microsecond of its minute.  A UTC Julian
        date in a double resolves about 40 microseconds, so the time is rounded to 0.1 ms."""
        tz = _zone(zone) or _dt.timezone.utc
        utc = np.asarray(_utc.tt_to_utc(self._tt), dtype=np.float64).reshape(-1)

        def one(u):
            iso = _utc.utc_iso(u, 4)
            y, mo, d, h, mi, text = _text_fields(iso)
            if not _dt.MINYEAR <= y <= _dt.MAXYEAR:
                raise ValueError(f"{iso}: a datetime holds the years {_dt.MINYEAR}-{_dt.MAXYEAR} only")
            sec = min(float(text), 59.999999)
            whole = int(sec)
            try:
                return _dt.datetime(y, mo, d, h, mi, whole, int(round((sec - whole) * 1e6)) % 1000000,
                                    tzinfo=_dt.timezone.utc).astimezone(tz)
            except OverflowError:  # moved by the zone past the first or the last year
                raise ValueError(f"{iso} in {tz}: a datetime holds the years {_dt.MINYEAR}-"
                                 f"{_dt.MAXYEAR} only") from None

        out = [one(u) for u in utc]
        return out[0] if self._scalar else np.array(out, dtype=object).reshape(self._tt.shape)

    def __str__(self):
        return self.iso() if self._scalar else str(self.iso())

    def __repr__(self):
        if self._scalar:
            return f"<Time {self.iso()} (TT {self._tt[0]!r})>"
        n = self._tt.size
        if n == 0:
            return "<Time (empty)>"
        return f"<Time {n} instants, {self[0].iso() if self._tt.ndim == 1 else ''}...>"

    def __eq__(self, other):
        if not isinstance(other, Time):
            return NotImplemented
        return self._scalar == other._scalar and np.array_equal(self._tt, other._tt)

    __hash__ = None


def tt_and_delta_t(t, deltat=None, *, needs_delta_t=True):
    """(TT Julian dates, TT - UT1 seconds or None) of a date argument of the package's
    functions: a Time gives its TT and, unless deltat is given or the computation reads none,
    its TT - UT1; anything else is TT Julian dates, passed on unchanged with deltat."""
    if isinstance(t, Time):
        if deltat is None and needs_delta_t:
            deltat = t.delta_t
        return t.tt, deltat
    return t, deltat
