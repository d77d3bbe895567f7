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
from ._time import Time, times_as_astropy

__all__ = ["SolarEclipse", "LocalEclipse", "solar_eclipses", "local_solar_eclipses", "transits"]

class SolarEclipse(namedtuple("SolarEclipse", "kind central greatest lat lon magnitude gamma delta_t",
                              module="telva.almanac")):
    """One solar eclipse over the whole Earth.

    Parameters
    ----------
    kind : str
        "partial", "annular", "total" or "hybrid".
    central : bool
        Whether the shadow's axis meets the Earth.
    greatest : Time
        Greatest eclipse: the axis nearest the Earth's centre (an astropy Time with
        as_astropy=True).
    lat, lon : float
        The place of greatest eclipse, degrees: where the axis meets the Earth, or the point of
        the Earth nearest it.
    magnitude : float
        The fraction of the Sun's diameter covered there, or under the umbra or antumbra the
        ratio of the Moon's apparent diameter to the Sun's.
    gamma : float
        The axis's least distance from the Earth's centre in equatorial radii, north positive.
    delta_t : float
        TT - UT1, seconds, used for the place.
    """
    __slots__ = ()


class LocalEclipse(namedtuple("LocalEclipse", "kind visible c1 c2 maximum c3 c4 altitudes magnitude obscuration "
                                              "separation delta_t", module="telva.almanac")):
    """A disk over the Sun's from one place: a local solar eclipse or a transit.

    Parameters
    ----------
    kind : str
        "partial", "annular" or "total"; a transit is "annular" when the planet lies wholly on
        the Sun between c2 and c3.
    visible : bool
        The Sun's centre above the horizon at c1, at maximum or at c4 (a geocentric transit:
        True).
    c1, c2, maximum, c3, c4 : Time or None
        The contacts (None for a contact not made; astropy Times with as_astropy=True).
    altitudes : dict
        The Sun's refracted altitude (degrees) at each contact, by the names above (None where
        there is no contact or no site).
    magnitude, obscuration : float
        At maximum: the magnitude, and the fraction of the Sun's area covered.
    separation : float
        The angle between the centres at maximum, arcseconds.
    delta_t : float
        TT - UT1, seconds.
    """
    __slots__ = ()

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


@times_as_astropy
def solar_eclipses(start, end, *, radii=None, ephemeris=None, model="iau1976"):
    """The solar eclipses whose greatest eclipse lies between start and end, over the whole Earth.

    The Moon's shadow on the geocentric apparent places (the Earth the library's ellipsoid).

    Parameters
    ----------
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    radii : sequence of 3 float, optional
        (sun, moon, moon_inner) in km; None: 695990, 1738.09, 1736.66 (the last for the umbra).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of SolarEclipse
        In time order.

    Raises
    ------
    ValueError
        start not before end, or radii not positive with the Sun's the largest.
    EphemerisRangeError
        Places outside the ephemeris.

    Examples
    --------
    >>> import telva
    >>> for e in telva.almanac.solar_eclipses("2024-01-01", "2025-01-01"):
    ...     print(e.kind, e.greatest.iso(), round(e.magnitude, 4))
    """
    code = _args.model(model)
    a, b = _window(start, end)
    status, found = _telva.solar_eclipses(_ephemeris(ephemeris)._context, a, b, _radii(radii), code)
    _checked(status, a - 0.25, b + 0.25, " and the radii positive, the Sun's the largest")
    return [SolarEclipse(_telva.solar_eclipse_name(k), bool(central), Time.tt(tt1 + g), lat, lon, mag, gamma, dt)
            for k, central, tt1, g, lat, lon, mag, gamma, dt in found]


@times_as_astropy
def local_solar_eclipses(site, start, end, *, radii=None, ephemeris=None, model="iau1976"):
    """The solar eclipses seen from a site whose maximum lies between start and end.

    With their contacts, the Sun's altitude at each (refracted by the site's weather), the
    magnitude and obscuration; those while the Sun is below the horizon too, with visible
    False.

    Parameters
    ----------
    site : Site
        A telva.Site.
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    radii : sequence of 3 float, optional
        (sun, moon, moon_inner) in km; None: the library's.
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of LocalEclipse
        In time order.

    Raises
    ------
    ValueError
        start not before end, or radii not positive with the Sun's the largest.
    EphemerisRangeError
        Places outside the ephemeris, or TT - UT1 unknown.

    Examples
    --------
    >>> import telva
    >>> site = telva.Site(32.78, -96.80)
    >>> e, = telva.almanac.local_solar_eclipses(site, "2024-04-01", "2024-05-01")
    >>> e.kind, e.c2.iso(), e.altitudes["c2"], e.obscuration
    """
    s = _args.required_site(site)
    code = _args.model(model)
    a, b = _window(start, end)
    status, found = _telva.local_solar_eclipses(_ephemeris(ephemeris)._context, s._values(), a, b, _radii(radii), code)
    _checked(status, a - 0.25, b + 0.25, " and the radii positive, the Sun's the largest")
    return _local(found)


@times_as_astropy
def transits(body, start, end, *, site=None, radii=None, ephemeris=None, model="iau1976"):
    """The transits of Mercury or Venus over the Sun whose maximum lies between start and end.

    From the geocentre or a site, with their contacts: c1, c2 (the planet wholly on the Sun),
    maximum (the least separation), c3, c4.

    Parameters
    ----------
    body : str or int
        "mercury" or "venus" (or body number 1, 2).
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    site : Site, optional
        A telva.Site; None: from the geocentre.
    radii : sequence of 3 float, optional
        (sun, planet, planet) in km; None: the library's.
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of LocalEclipse
        In time order.

    Raises
    ------
    ValueError
        A body other than Mercury or Venus, start not before end, or radii not positive with
        the Sun's the largest.
    EphemerisRangeError
        Places outside the ephemeris.

    Examples
    --------
    >>> import telva
    >>> telva.almanac.transits("mercury", "2019-01-01", "2020-01-01")
    """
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
