"""Places of stars and solar-system bodies on numpy arrays, computed on every core.

The telva package is the array interface of the telvac library: whole catalogs at one
date, one body over many dates, horizon coordinates of many places, with the work split
over threads and the interpreter lock released while it runs.  Element i of every result
is bit-identical to the library's scalar function for the same inputs (the C functions of
telva.h and telva_r.h); a batch only shares the work that depends on the date.

Units are the catalog's: right ascension in hours, declination in degrees, proper motion in
seconds of time per Julian century (RA) and arcseconds per Julian century (Dec), parallax in
arcseconds, radial velocity in km/s; dates are TT Julian dates and TT - UT1 is in seconds.

    >>> import numpy as np, telva
    >>> ra, dec = telva.star_places(2460676.5, np.array([2.53, 6.75]), np.array([89.26, -16.72]))
"""

import operator
import os
import tempfile
import threading
from dataclasses import dataclass

import numpy as np

from . import _telva

__all__ = [
    "Site",
    "Ephemeris",
    "EphemerisError",
    "EphemerisRangeError",
    "star_places",
    "body_places",
    "horizon",
    "default_threads",
    "KINDS",
    "BODIES",
]

#: The kinds of place, as the library's scalar functions compute them: "astrometric",
#: "virtual" and "local" on the mean equator and equinox of J2000.0, "apparent" and
#: "topocentric" on the true equator and equinox of date; the last two of them need a site.
KINDS = {
    "astrometric": _telva.ASTROMETRIC,
    "virtual": _telva.VIRTUAL,
    "apparent": _telva.APPARENT,
    "topocentric": _telva.TOPOCENTRIC,
    "local": _telva.LOCAL,
}
_SITE_KINDS = ("topocentric", "local")

#: Body names and the library's body numbers.
BODIES = {
    "mercury": 1,
    "venus": 2,
    "mars": 4,
    "jupiter": 5,
    "saturn": 6,
    "uranus": 7,
    "neptune": 8,
    "pluto": 9,
    "sun": 10,
    "moon": 11,
}

BODY_EARTH = 3

_REFRACTION = {None: 0, "standard": 1, "site": 2}

# Statuses of the scalar functions for a date the ephemeris does not cover: the stars' chain
# returns the ephemeris status itself, the planets' chain adds 10 to it.
_STAR_OUT_OF_RANGE = 3
_BODY_OUT_OF_RANGE = 13
# The file could not be read, or no file is loaded: the same statuses.
_STAR_FILE_FAILURES = (2, 4)
_BODY_FILE_FAILURES = (12, 14)


class EphemerisError(OSError):
    """The ephemeris file is missing, unreadable, or not a file the library can use."""


class EphemerisRangeError(ValueError):
    """A date lies outside the span that the ephemeris file covers."""


def default_threads():
    """The number of worker threads that ``threads=0`` stands for: the cores this process may
    run on (its CPU affinity), or ``OMP_NUM_THREADS`` when that is set."""
    return _telva.default_threads()


@dataclass(frozen=True)
class Site:
    """An observer's site.

    lat          geodetic latitude, degrees, north positive
    lon          longitude, degrees, east positive
    height       metres above sea level
    temperature  degrees Celsius (for refraction="site")
    pressure     millibars (for refraction="site")
    """

    lat: float
    lon: float
    height: float = 0.0
    temperature: float = 10.0
    pressure: float = 1010.0

    def __post_init__(self):
        for name in ("lat", "lon", "height", "temperature", "pressure"):
            value = getattr(self, name)
            if isinstance(value, (bool, np.bool_)) or not isinstance(
                value, (int, float, np.integer, np.floating)
            ):
                raise TypeError(f"Site.{name} must be a number, not {type(value).__name__}")
            object.__setattr__(self, name, float(value))
        if not -90.0 <= self.lat <= 90.0:
            raise ValueError(f"Site.lat must lie in [-90, 90] degrees, not {self.lat}")

    def _values(self):
        return (self.lat, self.lon, self.height, self.temperature, self.pressure)


class Ephemeris:
    """A JPL DE405 ephemeris file, opened for the functions of this package.

    path  the binary file (as the library's converter writes it); None takes the library's
          default search: JPLEPH in the working directory, then the bundled file.

    Raises EphemerisError (an OSError) when the file is missing, unreadable or not an
    ephemeris.  ``start`` and ``end`` are the first and last TDB Julian dates it covers.
    One Ephemeris may serve any number of calls, from any number of threads at once.
    """

    def __init__(self, path=None):
        if path is None:
            path = _telva.default_ephemeris_path()
        path = os.fspath(path)
        if not isinstance(path, str):
            path = os.fsdecode(path)
        try:
            with open(path, "rb"):
                pass
        except OSError as e:
            raise EphemerisError(e.errno, f"cannot open the ephemeris file: {e.strerror}", path) from None
        context = _telva.Context(path)
        span = context.span()
        if span is None:
            raise EphemerisError(
                f"{path}: not an ephemeris file this library can use (loader status {context.status})"
            )
        self._context = context
        self.path = path
        self.start, self.end = span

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


def _any_context():
    """A context for computations that read no ephemeris (horizon coordinates)."""
    global _horizon_context
    with _default_lock:
        if _default_ephemeris is not None:
            return _default_ephemeris._context
        if _horizon_context is None:
            try:
                _horizon_context = Ephemeris()._context
            except EphemerisError:
                # No ephemeris at all: a context on an empty file has none, and says nothing.
                with tempfile.NamedTemporaryFile(prefix="telva-empty-") as empty:
                    _horizon_context = _telva.Context(empty.name)
        return _horizon_context


def _numeric(name, value):
    a = np.asarray(value)
    if a.dtype.kind not in "iuf":
        raise TypeError(f"{name} must be numeric (a number or an array of them), not {a.dtype}")
    return a.astype(np.float64, copy=False)


def _broadcast(named):
    """The arrays of named (a dict) as float64 columns of one length, and their shape."""
    arrays = {k: _numeric(k, v) for k, v in named.items()}
    try:
        shape = np.broadcast_shapes(*(a.shape for a in arrays.values()))
    except ValueError:
        shapes = ", ".join(f"{k} {a.shape}" for k, a in arrays.items())
        raise ValueError(f"arrays of these shapes cannot be broadcast together: {shapes}") from None
    columns = {}
    for k, a in arrays.items():
        if a.size == 1:
            columns[k] = a.reshape(1)  # read as one value for every element
        elif a.shape == shape:
            columns[k] = a.reshape(-1)  # a view unless the array is not contiguous
        else:
            columns[k] = np.broadcast_to(a, shape).reshape(-1)
    return columns, shape, int(np.prod(shape, dtype=np.int64))


def _threads(threads):
    try:
        t = operator.index(threads)
    except TypeError:
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}") from None
    if t < 0:
        raise ValueError(f"threads must be 0 (every core) or more, not {t}")
    return t


def _kind(kind, site, deltat):
    if kind not in KINDS:
        raise ValueError(f"kind must be one of {', '.join(map(repr, KINDS))}, not {kind!r}")
    if kind in _SITE_KINDS and (site is None or deltat is None):
        raise ValueError(f"kind={kind!r} needs site (a telva.Site) and deltat (TT - UT1, seconds)")
    if site is not None and not isinstance(site, Site):
        raise TypeError(f"site must be a telva.Site or None, not {type(site).__name__}")
    return KINDS[kind]


def _errors(errors):
    if errors not in ("raise", "nan"):
        raise ValueError(f"errors must be 'raise' or 'nan', not {errors!r}")
    return errors


def _shaped(shape, *arrays):
    if shape == ():
        return tuple(a[0] for a in arrays)
    return tuple(a.reshape(shape) for a in arrays)


def _settle_failures(where, status, out_of_range, file_failures, dates, eph, errors, outputs):
    """Raises for failed elements, or with errors="nan" sets the out-of-span ones to NaN."""
    if where.size == 0:
        return
    file_failed = np.isin(status, file_failures)
    if file_failed.any():
        i = int(where[np.argmax(file_failed)])
        raise EphemerisError(f"{eph.path}: the ephemeris could not be read for element {i}")
    outside = status == out_of_range
    if not outside.all():
        k = int(np.argmin(outside))
        raise ValueError(f"element {int(where[k])} failed with the library's status {int(status[k])}")
    if errors == "raise":
        i = int(where[0])
        tt = float(dates[0] if dates.size == 1 else dates[i])
        more = f" (and {where.size - 1} more)" if where.size > 1 else ""
        raise EphemerisRangeError(
            f"TT {tt!r} of element {i}{more} lies outside the ephemeris span, TDB "
            f"{eph.start} to {eph.end} ({eph.path}); errors='nan' gives NaN for such elements"
        )
    for out in outputs:
        out[where] = np.nan


def star_places(tt, ra, dec, pm_ra=0.0, pm_dec=0.0, parallax=0.0, rv=0.0, *, kind="apparent",
                site=None, deltat=None, ephemeris=None, threads=0, errors="raise"):
    """Places of stars: ``(ra, dec)`` as float64 arrays.

    tt        TT Julian date(s), a scalar or an array broadcast against the star columns
    ra, dec   catalog place, mean equator and equinox of J2000.0: hours and degrees
    pm_ra     proper motion in right ascension, seconds of time per Julian century
    pm_dec    proper motion in declination, arcseconds per Julian century
    parallax  arcseconds (0 stands for 1e-7 arcseconds, a very distant star)
    rv        radial velocity, km/s, positive receding
    kind      "astrometric", "virtual", "apparent" (the default), "topocentric" or "local"
    site      a telva.Site, needed by "topocentric" and "local" (ignored by the others)
    deltat    TT - UT1, seconds (scalar or array), needed by "topocentric" and "local"
    ephemeris a telva.Ephemeris; None uses the default file
    threads   worker threads; 0 uses every core this process may run on
    errors    "raise": a date outside the ephemeris raises EphemerisRangeError;
              "nan": those elements come out as NaN

    Returns right ascension in hours and declination in degrees, on the true equator and
    equinox of date for "apparent" and "topocentric", on the mean equator and equinox of
    J2000.0 for the others; the shape is the broadcast shape of the inputs (numpy scalars
    when every input is a scalar).  The interpreter lock is released while computing.
    """
    code = _kind(kind, site, deltat)
    errors = _errors(errors)
    threads = _threads(threads)
    eph = _ephemeris(ephemeris)
    named = {"tt": tt, "ra": ra, "dec": dec, "pm_ra": pm_ra, "pm_dec": pm_dec,
             "parallax": parallax, "rv": rv}
    if code in (KINDS["topocentric"], KINDS["local"]):
        named["deltat"] = deltat
    cols, shape, n = _broadcast(named)
    dt = cols.get("deltat", np.zeros(1))
    out_ra, out_dec, where, status = _telva.star_places(
        eph._context, code, n, cols["tt"], dt, None if site is None else site._values(),
        cols["ra"], cols["dec"], cols["pm_ra"], cols["pm_dec"], cols["parallax"], cols["rv"],
        threads)
    _settle_failures(where, status, _STAR_OUT_OF_RANGE, _STAR_FILE_FAILURES, cols["tt"], eph,
                     errors, (out_ra, out_dec))
    return _shaped(shape, out_ra, out_dec)


def _body_number(body):
    if isinstance(body, str):
        number = BODIES.get(body.lower())
        if number is None:
            names = ", ".join(name.capitalize() for name in BODIES)
            raise ValueError(f"body must be one of {names} or a body number 1 to 11, not {body!r}")
        return number
    if isinstance(body, (bool, np.bool_)):
        raise TypeError("body must be a name or a body number, not a bool")
    try:
        number = operator.index(body)
    except TypeError:
        raise TypeError(f"body must be a name or a body number, not {type(body).__name__}") from None
    if not 1 <= number <= 11:
        raise ValueError(f"body numbers are 1 (Mercury) to 11 (the Moon), not {number}")
    if number == BODY_EARTH:
        raise ValueError("body 3 is the Earth, the observer's own body: it has no place")
    return number


def body_places(tt, body, *, kind="apparent", site=None, deltat=None, ephemeris=None,
                threads=0, errors="raise"):
    """Places of one solar-system body at many dates: ``(ra, dec, distance)`` float64 arrays.

    tt        TT Julian dates, an array (or a scalar)
    body      "Sun", "Moon", "Mercury" ... "Pluto" (any case), or the library's body number
              (1 Mercury, 2 Venus, 4 Mars ... 9 Pluto, 10 Sun, 11 Moon; not 3, the Earth)
    kind      "astrometric", "virtual", "apparent" (the default), "topocentric" or "local"
    site      a telva.Site, needed by "topocentric" and "local"
    deltat    TT - UT1, seconds (scalar, or an array broadcast against tt), needed by
              "topocentric" and "local"
    ephemeris a telva.Ephemeris; None uses the default file
    threads   worker threads; 0 uses every core this process may run on
    errors    "raise" or "nan", as for star_places

    Returns right ascension (hours), declination (degrees) and the geometric distance (AU),
    corrected for light time, with the frames of star_places; the shape of tt (broadcast
    against deltat).
    """
    code = _kind(kind, site, deltat)
    number = _body_number(body)
    errors = _errors(errors)
    threads = _threads(threads)
    eph = _ephemeris(ephemeris)
    named = {"tt": tt}
    if code in (KINDS["topocentric"], KINDS["local"]):
        named["deltat"] = deltat
    cols, shape, n = _broadcast(named)
    dt = cols.get("deltat", np.zeros(1))
    out_ra, out_dec, out_dis, where, status = _telva.body_places(
        eph._context, code, number, n, cols["tt"], dt, None if site is None else site._values(),
        threads)
    _settle_failures(where, status, _BODY_OUT_OF_RANGE, _BODY_FILE_FAILURES, cols["tt"], eph,
                     errors, (out_ra, out_dec, out_dis))
    return _shaped(shape, out_ra, out_dec, out_dis)


def horizon(tt, deltat, site, ra, dec, *, refraction=None, xp=0.0, yp=0.0, threads=0):
    """Zenith distance and azimuth of topocentric places for an observer.

    tt          TT Julian date(s)
    deltat      TT - UT1, seconds
    site        a telva.Site (its temperature and pressure serve refraction="site")
    ra, dec     topocentric places, hours and degrees, true equator and equinox of date (as
                star_places and body_places give them with kind="topocentric")
    refraction  None (no refraction), "standard" (a standard atmosphere for the site's
                height) or "site" (the site's temperature and pressure)
    xp, yp      polar motion, arcseconds
    threads     worker threads; 0 uses every core this process may run on

    tt, deltat, ra and dec are broadcast together.  Returns ``(zd, az, ra_refracted,
    dec_refracted)``: zenith distance in degrees (refracted when asked), azimuth in degrees
    from north through east (0 at the zenith and nadir), and the place displaced by
    refraction, hours and degrees (the input place where there is none).
    """
    if not isinstance(site, Site):
        raise TypeError(f"site must be a telva.Site, not {type(site).__name__}")
    if refraction not in _REFRACTION:
        raise ValueError(f"refraction must be None, 'standard' or 'site', not {refraction!r}")
    threads = _threads(threads)
    xp = float(_numeric("xp", xp))
    yp = float(_numeric("yp", yp))
    cols, shape, n = _broadcast({"tt": tt, "deltat": deltat, "ra": ra, "dec": dec})
    out = _telva.horizon(_any_context(), n, cols["tt"], cols["deltat"], site._values(),
                         cols["ra"], cols["dec"], _REFRACTION[refraction], xp, yp, threads)
    return _shaped(shape, *out)

# Civil time, TT - UT1, Earth orientation and rise/transit/set (telva_civil.h).
from .civil import *  # noqa: E402,F401,F403
from .civil import __all__ as _civil_all  # noqa: E402

__all__ += _civil_all
from .minor import MINOR_BODIES, MinorBody, body_places, minor_places, read_elements  # noqa: E402,F401
