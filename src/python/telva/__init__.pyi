# Type stub of the telva package: places on numpy arrays.
from typing import Literal, Optional, Tuple, Union
import os

import numpy as np
import numpy.typing as npt

Kind = Literal["astrometric", "virtual", "apparent", "topocentric", "local"]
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

def star_places(tt: ArrayLike, ra: ArrayLike, dec: ArrayLike, pm_ra: ArrayLike = ...,
                pm_dec: ArrayLike = ..., parallax: ArrayLike = ..., rv: ArrayLike = ..., *,
                kind: Kind = ..., site: Optional[Site] = ..., deltat: Optional[ArrayLike] = ...,
                ephemeris: Optional[Ephemeris] = ..., threads: int = ...,
                errors: Errors = ...) -> Tuple[Out, Out]: ...

def body_places(tt: ArrayLike, body: Union[BodyName, str, int], *, kind: Kind = ...,
                site: Optional[Site] = ..., deltat: Optional[ArrayLike] = ...,
                ephemeris: Optional[Ephemeris] = ..., threads: int = ...,
                errors: Errors = ...) -> Tuple[Out, Out, Out]: ...

def horizon(tt: ArrayLike, deltat: ArrayLike, site: Site, ra: ArrayLike, dec: ArrayLike, *,
            refraction: Refraction = ..., xp: float = ..., yp: float = ...,
            threads: int = ...) -> Tuple[Out, Out, Out, Out]: ...
