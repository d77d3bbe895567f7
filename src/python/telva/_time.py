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
    >>> t.tt_parts, t.utc_parts, t.ut1_parts   # (high, low): the instant without rounding

One double Julian date resolves about 20 microseconds in this era; a Time also keeps the rest
(the two-part forms), for the orbit models that need it.  tt, utc and ut1 are the one-double
dates, the same bits as before the two parts were kept.
"""

import datetime as _dt

import numpy as np

from . import _args, _telva, _utc

__all__ = ["Time"]

_SECONDS_PER_DAY = 86400.0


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


def _utc_parts_of_datetime64(a):
    """UTC instants of datetime64 values, as (day's start, fraction) (see _utc.calendar_parts): a datetime64 counts no leap seconds, so its
    fields are the UTC calendar date and time it names, and each goes to the library's
    utc_from_calendar (on a day that ends with a leap second its Julian date is the elapsed part
    of the longer day, as for the same ISO-8601 text).  Floats for a scalar, else arrays of
    the same shape."""
    a = np.asarray(a)
    if np.isnat(a).any():
        raise ValueError("a datetime64 value is NaT (not a time)")
    days = a.astype("datetime64[D]")
    months = a.astype("datetime64[M]")
    year = a.astype("datetime64[Y]").astype(np.int64) + 1970
    month = months.astype(np.int64) % 12 + 1
    day = (days - months.astype("datetime64[D]")).astype(np.int64) + 1
    ns = (a - days).astype("timedelta64[ns]").astype(np.int64)  # of the day, below 86400 s
    minutes, ns_of_minute = np.divmod(ns, 60_000_000_000)
    return _utc.calendar_parts(year, month, day, minutes // 60, minutes % 60, ns_of_minute / 1e9)


# The TT Julian date that stands in for a masked instant (J2000.0): every scale converts it.
_FILL_TT = 2451545.0
# ... and what stands in for a masked input of each kind before it is converted.
_FILL = {"f": _FILL_TT, "i": 2451545, "u": 2451545, "M": np.datetime64("2000-01-01T12:00:00"),
         "U": "2000-01-01T12:00:00Z", "S": b"2000-01-01T12:00:00Z", "O": "2000-01-01T12:00:00Z"}
# The calendar fields of a masked element of Time.utc(year, month, ...).
_FILL_FIELDS = (2000, 1, 1, 12, 0, 0.0)


def _unmasked(value, fill=None):
    """(value with its masked elements replaced by fill, or by a stand-in of its kind; mask or
    None) of an argument that may be a masked array."""
    data, mask = _args.masked(value)
    if mask is None:
        return value, None
    data = np.array(data, dtype=object if np.asarray(data).dtype.kind in "US" else None, copy=True)
    data[mask] = _FILL.get(data.dtype.kind, _FILL_TT) if fill is None else fill
    return data, mask


def _two_sum(a, b):
    """(a + b rounded, its rounding error): a + b exactly as two doubles (Knuth's TwoSum)."""
    total = a + b
    b_part = total - a
    return total, (a - (total - b_part)) + (b - b_part)


def _union(shape, *masks):
    """The union of masks (None for none) broadcast to shape, or None."""
    given = [np.broadcast_to(m, shape) for m in masks if m is not None]
    if not given:
        return None
    return np.logical_or.reduce(given) if len(given) > 1 else given[0].copy()


def _pandas_dates(value):
    """numpy values of a pandas Series, Index or Timestamp: naive datetimes as they are (read
    as UTC, as a naive numpy datetime64), datetimes with a time zone moved to UTC first,
    numbers as numbers (TT Julian dates)."""
    if hasattr(value, "to_datetime64"):  # a Timestamp
        if value.tzinfo is not None:
            value = value.tz_convert("UTC").tz_localize(None)
        return value.to_datetime64()
    if getattr(value.dtype, "tz", None) is not None:
        if hasattr(value, "dt"):  # a Series
            value = value.dt.tz_convert("UTC").dt.tz_localize(None)
        else:  # an Index
            value = value.tz_convert("UTC").tz_localize(None)
    return value.to_numpy()


def _foreign(value):
    """A date argument of another package as telva takes it: an astropy Time as a telva Time
    (its scale honoured, both its parts kept), a pandas object as numpy values
    (_pandas_dates); anything else as it is.  Neither package is imported for other values."""
    if _args.of_package(value, "pandas") and (hasattr(value, "to_datetime64") or hasattr(value, "dtype")):
        return _pandas_dates(value)
    if not (_args.of_package(value, "astropy") and hasattr(value, "jd1") and hasattr(value, "scale")):
        return value
    scale = value.scale
    if scale in ("tai", "tcg", "tcb"):
        value, scale = value.tt, "tt"  # astropy's transformations of these need no tables
    if getattr(value, "masked", False):
        raise ValueError("a masked astropy Time: give a numpy masked array of dates instead")
    jd1, jd2 = np.asarray(value.jd1, dtype=np.float64), np.asarray(value.jd2, dtype=np.float64)
    if scale == "tt":
        return Time._make_tt(jd1, jd2)
    if scale == "tdb":
        return Time._make_tdb(jd1, jd2)
    if scale == "utc":
        one, rest = _two_sum(jd1, jd2)
        start = np.floor(one - 0.5) + 0.5
        return Time._of_utc_parts(start, (one - start) + rest, one)
    raise ValueError(f"an astropy Time in {scale!r}: give it in 'utc', 'tt', 'tdb', 'tai', 'tcg' "
                     "or 'tcb' (telva's UT1 is TT - delta_t: see Time.with_delta_t)")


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

    Make one with Time.utc(...), Time.tt(jd), Time.tdb(jd), Time.now() or Time(value).  Every
    telva function that takes a date takes what Time(value) takes.  A masked array (numpy.ma)
    makes masked instants: their scales, texts and datetimes come out masked, and every
    function given the Time leaves them out (masked results).

    Parameters
    ----------
    value : str, datetime, datetime64, array_like, astropy Time or pandas object
        An ISO-8601 string, a datetime with a time zone, a numpy datetime64 (UTC), a list or
        array of those, or numbers (TT Julian dates); an astropy Time (in utc, tt, tdb, tai, tcg
        or tcb; both its parts kept) or a pandas Series, Index or Timestamp of datetimes (naive
        ones read as UTC, as datetime64).

    Examples
    --------
    >>> import telva
    >>> t = telva.Time.utc("2025-03-01T19:00Z")
    >>> t.tt, t.iso()
    """

    # _tt holds the TT Julian dates every scale and function reads, _tt_low what a double
    # Julian date rounds away (about 20 microseconds), kept for the two-part forms
    # (tt_parts, utc_parts, ut1_parts): _tt + _tt_low is the instant.
    __slots__ = ("_tt", "_tt_low", "_delta_t", "_scalar", "_mask")

    def __init__(self, value):
        if isinstance(value, Time):
            self._tt, self._tt_low, self._delta_t = value._tt, value._tt_low, value._delta_t
            self._scalar, self._mask = value._scalar, value._mask
            return
        if isinstance(value, (bool, np.bool_)):
            raise TypeError("a time must be a date, an ISO-8601 string or a Julian date, not a bool")
        value = _foreign(value)
        if isinstance(value, Time):
            self.__init__(value)
            return
        value, mask = _unmasked(value)
        if not isinstance(value, (str, _dt.date, np.datetime64)):
            a = np.asarray(value) if isinstance(value, (list, tuple, np.ndarray, int, float, np.number)) else None
            if a is not None and a.dtype.kind in "iuf":
                self._set_tt(a.astype(np.float64), mask=mask)
                return
        t = Time.utc(value)
        self._set_tt(t._tt[0] if t._scalar else t._tt, mask=mask, low=t._tt_low[0] if t._scalar else t._tt_low)

    def _set_tt(self, tt, delta_t=None, mask=None, low=None):
        """Sets the instants: TT Julian dates, TT - UT1 (None: telva.delta_t's), the mask of
        the masked instants (None for none; a masked delta_t masks its instants too) and the
        low parts of the TT dates (None: 0)."""
        tt = np.asarray(tt, dtype=np.float64)
        self._scalar = tt.ndim == 0
        self._tt = tt.reshape(-1) if self._scalar else tt
        self._tt_low = (np.zeros(self._tt.shape) if low is None else
                        np.broadcast_to(np.asarray(low, dtype=np.float64), tt.shape).reshape(self._tt.shape).copy())
        delta_t, dt_mask = _args.masked(delta_t)
        self._mask = _union(tt.shape, mask, dt_mask)
        if self._mask is not None:
            self._mask = self._mask.reshape(self._tt.shape)
            self._tt = np.where(self._mask, _FILL_TT, self._tt)
            self._tt_low = np.where(self._mask, 0.0, self._tt_low)
        self._delta_t = None if delta_t is None else np.broadcast_to(
            np.asarray(delta_t, dtype=np.float64), tt.shape).reshape(self._tt.shape).copy()
        if not (np.isfinite(self._tt).all() and np.isfinite(self._tt_low).all()):
            raise ValueError("a Julian date is not finite")
        return self

    @classmethod
    def _of_tt(cls, tt, delta_t=None, mask=None, low=None):
        t = cls.__new__(cls)
        return t._set_tt(tt, delta_t, mask, low)

    def _given_low(self):
        """The low parts as _set_tt takes them for instants of this shape."""
        return self._tt_low[0] if self._scalar else self._tt_low

    def _given_mask(self):
        """The mask as _set_tt takes it for instants of this shape."""
        if self._mask is None:
            return None
        return self._mask[0] if self._scalar else self._mask

    # Constructors.

    @classmethod
    def _make_tt(cls, jd, jd2=None):
        """Instants at TT Julian dates, or at jd + jd2 in two parts.

        Parameters
        ----------
        jd : float or array_like
            TT Julian date(s), scalar or array.
        jd2 : float or array_like, optional
            A second part (any split, as jd + jd2 of day and fraction) kept without rounding to
            one double.

        Returns
        -------
        Time
        """
        jd, mask = _unmasked(jd)
        if jd2 is None:
            return cls._of_tt(jd, mask=mask)
        jd2, mask2 = _unmasked(jd2)
        hi, low = _two_sum(np.asarray(jd, dtype=np.float64), np.asarray(jd2, dtype=np.float64))
        return cls._of_tt(hi, mask=_union(np.shape(hi), mask, mask2), low=low)

    @classmethod
    def _make_tdb(cls, jd, jd2=None):
        """Instants at TDB Julian dates.

        TT = TDB - (TDB - TT), the difference taken at TT (two iterations make it exact to far
        below a microsecond); with jd2, at jd + jd2 in two parts, what one double rounds away kept
        beside TT.

        Parameters
        ----------
        jd : float or array_like
            TDB Julian date(s).
        jd2 : float or array_like, optional
            A second part of the dates.

        Returns
        -------
        Time
        """
        jd, mask = _unmasked(jd)
        low = None
        if jd2 is not None:
            jd2, mask2 = _unmasked(jd2)
            jd, low = _two_sum(np.asarray(jd, dtype=np.float64), np.asarray(jd2, dtype=np.float64))
            mask = _union(np.shape(jd), mask, mask2)
        tdb = np.asarray(jd, dtype=np.float64)
        tt = tdb.copy()
        for _ in range(2):
            tt = tdb - _telva.tdb_minus_tt(tt.reshape(-1)).reshape(tdb.shape) / _SECONDS_PER_DAY
        return cls._of_tt(tt, mask=mask, low=low)

    @classmethod
    def _make_utc(cls, value, month=None, day=1, hour=0, minute=0, second=0.0):
        """Instants of UTC.

        Time.utc(year, month, day, hour, minute, second) with numbers or arrays (second may be
        60.x in a leap second), or Time.utc(value).  Masked elements of masked arrays make masked
        instants.

        Parameters
        ----------
        value : int, str, datetime, datetime64 or array_like
            The year (with month given), or ISO-8601 strings (with Z or an offset), datetimes
            with a time zone (naive ones are refused), numpy datetime64 values (taken as UTC:
            their fields are the UTC calendar fields), or UTC Julian dates.
        month : int or array_like, optional
            The month, 1-12; None: value is a whole date.
        day : int or array_like, optional
            The day of the month (1 by default).
        hour, minute : int or array_like, optional
            The hour and minute (0 by default).
        second : float or array_like, optional
            The seconds (0 by default; up to 60.x in a leap second).

        Returns
        -------
        Time
        """
        if month is not None:
            given = [_unmasked(v, fill) for v, fill in zip((value, month, day, hour, minute, second), _FILL_FIELDS)]
            fields = [v for v, _ in given]
            start, fraction = _utc.calendar_parts(*fields)
            mask = _union(np.shape(start), *(m for _, m in given))
        else:
            value = _foreign(value)
            if isinstance(value, Time):
                return value
            value, mask = _unmasked(value)
            if isinstance(value, np.datetime64) or (isinstance(value, np.ndarray) and value.dtype.kind == "M"):
                start, fraction = _utc_parts_of_datetime64(value)
            elif isinstance(value, (list, tuple)) and any(isinstance(v, np.datetime64) for v in value):
                start, fraction = _utc_parts_of_datetime64(np.array(value, dtype="datetime64"))
            else:
                start, fraction = _utc.utc_parts(value)
        return cls._of_utc_parts(start, fraction, mask=mask)

    @classmethod
    def _of_utc_parts(cls, start, fraction, one=None, mask=None):
        """Instants of UTC in two parts (the day's start, the fraction of it), one the UTC date
        in one double (None: start + fraction)."""
        # The TT every function reads is utc_to_tt of the UTC date in one double, as it always
        # was; the two-part conversion of the same instant keeps what that rounds away.
        if one is None:
            one = np.asarray(start) + np.asarray(fraction)
        tt = np.asarray(_utc.utc_to_tt(one), dtype=np.float64)
        tt1, tt2, _ = _utc.utc_to_tt_parts(start, fraction)
        return cls._of_tt(tt, mask=mask, low=(tt1 - tt) + tt2)

    @classmethod
    def now(cls):
        """The current instant from the system clock (UTC).

        Returns
        -------
        Time
        """
        return cls.utc(_dt.datetime.now(_dt.timezone.utc))

    # Scales.

    def _out(self, a):
        if self._mask is not None:
            a = _args.with_mask(a, self._mask)
            return a[0] if self._scalar else a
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
        return Time._of_tt(self._tt[index], dt, None if self._mask is None else self._mask[index],
                           self._tt_low[index])

    def __iter__(self):
        for i in range(len(self)):
            yield self[i]

    def _read_tt(self):
        """TT Julian date(s)."""
        return self._out(self._tt)

    def _read_utc(self):
        """UTC Julian date(s) (the library's convention during a leap second)."""
        return self._out(np.asarray(_utc.tt_to_utc(self._tt), dtype=np.float64).reshape(self._tt.shape))

    def _delta_t_values(self):
        if self._delta_t is not None:
            return self._delta_t
        utc = np.asarray(_utc.tt_to_utc(self._tt), dtype=np.float64).reshape(self._tt.shape)
        return np.asarray(_utc.delta_t(utc), dtype=np.float64).reshape(self._tt.shape)

    @property
    def delta_t(self):
        """TT - UT1 in seconds: as given to with_delta_t, else telva.delta_t at the UTC date (a
        loaded EOP series inside its dates, the bundled tables and models elsewhere)."""
        return self._out(self._delta_t_values())

    @property
    def ut1(self):
        """UT1 Julian date(s): TT - (TT - UT1)."""
        return self._out(self._tt - self._delta_t_values() / _SECONDS_PER_DAY)

    # The two-part forms: (high, low) with high the scale's date as above and high + low the
    # instant to far below a microsecond (for the orbit models that need more than one double
    # Julian date resolves: about 20 microseconds, 0.15 m along a low orbit).

    @property
    def tt_parts(self):
        """(TT Julian date(s), what the double rounds away): their sum is the instant."""
        return self._out(self._tt), self._out(self._tt_low)

    @property
    def ut1_parts(self):
        """(UT1 Julian date(s) as ut1 gives them, the rest): UT1 = TT - (TT - UT1) in two parts."""
        hi, err = _two_sum(self._tt, -self._delta_t_values() / _SECONDS_PER_DAY)
        return self._out(hi), self._out(err + self._tt_low)

    @property
    def utc_parts(self):
        """(UTC Julian date(s) as utc gives them, the rest): the rest is what TT's two parts
        hold beyond the UTC date of one double, found by converting that date back (utc_to_tt2)."""
        utc = np.asarray(_utc.tt_to_utc(self._tt), dtype=np.float64).reshape(self._tt.shape)
        start = np.floor(utc - 0.5) + 0.5
        tt1, tt2, _ = _utc.utc_to_tt_parts(start, utc - start)
        return self._out(utc), self._out(((self._tt - tt1) - tt2) + self._tt_low)

    def _read_tdb(self):
        """TDB Julian date(s): TT + (TDB - TT) from the library's two periodic terms."""
        flat = self._tt.reshape(-1)
        return self._out((flat + _telva.tdb_minus_tt(flat) / _SECONDS_PER_DAY).reshape(self._tt.shape))

    tt = _Scale(_make_tt, _read_tt)
    utc = _Scale(_make_utc, _read_utc)
    tdb = _Scale(_make_tdb, _read_tdb)

    def with_delta_t(self, seconds):
        """The same instants with TT - UT1 given.

        Parameters
        ----------
        seconds : float or array_like
            TT - UT1, seconds, scalar or one per instant.

        Returns
        -------
        Time
        """
        return Time._of_tt(self._tt[0] if self._scalar else self._tt, seconds, self._given_mask(),
                           self._given_low())

    def __add__(self, days):
        """Later instants: days (or a datetime.timedelta) of TT added."""
        if isinstance(days, _dt.timedelta):
            days = days.total_seconds() / _SECONDS_PER_DAY
        days, days_mask = _args.masked(days)
        tt, err = _two_sum(self._tt, np.asarray(days, dtype=np.float64))
        low = err + self._tt_low
        mask = _union(tt.shape, self._mask, days_mask)
        if self._scalar and np.ndim(days) == 0:
            tt, low, mask = tt[0], low[0], None if mask is None else mask[0]
        return Time._of_tt(tt, mask=mask, low=low)

    def __sub__(self, other):
        """Days of TT between two Times, or an earlier Time for a number of days."""
        if isinstance(other, Time):
            diff = self._tt - other._tt
            mask = _union(diff.shape, self._mask, other._mask)
            if mask is not None:
                diff = _args.with_mask(diff, mask)
                return diff[0] if self._scalar and other._scalar else diff
            return float(diff[0]) if self._scalar and other._scalar else diff
        if isinstance(other, _dt.timedelta):
            return self + -other
        other, mask = _args.masked(other)
        minus = -np.asarray(other, dtype=np.float64)
        return self + (minus if mask is None else np.ma.masked_array(minus, mask=mask))

    # Text.

    def iso(self, zone=None, digits=3):
        """ISO-8601 text in UTC, or in a time zone with its offset.

        Parameters
        ----------
        zone : str or tzinfo, optional
            An IANA name or a tzinfo; None (the default): UTC.
        digits : int, optional
            Decimals of the seconds (3 by default), rounded with carry.

        Returns
        -------
        str or ndarray of str
        """
        utc = np.asarray(_utc.tt_to_utc(self._tt), dtype=np.float64).reshape(-1)
        texts = [format_utc(u, digits, zone) for u in utc]
        return self._objects(texts, "")

    def datetime(self, zone=None):
        """datetime object(s) with a time zone (UTC by default).

        A leap second, which a datetime cannot hold, is given as the last microsecond of its
        minute.  A UTC Julian date in a double resolves about 40 microseconds, so the time is
        rounded to 0.1 ms.

        Parameters
        ----------
        zone : str or tzinfo, optional
            An IANA name or a tzinfo; None (the default): UTC.

        Returns
        -------
        datetime.datetime or ndarray of them
        """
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

        masked = np.zeros(utc.shape, bool) if self._mask is None else self._mask.reshape(-1)
        return self._objects([None if m else one(u) for u, m in zip(utc, masked)], None)

    def _objects(self, values, empty):
        """A list of one object per instant as the Time's shape: one object for a scalar, else
        an object array; masked instants masked (their data empty)."""
        if self._mask is None:
            return values[0] if self._scalar else np.array(values, dtype=object).reshape(self._tt.shape)
        flat = self._mask.reshape(-1)
        data = np.array([empty if m else v for v, m in zip(values, flat)], dtype=object).reshape(self._tt.shape)
        out = np.ma.masked_array(data, mask=self._mask.copy())
        return out[0] if self._scalar else out

    def __str__(self):
        return str(self.iso())  # "--" for a masked scalar, as numpy prints it

    def __repr__(self):
        if self._scalar and self._mask is not None and self._mask[0]:
            return "<Time masked>"
        if self._scalar:
            return f"<Time {self.iso()} (TT {self._tt[0]!r})>"
        n = self._tt.size
        if n == 0:
            return "<Time (empty)>"
        return f"<Time {n} instants, {self[0].iso() if self._tt.ndim == 1 else ''}...>"

    def __eq__(self, other):
        if not isinstance(other, Time):
            return NotImplemented
        same_mask = (self._mask is None and other._mask is None) or (
            self._mask is not None and other._mask is not None and np.array_equal(self._mask, other._mask))
        return (self._scalar == other._scalar and same_mask and np.array_equal(self._tt, other._tt)
                and np.array_equal(self._tt_low, other._tt_low))

    __hash__ = None


def tt_and_delta_t(t, deltat=None, *, needs_delta_t=True):
    """(TT Julian dates, TT - UT1 seconds or None) of a date argument of the package's
    functions: a Time gives its TT and, unless deltat is given or the computation reads none,
    its TT - UT1, and so do an astropy Time, a pandas datetime Series and numpy datetime64
    values (UTC) made into one; anything else is TT Julian dates, passed on unchanged with
    deltat."""
    t = _foreign(t)
    if isinstance(t, np.datetime64) or (isinstance(t, np.ndarray) and t.dtype.kind == "M"):
        t = Time.utc(t)
    if isinstance(t, Time):
        if deltat is None and needs_delta_t:
            deltat = t.delta_t
        return t.tt, deltat
    return t, deltat


def utc_of(t):
    """The UTC Julian date (a float) of one instant given as a Time, an astropy Time or a
    pandas Timestamp, or as a UTC time that _utc.utc_jd reads (a number is a UTC Julian date)."""
    t = _foreign(t)
    if isinstance(t, np.datetime64):
        t = Time.utc(t)
    return float(t.utc) if isinstance(t, Time) else float(_utc.utc_jd(t))


def to_astropy(t):
    """An astropy Time (scale "tt", made from both of tt_parts; astropy keeps them as a day and
    a fraction, to the resolution of the fraction, some picoseconds) of a telva Time; a masked
    instant comes out masked."""
    from astropy.time import Time as AstropyTime

    hi, low = t.tt_parts
    out = AstropyTime(np.ma.getdata(hi), np.ma.getdata(low), format="jd", scale="tt")
    mask = t._given_mask()
    if mask is not None and np.any(mask):
        out[mask] = np.ma.masked
    return out


def utc_to_astropy(jd_utc):
    """An astropy Time (scale "utc", format "jd") of UTC Julian dates (a float or an array) as
    the library gives them: the same numbers (astropy keeps them as a day and a fraction, to
    the resolution of the fraction, some picoseconds), the same convention on a day that ends
    with a leap second (the Julian date is the elapsed part of the longer day)."""
    from astropy.time import Time as AstropyTime

    return AstropyTime(np.asarray(jd_utc, dtype=np.float64), format="jd", scale="utc")


def _astropy_times(value):
    """value with every telva Time in it (in named tuples, dicts and lists, at any depth) an
    astropy Time; everything else as it is."""
    if isinstance(value, Time):
        return to_astropy(value)
    if isinstance(value, tuple) and hasattr(value, "_fields"):
        return type(value)(*(_astropy_times(v) for v in value))
    if isinstance(value, dict):
        return {k: _astropy_times(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_astropy_times(v) for v in value]
    return value


def times_as_astropy(fn):
    """A decorator of a function returning events (a list of named tuples or of dicts): with
    the keyword as_astropy=True every telva Time in them is an astropy Time (to_astropy), the
    rest as it is; as _args.results does for arrays."""
    import functools
    import inspect

    @functools.wraps(fn)
    def call(*args, as_astropy=False, **kwargs):
        out = fn(*args, **kwargs)
        if not as_astropy:
            return out
        return _astropy_times(out)

    signature = inspect.signature(fn)
    extra = inspect.Parameter("as_astropy", inspect.Parameter.KEYWORD_ONLY, default=False)
    call.__signature__ = signature.replace(parameters=list(signature.parameters.values()) + [extra])
    return call
