"""The arguments of the telva package, checked in one place: masks, kinds of place, bodies,
sites, TT - UT1, star columns, errors=, threads, refraction, and the option dictionary
telva.dask hands to its workers.  Every public function of the package (and telva.dask, telva.catalog) calls these,
so a rule and its message are written once.
"""

import math
import operator
from dataclasses import dataclass

import numpy as np

from . import _telva

#: The kinds of place, as the library's scalar functions compute them: "astrometric",
#: "virtual" and "local" on the mean equator and equinox of J2000.0 (the GCRS in the modern
#: profile), "apparent" and "topocentric" on the true equator and equinox of date; in the
#: modern profile also "intermediate" and "topo_intermediate", CIRS right ascension and
#: declination.  "topocentric", "local" and "topo_intermediate" need a site.
KINDS = {
    "astrometric": _telva.ASTROMETRIC,
    "virtual": _telva.VIRTUAL,
    "apparent": _telva.APPARENT,
    "topocentric": _telva.TOPOCENTRIC,
    "local": _telva.LOCAL,
    "intermediate": _telva.INTERMEDIATE,
    "topo_intermediate": _telva.TOPO_INTERMEDIATE,
}
SITE_KINDS = ("topocentric", "local", "topo_intermediate")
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
        for name in _SITE_FIELDS:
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
