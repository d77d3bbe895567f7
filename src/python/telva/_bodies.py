"""One body handle for every entry point that takes a body: the Sun, the Moon, the planets
and minor bodies (telva.MinorBody) are all named the same way, and body_places,
bodies_places, magnitude, phase, elongation, separation, altaz and events take any of them
with any date form (a telva.Time, TT Julian dates as numbers or arrays, masked arrays) and
the same masks, errors and ``errors=`` rules.

A body argument is a planet's name ("Sun", "moon", "Mars", any case), the library's body
number (1 Mercury ... 11 Moon, not 3), or a body handle: an object with a ``_body_record()``
method giving the library's body record (type, number, name), as telva.MinorBody does.  A
minor body is named by its handle, never by its number and name: two bodies of one name
keep their own orbits, and an orbit is released when its last handle goes.

A handle with a ``_body_places(t, kind, site, model, errors, threads)`` method instead
answers "where are you at t" itself (telva.Satellite: the orbit model's places, km): the
body functions give it the date as a telva.Time (both its parts kept), the kind, the site
and the rules of the call, and put the answer through the same masks, shapes and units.
"""

import errno
import warnings

import numpy as np

from . import _args, _status, _telva

__all__ = ["body_places", "bodies_places", "minor_places"]

# The statuses of a minor body's place (telva_minor.h): ephemeris reports 20 + the minor
# body's status, and the place functions pass that on.
_MINOR = 20


class Body:
    """A body argument resolved: the record the library takes, a name for messages, and the
    planet number (None for a minor body)."""

    __slots__ = ("record", "name", "number", "handle", "places")

    def __init__(self, record, name, number, handle, places=None):
        self.record, self.name, self.number, self.handle = record, name, number, handle
        self.places = places  # the handle's own place function (None: the library's record)

    @property
    def is_minor(self):
        return self.number is None


def resolve(body):
    """The Body of a body argument (see the module's text); TypeError or ValueError for
    anything else."""
    places = getattr(body, "_body_places", None)
    if callable(places):
        return Body(None, str(getattr(body, "name", "") or repr(body)), None, body, places)
    make = getattr(body, "_body_record", None)
    if callable(make):
        return Body(make(), str(getattr(body, "name", "") or repr(body)), None, body)
    number = _args.body_number(body)
    names = {v: k.capitalize() for k, v in _args.BODIES.items()}
    return Body(number, names.get(number, str(number)), number, body)


# Kilometres per AU (TELVA_KMAU): the distances of the body functions are in AU.
_KM_PER_AU = 149597870.0


def _own_places(tt, target, kind, site, deltat, threads, errors, model):
    """body_places for a body that answers its own places (Body.places): the date as a
    telva.Time (TT Julian dates as numbers, masked arrays honoured; deltat, when given, its
    TT - UT1), the same checks of kind, site, TT - UT1, model and errors as for the other
    bodies, distances in AU."""
    from ._time import Time, _foreign

    given = _foreign(tt)
    t = given if isinstance(given, Time) else Time(given)  # numbers: TT Julian dates
    # A Time brings its own TT - UT1; numbers need deltat for the site kinds, as for any body.
    _args.place_options(kind, site, 0.0 if deltat is None and isinstance(given, Time) else deltat)
    model_code = _args.model(model, kind)
    errors = _args.errors(errors)
    threads = _args.threads(threads)
    if deltat is not None:
        dt = np.asarray(np.ma.getdata(deltat), dtype=np.float64)
        _args.check_deltat(dt.reshape(-1))
        t = t.with_delta_t(deltat)
    ra, dec, km = target.places(t, kind, site, model_code, errors, threads)
    return ra, dec, km / _KM_PER_AU


def _core():
    """The package's batch helpers (kept where the star functions keep them)."""
    from ._batch import _Batch, _settle, _site_columns
    from ._ephem import _ephemeris

    return _Batch, _ephemeris, _settle, _site_columns


def _minor_statuses(status, bodies, dates, errors, eph):
    """Raises for the failures of minor bodies, naming the body and the reason in words; with
    errors="nan" turns a date or an epoch outside the file into the planets' status for a
    date outside it (so the package's rules give NaN alike).  bodies(i), dates(i) give
    element i's body (a Body) and TT; eph is the Ephemeris of the call."""
    minor = (status > _MINOR) & (status < _MINOR + 10)
    if not minor.any():
        return status
    status = status.copy()
    for i in np.flatnonzero(minor):
        code = int(status[i]) - _MINOR
        body = bodies(i)
        if code == 5:
            raise MemoryError(f"{body.name}: out of memory")
        # The library's words for the failure, naming the body (its epoch, the file's span...).
        explain = getattr(getattr(body.handle, "_handle", None), "explain", None)
        words = explain(float(dates(i)), code) if explain else f"{body.name}: failed with status {code}"
        if code == 3:
            if errors == "nan":
                continue
            from ._ephem import EphemerisRangeError

            raise EphemerisRangeError(f"element {i} failed with status {_MINOR + code}: {words} (no place at TT "
                                      f"{dates(i)!r}; the file covers TDB {eph.start} to {eph.end}, {eph.path}); "
                                      "errors='nan' gives NaN for such elements")
        raise ValueError(f"element {i} failed with status {_MINOR + code}: {words} (no place at TT {dates(i)!r})")
    status[minor] = _status.BODIES.out_of_range
    return status


@_args.results(("ra", "hourangle"), ("dec", "deg"), ("distance", "AU"))
def body_places(tt, body, *, kind="apparent", site=None, deltat=None, ephemeris=None,
                threads=0, errors="raise", model="iau1976"):
    """Places of one solar-system body at many dates: ``(ra, dec, distance)`` float64 arrays.

    Parameters
    ----------
    tt : Time or array_like
        A telva.Time (its TT - UT1 serves the site kinds unless deltat is given), or TT Julian
        dates, an array (or a scalar; masked arrays honoured).
    body : str, int, MinorBody or Satellite
        "Sun", "Moon", "Mercury" ... "Pluto" (any case), the library's body number (1 Mercury, 2
        Venus, 4 Mars ... 9 Pluto, 10 Sun, 11 Moon; not 3, the Earth), a telva.MinorBody (an
        asteroid or comet, with the planets' light-time and deflection rules), or a
        telva.Satellite (its geometric place from the orbit model, as Satellite.radec gives it:
        "astrometric" and "virtual" on the profile's celestial axes and "apparent" on those of
        date from the Earth's centre, "topocentric" of date and "local" celestial from the site,
        on WGS-84; distances in km; a failure of the orbit model raises telva.SatelliteError or,
        with errors="nan", gives NaN).
    kind : str, optional
        "astrometric", "virtual", "apparent" (the default), "topocentric" or "local" (and the
        intermediate kinds with model="iau2006", as star_places).
    site : Site, optional
        A telva.Site, needed by "topocentric" and "local".
    deltat : float or array_like, optional
        TT - UT1, seconds (scalar, or an array broadcast against tt), needed by "topocentric"
        and "local".
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file (a minor body's own file for its orbit is
        the one it was made with).
    threads : int, optional
        Worker threads; 0 (the default) uses the cores this process may run on as far as the
        work pays for them (never slower than 1); more than the cores count as the cores.
    errors : {'raise', 'nan'}, optional
        As for star_places: a date outside the ephemeris (or outside a minor body's integrated
        span) raises EphemerisRangeError or gives NaN; a minor body whose integration fails
        raises ValueError naming it and the reason.
    model : {'iau1976', 'iau2006'}, optional
        As for star_places; the modern profile's light time settles to 1 mm.
    as_astropy : bool, optional
        Return astropy Quantities (in the units of the results below) instead of numpy arrays;
        astropy is imported only then.
    as_frame : bool, optional
        Return one pandas DataFrame with a column per result (one row per element) instead;
        pandas is imported only then.

    Returns
    -------
    ra : ndarray or Quantity
        Right ascension, hours (hourangle), with the frames of star_places.
    dec : ndarray or Quantity
        Declination, degrees.
    distance : ndarray or Quantity
        Geometric distance, AU, corrected for light time. All three have the shape of tt
        (broadcast against deltat).

    Raises
    ------
    EphemerisRangeError
        A date outside the ephemeris, with errors="raise".
    ValueError
        A minor body whose integration fails (naming it and the reason).

    Examples
    --------
    >>> import telva
    >>> t = telva.Time.utc("2025-03-01T19:00Z")
    >>> ra, dec, distance = telva.body_places(t, "Mars")
    """
    from ._time import tt_and_delta_t

    target = resolve(body)
    if target.places is not None:
        return _own_places(tt, target, kind, site, deltat, threads, errors, model)
    _Batch, _ephemeris, _settle, _site_columns = _core()
    tt, deltat = tt_and_delta_t(tt, deltat, needs_delta_t=_args.needs_site(kind))
    code, site = _args.place_options(kind, site, deltat)
    model_code = _args.model(model, kind)
    errors = _args.errors(errors)
    threads = _args.threads(threads)
    eph = _ephemeris(ephemeris)
    named = {"tt": tt}
    _site_columns(code, named, deltat)
    batch = _Batch(named)
    cols = batch.columns
    dt = cols.get("deltat", np.zeros(1))
    _args.check_deltat(dt)
    out_ra, out_dec, out_dis, status = _telva.body_places(
        eph._context, code, target.record, batch.n, cols["tt"], dt,
        None if site is None else site._values(), threads, model_code)
    status = _minor_statuses(status, lambda i: target, lambda i: batch.value("tt", i), errors, eph)
    _settle(batch, status, _status.BODIES, eph, errors, (out_ra, out_dec, out_dis))
    return batch.expand(out_ra, out_dec, out_dis)


def _is_date(value):
    from ._time import Time

    return isinstance(value, Time) or np.ndim(value) == 0


@_args.results(("ra", "hourangle"), ("dec", "deg"), ("distance", "AU"))
def bodies_places(tt, bodies, *, kind="apparent", site=None, deltat=None, ephemeris=None,
                  threads=0, errors="raise", model="iau1976"):
    """Places of many bodies at one date: ``(ra, dec, distance)`` arrays in the order of bodies.

    Element i is the place body_places gives for bodies[i] at tt.  The order (bodies, tt) of
    earlier releases still works, with a DeprecationWarning.

    Parameters
    ----------
    tt : Time or float
        One date: a scalar telva.Time (its TT - UT1 serves the site kinds unless deltat is
        given) or a TT Julian date (a masked scalar gives every place masked).
    bodies : sequence of str, int or MinorBody
        The bodies as body_places takes them (planets and minor bodies mixed).
    kind : str, optional
        "astrometric", "virtual", "apparent" (the default), "topocentric" or "local"; with
        model="iau2006" also "intermediate" and "topo_intermediate" (CIRS).
    site : Site, optional
        A telva.Site, needed by "topocentric", "local" and "topo_intermediate" (ignored by the
        others).
    deltat : float, optional
        TT - UT1, seconds, needed by the kinds that need a site.
    ephemeris : Ephemeris, optional
        A telva.Ephemeris; None uses the default file.
    threads : int, optional
        Worker threads; 0 (the default) uses the cores this process may run on as far as the
        work pays for them (never slower than 1); more than the cores count as the cores.
    errors : {'raise', 'nan'}, optional
        "raise": a failed element raises, naming the body; "nan": it is NaN.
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
    ra, dec, distance : ndarray
        Hours, degrees and AU, one per body.
    """
    if not _is_date(tt) and _is_date(bodies):
        warnings.warn("bodies_places(bodies, tt) is deprecated: give the date first, "
                      "bodies_places(tt, bodies), as star_places and body_places",
                      DeprecationWarning, stacklevel=2)
        tt, bodies = bodies, tt
    from ._time import tt_and_delta_t

    _Batch, _ephemeris, _settle, _site_columns = _core()
    given, given_deltat = tt, deltat
    tt, deltat = tt_and_delta_t(tt, deltat, needs_delta_t=_args.needs_site(kind))
    if np.ndim(tt) != 0:
        raise ValueError("bodies_places takes one date (give body_places many dates of one body)")
    code, site = _args.place_options(kind, site, deltat)
    model_code = _args.model(model, kind)
    errors = _args.errors(errors)
    threads = _args.threads(threads)
    eph = _ephemeris(ephemeris)
    targets = [resolve(b) for b in bodies]
    masked = isinstance(tt, np.ma.MaskedArray) and bool(np.ma.getmaskarray(tt))
    date = float(np.ma.getdata(tt)) if not masked else 0.0
    dt = 0.0
    if _args.needs_site(kind):
        dt = np.asarray(np.ma.getdata(deltat), dtype=np.float64)
        if dt.ndim != 0:
            raise ValueError("bodies_places takes one TT - UT1 (deltat) with its one date")
        _args.check_deltat(dt.reshape(1))
        dt = float(dt)
    n = len(targets)
    if masked:
        nan = np.full(n, np.nan)
        return tuple(np.ma.masked_array(nan.copy(), mask=np.ones(n, dtype=bool)) for _ in range(3))
    if not np.isfinite(date):
        raise ValueError(f"tt must be a finite TT Julian date, not {date!r}")
    # The bodies of the library's records in one batch; those that answer their own places
    # (satellites) one by one at the same date.
    own = [i for i, t in enumerate(targets) if t.places is not None]
    library = [i for i, t in enumerate(targets) if t.places is None]
    out_ra, out_dec, out_dis = np.empty(n), np.empty(n), np.empty(n)
    if library:
        ra, dec, dis, status = _telva.bodies_places(
            eph._context, code, date, dt, [targets[i].record for i in library],
            None if site is None else site._values(), threads, model_code)
        status = _minor_statuses(status, lambda k: targets[library[k]], lambda k: date, errors, eph)
        batch = _Batch({"tt": np.full(len(library), date)})
        _settle(batch, status, _status.BODIES, eph, errors, (ra, dec, dis))
        out_ra[library], out_dec[library], out_dis[library] = ra, dec, dis
    for i in own:
        out_ra[i], out_dec[i], out_dis[i] = _own_places(given, targets[i], kind, site, given_deltat, threads,
                                                        errors, model)
    return out_ra, out_dec, out_dis


@_args.results(("ra", "hourangle"), ("dec", "deg"), ("distance", "AU"))
def minor_places(tt, bodies, *, kind="apparent", site=None, deltat=None, ephemeris=None, threads=0,
                 errors="raise", model="iau1976"):
    """bodies_places under the name of earlier releases.

    Those took (bodies, tt): that order still works, with a DeprecationWarning.

    Parameters
    ----------
    tt : Time or float
        One date, as bodies_places.
    bodies : sequence of str, int or MinorBody
        The bodies, as bodies_places.
    kind : str, optional
        "astrometric", "virtual", "apparent" (the default), "topocentric" or "local"; with
        model="iau2006" also "intermediate" and "topo_intermediate" (CIRS).
    site : Site, optional
        A telva.Site, needed by "topocentric", "local" and "topo_intermediate" (ignored by the
        others).
    deltat : float, optional
        TT - UT1, seconds.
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
    ra, dec, distance : ndarray
        As bodies_places.
    """
    if not _is_date(tt) and _is_date(bodies):
        warnings.warn("minor_places(bodies, tt) is deprecated: give the date first, "
                      "bodies_places(tt, bodies), as star_places and body_places",
                      DeprecationWarning, stacklevel=2)
        tt, bodies = bodies, tt
    return bodies_places(tt, bodies, kind=kind, site=site, deltat=deltat, ephemeris=ephemeris,
                         threads=threads, errors=errors, model=model)


def photometry(t, body, *, ephemeris=None):
    """(magnitude, phase angle, elongation, r, delta) of a body at dates t seen from the
    Earth's centre, from the library's photometry (a minor body's H, G or M1, K1; NaN
    magnitude for the others), with the package's date forms, masks and errors."""
    from ._time import tt_and_delta_t

    _Batch, _ephemeris, _settle, _ = _core()
    tt, _ = tt_and_delta_t(t, None, needs_delta_t=False)
    target = resolve(body)
    if target.places is not None:
        raise TypeError(f"{target.name}: a satellite's magnitude is that of its passes (Satellite.passes with "
                        "magnitude=, its standard magnitude), from the site it is seen from")
    eph = _ephemeris(ephemeris if ephemeris is not None else getattr(target.handle, "_ephemeris_given", None))
    batch = _Batch({"tt": tt})
    col = np.ascontiguousarray(np.broadcast_to(batch.columns["tt"], (batch.n,)))
    mag, phase, elong, r, delta, status = _telva.photometry(eph._context, target.record, col)
    status = _minor_statuses(status.astype(np.int64), lambda i: target, lambda i: batch.value("tt", i), "raise", eph)
    _settle(batch, status, _status.BODIES, eph, "raise", (mag, phase, elong, r, delta))
    return batch.expand(mag, phase, elong, r, delta)
