"""What observers read beside a place: altitude, separations, elongation, phase, magnitude,
ecliptic and galactic coordinates, place vectors and constellations.  Arrays in, arrays out; angles in
degrees except right ascension (hours), distances in AU.
"""

import functools

import numpy as np

from . import _args, _telva
from ._ephem import _no_ephemeris_context
from ._places import horizon, star_places
from ._time import Time, tt_and_delta_t
from ._bodies import body_places, photometry, resolve  # any body, a minor body too

__all__ = ["altaz", "separation", "elongation", "phase", "magnitude", "ecliptic", "galactic",
           "vectors"]
_OWN_MASKS = ["constellation"]  # functions that take masked arrays themselves

# Mean obliquity of J2000.0 of the library's IAU 1976 model, arcseconds.
_OBLIQUITY_J2000_ARCSEC = 84381.448

# Galactic axes in the ICRS (columns: towards the galactic centre, towards l = 90 degrees, the
# north galactic pole), as the Hipparcos Catalogue defines them (ESA SP-1200, vol. 1, 1.5.3).
_GALACTIC_AXES = np.array([
    [-0.0548755604, +0.4941094279, -0.8676661490],
    [-0.8734370902, -0.4448296300, -0.1980763734],
    [-0.4838350155, +0.7469822445, +0.4559837762],
])


def _unit(ra_hours, dec_deg):
    ra_hours, dec_deg = _args.plain(ra_hours, "hourangle"), _args.plain(dec_deg, "deg")
    a = np.radians(np.asarray(ra_hours, dtype=np.float64) * 15.0)
    d = np.radians(np.asarray(dec_deg, dtype=np.float64))
    return np.stack(np.broadcast_arrays(np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)), axis=-1)


def _angles(v):
    x, y, z = v[..., 0], v[..., 1], v[..., 2]
    lon = np.degrees(np.arctan2(y, x)) % 360.0
    lat = np.degrees(np.arctan2(z, np.hypot(x, y)))
    return lon, lat


def _scalar(*arrays):
    out = tuple(float(a) if np.ndim(a) == 0 else a for a in arrays)
    return out if len(out) > 1 else out[0]


def _separation_of_places(ra1, dec1, ra2, dec2):
    """Angular separation in degrees between places (ra hours, dec degrees), accurate at every
    angle (the Vincenty form)."""
    ra1, dec1 = _args.plain(ra1, "hourangle"), _args.plain(dec1, "deg")
    ra2, dec2 = _args.plain(ra2, "hourangle"), _args.plain(dec2, "deg")
    a1 = np.radians(np.asarray(ra1, dtype=np.float64) * 15.0)
    a2 = np.radians(np.asarray(ra2, dtype=np.float64) * 15.0)
    d1 = np.radians(np.asarray(dec1, dtype=np.float64))
    d2 = np.radians(np.asarray(dec2, dtype=np.float64))
    da = a2 - a1
    num = np.hypot(np.cos(d2) * np.sin(da), np.cos(d1) * np.sin(d2) - np.sin(d1) * np.cos(d2) * np.cos(da))
    den = np.sin(d1) * np.sin(d2) + np.cos(d1) * np.cos(d2) * np.cos(da)
    return _scalar(np.degrees(np.arctan2(num, den)))


def _place_of(t, thing, kind, site, deltat, ephemeris, model):
    """(ra, dec) of a body or a bundled star's name at dates t, of the kind asked."""
    from ._catalogs import is_star_name

    if isinstance(thing, str) and is_star_name(thing):
        return star_places(t, thing, kind=kind, site=site, deltat=deltat, ephemeris=ephemeris, model=model)
    ra, dec, _ = body_places(t, thing, kind=kind, site=site, deltat=deltat, ephemeris=ephemeris, model=model)
    return ra, dec


def separation(ra1, dec1, ra2, dec2=None, *, kind="apparent", site=None, deltat=None,
               ephemeris=None, model="iau1976"):
    """Angular separation in degrees.

    separation(ra1, dec1, ra2, dec2): between places (ra hours, dec degrees), accurate at every
    angle (the Vincenty form).  separation(t, a, b): between two bodies or bundled stars at
    dates t, their places of the kind asked; masked dates come out masked.

    Parameters
    ----------
    ra1, dec1 : array_like or Quantity
        The first places, hours and degrees; in the form (t, a, b), the dates (a Time or TT
        Julian dates) and the first body.
    ra2 : array_like or Quantity
        The second places' right ascensions, hours; in the form (t, a, b) the second body (a
        planet's name or number, a telva.MinorBody, a star's name such as "Vega").
    dec2 : array_like or Quantity, optional
        The second places' declinations, degrees; None for the form (t, a, b).
    kind : str, optional
        "astrometric", "virtual", "apparent" (the default), "topocentric" or "local"; with
        model="iau2006" also "intermediate" and "topo_intermediate" (CIRS).
    site : Site, optional
        A telva.Site, needed by "topocentric", "local" and "topo_intermediate" (ignored by the
        others).
    deltat : float or array_like, optional
        TT - UT1, seconds (scalar, or an array broadcast against the dates), needed by the kinds
        that need a site; None with a Time takes the Time's.
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        "iau1976" (the default: IAU 1976 precession, IAU 1980 nutation) or "iau2006" (IAU
        2006/2000A precession-nutation, the CIO and the Earth rotation angle; the README
        compares the two).
    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.

    Returns
    -------
    separation : float, ndarray or Quantity
        Degrees.
    """
    if dec2 is not None:
        return _separation_of_places(ra1, dec1, ra2, dec2)
    t, a, b = ra1, dec1, ra2
    r1, d1 = _place_of(t, a, kind, site, deltat, ephemeris, model)
    r2, d2 = _place_of(t, b, kind, site, deltat, ephemeris, model)
    return _separation_of_places(np.ma.getdata(r1), np.ma.getdata(d1), np.ma.getdata(r2), np.ma.getdata(d2))


def altaz(t, site, ra, dec=None, *, refraction=None, deltat=None, xp=0.0, yp=0.0, threads=0,
          ephemeris=None, model="iau1976"):
    """Altitude and azimuth (degrees; azimuth from north through east).

    altaz(t, site, ra, dec): of topocentric places.  altaz(t, site, body): of a body or a
    bundled star, its topocentric place at t computed first.

    Parameters
    ----------
    t : Time or array_like
        A telva.Time, or TT Julian dates (masked arrays honoured).
    site : Site
        A telva.Site.
    ra : array_like, str, int or MinorBody
        Topocentric right ascensions, hours, on the true equator and equinox of date (as
        star_places and body_places give with kind="topocentric"); or a body or bundled star (a
        planet's name or number, a telva.MinorBody, "Vega").
    dec : array_like, optional
        Topocentric declinations, degrees; None with a body.
    refraction : {None, 'standard', 'site'}, optional
        None (no refraction, the default), "standard" (a standard atmosphere for the site's
        height) or "site" (the site's temperature and pressure).
    deltat : float or array_like, optional
        TT - UT1, seconds, with TT Julian dates; None with a Time takes the Time's.
    xp, yp : float, optional
        Polar motion, arcseconds (0 by default).
    threads : int, optional
        Worker threads; 0 (the default) uses the cores this process may run on as far as the
        work pays for them (never slower than 1); more than the cores count as the cores.
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    model : {'iau1976', 'iau2006'}, optional
        The profile of the places and of the turn to the horizon (as telva.horizon).
    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.

    Returns
    -------
    alt, az : float, ndarray or Quantity
        Degrees.

    Examples
    --------
    >>> import telva
    >>> site = telva.Site(52.0, 9.72, 60.0)
    >>> alt, az = telva.altaz(telva.Time.utc("2025-03-01T19:00Z"), site, "Jupiter")
    """
    if dec is None:
        _, dt = tt_and_delta_t(t, deltat)
        ra, dec = _place_of(t, ra, "topocentric", site, dt, ephemeris, model)
        ra, dec = np.ma.getdata(ra), np.ma.getdata(dec)
    zd, az, _, _ = horizon(t, deltat, site, ra, dec, refraction=refraction, xp=xp, yp=yp, threads=threads,
                           model=model)
    return _scalar(90.0 - np.asarray(zd), np.asarray(az))


def elongation(t, body, *, kind="apparent", site=None, deltat=None):
    """Elongation of a body from the Sun as seen from the Earth (or the site).

    The separation of the two places of the same kind.

    Parameters
    ----------
    t : Time or array_like
        A telva.Time, or TT Julian dates (masked arrays honoured).
    body : str, int or MinorBody
        A planet's name or number, "Sun", "Moon", or a telva.MinorBody.
    kind : str, optional
        "astrometric", "virtual", "apparent" (the default), "topocentric" or "local"; with
        model="iau2006" also "intermediate" and "topo_intermediate" (CIRS).
    site : Site, optional
        A telva.Site, needed by "topocentric", "local" and "topo_intermediate" (ignored by the
        others).
    deltat : float or array_like, optional
        TT - UT1, seconds (scalar, or an array broadcast against the dates), needed by the kinds
        that need a site; None with a Time takes the Time's.
    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.

    Returns
    -------
    elongation : float, ndarray or Quantity
        Degrees.
    """
    ra, dec, _ = body_places(t, body, kind=kind, site=site, deltat=deltat)
    sra, sdec, _ = body_places(t, "sun", kind=kind, site=site, deltat=deltat)
    return separation(ra, dec, sra, sdec)


def _phase_geometry(t, body):
    ra, dec, delta = body_places(t, body, kind="apparent")
    sra, sdec, big_r = body_places(t, "sun", kind="apparent")
    elong = np.radians(np.asarray(separation(ra, dec, sra, sdec), dtype=np.float64))
    delta = np.asarray(delta, dtype=np.float64)
    big_r = np.asarray(big_r, dtype=np.float64)
    # The body's distance from the Sun and the Sun-body-Earth angle from the triangle.
    r = np.sqrt(np.maximum(big_r ** 2 + delta ** 2 - 2.0 * big_r * delta * np.cos(elong), 0.0))
    cos_i = np.clip((r ** 2 + delta ** 2 - big_r ** 2) / (2.0 * r * delta), -1.0, 1.0)
    return np.degrees(np.arccos(cos_i)), r, delta, big_r


def phase(t, body):
    """Phase angle and illuminated fraction of the Moon, a planet or a minor body.

    From its apparent geocentric place and distance and the Sun's.

    Parameters
    ----------
    t : Time or array_like
        A telva.Time, or TT Julian dates (masked arrays honoured).
    body : str, int or MinorBody
        The Moon, a planet or a minor body (not the Sun).

    Returns
    -------
    angle : float or ndarray
        The phase angle, degrees.
    fraction : float or ndarray
        The illuminated fraction of the disk.

    Raises
    ------
    ValueError
        For the Sun.
    """
    if resolve(body).number == 10:
        raise ValueError("the Sun has no phase")
    i, _, _, _ = _phase_geometry(t, body)
    return _scalar(i, (1.0 + np.cos(np.radians(i))) / 2.0)


# Visual magnitude at unit distances as a polynomial in the phase angle i (degrees), from the
# Explanatory Supplement to the Astronomical Almanac (1992), table 7.3; Saturn without its
# rings, which add up to about -1 magnitude at their widest.
_MAGNITUDE = {
    1: (-0.42, 0.0380, -0.000273, 0.000002),
    2: (-4.40, 0.0009, 0.000239, -0.00000065),
    4: (-1.52, 0.016, 0.0, 0.0),
    5: (-9.40, 0.005, 0.0, 0.0),
    6: (-8.88, 0.044, 0.0, 0.0),
    7: (-7.19, 0.0, 0.0, 0.0),
    8: (-6.87, 0.0, 0.0, 0.0),
    9: (-1.00, 0.0, 0.0, 0.0),
}
_SUN_AT_1_AU = -26.74
_MOON_AT_MEAN_DISTANCE = -12.73  # full Moon at 384,400 km from the Earth and 1 AU from the Sun
_MOON_MEAN_DISTANCE_AU = 384400.0 / 149597870.691


def magnitude(t, body):
    """Visual magnitude of the Sun, the Moon, a planet or a minor body.

    The tabulated magnitude at unit distances and its phase law (Explanatory Supplement 1992;
    the Moon's phase law -12.73 + 0.026 abs(i) + 4e-9 i**4; Saturn's rings not included),
    scaled by the distances; a minor body's from its H, G (asteroids) or M1, K1 (comets).

    Parameters
    ----------
    t : Time or array_like
        A telva.Time, or TT Julian dates (masked arrays honoured).
    body : str, int or MinorBody
        A planet's name or number, "Sun", "Moon", or a telva.MinorBody.

    Returns
    -------
    float or ndarray
        The magnitude; NaN for a minor body without one.
    """
    target = resolve(body)
    if target.is_minor:
        return _scalar(photometry(t, body)[0])
    number = target.number
    if number == 10:
        _, _, big_r = body_places(t, "sun", kind="apparent")
        return _scalar(_SUN_AT_1_AU + 5.0 * np.log10(np.asarray(big_r, dtype=np.float64)))
    i, r, delta, _ = _phase_geometry(t, body)
    if number == 11:
        m = _MOON_AT_MEAN_DISTANCE + 0.026 * np.abs(i) + 4e-9 * i ** 4
        return _scalar(m + 5.0 * np.log10(r * delta / _MOON_MEAN_DISTANCE_AU))
    v0, c1, c2, c3 = _MAGNITUDE[number]
    return _scalar(v0 + 5.0 * np.log10(r * delta) + c1 * i + c2 * i ** 2 + c3 * i ** 3)


def ecliptic(ra, dec, t=None, *, true_obliquity=False):
    """Ecliptic longitude and latitude of places.

    Without t the places are taken on the mean equator and equinox of J2000.0 (astrometric,
    virtual and local places) and the ecliptic is that of J2000.0; with t they are taken on
    the equator and equinox of date (apparent and topocentric places) and the ecliptic is the
    mean one of date (the library's IAU 1976 obliquity), or the true one.

    Parameters
    ----------
    ra, dec : array_like or Quantity
        Places, hours and degrees.
    t : Time or array_like, optional
        A Time or TT Julian dates: the equinox and ecliptic of date.
    true_obliquity : bool, optional
        With t, the true obliquity of date instead of the mean one.
    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.

    Returns
    -------
    lon, lat : float, ndarray or Quantity
        Degrees.
    """
    v = _unit(ra, dec)
    if t is None:
        eps = np.radians(_OBLIQUITY_J2000_ARCSEC / 3600.0)
    else:
        tdb = Time(t).tdb
        mobl, tobl, _, _, _ = _telva.earth_tilt(_no_ephemeris_context(), np.asarray(tdb, dtype=np.float64).reshape(-1))
        eps = np.radians((tobl if true_obliquity else mobl).reshape(np.shape(tdb)))
    ce, se = np.cos(eps), np.sin(eps)
    x = v[..., 0]
    y = ce * v[..., 1] + se * v[..., 2]
    z = -se * v[..., 1] + ce * v[..., 2]
    lon, lat = _angles(np.stack([x, y, z], axis=-1))
    return _scalar(lon, lat)


def galactic(ra, dec):
    """Galactic longitude and latitude of places on the ICRS.

    Parameters
    ----------
    ra, dec : array_like or Quantity
        Places on the library's mean equator and equinox of J2000.0 (astrometric places, catalog
        positions), hours and degrees.
    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.

    Returns
    -------
    l, b : float, ndarray or Quantity
        Degrees.
    """
    v = _unit(ra, dec) @ _GALACTIC_AXES
    lon, lat = _angles(v)
    return _scalar(lon, lat)


def vectors(ra, dec, distance=1.0):
    """Cartesian vectors of places.

    Parameters
    ----------
    ra, dec : array_like or Quantity
        Hours and degrees.
    distance : array_like, optional
        Along the direction: AU by default, any unit.

    Returns
    -------
    ndarray
        Shape (..., 3).
    """
    return _unit(ra, dec) * np.asarray(distance, dtype=np.float64)[..., None]


def constellation(ra, dec, *, errors="raise"):
    """IAU abbreviations ("Ori") of the constellations of places on the ICRS.

    The place is precessed to B1875.0 (IAU 1976) and looked up among the IAU boundaries there
    (telva_constellation of telva_sky.h).  A masked element comes out masked (its data "").

    Parameters
    ----------
    ra, dec : array_like or Quantity
        Places on the library's mean equator and equinox of J2000.0, hours and degrees, numbers
        or arrays (broadcast).
    errors : {'raise', 'nan'}, optional
        "raise": ValueError for a place that is none (NaN, dec outside [-90, 90] degrees, ra
        outside [-24, 24] hours, which is most likely degrees); "nan": "" there.

    Returns
    -------
    str or ndarray of str
        A str for scalars.
    """
    _args.errors(errors)
    ra, dec = _args.plain(ra, "hourangle"), _args.plain(dec, "deg")
    ra, ra_mask = _args.masked(ra)
    dec, dec_mask = _args.masked(dec)
    a, d = np.broadcast_arrays(np.asarray(ra, dtype=np.float64), np.asarray(dec, dtype=np.float64))
    shape = a.shape
    masks = [np.broadcast_to(m, shape) for m in (ra_mask, dec_mask) if m is not None]
    mask = np.logical_or.reduce(masks) if masks else None
    a, d = a.reshape(-1), d.reshape(-1)
    index = _telva.constellation(np.ascontiguousarray(a), np.ascontiguousarray(d))
    with np.errstate(invalid="ignore"):
        bad = (index < 0) | ~(np.abs(a) <= _args.RA_LIMIT_HOURS)
    if mask is not None:
        bad &= ~mask.reshape(-1)
    if errors == "raise" and bad.any():
        i = int(np.flatnonzero(bad)[0])
        where = f" (element {i})" if a.size > 1 else ""
        if not np.isfinite(a[i]) or not np.isfinite(d[i]):
            raise ValueError(f"constellation: ra {float(a[i])!r} h, dec {float(d[i])!r} deg is no place{where}")
        raise ValueError("constellation: " + _args.column_outside(float(a[i]), float(d[i])) + where)
    names = np.array(_abbreviations() + [""])[np.where(bad, -1, index)]
    if mask is not None:
        names = np.where(mask.reshape(-1), "", names)
        out = np.ma.masked_array(names.reshape(shape), mask=mask.copy())
        return out[()] if shape == () else out
    return str(names[0]) if shape == () else names.reshape(shape)


@functools.lru_cache(maxsize=None)
def _abbreviations_tuple():
    return tuple(_telva.constellation_abbreviations())


def _abbreviations():
    return list(_abbreviations_tuple())


def _keeps_masks(fn):
    """fn with masked arguments honoured: a masked element of a masked array (or a masked
    instant of a Time) is computed from a stand-in and comes out masked (its data NaN) in every
    result, as in the place functions."""

    @functools.wraps(fn)
    def call(*args, **kwargs):
        masks, given = [], []
        for a in args:
            if isinstance(a, Time):
                masks.append(a._given_mask())
                given.append(a)
                continue
            data, mask = _args.masked(a)
            if mask is not None:
                # A stand-in that the function takes (a date inside the ephemeris, say): the
                # first value given, or the data as they are where nothing is given.
                data = np.asarray(data, dtype=np.float64)
                given_values = data[~mask]
                if given_values.size:
                    data = np.where(mask, given_values.flat[0], data)
            masks.append(mask)
            given.append(data)
        out = fn(*given, **kwargs)
        masks = [m for m in masks if m is not None]
        if not masks:
            return out
        mask = np.logical_or.reduce(np.broadcast_arrays(*masks)) if len(masks) > 1 else masks[0]

        def masked(r):
            r = np.asarray(r, dtype=np.float64)
            m = mask[..., None] if r.ndim == mask.ndim + 1 else mask  # vectors' last axis
            return _args.with_mask(r, np.broadcast_to(m, r.shape))

        return tuple(masked(r) for r in out) if isinstance(out, tuple) else masked(out)

    return call


for _name in __all__:
    globals()[_name] = _keeps_masks(globals()[_name])
del _name
__all__ += _OWN_MASKS
altaz = _args.results(("alt", "deg"), ("az", "deg"))(altaz)
separation = _args.results(("separation", "deg"))(separation)
elongation = _args.results(("elongation", "deg"))(elongation)
ecliptic = _args.results(("lon", "deg"), ("lat", "deg"))(ecliptic)
galactic = _args.results(("l", "deg"), ("b", "deg"))(galactic)
