"""The arguments of the telva package, checked in one place: masks, kinds of place, bodies,
sites, TT - UT1, star columns, errors=, threads, refraction, and the option dictionary
telva.dask hands to its workers.  Every public function of the package (and telva.dask, telva.catalog) calls these,
so a rule and its message are written once.
"""

import functools
import inspect
import math
import operator
from dataclasses import dataclass

import numpy as np

from . import _telva

#: The kinds of place, as the library's scalar functions compute them: "astrometric",
#: "virtual" and "local" on the mean equator and equinox of J2000.0 (the GCRS in the modern
#: profile), "apparent" and "topocentric" on the true equator and equinox of date; in the
#: modern profile also "intermediate" and "topo_intermediate", CIRS right ascension and
#: declination.  "topo_astrometric", in both profiles: the astrometric place seen from a site
#: (light time and the site's parallax, no deflection nor aberration: the place survey
#: astrometry is reduced to).  "topocentric", "local", "topo_intermediate" and
#: "topo_astrometric" need a site.
KINDS = {
    "astrometric": _telva.ASTROMETRIC,
    "virtual": _telva.VIRTUAL,
    "apparent": _telva.APPARENT,
    "topocentric": _telva.TOPOCENTRIC,
    "local": _telva.LOCAL,
    "intermediate": _telva.INTERMEDIATE,
    "topo_intermediate": _telva.TOPO_INTERMEDIATE,
    "topo_astrometric": _telva.TOPO_ASTROMETRIC,
}
SITE_KINDS = ("topocentric", "local", "topo_intermediate", "topo_astrometric")
MODERN_KINDS = ("intermediate", "topo_intermediate")

#: The model profiles: "iau1976" (IAU 1976 precession, IAU 1980 nutation: the library's
#: default) and "iau2006" (IAU 2006/2000A, CIO based, deflection by the Sun, Jupiter and
#: Saturn, light time to 1 mm).
MODELS = {"iau1976": _telva.MODEL_IAU1976, "iau2006": _telva.MODEL_IAU2006}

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

REFRACTION = {None: 0, "standard": 1, "site": 2}


def cores():
    """The cores this process may run on (its CPU affinity)."""
    try:
        import os
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        import os
        return max(1, os.cpu_count() or 1)

_SITE_FIELDS = ("lat", "lon", "height", "temperature", "pressure")
# The units of the site's fields, for astropy Quantities given in their place.
_SITE_UNITS = ("deg", "deg", "m", "deg_C", "hPa")


# astropy and pandas objects are taken wherever their meaning is plain (a Quantity for an
# angle, a distance or a velocity, a SkyCoord for a catalog, a Series for a column, a Time or a
# datetime Series for a date: _time.py); neither package is imported unless such an object is
# given.
def of_package(value, package):
    """Whether value is an object of the package ("astropy", "pandas"), told by its type's
    module, so that the package need not be imported to ask."""
    module = getattr(type(value), "__module__", "") or ""
    return module == package or module.startswith(package + ".")


def plain(value, unit, per=1.0):
    """value for an argument in unit (an astropy unit's name) divided by per: an astropy
    Quantity converted (a temperature by astropy's temperature equivalency), a pandas Series
    or Index its numpy values, anything else as it is."""
    if of_package(value, "astropy") and hasattr(value, "to_value") and hasattr(value, "unit"):
        if unit == "deg_C":
            import astropy.units as u

            return value.to_value(u.deg_C, equivalencies=u.temperature())
        out = value.to_value(unit)
        return out if per == 1.0 else out / per
    if of_package(value, "pandas") and hasattr(value, "to_numpy"):
        return value.to_numpy()
    return value


def skycoord_catalog(value):
    """The keywords of telva.Catalog (degrees, mas/yr with cos(dec), mas, km/s, the epoch in
    Julian years of TT) of an astropy SkyCoord or coordinate frame, taken in the ICRS: its
    proper motions, distance (as a parallax) and radial velocity where it has them, its
    obstime as the epoch (J2000.0 without one).  None for anything else."""
    if not (of_package(value, "astropy") and hasattr(value, "icrs") and hasattr(value, "data")):
        return None
    import astropy.units as u

    c = value.icrs
    keywords = {"ra": c.ra.to_value(u.deg), "dec": c.dec.to_value(u.deg)}
    differentials = getattr(c.data, "differentials", {})
    if "s" in differentials:
        d = differentials["s"]
        if hasattr(d, "d_lon_coslat") or hasattr(d, "d_lon"):
            keywords["pm_ra"] = c.pm_ra_cosdec.to_value(u.mas / u.yr)
            keywords["pm_dec"] = c.pm_dec.to_value(u.mas / u.yr)
        if hasattr(d, "d_distance"):
            keywords["rv"] = c.radial_velocity.to_value(u.km / u.s)
    distance = getattr(c.data, "distance", None)
    if distance is not None and distance.unit.physical_type == "length":
        keywords["parallax"] = distance.to_value(u.mas, equivalencies=u.parallax())
    if getattr(value, "obstime", None) is not None:
        keywords["epoch"] = float(value.obstime.tt.jyear)
    return keywords


@dataclass(frozen=True)
class Site:
    """An observer's site.

    Each field may also be given as an astropy Quantity of any unit of its kind (52 * u.deg,
    0.06 * u.km, 285.15 * u.K, 100.5 * u.kPa): it is kept in the units below.

    Parameters
    ----------
    lat : float or Quantity
        Geodetic latitude, degrees, north positive.
    lon : float or Quantity
        Longitude, degrees, east positive.
    height : float or Quantity, optional
        Metres above sea level (0 by default).
    temperature : float or Quantity, optional
        Degrees Celsius (10 by default; for refraction="site").
    pressure : float or Quantity, optional
        Millibars (1010 by default; for refraction="site").

    Examples
    --------
    >>> import telva
    >>> site = telva.Site(52.0, 9.72, 60.0)
    """

    lat: float
    lon: float
    height: float = 0.0
    temperature: float = 10.0
    pressure: float = 1010.0

    def __post_init__(self):
        for name, unit in zip(_SITE_FIELDS, _SITE_UNITS):
            value = plain(getattr(self, name), unit)
            if isinstance(value, (bool, np.bool_)) or not isinstance(
                value, (int, float, np.integer, np.floating)
            ):
                raise TypeError(f"Site.{name} must be a number, not {type(value).__name__}")
            object.__setattr__(self, name, float(value))
        if not -90.0 <= self.lat <= 90.0:
            raise ValueError(f"Site.lat must lie in [-90, 90] degrees, not {self.lat}")

    def _values(self):
        return (self.lat, self.lon, self.height, self.temperature, self.pressure)


Site.__module__ = "telva"


def masked(value):
    """(data, mask) of an argument: a masked array's data and its mask (a bool array of the
    data's shape), or the value itself and None.  A masked array whose mask is nomask has none.
    Every function of the package that takes arrays reads its arguments through this, so a
    masked element is left out wherever it is given (a column, a Time, a Catalog)."""
    if isinstance(value, np.ma.MaskedArray):
        data = np.asarray(value.data)
        if value.mask is np.ma.nomask:
            return data, None
        return data, np.ma.getmaskarray(value)
    return value, None


def with_mask(values, mask):
    """values (a float64 array) as the package returns them: a masked array with mask, its
    masked data NaN, or values as they are when mask is None."""
    if mask is None:
        return values
    values = np.where(mask, np.nan, values)
    out = np.ma.masked_array(values, mask=np.broadcast_to(mask, values.shape).copy())
    return out[()] if out.shape == () else out


#: Right ascensions (hours) and declinations (degrees) a star column may hold: beyond them a
#: value is no place (degrees given as hours, most likely); within them right ascension wraps.
RA_LIMIT_HOURS = 24.0
DEC_LIMIT_DEGREES = 90.0


def star_columns_outside(ra, dec):
    """None when every element of the float64 columns ra and dec (each one element or n) lies
    within [-24, 24] hours and [-90, 90] degrees (found by two reductions, without an array
    of n), else the flat bool array of the elements outside.  NaN is not outside: it gives a
    NaN place."""
    def within(a, limit):
        return a.size == 0 or (np.fmin.reduce(a, axis=None) >= -limit and np.fmax.reduce(a, axis=None) <= limit)

    if within(ra, RA_LIMIT_HOURS) and within(dec, DEC_LIMIT_DEGREES):
        return None
    with np.errstate(invalid="ignore"):
        return (np.abs(ra) > RA_LIMIT_HOURS) | (np.abs(dec) > DEC_LIMIT_DEGREES)


def column_outside(ra, dec):
    """What is wrong with a star's ra (hours) and dec (degrees) outside their ranges."""
    if not abs(ra) <= RA_LIMIT_HOURS:
        return f"ra {ra!r} h lies outside [-24, 24] hours (right ascension in degrees given as hours?)"
    return f"dec {dec!r} deg lies outside [-90, 90] degrees"


def kind(value):
    """The library's code of a kind of place ("astrometric" ... "local")."""
    if not isinstance(value, str) or value not in KINDS:
        raise ValueError(f"kind must be one of {', '.join(map(repr, KINDS))}, not {value!r}")
    return KINDS[value]


def model(value, kind_name=None):
    """The library's code of a model profile ("iau1976", "iau2006"), checked against the kind
    of place asked (the intermediate kinds are the modern profile's)."""
    if not isinstance(value, str) or value not in MODELS:
        raise ValueError(f"model must be one of {', '.join(map(repr, MODELS))}, not {value!r}")
    if kind_name in MODERN_KINDS and value != "iau2006":
        raise ValueError(f"kind={kind_name!r} is a place of the modern profile: it needs "
                         f"model='iau2006'")
    return MODELS[value]


def needs_site(kind_name):
    return kind_name in SITE_KINDS


def site(value, *, tuples=False, what="site"):
    """A Site, or None for None.  With tuples, also (lat, lon[, height[, temperature[,
    pressure]]]) as a sequence (what telva.dask pickles)."""
    if value is None or isinstance(value, Site):
        return value
    if tuples and isinstance(value, (tuple, list)):
        if not 2 <= len(value) <= 5:
            raise ValueError(f"{what} as a sequence is (lat, lon[, height[, temperature[, "
                             f"pressure]]])")
        return Site(*value)
    extra = " or a tuple (lat, lon, height, temperature, pressure)" if tuples else ""
    raise TypeError(f"{what} must be a telva.Site{extra}, not {type(value).__name__}")


def required_site(value):
    """A Site (None refused)."""
    if value is None:
        raise TypeError("site must be a telva.Site, not None")
    return site(value)


def place_options(kind_name, site_value, deltat_value, *, horizon=False, tuples=False):
    """Checks kind, site and deltat together: (kind code, Site or None).  A kind that needs a
    site (or horizon=True) needs both a site and TT - UT1."""
    code = kind(kind_name)
    s = site(site_value, tuples=tuples)
    if needs_site(kind_name) or horizon:
        what = f"kind={kind_name!r}" if needs_site(kind_name) else "horizon=True"
        if s is None:
            raise ValueError(f"{what} needs a site (a telva.Site) and deltat (TT - UT1, seconds)")
        if deltat_value is None:
            raise ValueError(f"{what} needs deltat (TT - UT1, seconds) with its site")
    return code, s


def check_deltat(values):
    """Refuses TT - UT1 values (a float64 array) that are not finite numbers: a NaN or an
    infinity is a bad argument, not a date outside the ephemeris."""
    bad = ~np.isfinite(values)
    if bad.any():
        i = int(np.argmax(bad.reshape(-1)))
        raise ValueError(f"deltat (TT - UT1, seconds) must be finite, not "
                         f"{float(values.reshape(-1)[i])!r}"
                         + (f" (element {i})" if values.size > 1 else ""))


def errors(value):
    if value not in ("raise", "nan"):
        raise ValueError(f"errors must be 'raise' or 'nan', not {value!r}")
    return value


def threads(value):
    """A thread count: 0 (the library's choice: the cores as far as the work pays for them)
    or more; a count above the cores this process may run on stands for those cores (more
    threads than cores would only wait on each other)."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("threads must be an integer, not bool")
    try:
        t = operator.index(value)
    except TypeError:
        raise TypeError(f"threads must be an integer, not {type(value).__name__}") from None
    if t < 0:
        raise ValueError(f"threads must be 0 (every core) or more, not {t}")
    return min(t, cores())


def refraction(value):
    if value not in REFRACTION:
        raise ValueError(f"refraction must be None, 'standard' or 'site', not {value!r}")
    return REFRACTION[value]


def body_number(value):
    """The library's body number of a name ("Sun", "moon", ...) or a number (not 3)."""
    if isinstance(value, str):
        number = BODIES.get(value.lower())
        if number is None:
            names = ", ".join(name.capitalize() for name in BODIES)
            raise ValueError(f"unknown body {value!r}: body must be one of {names} or a body "
                             f"number 1 to 11")
        return number
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("body must be a name or a body number, not a bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"body must be a name or a body number, not {type(value).__name__}") from None
    if not 1 <= number <= 11:
        raise ValueError(f"body numbers are 1 (Mercury) to 11 (the Moon), not {number}")
    if number == BODY_EARTH:
        raise ValueError("body 3 is the Earth, the observer's own body: it has no place")
    return number


def star(value):
    """A star as a list (ra, dec, pm_ra, pm_dec, parallax, rv) of finite floats, from a
    sequence of 2 to 6 numbers."""
    try:
        values = [float(v) for v in value]
    except (TypeError, ValueError):
        raise TypeError("a star is a sequence (ra, dec[, pm_ra, pm_dec, parallax, rv]) of "
                        "numbers") from None
    if not 2 <= len(values) <= 6:
        raise ValueError("a star is (ra, dec[, pm_ra, pm_dec, parallax, rv])")
    if not all(math.isfinite(v) for v in values):
        raise ValueError("a star's values must be finite numbers")
    if star_columns_outside(np.array(values[:1]), np.array(values[1:2])) is not None:
        raise ValueError(f"a star's {column_outside(values[0], values[1])}")
    return values + [0.0] * (6 - len(values))


def dask_options(kind_name, site_value, deltat_value, *, horizon, refraction_value,
                 errors_value, threads_value, ephemeris_path, model_value="iau1976"):
    """The option dictionary telva.dask sends to its workers (it pickles: the site as a
    tuple, the path as text), checked whole on the client."""
    import os

    _, s = place_options(kind_name, site_value, deltat_value, horizon=bool(horizon), tuples=True)
    model(model_value, kind_name)
    refraction(refraction_value)
    errors(errors_value)
    dt = None
    if deltat_value is not None:
        try:
            dt = float(deltat_value)
        except (TypeError, ValueError):
            raise TypeError(f"deltat must be a number, not {type(deltat_value).__name__}") from None
        check_deltat(np.array([dt]))
    path = None
    if ephemeris_path is not None:
        if not isinstance(ephemeris_path, (str, bytes, os.PathLike)):
            raise TypeError(f"ephemeris_path must be a path, not {type(ephemeris_path).__name__}")
        path = os.fsdecode(ephemeris_path)
    return {"kind": kind_name, "site": None if s is None else s._values(), "deltat": dt,
            "ephemeris_path": path, "horizon": bool(horizon), "refraction": refraction_value,
            "errors": errors_value, "threads": threads(threads_value), "model": model_value}


def results(*columns, frame=True):
    """A decorator: the function's tuple of arrays, described by columns ((name, astropy unit)
    pairs, in order), also as astropy Quantities (as_astropy=True) or as one pandas DataFrame
    with a column of each name (as_frame=True, one row per element; units as the function's
    documentation gives them).  Both are keywords of the function itself, so that its results
    stay tuples of numpy arrays unless asked: one mechanism for every function that returns
    places, with no result type of its own to learn.  Masked elements come out NaN.  A function
    of one column returns one array (one Quantity); frame=False leaves as_frame out (results
    whose rows are not one element each, such as vectors)."""

    def wrap(fn):
        @functools.wraps(fn)
        def call(*args, as_astropy=False, as_frame=False, **kwargs):
            if as_frame and not frame:
                raise TypeError(f"{fn.__name__}() got an unexpected keyword argument 'as_frame'")
            out = fn(*args, **kwargs)
            if as_astropy and as_frame:
                raise ValueError("as_astropy and as_frame: ask for one of the two")
            single = not isinstance(out, tuple)
            values = (out,) if single else out
            if as_astropy:
                import astropy.units as u

                quantities = tuple(u.Quantity(np.ma.filled(np.ma.asarray(v, dtype=np.float64), np.nan), unit)
                                   for v, (_, unit) in zip(values, columns))
                return quantities[0] if single else quantities
            if as_frame:
                import pandas as pd

                flat = [np.ma.filled(np.ma.asarray(v, dtype=np.float64), np.nan).reshape(-1) for v in values]
                return pd.DataFrame({name: v for v, (name, _) in zip(flat, columns)})
            return out

        signature = inspect.signature(fn)
        extra = [inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=False)
                 for name in ("as_astropy", "as_frame")[:2 if frame else 1]]
        call.__signature__ = signature.replace(parameters=list(signature.parameters.values()) + extra)
        return call

    return wrap
