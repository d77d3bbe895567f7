"""The field index and its query (the public face is telva.field; see its text)."""

import math
import os

import numpy as np

from . import _files, _telva
from ._ephem import EphemerisRangeError, _ephemeris

__all__ = ["FieldIndex", "in_field", "FieldIndexError", "read_element_set"]

_FORMATS = {"auto": 0, "mpcorb": 1, "mpc_comet": 2, "sbdb_json": 3, "sbdb_csv": 4}


class FieldIndexError(ValueError):
    """A file that is not a usable field index (cut short, damaged, of another version or of
    the other byte order); .status is the library's TELVA_MINOR_FIELD_* code."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status


def _tdb(t):
    from ._time import Time

    return float(t.tdb) if isinstance(t, Time) else float(t)


def _options(perturbed, big_three):
    return (_telva.MINOR_PERTURBED if perturbed else 0) | (_telva.MINOR_BIG_THREE if big_three else 0)


def read_element_set(path, *, format="auto"):
    """(elements held by the library, [(line, reason), ...]) of an element file, without a
    Python object per body (what FieldIndex.build and the Dask build take)."""
    if format not in _FORMATS:
        raise ValueError(f"format must be one of {tuple(_FORMATS)}, not {format!r}")
    raw, _ = _files.check_regular(path, "the element file", cap=None)
    try:
        status, elements, bad = _telva.field_read_elements(raw, _FORMATS[format])
    except ValueError:
        raise ValueError(f"{_files.shown(raw)}: not an element file of a known format") from None
    if status < 0:
        code = -status
        reason = "a damaged or cut compressed stream, or a read error" if code == 5 else os.strerror(code)
        raise _files.FileError(code, f"cannot read the element file: {reason}", _files.shown(raw))
    return elements, list(bad)


class FieldIndex:
    """A field index (see the module's text).  Make one with build, build_bodies, merge or
    load; len() gives its bodies, .window its (t0, t1) TDB dates."""

    def __init__(self, handle, errors=()):
        self._handle = handle
        t0, t1, self.slice_days, self.cell_deg = handle.window()
        self.window = (t0, t1)
        #: bodies the build left out, as (row in the list given, status, reason)
        self.rejects = list(handle.rejects())
        #: lines of the element file that gave no orbit, as (line, reason)
        self.errors = list(errors)
        self._names = None

    def __len__(self):
        return len(self._handle)

    def __repr__(self):
        return f"<telva.FieldIndex {len(self)} bodies, TDB {self.window[0]} .. {self.window[1]}>"

    @classmethod
    def build(cls, elements, t0, t1, *, format="auto", perturbed=True, big_three=False, slice_days=1.0,
              cell_deg=2.0, ephemeris=None, threads=0):
        """The index of the bodies of an element file (a path: MPCORB, MPC comets, SBDB JSON
        or CSV, plain or gzip-compressed) or of read_element_set's elements, over TDB dates
        t0 .. t1 (Julian dates or telva.Time instants), built on all cores (threads 0: the
        batch's policy).  Each body is integrated (perturbed=True, the default) from its
        epoch, fitted and let go on the worker that took it, so the memory is the index's.
        Bodies whose orbit cannot be had over the window are left out and listed in
        .rejects; lines that give no orbit in .errors."""
        errors = ()
        if not hasattr(elements, "to_bytes"):
            elements, errors = read_element_set(elements, format=format)
        eph = _ephemeris(ephemeris)
        handle = _telva.field_build(eph._context, elements, 0, len(elements), _options(perturbed, big_three),
                                    _tdb(t0), _tdb(t1), float(slice_days), float(cell_deg), int(threads))
        return cls(handle, errors)

    @classmethod
    def build_bodies(cls, bodies, t0, t1, *, slice_days=1.0, cell_deg=2.0, ephemeris=None, threads=0):
        """The index of telva.MinorBody objects (from elements, states or SPK kernels:
        MinorBody.from_spk) over TDB dates t0 .. t1."""
        from .minor import MinorBody

        bodies = list(bodies)
        for b in bodies:
            if not isinstance(b, MinorBody):
                raise TypeError(f"bodies must be telva.MinorBody objects, not {type(b).__name__}")
        eph = _ephemeris(ephemeris)
        handle = _telva.field_build_bodies(eph._context, [b._handle for b in bodies], _tdb(t0), _tdb(t1),
                                           float(slice_days), float(cell_deg), int(threads))
        return cls(handle)

    @classmethod
    def merge(cls, parts, *, threads=0):
        """One index of the bodies of indexes of one window, slice and cell, in order."""
        parts = list(parts)
        handle = _telva.field_merge([p._handle for p in parts], int(threads))
        out = cls(handle)
        out.errors = [e for p in parts for e in p.errors]
        return out

    def save(self, path):
        """Writes the index (through a new file beside path, renamed into place when
        complete); returns path.  Raises telva.FileError when it cannot be written."""
        raw = _files.fs_bytes(path)
        status, why = self._handle.write(raw)
        if status != 0:
            raise _files.FileError(-status if status < 0 else 5, "cannot write the field index: " + why,
                                   _files.shown(raw))
        return path

    @classmethod
    def load(cls, path, *, threads=0):
        """An index read from a file.  Raises telva.FileError (an OSError) when the file
        cannot be opened or read, telva.FieldIndexError (a ValueError) when it is not a
        usable index."""
        raw, _ = _files.check_regular(path, "the field index", cap=None)
        status, handle, why = _telva.field_read(raw, int(threads))
        if handle is None:
            if status < 0:
                raise _files.FileError(-status, "cannot read the field index: " + why, _files.shown(raw))
            if status == 5:
                raise MemoryError(why)
            raise FieldIndexError(why, status)
        return cls(handle)

    @property
    def names(self):
        """The bodies' names, in the index's order."""
        if self._names is None:
            self._names = self._handle.names()
        return self._names

    @property
    def numbers(self):
        """The bodies' minor-planet numbers (0: none), in the index's order."""
        return self._handle.numbers()

    def body(self, i):
        """Body i as a telva.MinorBody whose states are the index's (its places are those
        in_field gives)."""
        from .minor import MinorBody

        handle = self._handle.body(int(i))
        return MinorBody(handle, handle.elements())


def in_field(t, ra, dec, radius, site=None, *, index, duration=0.0, deltat=None, mag_limit=None,
             ephemeris=None, threads=0, model="iau1976", errors="raise"):
    """Every body of a field index inside one exposure or a list of them.

    t         the middle of each exposure: a telva.Time (its TT - UT1 serves the site unless
              deltat is given) or TT Julian dates; a scalar or an array
    ra, dec   the field's centre, hours and degrees (ICRS axes); broadcast against t
    radius    degrees
    site      a telva.Site (None: the Earth's centre)
    index     a telva.FieldIndex whose window holds every exposure
    duration  exposure length, seconds: a body whose track over [t - duration/2, t +
              duration/2] comes within the radius is found, even when it lies outside the
              field at the middle
    deltat    TT - UT1, seconds (a site needs it: from t when a telva.Time, else give it)
    mag_limit leave out bodies fainter than this (a body without magnitude parameters stays)
    threads   worker threads; 0 the batch's policy
    model     "iau1976" or "iau2006", the profile of the places
    errors    "raise": an exposure outside the index's window (or a bad value) raises
              ValueError; "skip": such exposures are left out (their statuses in the result)

    Returns a dict of arrays, one element per body found, ordered by exposure then by body:
    'exposure' (its index in the list), 'body' (its index in the index), 'name', 'number',
    'ra' (hours), 'dec' (degrees) of the astrometric place at the middle seen from the site
    (kind "topo_astrometric"; "astrometric" without a site: light time, the site's parallax,
    no deflection nor aberration), 'distance' (AU), 'magnitude' (visual; NaN when unknown),
    'rate' (arcseconds per hour), 'angle' (of the motion, degrees from north through east),
    'separation' (from the centre at the middle, degrees) and 'closest' (the least over the
    exposure, degrees); and 'status', one per exposure (0, or the TELVA_MINOR_* code that
    left it out).
    """
    from . import _args
    from ._time import tt_and_delta_t

    if not isinstance(index, FieldIndex):
        raise TypeError("index must be a telva.FieldIndex")
    if errors not in ("raise", "skip"):
        raise ValueError(f"errors must be 'raise' or 'skip', not {errors!r}")
    tt, dt = tt_and_delta_t(t, deltat, needs_delta_t=site is not None)
    if site is not None:
        if dt is None:
            raise ValueError("a site needs TT - UT1: give deltat (seconds), or t as a telva.Time")
        dt_value = np.asarray(np.ma.getdata(dt), dtype=np.float64)
        if dt_value.size != 1 and not np.all(dt_value == dt_value.reshape(-1)[0]):
            raise ValueError("in_field takes one TT - UT1 (deltat) for the exposures")
        dt_value = float(dt_value.reshape(-1)[0])
    else:
        dt_value = 0.0
    cols = np.broadcast_arrays(np.asarray(np.ma.getdata(tt), dtype=np.float64), np.asarray(ra, dtype=np.float64),
                               np.asarray(dec, dtype=np.float64), np.asarray(radius, dtype=np.float64),
                               np.asarray(duration, dtype=np.float64))
    cols = [np.ascontiguousarray(c.reshape(-1)) for c in cols]
    model_code = _args.model(model, None)
    eph = _ephemeris(ephemeris)
    limit = math.nan if mag_limit is None else float(mag_limit)
    out, status = _telva.in_field(eph._context, index._handle, *cols, None if site is None else site._values(),
                                  dt_value, limit, int(threads), model_code)
    if errors == "raise" and np.any(status != 0):
        bad = int(np.flatnonzero(status)[0])
        code = int(status[bad])
        words = _telva_status_words(code)
        error = EphemerisRangeError if code == 3 else ValueError
        if code == _telva.MINOR_FIELD_OUTSIDE:
            words += f" (TT {cols[0][bad]!r}; the index covers TDB {index.window[0]} .. {index.window[1]})"
        raise error(f"exposure {bad}: {words}")
    names = index.names
    out["name"] = np.array([names[i] for i in out["body"]], dtype=object)
    numbers = index.numbers
    out["number"] = numbers[out["body"]] if len(out["body"]) else np.zeros(0, dtype=np.int64)
    out["status"] = status
    return out


def _telva_status_words(code):
    words = {1: "a value out of range (radius not in (0, 90] degrees, or a value not finite)",
             3: "a date outside the ephemeris", 5: "out of memory",
             _telva.MINOR_FIELD_OUTSIDE: "the exposure lies outside the field index's window"}
    return words.get(code, f"failed with status {code}")

