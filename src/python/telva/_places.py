"""Places of stars and solar-system bodies, and horizon coordinates, on numpy arrays: the
entry points star_places, body_places, horizon and intermediate_hour_angle, computed by the
library's batch functions on every core.
"""

import numpy as np

from . import _args, _status, _telva
from ._batch import _Batch, _numeric, _settle, _site_columns
from ._catalogs import star_columns
from ._ephem import _ephemeris, _no_ephemeris_context
from ._time import tt_and_delta_t

__all__ = ["star_places", "horizon", "intermediate_hour_angle", "default_threads"]


def default_threads():
    """The most worker threads that ``threads=0`` takes.

    A call takes fewer when its work would not pay for them or other calls running at the same
    time hold the cores.

    Returns
    -------
    int
        The cores this process may run on (its CPU affinity), or ``OMP_NUM_THREADS`` when that
        is set.
    """
    return _telva.default_threads()


@_args.results(("ra", "hourangle"), ("dec", "deg"))
def star_places(tt, ra, dec=None, pm_ra=0.0, pm_dec=0.0, parallax=0.0, rv=0.0, *, kind="apparent",
                site=None, deltat=None, ephemeris=None, threads=0, errors="raise",
                model="iau1976"):
    """Places of stars: ``(ra, dec)`` as float64 arrays.

    A deltat that is not a finite number raises ValueError (a bad argument, whatever errors
    says); masked elements of masked arrays come out masked.  The interpreter lock is released
    while computing.

    Parameters
    ----------
    tt : Time or array_like
        A telva.Time (its TT - UT1 serves the site kinds unless deltat is given), or TT Julian
        date(s), a scalar or an array (masked arrays honoured).
    ra : array_like, Catalog, SkyCoord, str or list of str
        Catalog right ascension, hours, mean equator and equinox of J2000.0; or, in place of ra
        and the other columns, a telva.Catalog (any units and epoch), an astropy SkyCoord (taken
        in the ICRS, with its proper motions, distance, radial velocity and obstime as the epoch
        where it has them), a bundled star's name ("Vega") or a list of names (telva.stars()).
        Each column may be an astropy Quantity (any unit of its kind) or a pandas Series.
    dec : array_like, optional
        Catalog declination, degrees (None with a Catalog, SkyCoord or names).
    pm_ra : array_like, optional
        Proper motion in right ascension, seconds of time per Julian century.
    pm_dec : array_like, optional
        Proper motion in declination, arcseconds per Julian century.
    parallax : array_like, optional
        Arcseconds (0 stands for 1e-7 arcseconds, a very distant star).
    rv : array_like, optional
        Radial velocity, km/s, positive receding.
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
    threads : int, optional
        Worker threads; 0 (the default) uses the cores this process may run on as far as the
        work pays for them (never slower than 1); more than the cores count as the cores.
    errors : {'raise', 'nan'}, optional
        "raise" (the default): a date outside the ephemeris raises EphemerisRangeError; "nan":
        those elements come out as NaN.
    model : {'iau1976', 'iau2006'}, optional
        "iau1976" (the default: IAU 1976 precession, IAU 1980 nutation) or "iau2006" (IAU
        2006/2000A precession-nutation, the CIO and the Earth rotation angle, deflection by the
        Sun, Jupiter and Saturn and the Earth for a site, light time to 1 mm, a site on the
        WGS84 ellipsoid; the README compares the two).
    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.

    Returns
    -------
    ra : ndarray or Quantity
        Right ascension, hours (astropy unit hourangle): on the true equator and equinox of date
        for "apparent" and "topocentric", of the CIRS for the intermediate kinds, on the mean
        equator and equinox of J2000.0 (the GCRS with model="iau2006") for the others.
    dec : ndarray or Quantity
        Declination, degrees, in the same frame. Both have the broadcast shape of the inputs
        (numpy scalars when every input is a scalar).

    Raises
    ------
    ValueError
        A right ascension outside [-24, 24] hours (degrees given as hours, most likely) or a
        declination outside [-90, 90] degrees (with errors="nan": NaN there); right ascensions
        within them are taken as they are.
    EphemerisRangeError
        A date outside the ephemeris, with errors="raise".

    Examples
    --------
    >>> import numpy as np, telva
    >>> ra, dec = telva.star_places(2460676.5, np.array([2.53, 6.75]), np.array([89.26, -16.72]))
    >>> ra, dec = telva.star_places(telva.Time.utc("2025-03-01T19:00Z"), "Vega", as_astropy=True)
    """
    errors = _args.errors(errors)
    batch, eph, out_ra, out_dec, status = _compute_stars(
        tt, ra, dec, pm_ra, pm_dec, parallax, rv, kind, site, deltat, ephemeris, threads, model)
    _settle(batch, status, _status.STARS, eph, errors, (out_ra, out_dec))
    return batch.expand(out_ra, out_dec)


def _compute_stars(tt, ra, dec, pm_ra, pm_dec, parallax, rv, kind, site, deltat, ephemeris,
                   threads, model="iau1976"):
    """star_places without the handling of failures: (batch, ephemeris, ra, dec, statuses),
    the arrays flat over the computed elements; a failed element's place is 0, 0."""
    tt, deltat = tt_and_delta_t(tt, deltat, needs_delta_t=_args.needs_site(kind))
    ra, dec, pm_ra, pm_dec, parallax, rv = star_columns(ra, dec, pm_ra, pm_dec, parallax, rv)
    code, site = _args.place_options(kind, site, deltat)
    model_code = _args.model(model, kind)
    threads = _args.threads(threads)
    eph = _ephemeris(ephemeris)
    named = {"tt": tt, "ra": ra, "dec": dec, "pm_ra": pm_ra, "pm_dec": pm_dec,
             "parallax": parallax, "rv": rv}
    _site_columns(code, named, deltat)
    batch = _Batch(named)
    cols = batch.columns
    dt = cols.get("deltat", np.zeros(1))
    _args.check_deltat(dt)
    out_ra, out_dec, status = _telva.star_places(
        eph._context, code, batch.n, cols["tt"], dt, None if site is None else site._values(),
        cols["ra"], cols["dec"], cols["pm_ra"], cols["pm_dec"], cols["parallax"], cols["rv"],
        threads, model_code)
    # A column outside its range is no star: the element fails with the package's status.
    outside = _args.star_columns_outside(cols["ra"], cols["dec"])
    if outside is not None and outside.any():
        outside = np.broadcast_to(outside, status.shape)
        status[outside] = _status.STAR_COLUMN_OUTSIDE
        out_ra[outside] = 0.0
        out_dec[outside] = 0.0
    return batch, eph, out_ra, out_dec, status


@_args.results(("zd", "deg"), ("az", "deg"), ("ra", "hourangle"), ("dec", "deg"))
def horizon(tt, deltat, site, ra, dec, *, refraction=None, xp=0.0, yp=0.0, threads=0,
            model="iau1976"):
    """Zenith distance and azimuth of topocentric places for an observer.

    tt, deltat, ra and dec are broadcast together.

    Parameters
    ----------
    tt : Time or array_like
        A telva.Time, or TT Julian date(s).
    deltat : float or array_like or None
        TT - UT1, seconds; None with a Time takes the Time's.
    site : Site
        A telva.Site (its temperature and pressure serve refraction="site").
    ra, dec : array_like
        Topocentric places, hours and degrees, true equator and equinox of date (as star_places
        and body_places give them with kind="topocentric").
    refraction : {None, 'standard', 'site'}, optional
        None (no refraction, the default), "standard" (a standard atmosphere for the site's
        height) or "site" (the site's temperature and pressure).
    xp, yp : float, optional
        Polar motion, arcseconds (0 by default).
    threads : int, optional
        Worker threads; 0 (the default) uses the cores this process may run on as far as the
        work pays for them (never slower than 1); more than the cores count as the cores.
    model : {'iau1976', 'iau2006'}, optional
        The Greenwich sidereal time of the profile (for the places star_places and body_places
        give with that model; "iau2006" adds the TIO locator s').
    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.

    Returns
    -------
    zd : ndarray or Quantity
        Zenith distance, degrees (refracted when asked).
    az : ndarray or Quantity
        Azimuth, degrees from north through east (0 at the zenith and nadir).
    ra_refracted, dec_refracted : ndarray or Quantity
        The place displaced by refraction, hours and degrees (the input place where there is
        none).
    """
    tt, deltat = tt_and_delta_t(tt, deltat)
    site = _args.required_site(site)
    ref = _args.refraction(refraction)
    model_code = _args.model(model)
    threads = _args.threads(threads)
    xp = float(_numeric("xp", xp)[0])
    yp = float(_numeric("yp", yp)[0])
    batch = _Batch({"tt": tt, "deltat": deltat, "ra": ra, "dec": dec})
    cols = batch.columns
    _args.check_deltat(cols["deltat"])
    out = _telva.horizon(_no_ephemeris_context(), batch.n, cols["tt"], cols["deltat"],
                         site._values(), cols["ra"], cols["dec"], ref, xp, yp, threads,
                         model_code)
    return batch.expand(*out)


@_args.results(("hour_angle", "hourangle"))
def intermediate_hour_angle(tt, deltat, site, ra):
    """Hour angles of intermediate places.

    For the places of kind="topo_intermediate" of star_places and body_places with
    model="iau2006": the Earth rotation angle at UT1 = TT - deltat plus the TIO locator s' and the
    site's longitude, less the CIRS right ascension.  tt, deltat and ra are broadcast together.

    Parameters
    ----------
    tt : Time or array_like
        A telva.Time, or TT Julian date(s).
    deltat : float or array_like or None
        TT - UT1, seconds; None with a Time takes the Time's.
    site : Site
        A telva.Site (its longitude).
    ra : array_like
        CIRS right ascensions, hours.

    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.
    Returns
    -------
    ndarray
        Hours in [-12, 12], west positive.
    """
    tt, deltat = tt_and_delta_t(tt, deltat)
    site = _args.required_site(site)
    batch = _Batch({"tt": tt, "deltat": deltat, "ra": ra})
    cols = batch.columns
    _args.check_deltat(cols["deltat"])
    return batch.expand(_telva.intermediate_hour_angle(batch.n, cols["tt"], cols["deltat"],
                                                       float(site.lon), cols["ra"]))[0]


for _name in __all__:
    globals()[_name].__module__ = "telva"  # public as telva.{_name}
del _name
