"""Places on Dask collections: catalogs and date series larger than one machine.

Each partition (or block) is one call of :func:`telva.star_places` or :func:`telva.body_places`
on the worker that holds it; the Dask scheduler decides where and when, and recomputes a
partition whose worker was lost.  Nothing here schedules, queues or sends anything itself.

Every worker process opens its own ephemeris the first time it computes a partition: the
library's default file (the bundled one), or ``ephemeris_path``, which must then name a file
that exists at that path on every worker.  The results are bit for bit those of one call on
the whole arrays, since the batch functions give each element the arithmetic of the scalar
function whatever the batch.

Example::

    import dask.dataframe as dd
    import telva.dask
    catalog = dd.read_csv("stars-*.csv")           # columns ra, dec, pm_ra, pm_dec, ...
    places = telva.dask.star_places(catalog, 2460390.0)
    places.to_parquet("places/")
"""

import os
import socket
import threading

import numpy as np
import pandas as pd

import telva
from telva import _args, _places

__all__ = ["star_places", "body_places", "field_index", "STAR_COLUMNS"]

# The catalog columns star_places reads, in the order of telva.star_places' arguments; a
# missing column counts as zeros.  Units as in telva.star_places: hours, degrees, seconds of
# time per century, arcseconds per century, arcseconds, km/s.
STAR_COLUMNS = ("ra", "dec", "pm_ra", "pm_dec", "parallax", "rv")
_REQUIRED = ("ra", "dec")

# The ephemerides this process has opened, by path (None for the library's default).  A worker
# process fills it on its first partition and keeps it for the life of the process, so the file
# is opened once per process, not once per partition.
_ephemerides = {}
_ephemerides_lock = threading.Lock()


def _ephemeris(path):
    """The ephemeris of this process for path (None: the default file), opened on first use."""
    with _ephemerides_lock:
        eph = _ephemerides.get(path)
        if eph is not None:
            return eph
        host = socket.gethostname()
        try:
            eph = telva.Ephemeris(path)
        except telva.EphemerisError as exc:
            where = "the default ephemeris" if path is None else "ephemeris_path %r" % path
            raise telva.EphemerisError(
                exc.errno, "%s cannot be used on worker host %s (pid %d): %s; it must be a "
                "readable ephemeris file at that path on every worker"
                % (where, host, os.getpid(), exc.strerror), exc.filename) from None
        _ephemerides[path] = eph
        return eph


# The columns' astropy units, for as_astropy=True.
_UNITS = {"ra": "hourangle", "dec": "deg", "distance": "AU", "zd": "deg", "az": "deg"}


def _computed_quantities(result, columns):
    """as_astropy=True: the lazy result computed, as a tuple of astropy Quantities, one per
    column (a DataFrame's rows in order, an array's shape kept)."""
    import astropy.units as u
    import dask

    if isinstance(result, tuple):
        return tuple(u.Quantity(np.asarray(v, dtype=np.float64), _UNITS[c])
                     for v, c in zip(dask.compute(*result), columns))
    frame = result.compute()
    return tuple(u.Quantity(frame[c].to_numpy(dtype=np.float64), _UNITS[c]) for c in columns)


def _place_columns(horizon, first):
    return list(first) + (["zd", "az"] if horizon else [])


def _doubles(column):
    """A column as float64 values, without a copy when it is float64 already; the missing
    values of a nullable column become NaN."""
    if isinstance(column.dtype, np.dtype):
        return column.to_numpy(dtype=np.float64)
    return column.to_numpy(dtype=np.float64, na_value=np.nan)


def _frame(values, columns, index):
    """A DataFrame of the float64 arrays as they are: no copy, one block per column (a copy
    into one block would cost about a third of the places' own time)."""
    return pd.DataFrame({c: values[c] for c in columns}, index=index, copy=False)


def _add_horizon(out, tt, ra, dec, opts):
    """Adds zd and az of the places (ra, dec) to the dict out; NaN where the place is NaN."""
    site = telva.Site(*opts["site"])
    ok = np.isfinite(ra) & np.isfinite(dec)
    tt = np.broadcast_to(np.asarray(tt, dtype=np.float64), ra.shape)
    if ok.all():
        zd, az, _, _ = telva.horizon(tt, opts["deltat"], site, ra, dec,
                                     refraction=opts["refraction"], threads=opts["threads"],
                                     model=opts.get("model", "iau1976"))
    else:
        zd = np.full(ra.shape, np.nan)
        az = np.full(ra.shape, np.nan)
        if ok.any():
            zd[ok], az[ok], _, _ = telva.horizon(tt[ok], opts["deltat"], site, ra[ok], dec[ok],
                                                 refraction=opts["refraction"],
                                                 threads=opts["threads"],
                                                 model=opts.get("model", "iau1976"))
    out["zd"] = zd
    out["az"] = az


def star_partition(frame, tt, opts):
    """The places of one partition (a pandas DataFrame): one telva.star_places call.

    tt is a TT Julian date or the name of a column of frame holding one per row; opts is the
    dict star_places builds.  Returns a DataFrame with frame's index and columns ra, dec (and
    zd, az with opts["horizon"]).
    """
    columns = _place_columns(opts["horizon"], ("ra", "dec"))
    if len(frame) == 0:
        return pd.DataFrame({c: np.empty(0) for c in columns}, index=frame.index)
    eph = _ephemeris(opts["ephemeris_path"])
    dates = _doubles(frame[tt]) if isinstance(tt, str) else tt
    args = [_doubles(frame[c]) if c in frame.columns else 0.0 for c in STAR_COLUMNS]
    site = telva.Site(*opts["site"]) if opts["site"] is not None else None
    ra, dec = telva.star_places(dates, *args, kind=opts["kind"], site=site,
                                deltat=opts["deltat"], ephemeris=eph,
                                threads=opts["threads"], errors=opts["errors"],
                                model=opts.get("model", "iau1976"))
    out = {"ra": ra, "dec": dec}
    if opts["horizon"]:
        _add_horizon(out, dates, ra, dec, opts)
    return _frame(out, columns, frame.index)


def star_partition_statuses(frame, tt, opts):
    """As star_partition, with the library's status of each row beside the places instead of
    an exception: (DataFrame, int16 statuses, ephemeris).  A failed row's places are NaN."""
    columns = _place_columns(opts["horizon"], ("ra", "dec"))
    eph = _ephemeris(opts["ephemeris_path"])
    if len(frame) == 0:
        return (pd.DataFrame({c: np.empty(0) for c in columns}, index=frame.index),
                np.zeros(0, dtype=np.int16), eph)
    dates = _doubles(frame[tt]) if isinstance(tt, str) else tt
    args = [_doubles(frame[c]) if c in frame.columns else 0.0 for c in STAR_COLUMNS]
    site = telva.Site(*opts["site"]) if opts["site"] is not None else None
    _, _, ra, dec, status = _places._compute_stars(dates, *args, opts["kind"], site,
                                                   opts["deltat"], eph, opts["threads"],
                                                   opts.get("model", "iau1976"))
    failed = status != 0
    ra[failed] = np.nan
    dec[failed] = np.nan
    out = {"ra": ra, "dec": dec}
    if opts["horizon"]:
        _add_horizon(out, dates, ra, dec, opts)
    return _frame(out, columns, frame.index), status, eph


def star_places(catalog, tt, *, kind="apparent", site=None, deltat=None, ephemeris_path=None,
                horizon=False, refraction=None, errors="raise", threads=1, model="iau1976",
                as_astropy=False):
    """Places of the stars of a Dask DataFrame, lazily, one telva.star_places call per partition.

    Parameters
    ----------
    catalog : dask.dataframe.DataFrame
        Numeric columns ra (hours) and dec (degrees), and optionally pm_ra (seconds of time per
        century), pm_dec (arcseconds per century), parallax (arcseconds), rv (km/s); a missing
        one counts as 0; other columns are ignored.
    tt : float, Time or str
        TT Julian date of the places (or a scalar telva.Time, whose TT - UT1 then serves a site
        unless deltat is given), or the name of a catalog column with one per row.
    kind : str, optional
        "astrometric", "virtual", "apparent" (the default), "topocentric" or "local".
    site : Site or tuple, optional
        A telva.Site (or a tuple lat, lon, height, temperature, pressure); needed by
        "topocentric", "local" and horizon=True.
    deltat : float, optional
        TT - UT1 in seconds; needed with a site.
    ephemeris_path : str, optional
        Ephemeris file each worker opens, None for the default (bundled) file; it must exist at
        that path on every worker.
    horizon : bool, optional
        Also zenith distance and azimuth of the places (degrees, telva.horizon).
    refraction : {None, 'standard', 'site'}, optional
        For horizon=True.
    errors : {'raise', 'nan'}, optional
        "raise" (a date outside the ephemeris fails the partition) or "nan".
    threads : int, optional
        Threads of each telva call on the worker (0: the worker's cores as far as a partition's
        work pays for them, shared with the partitions it runs at the same time, so never slower
        than 1); the default 1 leaves the parallelism to the Dask workers' own threads.
    model : {'iau1976', 'iau2006'}, optional
        As for telva.star_places.
    as_astropy : bool, optional
        Compute the places now and return them as a tuple of astropy Quantities, one per column
        (rows in order), instead of the lazy DataFrame.

    Returns
    -------
    dask.dataframe.DataFrame or tuple of Quantity :: Lazy, with the catalog's index and partitions and float64 columns ra (hours), dec (degrees) and, with horizon=True, zd and az (degrees).
    """
    import dask.dataframe as dd

    if not isinstance(catalog, dd.DataFrame):
        raise TypeError("catalog must be a dask.dataframe.DataFrame, not %s"
                        % type(catalog).__name__)
    if isinstance(tt, telva.Time):
        if np.ndim(tt.tt) != 0:
            raise ValueError("tt: one instant for the whole catalog (a scalar telva.Time)")
        tt, deltat = tt.tt, (tt.delta_t if deltat is None and _args.needs_site(kind) else deltat)
    opts = _args.dask_options(kind, site, deltat, horizon=horizon, refraction_value=refraction,
                              errors_value=errors, threads_value=threads,
                              ephemeris_path=ephemeris_path, model_value=model)
    missing = [c for c in _REQUIRED if c not in catalog.columns]
    if missing:
        raise ValueError("catalog has no column %s" % ", ".join(missing))
    used = [c for c in STAR_COLUMNS if c in catalog.columns]
    if isinstance(tt, str):
        if tt not in catalog.columns:
            raise ValueError("tt names no catalog column: %r" % tt)
        used.append(tt)
    else:
        tt = float(tt)
    for c in used:
        if catalog.dtypes[c].kind not in "fiu":
            raise TypeError("catalog column %r is %s, not numeric" % (c, catalog.dtypes[c]))
    columns = _place_columns(horizon, ("ra", "dec"))
    meta = pd.DataFrame({c: np.empty(0) for c in columns}, index=catalog._meta.index,
                        columns=columns)
    # Selecting the columns lets a reader that supports it (read_parquet, read_csv) skip the
    # others; on partitions already in memory it is a copy, made only when there are others.
    if list(catalog.columns) != used:
        catalog = catalog[used]
    out = catalog.map_partitions(star_partition, tt, opts, meta=meta,
                                 enforce_metadata=False, align_dataframes=False)
    return _computed_quantities(out, columns) if as_astropy else out


def body_block(tt, body, opts):
    """The places of one body at the dates of one block: one telva.body_places call.

    Returns an array of shape (n, *tt.shape) holding ra, dec, distance (and zd, az with
    opts["horizon"]) in that order.
    """
    n = 5 if opts["horizon"] else 3
    tt = np.asarray(tt, dtype=np.float64)
    if tt.size == 0:
        return np.empty((n,) + tt.shape)
    eph = _ephemeris(opts["ephemeris_path"])
    site = telva.Site(*opts["site"]) if opts["site"] is not None else None
    ra, dec, dist = telva.body_places(tt, body, kind=opts["kind"], site=site,
                                      deltat=opts["deltat"], ephemeris=eph,
                                      threads=opts["threads"], errors=opts["errors"],
                                      model=opts.get("model", "iau1976"))
    out = {"ra": ra, "dec": dec, "distance": dist}
    if opts["horizon"]:
        _add_horizon(out, tt, np.asarray(ra), np.asarray(dec), opts)
    return np.stack([np.asarray(out[c], dtype=np.float64).reshape(tt.shape)
                     for c in _place_columns(opts["horizon"], ("ra", "dec", "distance"))])


def _body_series_partition(series, body, opts):
    columns = _place_columns(opts["horizon"], ("ra", "dec", "distance"))
    values = body_block(series.to_numpy(dtype=np.float64), body, opts)
    return _frame(dict(zip(columns, values)), columns, series.index)


def body_places(tt, body, *, kind="apparent", site=None, deltat=None, ephemeris_path=None,
                horizon=False, refraction=None, errors="raise", threads=1, model="iau1976",
                as_astropy=False):
    """Places of one body at many dates, lazily, one telva.body_places call per block.

    Parameters
    ----------
    tt : dask.array.Array or dask.dataframe.Series
        TT Julian dates (an array of any shape and chunks).
    body : str or int
        A name ("Sun", "Moon", "Mercury" ... "Pluto") or the library's body number.
    kind : str, optional
        As in star_places.
    site : Site or tuple, optional
        As in star_places.
    deltat : float, optional
        As in star_places.
    ephemeris_path : str, optional
        As in star_places.
    horizon : bool, optional
        As in star_places.
    refraction : {None, 'standard', 'site'}, optional
        As in star_places.
    errors : {'raise', 'nan'}, optional
        As in star_places.
    threads : int, optional
        As in star_places.
    model : {'iau1976', 'iau2006'}, optional
        As in star_places.
    as_astropy : bool, optional
        Compute the places now and return them as a tuple of astropy Quantities (hourangle, deg,
        AU, and deg for zd and az), an array's shape kept.

    Returns
    -------
    dask.dataframe.DataFrame or tuple :: For a Series, a lazy DataFrame with its index and float64 columns ra (hours), dec (degrees), distance (AU) and, with horizon=True, zd and az (degrees). For an array, the tuple (ra, dec, distance[, zd, az]) of lazy arrays of tt's shape and chunks.
    """
    import dask.array as da
    import dask.dataframe as dd

    opts = _args.dask_options(kind, site, deltat, horizon=horizon, refraction_value=refraction,
                              errors_value=errors, threads_value=threads,
                              ephemeris_path=ephemeris_path, model_value=model)
    body = _args.body_number(body)
    columns = _place_columns(horizon, ("ra", "dec", "distance"))
    if isinstance(tt, dd.Series):
        if tt.dtype.kind not in "fiu":
            raise TypeError("tt is %s, not numeric" % tt.dtype)
        meta = pd.DataFrame({c: np.empty(0) for c in columns}, index=tt._meta.index,
                            columns=columns)
        out = tt.map_partitions(_body_series_partition, body, opts, meta=meta,
                                enforce_metadata=False, align_dataframes=False)
        return _computed_quantities(out, columns) if as_astropy else out
    if isinstance(tt, da.Array):
        if tt.dtype.kind not in "fiu":
            raise TypeError("tt is %s, not numeric" % tt.dtype)
        stacked = tt.map_blocks(body_block, body, opts, dtype=np.float64,
                                new_axis=0, chunks=((len(columns),),) + tt.chunks)
        out = tuple(stacked[i] for i in range(len(columns)))
        return _computed_quantities(out, columns) if as_astropy else out
    raise TypeError("tt must be a dask.array.Array or a dask.dataframe.Series, not %s"
                    % type(tt).__name__)


def field_part(rows, t0, t1, options, slice_days, cell_deg, threads, parts_dir, number, ephemeris_path):
    """One partition of a field index's bodies, on a worker: the element records (bytes of
    FieldElements.to_bytes) built into an index written to parts_dir (a folder the client
    sees under the same path).  Returns (path, rejects, rows)."""
    elements = telva._telva.field_elements_from_bytes(rows)
    eph = _ephemeris(ephemeris_path)
    handle = telva._telva.field_build(eph._context, elements, 0, len(elements), options, t0, t1, slice_days,
                                      cell_deg, threads)
    index = telva.FieldIndex(handle)
    path = os.path.join(parts_dir, "part-%06d.fidx" % number)
    index.save(path)
    return path, index.rejects, len(elements)


def field_index(elements, t0, t1, *, client, parts_dir, partitions=None, threads=0, perturbed=True,
                big_three=False, slice_days=1.0, cell_deg=2.0, ephemeris_path=None, progress=False):
    """A telva.FieldIndex built on a Dask cluster by partitions of bodies.

    The element file's rows are split into partitions of consecutive rows, each sent to a
    worker, built there into an index written to parts_dir as part-NNNNNN.fidx, then read back
    by the client and merged in order (FieldIndex.merge).  The index is the one
    FieldIndex.build gives for the same rows, to the byte; its ``rejects`` count rows through
    the whole list, and ``errors`` holds the element file's lines that gave no orbit.  The part
    files are left in parts_dir.

    Parameters
    ----------
    elements : str, bytes, os.PathLike or element set
        An element file (MPCORB, MPC comets, SBDB JSON or CSV, plain or gzip-compressed; its
        format told from its content), read on the client, or the elements
        telva.field.read_element_set gives.
    t0, t1 : float or Time
        The window: TDB Julian dates, or telva.Time instants (their TDB); t0 < t1.
    client : distributed.Client
        The cluster's client; its workers must import telva.
    parts_dir : str
        A folder for the parts' files, on a file system the client and the workers see under
        the same path.
    partitions : int, optional
        The number of partitions; None (the default) two for each worker the scheduler knows.
        At least 1 and at most the number of rows.
    threads : int, optional
        Worker threads of each partition's build; 0 (the default) the batch's policy among the
        cores the worker's calls share.
    perturbed : bool, optional
        As in FieldIndex.build: True (the default) integrated with the planets' pulls, False
        the two-body orbit.
    big_three : bool, optional
        As in FieldIndex.build: with perturbed, Ceres, Pallas and Vesta pull too.
    slice_days : float, optional
        As in FieldIndex.build: the time slices, days (default 1).
    cell_deg : float, optional
        As in FieldIndex.build: the sky cells, degrees (default 2).
    ephemeris_path : str, optional
        The ephemeris file each worker opens (None: the default file); it must be readable at
        that path on every worker.
    progress : bool, optional
        Show the distributed progress bar of the partitions while they are built.

    Returns
    -------
    FieldIndex
        The merged index, its bodies in the rows' order.

    Raises
    ------
    FileError
        The element file cannot be read, or a part cannot be written or read back.
    ValueError
        A file of no known format, the window outside the ephemeris, or a bad window or option
        (raised on the worker, passed on by the client).
    EphemerisError
        A worker cannot open the ephemeris file.

    Examples
    --------
    >>> from distributed import Client                                     # doctest: +SKIP
    >>> index = telva.dask.field_index("MPCORB.DAT.gz", 2459800.5, 2459830.5,
    ...                                client=Client(), parts_dir="/shared/parts")  # doctest: +SKIP
    """
    from telva._field import FieldIndex, read_element_set

    errors = []
    if not hasattr(elements, "to_bytes"):
        elements, errors = read_element_set(elements)
    n = len(elements)
    if partitions is None:
        workers = len(client.scheduler_info()["workers"]) or 1
        partitions = 2 * workers
    partitions = max(1, min(int(partitions), n or 1))
    bounds = [n * k // partitions for k in range(partitions + 1)]
    options = (telva._telva.MINOR_PERTURBED if perturbed else 0) | (telva._telva.MINOR_BIG_THREE if big_three else 0)
    tdb = lambda t: float(t.tdb) if isinstance(t, telva.Time) else float(t)
    # Each partition's rows (some 230 bytes a body) sent to the workers ahead of its task.
    futures = []
    for k in range(partitions):
        rows = client.scatter(elements.to_bytes(bounds[k], bounds[k + 1]))
        futures.append(client.submit(field_part, rows, tdb(t0), tdb(t1), options, float(slice_days),
                                     float(cell_deg), int(threads), parts_dir, k, ephemeris_path, pure=False))
    if progress:
        from distributed import progress as bar
        bar(futures)
    results = client.gather(futures)
    parts = [FieldIndex.load(path) for path, _, _ in results]
    index = FieldIndex.merge(parts)
    index.rejects = [(bounds[k] + row, status, why) for k, (_, rejects, _) in enumerate(results)
                     for row, status, why in rejects]
    index.errors = list(errors)
    return index
