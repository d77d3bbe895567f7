"""Places of stars and solar-system bodies on numpy arrays, computed on every core.

The telva package is the array interface of the telvac library: whole catalogs at one
date, one body over many dates, horizon coordinates of many places, with the work split
over threads and the interpreter lock released while it runs.  Element i of every result
is bit-identical to the library's scalar function for the same inputs (the C functions of
telva.h and telva_r.h); a batch only shares the work that depends on the date.

Units are the catalog's: right ascension in hours, declination in degrees, proper motion in
seconds of time per Julian century (RA) and arcseconds per Julian century (Dec), parallax in
arcseconds, radial velocity in km/s; dates are TT Julian dates and TT - UT1 is in seconds.

Masked arrays (numpy.ma) are honoured: a masked element of any input is not computed, and
comes out masked in every result (its data NaN).  ``threads`` counts above the cores this
process may run on stand for those cores.  Files are read and written through one helper
(telva/_files.py): regular files only, never waited on, any name the file system holds (str,
bytes or os.PathLike); a file that cannot be used raises telva.FileError, an OSError naming it.

    >>> import numpy as np, telva
    >>> ra, dec = telva.star_places(2460676.5, np.array([2.53, 6.75]), np.array([89.26, -16.72]))
"""

import errno
import os
import threading

import numpy as np

from . import _args, _status, _telva
from ._args import BODIES, BODY_EARTH, KINDS, Site
from ._files import FileError

from ._version import __version__  # noqa: E402  (the project's version, written by CMake)

__all__ = [
    "Site",
    "Ephemeris",
    "EphemerisError",
    "EphemerisRangeError",
    "FileError",
    "star_places",
    "body_places",
    "horizon",
    "default_threads",
    "KINDS",
    "BODIES",
    "BODY_EARTH",
]


class EphemerisError(FileError):
    """The ephemeris file is missing, unreadable, or not a file the library can use (an
    OSError, through FileError: errno and filename are set)."""


class EphemerisRangeError(ValueError):
    """A date lies outside the span that the ephemeris file covers."""


def default_threads():
    """The most worker threads that ``threads=0`` takes: the cores this process may run on
    (its CPU affinity), or ``OMP_NUM_THREADS`` when that is set.  A call takes fewer when its
    work would not pay for them or other calls running at the same time hold the cores."""
    return _telva.default_threads()


def _open_context(path):
    """The library's context on the ephemeris file at path (file-system bytes), after the
    package's file check; EphemerisError when the file cannot serve."""
    from . import _files

    try:
        raw, _ = _files.check_regular(path, "the ephemeris file", cap=None)
    except FileError as e:
        raise EphemerisError(e.errno, e.strerror, e.filename) from None
    context = _telva.Context(raw)
    if context.span() is None:
        raise EphemerisError(
            errno.EINVAL, "not an ephemeris file this library can use (loader status "
            f"{context.status})", _files.shown(raw))
    return raw, context


class Ephemeris:
    """A JPL ephemeris file, opened for the functions of this package.

    path  a JPL DE binary file of any layout (as the library's converter writes it, or
          DE200 through DE441 as JPL distributes them) or a NAIF SPK kernel (de421.bsp,
          de440s.bsp, ...), told apart by its first bytes; None takes the library's default
          search: JPLEPH in the working directory, then the bundled file;
          str, bytes or os.PathLike, any name the file system holds.

    Raises EphemerisError (an OSError) when the file is missing, unreadable, not a regular
    file or not an ephemeris.  ``start`` and ``end`` are the first and last TDB Julian dates
    it covers; ``path`` is the file's name as text.  One Ephemeris may serve any number of
    calls, from any number of threads at once.
    """

    def __init__(self, path=None):
        if path is None:
            raw, context = self._default()
        else:
            from . import _files

            if isinstance(path, (bool, int)) or not isinstance(path, (str, bytes, os.PathLike)):
                raise TypeError(f"path must be str, bytes or os.PathLike, not {type(path).__name__}")
            raw, context = _open_context(_files.fs_bytes(path))
        self._context = context
        self.path = os.fsdecode(raw)
        self.start, self.end = context.span()

    @staticmethod
    def _default():
        # The library's default search: the first candidate that exists and can be used.
        tried = None
        for name in _telva.DEFAULT_EPHEMERIS_CANDIDATES:
            if not os.path.exists(name):
                continue
            try:
                return _open_context(name)
            except EphemerisError as e:
                tried = tried or e
        if tried is not None:
            raise tried
        # None exists: say every place the search looked.
        from . import _files

        places = ["JPLEPH in the working directory"] + [
            _files.printable(p) for p in _telva.DEFAULT_EPHEMERIS_CANDIDATES[1:]]
        raise EphemerisError(errno.ENOENT, "no ephemeris file was found; looked in "
                             + ", ".join(places), "JPLEPH")

    def __repr__(self):
        return f"telva.Ephemeris({self.path!r})  # TDB {self.start} to {self.end}"


_default_lock = threading.Lock()
_default_ephemeris = None
_horizon_context = None


def _ephemeris(ephemeris):
    global _default_ephemeris
    if ephemeris is None:
        with _default_lock:
            if _default_ephemeris is None:
                _default_ephemeris = Ephemeris()
            return _default_ephemeris
    if not isinstance(ephemeris, Ephemeris):
        raise TypeError(f"ephemeris must be a telva.Ephemeris or None, not {type(ephemeris).__name__}")
    return ephemeris


def _no_ephemeris_context():
    """The context of computations that read no ephemeris (horizon coordinates)."""
    global _horizon_context
    with _default_lock:
        if _horizon_context is None:
            _horizon_context = _telva.Context.without_ephemeris()
        return _horizon_context


def _numeric(name, value):
    """value as a float64 array, and its mask (None unless a masked array has one)."""
    mask = None
    if isinstance(value, np.ma.MaskedArray):
        if value.mask is not np.ma.nomask:
            mask = np.ma.getmaskarray(value)
        value = value.data
    a = np.asarray(value)
    if a.dtype.kind not in "iuf":
        raise TypeError(f"{name} must be numeric (a number or an array of them), not {a.dtype}")
    return a.astype(np.float64, copy=False), mask


class _Batch:
    """The arrays of a call as float64 columns of one length: a broadcast scalar stays one
    element.  Masked elements of masked arrays are left out; ``expand`` puts the results of
    the others back at their places, with the masked ones masked (their data NaN)."""

    def __init__(self, named):
        arrays, masks = {}, []
        for k, v in named.items():
            arrays[k], m = _numeric(k, v)
            if m is not None:
                masks.append(m)
        try:
            shape = np.broadcast_shapes(*(a.shape for a in arrays.values()), *(m.shape for m in masks))
        except ValueError:
            shapes = ", ".join(f"{k} {a.shape}" for k, a in arrays.items())
            raise ValueError(f"arrays of these shapes cannot be broadcast together: {shapes}") from None
        self.shape = shape
        self.size = int(np.prod(shape, dtype=np.int64))
        self.keep = None  # flat indices of the elements computed, when some are masked
        if masks:
            masked = np.zeros(shape, dtype=bool)
            for m in masks:
                masked |= m
            self.masked = masked.reshape(-1)
            self.keep = np.flatnonzero(~self.masked)
        columns = {}
        for k, a in arrays.items():
            if self.keep is not None:
                columns[k] = np.broadcast_to(a, shape).reshape(-1)[self.keep]
            elif a.size == 1:
                columns[k] = a.reshape(1)  # read as one value for every element
            elif a.shape == shape:
                columns[k] = a.reshape(-1)  # a view unless the array is not contiguous
            else:
                columns[k] = np.broadcast_to(a, shape).reshape(-1)
        self.columns = columns
        self.n = self.size if self.keep is None else int(self.keep.size)

    def element(self, i):
        """The caller's flat index of computed element i."""
        return int(i if self.keep is None else self.keep[i])

    def value(self, name, i):
        c = self.columns[name]
        return float(c[0] if c.size == 1 else c[i])

    def expand(self, *outputs):
        if self.keep is None:
            if self.shape == ():
                return tuple(a[0] for a in outputs)
            return tuple(a.reshape(self.shape) for a in outputs)
        result = []
        for a in outputs:
            full = np.full(self.size, np.nan)
            full[self.keep] = a
            m = np.ma.masked_array(full.reshape(self.shape), mask=self.masked.reshape(self.shape))
            result.append(m[()] if self.shape == () else m)
        return tuple(result)


def _settle(batch, status, chain, eph, errors, outputs):
    """Raises for failed elements (their statuses), or with errors="nan" sets the elements
    whose dates lie outside the ephemeris to NaN."""
    failed = np.flatnonzero(status)
    if failed.size == 0:
        return
    codes = status[failed]
    file_failed = np.isin(codes, chain.file_failures)
    if file_failed.any():
        i = batch.element(failed[np.argmax(file_failed)])
        raise EphemerisError(errno.EIO, f"the ephemeris could not be read for element {i}", eph.path)
    outside = codes == chain.out_of_range
    if not outside.all():
        k = int(np.argmin(outside))
        raise ValueError(f"element {batch.element(failed[k])} failed with the library's "
                         f"{chain.name} status {int(codes[k])}")
    if errors == "raise":
        first = int(failed[0])
        more = f" (and {failed.size - 1} more)" if failed.size > 1 else ""
        raise EphemerisRangeError(
            f"TT {batch.value('tt', first)!r} of element {batch.element(first)}{more} lies "
            f"outside the ephemeris span, TDB {eph.start} to {eph.end} ({eph.path}); "
            "errors='nan' gives NaN for such elements")
    for out in outputs:
        out[failed] = np.nan


def _site_columns(code, named, deltat):
    if code in (KINDS["topocentric"], KINDS["local"], KINDS["topo_intermediate"]):
        named["deltat"] = deltat


def star_places(tt, ra, dec=None, pm_ra=0.0, pm_dec=0.0, parallax=0.0, rv=0.0, *, kind="apparent",
                site=None, deltat=None, ephemeris=None, threads=0, errors="raise",
                model="iau1976"):
    """Places of stars: ``(ra, dec)`` as float64 arrays.

    tt        a telva.Time (its TT - UT1 serves the site kinds unless deltat is given), or TT
              Julian date(s), a scalar or an array broadcast against the star columns
    ra, dec   catalog place, mean equator and equinox of J2000.0: hours and degrees; or, in
              place of ra and the other columns, a telva.Catalog (any units and epoch), a
              bundled star's name ("Vega") or a list of names (telva.stars())
    pm_ra     proper motion in right ascension, seconds of time per Julian century
    pm_dec    proper motion in declination, arcseconds per Julian century
    parallax  arcseconds (0 stands for 1e-7 arcseconds, a very distant star)
    rv        radial velocity, km/s, positive receding
    kind      "astrometric", "virtual", "apparent" (the default), "topocentric" or "local";
              with model="iau2006" also "intermediate" and "topo_intermediate" (CIRS)
    site      a telva.Site, needed by "topocentric", "local" and "topo_intermediate"
              (ignored by the others)
    deltat    TT - UT1, seconds (scalar or array), needed by the kinds that need a site
    ephemeris a telva.Ephemeris; None uses the default file
    threads   worker threads; 0 uses the cores this process may run on as far as the work
              pays for them (a small batch runs on the calling thread; never slower than
              1); more than the cores count as the cores
    errors    "raise": a date outside the ephemeris raises EphemerisRangeError;
              "nan": those elements come out as NaN
    model     "iau1976" (the default: IAU 1976 precession, IAU 1980 nutation) or "iau2006"
              (IAU 2006/2000A precession-nutation, the CIO and the Earth rotation angle,
              deflection by the Sun, Jupiter and Saturn and the Earth for a site, light time
              to 1 mm, a site on the WGS84 ellipsoid; the README compares the two)

    A deltat that is not a finite number raises ValueError (a bad argument, whatever errors
    says); masked elements of masked arrays come out masked.

    Returns right ascension in hours and declination in degrees, on the true equator and
    equinox of date for "apparent" and "topocentric", of the CIRS for the intermediate kinds,
    on the mean equator and equinox of J2000.0 (the GCRS with model="iau2006") for the others; the shape is the broadcast shape of the inputs (numpy scalars
    when every input is a scalar).  The interpreter lock is released while computing.
    """
    errors = _args.errors(errors)
    batch, eph, out_ra, out_dec, status = _compute_stars(
        tt, ra, dec, pm_ra, pm_dec, parallax, rv, kind, site, deltat, ephemeris, threads, model)
    _settle(batch, status, _status.STARS, eph, errors, (out_ra, out_dec))
    return batch.expand(out_ra, out_dec)


def _compute_stars(tt, ra, dec, pm_ra, pm_dec, parallax, rv, kind, site, deltat, ephemeris,
                   threads, model="iau1976"):
    """star_places without the handling of failures: (batch, ephemeris, ra, dec, statuses),
    the arrays flat over the computed elements; a failed element's place is 0, 0."""
    from ._catalogs import star_columns
    from ._time import tt_and_delta_t

    tt, deltat = tt_and_delta_t(tt, deltat, needs_delta_t=_args.needs_site(kind))
    ra, dec, pm_ra, pm_dec, parallax, rv = star_columns(ra, dec, pm_ra, pm_dec, parallax, rv)
    code, site = _args.place_options(kind, site, deltat)
    model_code = _args.model(model, kind)
    threads = _args.threads(threads)
    eph = _ephemeris(ephemeris)
    named = {"tt": tt, "ra": ra, "dec": dec, "pm_ra": pm_ra, "pm_dec": pm_dec,
             "parallax": parallax, "rv": rv}
    _site_columns(code, named, deltat)
    batch = _Batch(named)
    cols = batch.columns
    dt = cols.get("deltat", np.zeros(1))
    _args.check_deltat(dt)
    out_ra, out_dec, status = _telva.star_places(
        eph._context, code, batch.n, cols["tt"], dt, None if site is None else site._values(),
        cols["ra"], cols["dec"], cols["pm_ra"], cols["pm_dec"], cols["parallax"], cols["rv"],
        threads, model_code)
    return batch, eph, out_ra, out_dec, status


def body_places(tt, body, *, kind="apparent", site=None, deltat=None, ephemeris=None,
                threads=0, errors="raise", model="iau1976"):
    """Places of one solar-system body at many dates: ``(ra, dec, distance)`` float64 arrays.

    tt        a telva.Time (its TT - UT1 serves the site kinds unless deltat is given), or TT
              Julian dates, an array (or a scalar)
    body      "Sun", "Moon", "Mercury" ... "Pluto" (any case), or the library's body number
              (1 Mercury, 2 Venus, 4 Mars ... 9 Pluto, 10 Sun, 11 Moon; not 3, the Earth)
    kind      "astrometric", "virtual", "apparent" (the default), "topocentric" or "local"
    site      a telva.Site, needed by "topocentric" and "local"
    deltat    TT - UT1, seconds (scalar, or an array broadcast against tt), needed by
              "topocentric" and "local"
    ephemeris a telva.Ephemeris; None uses the default file
    threads   worker threads; 0 uses the cores as far as the work pays for them
    errors    "raise" or "nan", as for star_places
    model     "iau1976" (the default) or "iau2006", as for star_places (which also takes the
              intermediate kinds); the modern profile's light time settles to 1 mm

    Returns right ascension (hours), declination (degrees) and the geometric distance (AU),
    corrected for light time, with the frames of star_places; the shape of tt (broadcast
    against deltat).
    """
    from ._time import tt_and_delta_t

    tt, deltat = tt_and_delta_t(tt, deltat, needs_delta_t=_args.needs_site(kind))
    code, site = _args.place_options(kind, site, deltat)
    model_code = _args.model(model, kind)
    number = _args.body_number(body)
    errors = _args.errors(errors)
    threads = _args.threads(threads)
    eph = _ephemeris(ephemeris)
    named = {"tt": tt}
    _site_columns(code, named, deltat)
    batch = _Batch(named)
    cols = batch.columns
    dt = cols.get("deltat", np.zeros(1))
    _args.check_deltat(dt)
    out_ra, out_dec, out_dis, status = _telva.body_places(
        eph._context, code, number, batch.n, cols["tt"], dt,
        None if site is None else site._values(), threads, model_code)
    _settle(batch, status, _status.BODIES, eph, errors, (out_ra, out_dec, out_dis))
    return batch.expand(out_ra, out_dec, out_dis)


def horizon(tt, deltat, site, ra, dec, *, refraction=None, xp=0.0, yp=0.0, threads=0,
            model="iau1976"):
    """Zenith distance and azimuth of topocentric places for an observer.

    tt          a telva.Time, or TT Julian date(s)
    deltat      TT - UT1, seconds; None with a Time takes the Time's
    site        a telva.Site (its temperature and pressure serve refraction="site")
    ra, dec     topocentric places, hours and degrees, true equator and equinox of date (as
                star_places and body_places give them with kind="topocentric")
    refraction  None (no refraction), "standard" (a standard atmosphere for the site's
                height) or "site" (the site's temperature and pressure)
    xp, yp      polar motion, arcseconds
    threads     worker threads; 0 uses the cores as far as the work pays for them
    model       "iau1976" (the default) or "iau2006": the Greenwich sidereal time of the
                profile (for the places star_places and body_places give with that model)

    tt, deltat, ra and dec are broadcast together.  Returns ``(zd, az, ra_refracted,
    dec_refracted)``: zenith distance in degrees (refracted when asked), azimuth in degrees
    from north through east (0 at the zenith and nadir), and the place displaced by
    refraction, hours and degrees (the input place where there is none).
    """
    from ._time import tt_and_delta_t

    tt, deltat = tt_and_delta_t(tt, deltat)
    site = _args.required_site(site)
    ref = _args.refraction(refraction)
    model_code = _args.model(model)
    threads = _args.threads(threads)
    xp = float(_numeric("xp", xp)[0])
    yp = float(_numeric("yp", yp)[0])
    batch = _Batch({"tt": tt, "deltat": deltat, "ra": ra, "dec": dec})
    cols = batch.columns
    _args.check_deltat(cols["deltat"])
    out = _telva.horizon(_no_ephemeris_context(), batch.n, cols["tt"], cols["deltat"],
                         site._values(), cols["ra"], cols["dec"], ref, xp, yp, threads,
                         model_code)
    return batch.expand(*out)

def intermediate_hour_angle(tt, deltat, site, ra):
    """Hour angles of intermediate places (kind="topo_intermediate" of star_places and
    body_places with model="iau2006"): the Earth rotation angle at UT1 = TT - deltat plus the
    site's longitude, less the CIRS right ascension.

    tt      a telva.Time, or TT Julian date(s)
    deltat  TT - UT1, seconds; None with a Time takes the Time's
    site    a telva.Site (its longitude)
    ra      CIRS right ascensions, hours

    tt, deltat and ra are broadcast together.  Returns hours in [-12, 12], west positive.
    """
    from ._time import tt_and_delta_t

    tt, deltat = tt_and_delta_t(tt, deltat)
    site = _args.required_site(site)
    batch = _Batch({"tt": tt, "deltat": deltat, "ra": ra})
    cols = batch.columns
    _args.check_deltat(cols["deltat"])
    return batch.expand(_telva.intermediate_hour_angle(batch.n, cols["tt"], cols["deltat"],
                                                       float(site.lon), cols["ra"]))[0]


__all__ += ["intermediate_hour_angle"]

# Instants, catalogs in their own units, named stars, and what observers read beside a place.
from ._time import Time  # noqa: E402
from ._catalogs import Catalog, star, stars  # noqa: E402
from ._sky import altaz, ecliptic, elongation, galactic, magnitude, phase, separation, vectors  # noqa: E402

__all__ += ["Time", "Catalog", "star", "stars", "altaz", "ecliptic", "elongation", "galactic",
            "magnitude", "phase", "separation", "vectors"]

# Civil time, TT - UT1, Earth orientation and rise/transit/set (telva_civil.h).
from .civil import *  # noqa: E402,F401,F403
from .civil import __all__ as _civil_all  # noqa: E402

__all__ += _civil_all

from .minor import MINOR_BODIES, MinorBody, body_places, minor_places, read_elements  # noqa: E402,F401
__all__ += ["MINOR_BODIES", "MinorBody", "minor_places", "read_elements"]


# The public submodules, for dir(telva) beside __all__ (the package's own imports stay out).
_PUBLIC_MODULES = ("civil", "dask", "catalog", "minor")


def __dir__():
    import sys

    here = sys.modules[__name__]
    return sorted(set(__all__) | {"__version__"} | {m for m in _PUBLIC_MODULES if hasattr(here, m)})
