"""The field index and its query (the public face is telva.field; see its text)."""

import math
import os

import numpy as np

from . import _files, _telva
from ._ephem import EphemerisRangeError, _ephemeris

__all__ = ["FieldIndex", "in_field", "FieldIndexError", "read_element_set"]

_FORMATS = {"auto": 0, "mpcorb": 1, "mpc_comet": 2, "sbdb_json": 3, "sbdb_csv": 4}


class FieldIndexError(ValueError):
    """A file that is not a usable field index, from FieldIndex.load.

    The file was opened and read but is not an index this build can use: not an index file,
    cut short or damaged (``status`` TELVA_MINOR_FIELD_BAD_FILE), written by another version
    of the format (TELVA_MINOR_FIELD_VERSION) or on a machine of the other byte order
    (TELVA_MINOR_FIELD_BYTE_ORDER).  A ValueError; a file that cannot be opened or read raises
    telva.FileError instead.

    Parameters
    ----------
    message : str
        The reason, in words (the library's, naming the file).
    status : int
        The library's TELVA_MINOR_FIELD_* code, kept as ``status``.
    """

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status


def _tdb(t):
    from ._time import Time

    return float(t.tdb) if isinstance(t, Time) else float(t)


def _options(perturbed, big_three):
    return (_telva.MINOR_PERTURBED if perturbed else 0) | (_telva.MINOR_BIG_THREE if big_three else 0)


def read_element_set(path, *, format="auto"):
    """The orbits of an element file, held by the library without a Python object per body.

    What FieldIndex.build and telva.dask.field_index take, read once (and, for the Dask
    build, sent to the workers as bytes).

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The element file, plain or gzip-compressed; opened as a regular file only (a FIFO, a
        directory or a device is refused, never waited on).
    format : {'auto', 'mpcorb', 'mpc_comet', 'sbdb_json', 'sbdb_csv'}, optional
        The file's format: MPCORB (the Minor Planet Center's asteroid orbits), the MPC's comet
        orbits, or JPL's small-body database as JSON or CSV; "auto" (the default) tells it from
        the content.

    Returns
    -------
    elements : object
        The element set: len() gives its bodies, in the file's order.
    errors : list of (int, str)
        The file's lines that give no orbit, as (line number, reason).

    Raises
    ------
    ValueError
        format is not one of those above, or the file is not an element file of a known format.
    FileError
        The file cannot be opened or read (missing, not a regular file, unreadable, a damaged or
        cut compressed stream); errno and filename are set.

    Examples
    --------
    >>> elements, errors = read_element_set("MPCORB.DAT.gz")          # doctest: +SKIP
    >>> index = telva.FieldIndex.build(elements, 2459800.5, 2459830.5)  # doctest: +SKIP
    """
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
    """The places of many minor bodies over a window of dates, indexed by the sky they cross.

    Make one with build (from an element file), build_bodies (from telva.MinorBody objects),
    merge (of indexes built over parts of one list) or load (from a file written by save);
    the constructor takes what those make.  The index is immutable: any number of threads may
    query it at once (telva.in_field).  See telva.field's text for how it works.

    len() gives the bodies kept; ``window`` is the (t0, t1) TDB Julian dates it covers,
    ``slice_days`` the length of its time slices (days), ``cell_deg`` the size of its sky
    cells (degrees), ``names`` and ``numbers`` its bodies' names and minor-planet numbers in
    the index's order, ``rejects`` the bodies the build left out as (row in the list given,
    TELVA_MINOR_* status, reason) and ``errors`` the element file's lines that gave no orbit
    as (line, reason).  A loaded index has neither rejects nor errors (the file keeps the
    bodies only).

    Parameters
    ----------
    handle : object
        The library's index (made by the constructors above).
    errors : sequence of (int, str), optional
        The element file's lines that gave no orbit, kept as ``errors``.
    """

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
        """The index of the bodies of an element file over a window of dates.

        Each body is made from its elements (integrated from its epoch with perturbed=True),
        its heliocentric place fitted over the window and a day beyond each end, and let go,
        on the worker thread that took it, so the memory is the index's and one integration
        a worker.  A body whose orbit cannot be had over the window is left out and listed in
        ``rejects``; the file's lines that give no orbit are in ``errors``.

        Parameters
        ----------
        elements : str, bytes, os.PathLike or element set
            An element file (MPCORB, MPC comets, SBDB JSON or CSV, plain or gzip-compressed),
            or the elements read_element_set gives.
        t0, t1 : float or Time
            The window: TDB Julian dates, or telva.Time instants (their TDB); t0 < t1.
        format : {'auto', 'mpcorb', 'mpc_comet', 'sbdb_json', 'sbdb_csv'}, optional
            The element file's format, as read_element_set; unused for an element set.
        perturbed : bool, optional
            True (the default): each orbit is integrated with the pulls of the Sun, the
            planets, the Moon and Pluto (from the ephemeris) and the Sun's relativistic term;
            False: the two-body orbit about the Sun.
        big_three : bool, optional
            With perturbed, Ceres, Pallas and Vesta pull too (default False).
        slice_days : float, optional
            The length of the index's time slices, days (default 1; 1/24 to 366, and at most
            100000 slices over the window).  Shorter slices give tighter cones and faster
            queries for a larger index.
        cell_deg : float, optional
            The size of the sky grid's cells, degrees (default 2; 0.1 to 30).
        ephemeris : Ephemeris, optional
            The telva.Ephemeris of the planets (None: the default file); the window must lie
            within it.
        threads : int, optional
            Worker threads; 0 (the default) the batch's policy (the cores this process may run
            on).

        Returns
        -------
        FieldIndex
            The index of the bodies kept, in the file's order.

        Raises
        ------
        FileError
            The element file cannot be opened or read.
        ValueError
            An unknown format or a file of no known format, the window outside the ephemeris,
            or a bad window or option (dates not finite, t0 >= t1, slice_days or cell_deg out
            of range, threads negative).
        MemoryError
            The index does not fit in memory.

        Examples
        --------
        >>> index = telva.FieldIndex.build("MPCORB.DAT.gz", 2459800.5, 2459830.5)  # doctest: +SKIP
        >>> len(index), index.window                                               # doctest: +SKIP
        """
        errors = ()
        if not hasattr(elements, "to_bytes"):
            elements, errors = read_element_set(elements, format=format)
        eph = _ephemeris(ephemeris)
        handle = _telva.field_build(eph._context, elements, 0, len(elements), _options(perturbed, big_three),
                                    _tdb(t0), _tdb(t1), float(slice_days), float(cell_deg), int(threads))
        return cls(handle, errors)

    @classmethod
    def build_bodies(cls, bodies, t0, t1, *, slice_days=1.0, cell_deg=2.0, ephemeris=None, threads=0):
        """The index of telva.MinorBody objects over a window of dates.

        The bodies may come from elements, states or SPK kernels (MinorBody.from_spk); each
        one's places are fitted to its own states (integrated with the options it was made
        with, or read from its kernel).  A body whose states cannot be had over the window is
        left out and listed in ``rejects``.

        Parameters
        ----------
        bodies : iterable of MinorBody
            The bodies, in the index's order.
        t0, t1 : float or Time
            The window: TDB Julian dates, or telva.Time instants (their TDB); t0 < t1.
        slice_days : float, optional
            The length of the index's time slices, days (default 1; 1/24 to 366).
        cell_deg : float, optional
            The size of the sky grid's cells, degrees (default 2; 0.1 to 30).
        ephemeris : Ephemeris, optional
            The telva.Ephemeris of the planets (None: the default file); the window must lie
            within it.
        threads : int, optional
            Worker threads; 0 (the default) the batch's policy.

        Returns
        -------
        FieldIndex
            The index of the bodies kept.

        Raises
        ------
        TypeError
            An item of bodies is not a telva.MinorBody.
        ValueError
            The window outside the ephemeris, or a bad window or option (dates not finite,
            t0 >= t1, slice_days or cell_deg out of range, threads negative).
        MemoryError
            The index does not fit in memory.
        """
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
        """One index of the bodies of several indexes of one window, slice and cell.

        For a catalogue built in parts (telva.dask.field_index does so): the bodies come in
        the order of the parts, their rejects are kept with their rows counted through the
        parts' lists in turn, and ``errors`` is the parts' errors joined.  The result is the
        index one build over the whole list gives.

        Parameters
        ----------
        parts : iterable of FieldIndex
            The indexes, at least one, all with the same window, slice_days and cell_deg.
        threads : int, optional
            Worker threads for the merged index's sky grids; 0 (the default) the batch's
            policy.

        Returns
        -------
        FieldIndex
            The merged index.

        Raises
        ------
        ValueError
            No parts, parts of different windows, slices or cells, or threads negative.
        MemoryError
            The index does not fit in memory.
        """
        parts = list(parts)
        handle = _telva.field_merge([p._handle for p in parts], int(threads))
        out = cls(handle)
        out.errors = [e for p in parts for e in p.errors]
        return out

    def save(self, path):
        """Writes the index to a file that load reads back.

        The index is written to a new file beside path and renamed into place when complete,
        so an existing file at path is replaced whole or stays as it was.  The file keeps the
        bodies and their places, not ``rejects`` nor ``errors``; it is of this machine's byte
        order.

        Parameters
        ----------
        path : str, bytes or os.PathLike
            The file to write.

        Returns
        -------
        str, bytes or os.PathLike
            path, as given.

        Raises
        ------
        FileError
            The file cannot be written (errno and filename set).

        Examples
        --------
        >>> index.save("month.fidx")                   # doctest: +SKIP
        >>> telva.FieldIndex.load("month.fidx")        # doctest: +SKIP
        """
        raw = _files.fs_bytes(path)
        status, why = self._handle.write(raw)
        if status != 0:
            raise _files.FileError(-status if status < 0 else 5, "cannot write the field index: " + why,
                                   _files.shown(raw))
        return path

    @classmethod
    def load(cls, path, *, threads=0):
        """An index read from a file that save wrote.

        Parameters
        ----------
        path : str, bytes or os.PathLike
            The index file; opened as a regular file only (a FIFO, a directory or a device is
            refused, never waited on).
        threads : int, optional
            Worker threads for making the index's sky grids; 0 (the default) the batch's
            policy.

        Returns
        -------
        FieldIndex
            The index, with its window, slices, cells and bodies as saved (no rejects, no
            errors).

        Raises
        ------
        FileError
            The file cannot be opened or read (an OSError, errno and filename set).
        FieldIndexError
            The file is not a usable index: not an index, cut short or damaged, of another
            version or of the other byte order (a ValueError, its ``status`` the library's code).
        MemoryError
            The index does not fit in memory.
        """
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
        """One body of the index as a telva.MinorBody.

        Its states are the index's series (over the window and a day beyond each end), so its
        places, from telva.body_places, are those in_field gives.

        Parameters
        ----------
        i : int
            The body's position in the index (as in ``names``, and the 'body' of in_field's
            result), 0 .. len(index) - 1.

        Returns
        -------
        MinorBody
            The body, with the name, number and elements the index keeps.

        Raises
        ------
        IndexError
            i is len(index) or more (a negative i raises TypeError).
        """
        from .minor import MinorBody

        handle = self._handle.body(int(i))
        return MinorBody(handle, handle.elements())


def in_field(t, ra=None, dec=None, radius=None, site=None, *, index, polygon=None, duration=0.0, deltat=None,
             mag_limit=None, ephemeris=None, threads=0, model="iau1976", errors="raise"):
    """Every body of a field index inside one exposure or a list of them.

    A body is inside an exposure when its track over the exposure (its places at the start,
    the middle and the end, joined by arcs) comes within the radius of the field's centre, so
    a fast body that crosses the field during a long exposure is found even when it lies
    outside at the middle.  A field given as a polygon (its corners joined by arcs of great
    circle) holds a body whose track meets it; the index is searched over its bounding circle.
    Each place is the one the library's place chain gives for the body
    (a minor body whose orbit is the index's): the path telva.body_places takes.

    Parameters
    ----------
    t : Time or array_like
        The middle of each exposure: a telva.Time (its TT - UT1 serves the site unless deltat
        is given; an astropy Time or datetime64 values, UTC, are taken as one), or TT Julian
        dates; a scalar or an array.
    ra, dec : array_like
        The field's centre, hours and degrees (ICRS axes, as the astrometric place's);
        broadcast against t.
    radius : array_like
        The field's radius, degrees, in (0, 90]; broadcast against t.  ra, dec and radius are
        left out (None) when polygon is given.
    site : Site, optional
        The observer, a telva.Site; None (the default) the Earth's centre.
    index : FieldIndex
        The index to search; its window must hold every exposure.
    polygon : sequence of (float, float), or a sequence of them, optional
        The field as a convex spherical polygon in place of ra, dec and radius: its 3 to 16
        corners (ra hours, dec degrees; ICRS axes, in either order), one polygon for every
        exposure, or a list of polygons, one per exposure (broadcast against t).  A polygon
        two of whose corners coincide, three on one great circle, not convex or crossing
        itself, or with a corner more than 90 degrees from the mean of its corners is a bad
        value (status 1).  'separation' and 'closest' are then from that mean.
    duration : array_like, optional
        The exposure's length, seconds (default 0: an instant); broadcast against t.  The
        track over [t - duration/2, t + duration/2] is searched.
    deltat : float, optional
        TT - UT1, seconds, one for all the exposures; needed with a site unless t is a
        telva.Time (whose own TT - UT1 then serves; an array of them must hold one value).
    mag_limit : float, optional
        Leave out bodies fainter than this visual magnitude; a body without magnitude
        parameters stays.  None (the default): no limit.
    ephemeris : Ephemeris, optional
        The telva.Ephemeris of the places (None: the default file).
    threads : int, optional
        Worker threads sharing the exposures; 0 (the default) the batch's policy.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    errors : {'raise', 'skip'}, optional
        "raise" (the default): an exposure that cannot be answered raises (see below);
        "skip": it is left out, its status in the result's 'status'.

    Returns
    -------
    dict of ndarray
        One element per body found, ordered by exposure then by body: 'exposure' (int64, the
        exposure's position in t, ra, dec, radius and duration broadcast and flattened),
        'body' (int64, its position in the index), 'name' (str objects), 'number' (int64, its
        minor-planet number, 0 for none), 'ra' (hours) and 'dec' (degrees) of its place at the
        middle (kind "topo_astrometric" from the site: light time and the site's parallax, no
        deflection nor aberration; "astrometric" without a site), 'distance' (AU, from the
        observer), 'magnitude' (visual; NaN when the body has no magnitude parameters), 'rate'
        (of its motion on the sky, arcseconds per hour, from its places 30 s either side of
        the middle), 'angle' (of the motion, degrees from north through east), 'separation'
        (from the centre at the middle, degrees) and 'closest' (the least separation over the
        exposure, degrees, at most the radius of a circle); and 'status', one per exposure (0, or the
        TELVA_MINOR_* code that left it out: TELVA_MINOR_FIELD_OUTSIDE for a date outside the
        index's window, TELVA_MINOR_BAD_ARGUMENT for a radius out of range or a value not
        finite).

    Raises
    ------
    TypeError
        index is not a telva.FieldIndex.
    ValueError
        Both or neither of (ra, dec, radius) and polygon, or a polygon not of 3 to 16 (ra,
        dec) corners; an unknown errors or model; a site without TT - UT1, or more than one TT - UT1; with
        errors="raise", an exposure outside the index's window or with a bad value (the
        message names the first).
    EphemerisRangeError
        With errors="raise", an exposure whose places leave the ephemeris.

    Examples
    --------
    >>> index = telva.FieldIndex.load("month.fidx")                          # doctest: +SKIP
    >>> site = telva.Site(-30.24, -70.74, 2650.0)                            # doctest: +SKIP
    >>> hits = telva.in_field(2459815.5, 3.2, 18.5, 1.0, site, index=index,
    ...                       duration=300.0, deltat=69.2)                   # doctest: +SKIP
    >>> hits["name"], hits["ra"], hits["dec"]                                # doctest: +SKIP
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
    corners = None
    if polygon is not None:
        if ra is not None or dec is not None or radius is not None:
            raise ValueError("in_field takes either ra, dec and radius or polygon, not both")
        polys = _polygons(polygon)
        tt_b, d_b = np.broadcast_arrays(np.asarray(np.ma.getdata(tt), dtype=np.float64),
                                        np.asarray(duration, dtype=np.float64))
        tt_b, d_b = tt_b.reshape(-1), d_b.reshape(-1)
        if len(polys) > 1:
            if tt_b.size == 1:
                tt_b, d_b = np.repeat(tt_b, len(polys)), np.repeat(d_b, len(polys))
            elif tt_b.size != len(polys):
                raise ValueError(f"{len(polys)} polygons for {tt_b.size} exposures")
        m = tt_b.size
        if len(polys) == 1:
            polys = polys * m
        counts = np.array([len(q) for q in polys], dtype=np.int64)
        pra = np.zeros((m, _telva.MINOR_FIELD_CORNERS))
        pdec = np.zeros((m, _telva.MINOR_FIELD_CORNERS))
        for i, q in enumerate(polys):
            pra[i, :len(q)], pdec[i, :len(q)] = q[:, 0], q[:, 1]
        corners = (counts, pra.reshape(-1), pdec.reshape(-1))
        zeros = np.zeros(m)
        cols = [np.ascontiguousarray(tt_b), zeros, zeros, zeros, np.ascontiguousarray(d_b)]
    else:
        if ra is None or dec is None or radius is None:
            raise ValueError("in_field needs ra, dec and radius, or polygon")
        cols = np.broadcast_arrays(np.asarray(np.ma.getdata(tt), dtype=np.float64), np.asarray(ra, dtype=np.float64),
                                   np.asarray(dec, dtype=np.float64), np.asarray(radius, dtype=np.float64),
                                   np.asarray(duration, dtype=np.float64))
        cols = [np.ascontiguousarray(c.reshape(-1)) for c in cols]
    model_code = _args.model(model, None)
    eph = _ephemeris(ephemeris)
    limit = math.nan if mag_limit is None else float(mag_limit)
    out, status = _telva.in_field(eph._context, index._handle, *cols, None if site is None else site._values(),
                                  dt_value, limit, int(threads), model_code, corners)
    if errors == "raise" and np.any(status != 0):
        bad = int(np.flatnonzero(status)[0])
        code = int(status[bad])
        words = _telva_status_words(code, polygon is not None)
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


def _polygons(polygon):
    """The polygons of in_field's polygon: a list of (k, 2) arrays of (ra, dec) corners."""
    try:
        a = np.asarray(polygon, dtype=np.float64)
    except (ValueError, TypeError):
        a = None
    if a is not None and a.ndim == 2:
        polys = [a]
    elif a is not None and a.ndim == 3:
        polys = list(a)
    else:
        try:
            polys = [np.asarray(q, dtype=np.float64) for q in polygon]
        except (ValueError, TypeError):
            raise ValueError("polygon: a list of (ra, dec) corners, or a list of such lists") from None
    if not polys:
        raise ValueError("polygon: no polygons given")
    for q in polys:
        if q.ndim != 2 or q.shape[1] != 2 or not 3 <= q.shape[0] <= _telva.MINOR_FIELD_CORNERS:
            raise ValueError(f"polygon: 3 to {_telva.MINOR_FIELD_CORNERS} corners of (ra hours, dec degrees) each, "
                             f"not an array of shape {q.shape}")
    return polys


def _telva_status_words(code, polygon=False):
    bad = ("a bad polygon (corners not finite, two together or three on one great circle, not convex, "
           "or a corner more than 90 degrees from their mean)" if polygon else
           "a value out of range (radius not in (0, 90] degrees, or a value not finite)")
    words = {1: bad,
             3: "a date outside the ephemeris", 5: "out of memory",
             _telva.MINOR_FIELD_OUTSIDE: "the exposure lies outside the field index's window"}
    return words.get(code, f"failed with status {code}")

