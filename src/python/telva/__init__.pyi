# Type stub of the telva package: places on numpy arrays.
import datetime
from typing import Any, Iterator, Literal, NamedTuple, Optional, Protocol, Sequence, Tuple, Union, overload
import os

import numpy as np
import numpy.typing as npt

Kind = Literal["astrometric", "virtual", "apparent", "topocentric", "local", "intermediate",
               "topo_intermediate"]
Model = Literal["iau1976", "iau2006"]
BodyName = Literal["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
                   "Neptune", "Pluto"]
Errors = Literal["raise", "nan"]
Refraction = Optional[Literal["standard", "site"]]
ArrayLike = npt.ArrayLike
Float = Union[float, np.floating]
Out = Union[npt.NDArray[np.float64], np.float64]

KINDS: dict[str, int]
BODIES: dict[str, int]
BODY_EARTH: int

class FileError(OSError): ...
class EphemerisError(FileError): ...
class EphemerisRangeError(ValueError): ...

class Site:
    lat: float
    lon: float
    height: float
    temperature: float
    pressure: float
    def __init__(self, lat: float, lon: float, height: float = ..., temperature: float = ...,
                 pressure: float = ...) -> None: ...

class Ephemeris:
    path: str
    start: float
    end: float
    def __init__(self, path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes], None] = ...) -> None: ...

def default_threads() -> int: ...

# star_places, body_places, horizon and altaz: with as_astropy=True a tuple of astropy Quantities
# instead, with as_frame=True one pandas DataFrame of the same columns.
def star_places(tt: Union["Time", ArrayLike], ra: Union[ArrayLike, "Catalog", str, Sequence[str]],
                dec: Optional[ArrayLike] = ..., pm_ra: ArrayLike = ...,
                pm_dec: ArrayLike = ..., parallax: ArrayLike = ..., rv: ArrayLike = ..., *,
                kind: Kind = ..., site: Optional[Site] = ..., deltat: Optional[ArrayLike] = ...,
                ephemeris: Optional[Ephemeris] = ..., threads: int = ...,
                errors: Errors = ..., model: Model = ..., as_astropy: bool = ...,
                as_frame: bool = ...) -> Tuple[Out, Out]: ...

def body_places(tt: Union["Time", ArrayLike], body: Union[BodyName, str, int, "MinorBody"], *, kind: Kind = ...,
                site: Optional[Site] = ..., deltat: Optional[ArrayLike] = ...,
                ephemeris: Optional[Ephemeris] = ..., threads: int = ...,
                errors: Errors = ..., model: Model = ..., as_astropy: bool = ...,
                as_frame: bool = ...) -> Tuple[Out, Out, Out]: ...

def intermediate_hour_angle(tt: Union["Time", ArrayLike], deltat: Optional[ArrayLike], site: Site,
                            ra: ArrayLike, *, as_astropy: bool = ..., as_frame: bool = ...) -> Out: ...

def horizon(tt: Union["Time", ArrayLike], deltat: Optional[ArrayLike], site: Site, ra: ArrayLike, dec: ArrayLike, *,
            refraction: Refraction = ..., xp: float = ..., yp: float = ...,
            threads: int = ..., model: Model = ..., as_astropy: bool = ...,
            as_frame: bool = ...) -> Tuple[Out, Out, Out, Out]: ...

__version__: str

# Instants.  A time scale of Time is a constructor on the class (Time.tt(jd[, jd2]),
# Time.utc(...), Time.tdb(jd[, jd2])) and the Julian dates in that scale on an instance.
class _MakeTwoParts(Protocol):
    def __call__(self, jd: Any, jd2: Optional[ArrayLike] = ...) -> "Time": ...
class _MakeUtc(Protocol):
    def __call__(self, value: Any, month: Optional[ArrayLike] = ..., day: ArrayLike = ...,
                 hour: ArrayLike = ..., minute: ArrayLike = ..., second: ArrayLike = ...) -> "Time": ...
class _TwoPartScale:
    @overload
    def __get__(self, obj: None, owner: Any) -> _MakeTwoParts: ...
    @overload
    def __get__(self, obj: "Time", owner: Any) -> Out: ...
class _UtcScale:
    @overload
    def __get__(self, obj: None, owner: Any) -> _MakeUtc: ...
    @overload
    def __get__(self, obj: "Time", owner: Any) -> Out: ...

class Time:
    def __init__(self, value: Any) -> None: ...
    tt: _TwoPartScale
    utc: _UtcScale
    tdb: _TwoPartScale
    @classmethod
    def now(cls) -> "Time": ...
    @property
    def shape(self) -> Tuple[int, ...]: ...
    @property
    def delta_t(self) -> Out: ...
    @property
    def ut1(self) -> Out: ...
    # (high, low): the scale's date as above and what one double rounds away.
    @property
    def tt_parts(self) -> Tuple[Out, Out]: ...
    @property
    def utc_parts(self) -> Tuple[Out, Out]: ...
    @property
    def ut1_parts(self) -> Tuple[Out, Out]: ...
    def with_delta_t(self, seconds: ArrayLike) -> "Time": ...
    def iso(self, zone: Union[str, datetime.tzinfo, None] = ..., digits: int = ...) -> Any: ...
    def datetime(self, zone: Union[str, datetime.tzinfo, None] = ...) -> Any: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: Any) -> "Time": ...
    def __iter__(self) -> Iterator["Time"]: ...
    def __add__(self, days: Union[ArrayLike, datetime.timedelta]) -> "Time": ...
    def __sub__(self, other: Any) -> Any: ...

# Catalogs in their published units, the bundled stars.
class Catalog:
    ra: npt.NDArray[np.float64]
    dec: npt.NDArray[np.float64]
    pm_ra: npt.NDArray[np.float64]
    pm_dec: npt.NDArray[np.float64]
    parallax: npt.NDArray[np.float64]
    rv: npt.NDArray[np.float64]
    valid: npt.NDArray[np.bool_]
    epoch: float
    def __init__(self, ra: ArrayLike, dec: ArrayLike, pm_ra: ArrayLike = ..., pm_dec: ArrayLike = ...,
                 parallax: ArrayLike = ..., rv: ArrayLike = ..., *, ra_unit: Literal["deg", "hour"] = ...,
                 pm_unit: Literal["mas/yr", "native"] = ..., parallax_unit: Literal["mas", "arcsec"] = ...,
                 epoch: float = ..., names: Optional[Sequence[str]] = ..., errors: Errors = ...) -> None: ...
    def __len__(self) -> int: ...
    def columns(self) -> Tuple[npt.NDArray[np.float64], ...]: ...

def stars() -> dict[str, Tuple[float, float, float]]: ...
def star(name: str) -> Catalog: ...

# What observers read beside a place.
def altaz(t: Union[Time, ArrayLike], site: Site, ra: Union[ArrayLike, BodyName, str, int, "MinorBody"],
          dec: Optional[ArrayLike] = ..., *, refraction: Refraction = ...,
          deltat: Optional[ArrayLike] = ..., xp: float = ..., yp: float = ..., threads: int = ...,
          ephemeris: Optional[Ephemeris] = ..., model: Model = ..., as_astropy: bool = ...,
          as_frame: bool = ...) -> Tuple[Out, Out]: ...
def separation(ra1: Any, dec1: Any, ra2: Any, dec2: Optional[ArrayLike] = ..., *, kind: Kind = ...,
               site: Optional[Site] = ..., deltat: Optional[ArrayLike] = ...,
               ephemeris: Optional[Ephemeris] = ..., model: Model = ..., as_astropy: bool = ...,
               as_frame: bool = ...) -> Out: ...
def elongation(t: Union[Time, ArrayLike], body: Union[BodyName, str, int, "MinorBody"], *, kind: Kind = ...,
               site: Optional[Site] = ..., deltat: Optional[ArrayLike] = ..., as_astropy: bool = ...,
               as_frame: bool = ...) -> Out: ...
def phase(t: Union[Time, ArrayLike], body: Union[BodyName, str, int, "MinorBody"]) -> Tuple[Out, Out]: ...
def magnitude(t: Union[Time, ArrayLike], body: Union[BodyName, str, int, "MinorBody"]) -> Out: ...
def ecliptic(ra: ArrayLike, dec: ArrayLike, t: Union[Time, ArrayLike, None] = ..., *,
             true_obliquity: bool = ..., as_astropy: bool = ..., as_frame: bool = ...) -> Tuple[Out, Out]: ...
def galactic(ra: ArrayLike, dec: ArrayLike, *, as_astropy: bool = ..., as_frame: bool = ...) -> Tuple[Out, Out]: ...
def vectors(ra: ArrayLike, dec: ArrayLike, distance: ArrayLike = ...) -> npt.NDArray[np.float64]: ...
def constellation(ra: ArrayLike, dec: ArrayLike, *, errors: Errors = ...) -> Union[str, npt.NDArray[np.str_]]: ...

# Civil time, TT - UT1, Earth orientation and rise/transit/set.
TimeLike = Union[Time, str, datetime.datetime, datetime.date, float, ArrayLike]

class CivilTimeWarning(UserWarning): ...

def utc_jd(t: TimeLike) -> Out: ...
def utc_iso(jd_utc: float, digits: int = ...) -> str: ...
def utc_to_tt(t: TimeLike, *, errors: Errors = ...) -> Out: ...
def tt_to_utc(jd_tt: ArrayLike, *, errors: Errors = ...) -> Out: ...
def delta_t(t: TimeLike, *, details: bool = ..., errors: Errors = ...) -> Any: ...
def use_leap_table(path: Union[str, bytes, os.PathLike[str], None] = ...) -> None: ...
def leap_table() -> dict[str, Any]: ...
def eop_load(path: Union[str, bytes, os.PathLike[str], None] = ...) -> None: ...
def eop_lookup(t: TimeLike, *, errors: Errors = ...) -> Tuple[Out, Out, Out]: ...

class Event(NamedTuple):
    kind: str
    utc: float  # an astropy Time (scale utc) with as_astropy=True
    iso: str
    altitude: float
    azimuth: float
    @property
    def time(self) -> Time: ...

class Events(list[Event]):
    always: Optional[str]

def events(body: Union[BodyName, str, Sequence[float], "MinorBody"], site: Site, start: TimeLike, end: TimeLike, *,
           rise_set: bool = ..., transits: bool = ..., twilight: bool = ..., weather: bool = ...,
           ephemeris: Optional[Ephemeris] = ..., model: Model = ..., as_astropy: bool = ...,
           as_frame: bool = ...) -> Union[Events, Any]: ...  # a pandas DataFrame with as_frame=True

# Asteroids and comets.
MINOR_BODIES: str

class MinorBody:
    name: str
    @classmethod
    def from_spk(cls, path: Union[str, bytes, os.PathLike[str]], target: int, *, name: str = ..., number: int = ...,
                 H: float = ..., G: float = ..., ephemeris: Optional[Ephemeris] = ...) -> "MinorBody": ...
    @classmethod
    def from_elements(cls, epoch_tdb: float, *, e: float, i: float, node: float, peri: float,
                      a: Optional[float] = ..., q: Optional[float] = ..., M: Optional[float] = ...,
                      tp: Optional[float] = ..., frame: str = ..., name: str = ..., number: int = ...,
                      H: float = ..., G: float = ..., M1: float = ..., K1: float = ..., A1: float = ...,
                      A2: float = ..., A3: float = ..., comet: Optional[bool] = ..., perturbed: bool = ...,
                      big_three: bool = ..., ephemeris: Optional[Ephemeris] = ...) -> "MinorBody": ...
    @classmethod
    def from_state(cls, epoch_tdb: float, position_au: ArrayLike, velocity_au_per_day: ArrayLike, *,
                   frame: str = ..., center: str = ..., name: str = ..., number: int = ...,
                   perturbed: bool = ..., big_three: bool = ...,
                   ephemeris: Optional[Ephemeris] = ...) -> "MinorBody": ...
    def state(self, tdb: Union[Time, ArrayLike], *, errors: Errors = ..., as_astropy: bool = ...) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
    def places(self, tt: Union[Time, ArrayLike], *, kind: Kind = ..., site: Optional[Site] = ...,
               deltat: Optional[ArrayLike] = ..., ephemeris: Optional[Ephemeris] = ...,
               threads: int = ..., errors: Errors = ..., model: Model = ..., as_astropy: bool = ...,
               as_frame: bool = ...) -> Tuple[Out, Out, Out]: ...
    def kept_span(self) -> Tuple[float, float]: ...
    def magnitude(self, tt: Union[Time, ArrayLike], *, ephemeris: Optional[Ephemeris] = ...) -> Any: ...
    def events(self, site: Site, start: TimeLike, end: TimeLike, *, rise_set: bool = ...,
               transits: bool = ..., weather: bool = ..., ephemeris: Optional[Ephemeris] = ...,
               model: Model = ..., as_astropy: bool = ..., as_frame: bool = ...) -> Union[Events, Any]: ...

def read_elements(path: Union[str, bytes, os.PathLike[str]], *, format: str = ..., perturbed: bool = ...,
                  big_three: bool = ..., ephemeris: Optional[Ephemeris] = ...) -> list[MinorBody]: ...
def write_spk(path: Union[str, bytes, os.PathLike[str]], bodies: Sequence[MinorBody],
              t0: Union[Time, float], t1: Union[Time, float], *, center: str = ...) -> str: ...
def bodies_places(tt: Union[Time, float], bodies: Sequence[Union[BodyName, str, int, MinorBody]], *,
                  kind: Kind = ..., site: Optional[Site] = ..., deltat: Optional[float] = ...,
                  ephemeris: Optional[Ephemeris] = ..., threads: int = ..., errors: Errors = ...,
                  model: Model = ..., as_astropy: bool = ...,
                  as_frame: bool = ...) -> Tuple[Out, Out, Out]: ...
def minor_places(tt: Union[Time, float], bodies: Sequence[Union[BodyName, str, int, MinorBody]], *,
                 kind: Kind = ..., site: Optional[Site] = ..., deltat: Optional[float] = ...,
                 ephemeris: Optional[Ephemeris] = ..., threads: int = ..., errors: Errors = ...,
                 model: Model = ..., as_astropy: bool = ...,
                  as_frame: bool = ...) -> Tuple[Out, Out, Out]: ...

# Artificial satellites.
class SatelliteError(ValueError):
    code: int

class Satellite:
    name: str
    catalog_number: int
    period_minutes: float
    elements: dict[str, Any]
    @classmethod
    def from_tle(cls, line1: str, line2: str, *, name: str = ..., check_sum: bool = ...,
                 gravity: str = ..., mode: str = ...) -> "Satellite": ...
    @classmethod
    def from_omm(cls, record: Any, *, gravity: str = ..., mode: str = ...) -> "Satellite": ...
    def teme(self, t: Union[Time, ArrayLike], *, errors: Errors = ..., as_astropy: bool = ...) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
    def itrs(self, t: Union[Time, ArrayLike], *, xp: float = ..., yp: float = ...,
             errors: Errors = ..., as_astropy: bool = ...) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
    def altaz(self, site: Site, t: Union[Time, ArrayLike], *, xp: float = ..., yp: float = ...,
              ellipsoid: str = ..., errors: Errors = ..., as_astropy: bool = ...,
              as_frame: bool = ...) -> Tuple[Out, Out, Out, Out]: ...
    def subpoint(self, t: Union[Time, ArrayLike], *, xp: float = ..., yp: float = ..., ellipsoid: str = ...,
                 errors: Errors = ..., as_astropy: bool = ..., as_frame: bool = ...) -> Tuple[Out, Out, Out]: ...
    def radec(self, t: Union[Time, ArrayLike], site: Optional[Union[Site, Tuple[float, float, float]]] = ..., *,
              model: str = ..., frame: str = ..., xp: float = ..., yp: float = ..., ellipsoid: str = ...,
              errors: Errors = ..., threads: int = ..., as_astropy: bool = ...,
              as_frame: bool = ...) -> Tuple[Out, Out, Out]: ...
    def passes(self, site: Site, start: TimeLike, end: TimeLike, *, min_altitude: float = ...,
               magnitude: Optional[float] = ..., ephemeris: Optional[Ephemeris] = ..., xp: float = ...,
               yp: float = ..., ellipsoid: str = ..., tolerance: float = ...,
               as_astropy: bool = ...) -> list[dict[str, Any]]: ...

def read_satellites(path: Union[str, bytes, os.PathLike[str]], *, check_sum: bool = ..., gravity: str = ...,
                    mode: str = ...) -> list[Satellite]: ...
def satellites_in_field(satellites: Sequence[Satellite], site: Optional[Union[Site, Tuple[float, float, float]]],
                        t0: Union[Time, float], t1: Union[Time, float], ra: float, dec: float, radius: float, *,
                        model: str = ..., xp: float = ..., yp: float = ..., ellipsoid: str = ...,
                        tolerance: float = ..., track_step: float = ..., threads: int = ...,
                        as_astropy: bool = ...) -> list[dict[str, Any]]: ...
def satellite_states(satellites: Sequence[Satellite], t: Union[Time, ArrayLike], *, frame: str = ...,
                     xp: float = ..., yp: float = ..., threads: int = ...,
                     errors: Errors = ..., as_astropy: bool = ...) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...

# The almanac.
class AlmanacEvent(NamedTuple):
    kind: str
    time: Time
    angle: float
    fraction: float
    @property
    def tt(self) -> float: ...

def moon_phases(start: TimeLike, end: TimeLike, *, ephemeris: Optional[Ephemeris] = ...,
                model: Model = ..., as_astropy: bool = ...) -> list[AlmanacEvent]: ...
def seasons(start: TimeLike, end: TimeLike, *, ephemeris: Optional[Ephemeris] = ...,
            model: Model = ..., as_astropy: bool = ...) -> list[AlmanacEvent]: ...
def conjunctions(body: Union[BodyName, str, int], start: TimeLike, end: TimeLike, *,
                 ephemeris: Optional[Ephemeris] = ..., model: Model = ..., as_astropy: bool = ...) -> list[AlmanacEvent]: ...
def greatest_elongations(body: Union[BodyName, str, int], start: TimeLike, end: TimeLike, *,
                         ephemeris: Optional[Ephemeris] = ..., model: Model = ..., as_astropy: bool = ...) -> list[AlmanacEvent]: ...
def moon_apsides(start: TimeLike, end: TimeLike, *, ephemeris: Optional[Ephemeris] = ...,
                 model: Model = ..., as_astropy: bool = ...) -> list[AlmanacEvent]: ...

class LunarEclipse(NamedTuple):
    kind: str
    greatest: Time
    p1: Time
    u1: Optional[Time]
    u2: Optional[Time]
    u3: Optional[Time]
    u4: Optional[Time]
    p4: Time
    umbral_magnitude: float
    penumbral_magnitude: float
    gamma: float

def lunar_eclipses(start: TimeLike, end: TimeLike, *, shadow: Literal["chauvenet", "danjon"] = ...,
                   ephemeris: Optional[Ephemeris] = ..., model: Model = ..., as_astropy: bool = ...) -> list[LunarEclipse]: ...

# Fields: which known bodies are in an exposure.
class FieldIndexError(ValueError):
    status: int

class FieldIndex:
    window: Tuple[float, float]
    slice_days: float
    cell_deg: float
    rejects: list[Tuple[int, int, str]]
    errors: list[Tuple[int, str]]
    def __len__(self) -> int: ...
    @classmethod
    def build(cls, elements: Any, t0: Union[Time, float], t1: Union[Time, float], *, format: str = ...,
              perturbed: bool = ..., big_three: bool = ..., slice_days: float = ..., cell_deg: float = ...,
              ephemeris: Optional[Ephemeris] = ..., threads: int = ...) -> "FieldIndex": ...
    @classmethod
    def build_bodies(cls, bodies: Sequence[MinorBody], t0: Union[Time, float], t1: Union[Time, float], *,
                     slice_days: float = ..., cell_deg: float = ..., ephemeris: Optional[Ephemeris] = ...,
                     threads: int = ...) -> "FieldIndex": ...
    @classmethod
    def merge(cls, parts: Sequence["FieldIndex"], *, threads: int = ...) -> "FieldIndex": ...
    def save(self, path: Union[str, bytes, os.PathLike[str]]) -> Any: ...
    @classmethod
    def load(cls, path: Union[str, bytes, os.PathLike[str]], *, threads: int = ...) -> "FieldIndex": ...
    @property
    def names(self) -> list[str]: ...
    @property
    def numbers(self) -> npt.NDArray[np.int64]: ...
    def body(self, i: int) -> MinorBody: ...

def in_field(t: Union[Time, ArrayLike], ra: Optional[ArrayLike] = ..., dec: Optional[ArrayLike] = ...,
             radius: Optional[ArrayLike] = ..., site: Optional[Site] = ..., *, index: FieldIndex,
             polygon: Optional[Sequence[Any]] = ..., duration: ArrayLike = ...,
             deltat: Optional[float] = ..., mag_limit: Optional[float] = ..., ephemeris: Optional[Ephemeris] = ...,
             threads: int = ..., model: Model = ..., errors: Literal["raise", "skip"] = ...) -> dict[str, Any]: ...
