"""Solar eclipses and transits of telva.almanac (telva_almanac.h): the Moon's or a planet's
disk over the Sun's, over the whole Earth or seen from a site.

    >>> import telva
    >>> telva.almanac.solar_eclipses("2024-01-01", "2025-01-01")
    >>> site = telva.Site(32.78, -96.80)   # Dallas
    >>> e, = telva.almanac.local_solar_eclipses(site, "2024-04-01", "2024-05-01")
    >>> e.kind, e.c2.iso(), e.altitudes["c2"], e.obscuration
    >>> telva.almanac.transits("mercury", "2019-01-01", "2020-01-01", site=site)
"""
import math
from collections import namedtuple

from . import _args, _telva
from ._ephem import EphemerisRangeError, _ephemeris
from ._time import Time

__all__ = ["SolarEclipse", "LocalEclipse", "solar_eclipses", "local_solar_eclipses", "transits"]

#: One solar eclipse over the whole Earth: its kind ("partial", "annular", "total",
#: "hybrid"); central (the shadow's axis meets the Earth); greatest (a telva.Time: the axis
#: nearest the Earth's centre); lat and lon (degrees) of the place of greatest eclipse (where
#: the axis meets the Earth, or the point of the Earth nearest it); the magnitude there (the
#: fraction of the Sun's diameter covered, or under the umbra or antumbra the ratio of the
#: Moon's apparent diameter to the Sun's); gamma (the axis's least distance from the Earth's
#: centre in equatorial radii, north positive); delta_t (TT - UT1, seconds, used for the
#: place).
SolarEclipse = namedtuple("SolarEclipse", "kind central greatest lat lon magnitude gamma delta_t",
                          module="telva.almanac")

#: A disk over the Sun's from one place (a local solar eclipse, a transit): its kind
#: ("partial", "annular", "total"; a transit is "annular" when the planet lies wholly on the
#: Sun between c2 and c3); visible (the Sun's centre above the horizon at c1, at maximum or at
#: c4; a geocentric transit: True); the contacts c1, c2, maximum, c3, c4 (telva.Time, None for
#: a contact not made); altitudes, the Sun's refracted altitude (degrees) at each, a dict by
#: those names (None where there is no contact or no site); the magnitude and the obscuration
#: (fraction of the Sun's area covered) at maximum; separation, the angle between the centres
#: at maximum (arcseconds); delta_t (TT - UT1, seconds).
LocalEclipse = namedtuple("LocalEclipse", "kind visible c1 c2 maximum c3 c4 altitudes magnitude obscuration "
                                          "separation delta_t", module="telva.almanac")

_CONTACTS = ("c1", "c2", "maximum", "c3", "c4")


def _window(start, end):
    a, b = (Time(t) for t in (start, end))
    if a.shape != () or b.shape != ():
        raise ValueError("start and end must be single instants")
    return float(a.tt), float(b.tt)


def _radii(radii):
    if radii is None:
        return None
    values = tuple(float(r) for r in radii)
    if len(values) != 3:
        raise ValueError("radii must be (sun, body, body_inner) in km")
    return values


def _checked(status, a, b, what):
    if status == _telva.ALMANAC_NO_MEMORY:
        raise MemoryError("almanac: out of memory")
    if status == _telva.ALMANAC_PLACE_FAILED:
        raise EphemerisRangeError(f"places between TT {a} and {b} are outside the ephemeris (or TT - UT1 is unknown)")
    if status == _telva.ALMANAC_BAD_ARGUMENT:
        raise ValueError(f"almanac: start must be before end{what}")


def _local(found, geocentric=False):
    out = []
    for kind, visible, tt1, contacts, altitudes, magnitude, obscuration, separation, delta_t in found:
        times = [None if math.isnan(c) else Time.tt(tt1 + c) for c in contacts]
        alts = {n: (None if math.isnan(h) else h) for n, h in zip(_CONTACTS, altitudes)}
        out.append(LocalEclipse(_telva.solar_eclipse_name(kind), bool(visible), *times, alts, magnitude,
                                obscuration, separation, delta_t))
    return out


def solar_eclipses(start, end, *, radii=None, ephemeris=None, model="iau1976"):
    """The solar eclipses whose greatest eclipse lies between start and end, over the whole
    Earth: the Moon's shadow on the geocentric apparent places (the Earth the library's
    ellipsoid).  radii: (sun, moon, moon_inner) in km (None: 695990, 1738.09, 1736.66, the
    last for the umbra)."""
    code = _args.model(model)
    a, b = _window(start, end)
    status, found = _telva.solar_eclipses(_ephemeris(ephemeris)._context, a, b, _radii(radii), code)
    _checked(status, a - 0.25, b + 0.25, " and the radii positive, the Sun's the largest")
    return [SolarEclipse(_telva.solar_eclipse_name(k), bool(central), Time.tt(tt1 + g), lat, lon, mag, gamma, dt)
            for k, central, tt1, g, lat, lon, mag, gamma, dt in found]


def local_solar_eclipses(site, start, end, *, radii=None, ephemeris=None, model="iau1976"):
    """The solar eclipses seen from site (a telva.Site) whose maximum lies between start and
    end, with their contacts, the Sun's altitude at each (refracted by the site's weather),
    the magnitude and obscuration; those while the Sun is below the horizon too, with visible
    False."""
    s = _args.required_site(site)
    code = _args.model(model)
    a, b = _window(start, end)
    status, found = _telva.local_solar_eclipses(_ephemeris(ephemeris)._context, s._values(), a, b, _radii(radii), code)
    _checked(status, a - 0.25, b + 0.25, " and the radii positive, the Sun's the largest")
    return _local(found)


def transits(body, start, end, *, site=None, radii=None, ephemeris=None, model="iau1976"):
    """The transits of Mercury or Venus over the Sun whose maximum lies between start and end,
    from the geocentre or a site (a telva.Site), with their contacts: c1, c2 (the planet wholly
    on the Sun), maximum (the least separation), c3, c4.  radii: (sun, planet, planet) km."""
    number = _args.body_number(body)
    if number not in (1, 2):
        raise ValueError(f"body must be Mercury or Venus, not {body!r}")
    s = _args.site(site)
    code = _args.model(model)
    a, b = _window(start, end)
    status, found = _telva.transits(_ephemeris(ephemeris)._context, number, None if s is None else s._values(), a, b,
                                    _radii(radii), code)
    _checked(status, a - 0.6, b + 0.6, " and the radii positive, the Sun's the largest")
    return _local(found)


for _name in __all__:
    globals()[_name].__module__ = "telva.almanac"
del _name
