"""The almanac: phases of the Moon, equinoxes and solstices, conjunctions and oppositions of
the planets, greatest elongations of Mercury and Venus, the Moon's perigee and apogee and its
nodes, the planets' stationary points, perihelia and aphelia, least separations of two bodies
or of a body and a star (telva_almanac.h); lunar eclipses with their contacts and magnitudes;
occultations of stars and planets by the Moon seen from a site.

    >>> import telva
    >>> for e in telva.almanac.moon_phases("2025-01-01", "2025-02-01"):
    ...     print(e.kind, e.time.iso(), round(e.fraction, 4))
    >>> telva.almanac.seasons(telva.Time.utc(2025, 1, 1), telva.Time.utc(2026, 1, 1))
    >>> telva.almanac.conjunctions("mars", "2025-01-01", "2028-01-01")
    >>> telva.almanac.lunar_eclipses("2025-01-01", "2026-01-01", shadow="danjon")

Every search takes two instants (telva.Time, or what telva.Time takes: ISO-8601 text, a
datetime with a zone, a datetime64, numbers as TT Julian dates) and gives the events between
them in time order.  The places are the apparent geocentric places of the ephemeris (a
telva.Ephemeris; None: the package's default one), on the ecliptic of date, in the model
profile model ("iau1976", the default, or "iau2006"), each time found to 1 ms of TT.
"""
from collections import namedtuple

from . import _args, _telva
from ._ephem import EphemerisRangeError, _ephemeris
from ._time import Time, times_as_astropy

__all__ = ["AlmanacEvent", "moon_phases", "seasons", "conjunctions", "greatest_elongations", "moon_apsides",
           "LunarEclipse", "lunar_eclipses"]


#: One event: its kind ("new moon", "first quarter", "full moon", "last quarter", "March
#: equinox", "June solstice", "September equinox", "December solstice", "conjunction",
#: "inferior conjunction", "opposition", "greatest eastern elongation", "greatest western
#: elongation", "perigee", "apogee", "stationary (retrograde)", "stationary (direct)",
#: "ascending node", "descending node", "perihelion", "aphelion", "least separation"), its
#: instant (a telva.Time), the quantity that defines it (``angle``: degrees, the Moon's or the
#: planet's apparent ecliptic longitude less the Sun's, the Sun's longitude for seasons, the
#: elongation from the Sun, the planet's longitude at a station, the Moon's at a node, the
#: separation of a least separation; for perigee and apogee the Moon's geocentric distance in
#: km, for perihelion and aphelion the planet's heliocentric distance in au) and the
#: illuminated fraction of the body's disk (0 for seasons, perihelia and aphelia).
class AlmanacEvent(namedtuple("AlmanacEvent", "kind time angle fraction", module="telva.almanac")):
    """One almanac event.

    Parameters
    ----------
    kind : str
        "new moon", "first quarter", "full moon", "last quarter", "March equinox", "June
        solstice", "September equinox", "December solstice", "conjunction", "inferior
        conjunction", "opposition", "greatest eastern elongation", "greatest western
        elongation", "perigee", "apogee", "stationary (retrograde)", "stationary (direct)",
        "ascending node", "descending node", "perihelion", "aphelion" or "least separation".
    time : Time
        Its instant (an astropy Time with as_astropy=True).
    angle : float
        The quantity that defines it: degrees, the Moon's or the planet's apparent ecliptic
        longitude less the Sun's, the Sun's longitude for seasons, the elongation from the Sun,
        the planet's longitude at a station, the Moon's at a node, the separation of a least
        separation; for perigee and apogee the Moon's geocentric distance in km, for perihelion
        and aphelion the planet's heliocentric distance in au.
    fraction : float
        The illuminated fraction of the body's disk (0 for seasons, perihelia and aphelia).
    """
    __slots__ = ()

    @property
    def tt(self):
        """The event's TT Julian date."""
        t = self.time
        return float(t.tt) if isinstance(t, Time) else float(t.tt.jd)  # an astropy Time (as_astropy=True)


def _window(start, end):
    a, b = (Time(t) for t in (start, end))
    if a.shape != () or b.shape != ():
        raise ValueError("start and end must be single instants")
    return float(a.tt), float(b.tt)


def _search(search, start, end, ephemeris, model, *body):
    code = _args.model(model)
    a, b = _window(start, end)
    status, found = search(_ephemeris(ephemeris)._context, *body, a, b, code)
    if status == _telva.ALMANAC_NO_MEMORY:
        raise MemoryError("almanac: out of memory")
    if status == _telva.ALMANAC_PLACE_FAILED:
        raise EphemerisRangeError(f"places between TT {a} and {b} are outside the ephemeris")
    if status == _telva.ALMANAC_BAD_ARGUMENT:
        raise ValueError("almanac: start must be before end" + (" and the body a planet of the search" if body else ""))
    return [AlmanacEvent(_telva.almanac_name(k), Time.tt(tt1 + tt2), angle, fraction)
            for k, tt1, tt2, angle, fraction in found]


def moon_phases(start, end, *, ephemeris=None, model="iau1976"):
    """New moons, first quarters, full moons and last quarters between start and end.

    The Moon's apparent geocentric ecliptic longitude less the Sun's at 0, 90, 180 and 270
    degrees, each with the Moon's illuminated fraction.

    Parameters
    ----------
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.

    Examples
    --------
    >>> import telva
    >>> for e in telva.moon_phases("2025-01-01", "2025-02-01"):
    ...     print(e.kind, e.time.iso(), round(e.fraction, 4))
    """
    return _search(_telva.moon_phases, start, end, ephemeris, model)


def seasons(start, end, *, ephemeris=None, model="iau1976"):
    """March equinoxes, June solstices, September equinoxes and December solstices.

    The Sun's apparent geocentric ecliptic longitude of date at 0, 90, 180 and 270 degrees.

    Parameters
    ----------
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.
    """
    return _search(_telva.seasons, start, end, ephemeris, model)


def _planet(body, inner=False):
    number = _args.body_number(body)
    allowed = (1, 2) if inner else (1, 2, 4, 5, 6, 7, 8, 9)
    if number not in allowed:
        raise ValueError(f"body must be {'Mercury or Venus' if inner else 'a planet other than the Earth'}, not {body!r}")
    return number


def conjunctions(body, start, end, *, ephemeris=None, model="iau1976"):
    """Conjunctions with the Sun and oppositions of a planet between start and end.

    Its apparent geocentric ecliptic longitude less the Sun's at 0 and 180 degrees.  Mercury
    and Venus have inferior conjunctions and (superior) conjunctions, no oppositions.

    Parameters
    ----------
    body : str or int
        A planet ("mercury" ... "pluto", not the Earth).
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.
    """
    return _search(_telva.planet_conjunctions, start, end, ephemeris, model, _planet(body))


def greatest_elongations(body, start, end, *, ephemeris=None, model="iau1976"):
    """Greatest eastern (evening) and western (morning) elongations of Mercury or Venus.

    The largest angles between their apparent places and the Sun's between start and end.

    Parameters
    ----------
    body : str or int
        Mercury or Venus.
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.
    """
    return _search(_telva.greatest_elongations, start, end, ephemeris, model, _planet(body, inner=True))


def moon_apsides(start, end, *, ephemeris=None, model="iau1976"):
    """The Moon's perigees and apogees between start and end.

    The least and greatest values of its geocentric distance (``angle`` is the distance, km).

    Parameters
    ----------
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.
    """
    return _search(_telva.moon_apsides, start, end, ephemeris, model)


#: One lunar eclipse: its kind ("penumbral", "partial", "total"); its greatest phase (a
#: telva.Time: the least angle between the Moon's centre and the shadow's axis); the contacts
#: p1 (penumbra), u1 (umbra), u2 (inner), u3, u4, p4 as telva.Time, None where the eclipse has
#: none; the umbral and penumbral magnitudes at greatest (the fraction of the Moon's diameter
#: inside the umbra, the penumbra; negative outside); gamma, the angle at greatest (degrees).
class LunarEclipse(namedtuple("LunarEclipse", "kind greatest p1 u1 u2 u3 u4 p4 umbral_magnitude "
                                              "penumbral_magnitude gamma", module="telva.almanac")):
    """One lunar eclipse.

    Parameters
    ----------
    kind : str
        "penumbral", "partial" or "total".
    greatest : Time
        Its greatest phase: the least angle between the Moon's centre and the shadow's axis (an
        astropy Time with as_astropy=True, as the contacts).
    p1, u1, u2, u3, u4, p4 : Time or None
        The contacts: p1 (penumbra), u1 (umbra), u2 (inner), u3, u4, p4; None where the eclipse
        has none.
    umbral_magnitude, penumbral_magnitude : float
        At greatest: the fraction of the Moon's diameter inside the umbra, the penumbra
        (negative outside).
    gamma : float
        The angle at greatest, degrees.
    """
    __slots__ = ()


_SHADOWS = {"chauvenet": _telva.SHADOW_CHAUVENET, "danjon": _telva.SHADOW_DANJON}


def lunar_eclipses(start, end, *, shadow="chauvenet", ephemeris=None, model="iau1976"):
    """The lunar eclipses whose greatest phase lies between start and end.

    With their contacts and magnitudes.  The shadow's axis lies opposite the Sun's apparent
    geocentric place, the Moon at its apparent place.  The places of half a day before start
    and after end are computed too (the full moons about the window).

    Parameters
    ----------
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    shadow : {'chauvenet', 'danjon'}, optional
        The enlargement of the Earth's shadow by its atmosphere: "chauvenet" (2 % of its radii,
        the default) or "danjon" (1/85 of the Earth's radius).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of LunarEclipse
        In time order.
    """
    if shadow not in _SHADOWS:
        raise ValueError(f"shadow must be 'chauvenet' or 'danjon', not {shadow!r}")
    code = _args.model(model)
    a, b = _window(start, end)
    status, found = _telva.lunar_eclipses(_ephemeris(ephemeris)._context, a, b, _SHADOWS[shadow], code)
    if status == _telva.ALMANAC_NO_MEMORY:
        raise MemoryError("almanac: out of memory")
    if status == _telva.ALMANAC_PLACE_FAILED:
        raise EphemerisRangeError(f"places between TT {a - 0.5} and {b + 0.5} are outside the ephemeris")
    if status == _telva.ALMANAC_BAD_ARGUMENT:
        raise ValueError("almanac: start must be before end")

    def when(tt1, t):
        return None if t != t else Time.tt(tt1 + t)

    return [LunarEclipse(_telva.eclipse_name(k), Time.tt(tt1 + g), *(when(tt1, c) for c in contacts), um, pm, gamma)
            for k, tt1, g, contacts, um, pm, gamma in found]


__all__ += ["stationary_points", "moon_nodes", "planet_apsides", "least_separations", "Occultation",
            "Contact", "occultations"]


def stationary_points(body, start, end, *, ephemeris=None, model="iau1976"):
    """The stationary points of a planet between start and end.

    Where its apparent geocentric ecliptic longitude of date stops growing ("stationary
    (retrograde)") or stops falling ("stationary (direct)"), to 1 s; ``angle`` is the longitude
    (degrees), ``fraction`` the planet's illuminated fraction.

    Parameters
    ----------
    body : str or int
        A planet, "mercury" ... "pluto" (not the Earth), or its body number.
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.
    """
    return _search(_telva.stationary_points, start, end, ephemeris, model, _planet(body))


def moon_nodes(start, end, *, ephemeris=None, model="iau1976"):
    """The Moon's ascending and descending nodes between start and end.

    Its apparent geocentric ecliptic latitude of date through zero ("ascending node"
    northward), to 1 ms; ``angle`` is the Moon's ecliptic longitude of date there.

    Parameters
    ----------
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.
    """
    return _search(_telva.moon_nodes, start, end, ephemeris, model)


def planet_apsides(body, start, end, *, ephemeris=None, model="iau1976"):
    """The perihelia and aphelia of a planet between start and end.

    The extremes of the distance between its centre (the system's barycentre from Mars on) and
    the Sun's, to 1 s; ``angle`` is the distance (AU), ``fraction`` 0.

    Parameters
    ----------
    body : str or int
        A planet, "mercury" ... "pluto", the Earth included as "earth" or 3.
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.
    """
    number = 3 if isinstance(body, str) and body.lower() == "earth" else body
    number = 3 if number == 3 else _args.body_number(number)
    if not 1 <= number <= 9:
        raise ValueError(f"body must be a planet, not {body!r}")
    return _search(_telva.planet_apsides, start, end, ephemeris, model, number)


def _target(target):
    """(body, star values) for the C search: a body's number or record and no star, or 0 and
    the star's six values (a bundled star's name, a one-star Catalog, or (ra, dec, ...))."""
    from ._catalogs import Catalog, is_star_name, star as named_star

    if callable(getattr(target, "_body_record", None)):
        return target._body_record(), []
    if isinstance(target, str) and is_star_name(target):
        return 0, [float(c[0]) for c in named_star(target).columns()]
    if isinstance(target, str):
        return _args.body_number(target), []
    if isinstance(target, Catalog):
        if len(target) != 1:
            raise ValueError("a Catalog target must hold one star")
        return 0, [float(c[0]) for c in target.columns()]
    if isinstance(target, (int,)) and not isinstance(target, bool):
        return _args.body_number(target), []
    return 0, _args.star(target)


def least_separations(first, second, start, end, *, within=None, ephemeris=None, model="iau1976"):
    """The least separations (conjunctions) of a body with another body or a star.

    Every minimum between start and end of the angle between their apparent geocentric
    places, to 1 s.  ``angle`` is the separation (degrees), ``fraction`` the first body's
    illuminated fraction.

    Parameters
    ----------
    first : str, int or MinorBody
        A body ("moon", "venus", a telva.MinorBody ...).
    second : str, int, MinorBody, Catalog or sequence of float
        A body or a star: a bundled star's name such as "Regulus", a one-star telva.Catalog, or
        (ra hours, dec degrees[, pm_ra, pm_dec, parallax, rv]).
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    within : float, optional
        Degrees: only the separations closer than that (None: all).
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of AlmanacEvent
        In time order.
    """
    a, _ = _target(first)
    if a == 0:
        raise ValueError("first must be a body, not a star")
    b, star = _target(second)
    found = _search(_telva.least_separations, start, end, ephemeris, model, a, b, star)
    return found if within is None else [e for e in found if e.angle < within]


#: A contact of an occultation: its instant (a telva.Time), the position angle of the contact
#: point on the Moon's limb (degrees from north through east), the limb ("bright" or
#: "dark") and the Moon's geometric topocentric altitude (degrees).
class Contact(namedtuple("Contact", "time angle limb altitude", module="telva.almanac")):
    """A contact of an occultation.

    Parameters
    ----------
    time : Time
        Its instant (an astropy Time with as_astropy=True).
    angle : float
        The position angle of the contact point on the Moon's limb, degrees from north through
        east.
    limb : str
        "bright" or "dark".
    altitude : float
        The Moon's geometric topocentric altitude, degrees.
    """
    __slots__ = ()


#: An occultation by the Moon: the disappearance and the reappearance (Contacts), the
#: instant of least separation (a telva.Time), the angle between the centres less the Moon's
#: semidiameter then (degrees, negative), and the Moon's illuminated fraction.
class Occultation(namedtuple("Occultation", "disappearance reappearance greatest depth fraction",
                             module="telva.almanac")):
    """An occultation by the Moon.

    Parameters
    ----------
    disappearance, reappearance : Contact
        The contacts.
    greatest : Time
        The instant of least separation (an astropy Time with as_astropy=True).
    depth : float
        The angle between the centres less the Moon's semidiameter then, degrees (negative).
    fraction : float
        The Moon's illuminated fraction.
    """
    __slots__ = ()


def occultations(target, site, start, end, *, deltat=None, ephemeris=None, model="iau1976"):
    """The occultations of a star or a planet by the Moon seen from a site.

    Those whose least separation lies between start and end.  The Moon is the sphere of
    0.2725076 Earth radii of 6378.1366 km; the site stands on the Earth ellipsoid of the model;
    the planet's own disk plays no part (its centre's contacts).  The places of half a day
    before start and after end are computed too.

    Parameters
    ----------
    target : str, int, MinorBody, Catalog or sequence of float
        As least_separations's second: a planet's name, a bundled star's name, a one-star
        telva.Catalog, (ra, dec, ...).
    site : Site
        A telva.Site.
    start, end : Time or time-like
        The window: telva.Time instants, or what telva.Time takes (ISO-8601 text, a datetime
        with a zone, a datetime64, an astropy Time, numbers as TT Julian dates).
    deltat : float, optional
        TT - UT1 (seconds) over the window; None: the library's at its middle.
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The model profile of the places.
    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.

    Returns
    -------
    list of Occultation
        In time order.
    """
    site = _args.required_site(site)
    code = _args.model(model)
    a, b = _window(start, end)
    number, star = _target(target)
    if number in (11, 3):
        raise ValueError("the Moon occults other bodies, not itself or the Earth")
    if deltat is None:
        deltat = float(Time.tt(0.5 * (a + b)).delta_t)
    status, found = _telva.occultations(_ephemeris(ephemeris)._context, number, star, list(site._values()),
                                        float(deltat), a, b, code)
    if status == _telva.ALMANAC_NO_MEMORY:
        raise MemoryError("almanac: out of memory")
    if status == _telva.ALMANAC_PLACE_FAILED:
        raise EphemerisRangeError(f"places between TT {a - 0.5} and {b + 0.5} are outside the ephemeris")
    if status == _telva.ALMANAC_BAD_ARGUMENT:
        raise ValueError("occultations: start must be before end, deltat finite")

    def contact(tt1, t, values):
        angle, limb, altitude = values
        return Contact(Time.tt(tt1 + t), angle, _telva.limb_name(limb), altitude)

    return [Occultation(contact(tt1, d, dv), contact(tt1, r, rv), Time.tt(tt1 + g), depth, fraction)
            for tt1, d, r, g, depth, dv, rv, fraction in found]


# as_astropy=True: the events' instants as astropy Times.
for _name in ("moon_phases", "seasons", "conjunctions", "greatest_elongations", "moon_apsides", "lunar_eclipses",
              "stationary_points", "moon_nodes", "planet_apsides", "least_separations", "occultations"):
    globals()[_name] = times_as_astropy(globals()[_name])
for _name in __all__:
    globals()[_name].__module__ = "telva.almanac"
del _name

# Solar eclipses and transits (_solar.py).
from ._solar import (LocalEclipse, SolarEclipse, local_solar_eclipses, solar_eclipses,  # noqa: E402
                     transits)
__all__ += ["SolarEclipse", "LocalEclipse", "solar_eclipses", "local_solar_eclipses", "transits"]
