# Type stub of telva.almanac.  The searches that are also public as telva.NAME are the package
# stub's (re-exported here); the solar eclipses and transits are the almanac's own.
from typing import NamedTuple, Optional, Sequence, Union

from . import (AlmanacEvent as AlmanacEvent, LunarEclipse as LunarEclipse, conjunctions as conjunctions,
               greatest_elongations as greatest_elongations, lunar_eclipses as lunar_eclipses,
               moon_apsides as moon_apsides, moon_phases as moon_phases, seasons as seasons)
from . import BodyName, Catalog, Ephemeris, MinorBody, Model, Site, Time, TimeLike

# The instants are telva.Time, astropy Times with as_astropy=True.
class SolarEclipse(NamedTuple):
    kind: str
    central: bool
    greatest: Time
    lat: float
    lon: float
    magnitude: float
    gamma: float
    delta_t: float

class LocalEclipse(NamedTuple):
    kind: str
    visible: bool
    c1: Optional[Time]
    c2: Optional[Time]
    maximum: Time
    c3: Optional[Time]
    c4: Optional[Time]
    altitudes: dict[str, Optional[float]]
    magnitude: float
    obscuration: float
    separation: float
    delta_t: float

def solar_eclipses(start: TimeLike, end: TimeLike, *, radii: Optional[Sequence[float]] = ...,
                   ephemeris: Optional[Ephemeris] = ..., model: Model = ...,
                   as_astropy: bool = ...) -> list[SolarEclipse]: ...
def local_solar_eclipses(site: Site, start: TimeLike, end: TimeLike, *, radii: Optional[Sequence[float]] = ...,
                         ephemeris: Optional[Ephemeris] = ..., model: Model = ...,
                         as_astropy: bool = ...) -> list[LocalEclipse]: ...
def transits(body: Union[BodyName, str, int], start: TimeLike, end: TimeLike, *, site: Optional[Site] = ...,
             radii: Optional[Sequence[float]] = ..., ephemeris: Optional[Ephemeris] = ..., model: Model = ...,
             as_astropy: bool = ...) -> list[LocalEclipse]: ...

# Stationary points, the Moon's nodes, perihelia and aphelia, least separations, occultations.
Target = Union[BodyName, str, int, MinorBody, Catalog, Sequence[float]]

def stationary_points(body: Union[BodyName, str, int], start: TimeLike, end: TimeLike, *,
                      ephemeris: Optional[Ephemeris] = ..., model: Model = ...,
                      as_astropy: bool = ...) -> list[AlmanacEvent]: ...
def moon_nodes(start: TimeLike, end: TimeLike, *, ephemeris: Optional[Ephemeris] = ..., model: Model = ...,
               as_astropy: bool = ...) -> list[AlmanacEvent]: ...
def planet_apsides(body: Union[BodyName, str, int], start: TimeLike, end: TimeLike, *,
                   ephemeris: Optional[Ephemeris] = ..., model: Model = ...,
                   as_astropy: bool = ...) -> list[AlmanacEvent]: ...
def least_separations(first: Union[BodyName, str, int, MinorBody], second: Target, start: TimeLike, end: TimeLike,
                      *, within: Optional[float] = ..., ephemeris: Optional[Ephemeris] = ..., model: Model = ...,
                      as_astropy: bool = ...) -> list[AlmanacEvent]: ...

class Contact(NamedTuple):
    time: Time
    angle: float
    limb: str
    altitude: float

class Occultation(NamedTuple):
    disappearance: Contact
    reappearance: Contact
    greatest: Time
    depth: float
    fraction: float

def occultations(target: Target, site: Site, start: TimeLike, end: TimeLike, *, deltat: Optional[float] = ...,
                 ephemeris: Optional[Ephemeris] = ..., model: Model = ...,
                 as_astropy: bool = ...) -> list[Occultation]: ...
