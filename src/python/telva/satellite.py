"""Artificial Earth satellites: element sets (TLE, OMM), the SGP4/SDP4 orbit model, where a
satellite is seen from a site, and its passes.

    >>> import telva
    >>> iss = telva.Satellite.from_tle(line1, line2, name="ISS")
    >>> t = telva.Time.utc(2026, 12, 31, 18, 0, 0)
    >>> alt, az, rng, rate = iss.altaz(telva.Site(51.48, 0.0, 46.0), t)
    >>> passes = iss.passes(telva.Site(51.48, 0.0, 46.0), t, t + 1)
    >>> ra, dec, km = iss.radec(t, telva.Site(51.48, 0.0, 46.0), model="iau2006")

Frames: the model gives TEME (km, km/s); ``itrs`` turns it by the Greenwich mean sidereal
time of UT1 and the pole's offsets into the terrestrial frame, in which sites, look angles
and the point beneath the satellite are computed.  Sites are geodetic on WGS-84 unless
``ellipsoid="library"`` asks for the library's own Earth figure (that of its topocentric
places of stars and planets); the choice moves a place by about 0.4 arcsecond at 1,000 km.
``radec`` turns TEME to the true equator and equinox of date of a model profile (by the
difference of the IAU 1982 mean and the profile's apparent sidereal time) and on to its
celestial frame (the GCRS with model="iau2006"); against Skyfield's EarthSatellite the
IAU 2006 places agree within a few milliarcseconds, and the IAU 1976 ones differ by the
frame bias (23 mas) and the older precession and nutation.
Positions are geometric: no light time, no refraction.
"""
import math

import numpy as np

from . import _args, _files, _telva, _time

_SECONDS_PER_DAY = 86400.0

#: The orbit model's error codes, in words.
SGP4_ERRORS = {
    1: "mean eccentricity outside [-0.001, 1)",
    2: "mean motion not positive",
    3: "perturbed eccentricity outside [0, 1]",
    4: "semi-latus rectum negative",
    6: "the orbit has decayed below the Earth's surface",
}


class SatelliteError(ValueError):
    """The orbit model failed for an instant; ``code`` is its error code (SGP4_ERRORS).

    Parameters
    ----------
    message : str
        The reason.
    code : int
        The orbit model's error code.
    """

    def __init__(self, message, code):
        super().__init__(message)
        self.code = code


def _split(jd):
    """A Julian date (array) as the date's 0h and the fraction of the day."""
    jd = np.asarray(jd, dtype=np.float64)
    high = np.floor(jd - 0.5) + 0.5
    return high, jd - high


def _parts(two):
    """A scale of a telva.Time in two parts (its *_parts) as the day's 0h and the fraction
    of the day, the fraction carrying what one double Julian date rounds away."""
    high, low = (np.atleast_1d(np.asarray(p, dtype=np.float64)).reshape(-1) for p in two)
    if not (np.isfinite(high).all() and np.isfinite(low).all()):
        raise ValueError("an instant is not finite")
    day, fraction = _split(high)
    return day, fraction + low


def _instants(t):
    """UTC and UT1 two-part dates of a telva.Time (its two-part forms), or of UTC Julian
    dates (numbers), with UT1 = UTC there."""
    from ._time import Time
    if isinstance(t, Time):
        scalar = t.shape == ()
        uh, ul = _parts(t.utc_parts)
        th, tl = _parts(t.ut1_parts)
        return scalar, uh, ul, th, tl
    scalar = np.ndim(t) == 0
    utc = np.atleast_1d(np.asarray(t, dtype=np.float64))
    if not np.isfinite(utc).all():
        raise ValueError("an instant is not finite")
    uh, ul = _split(utc)
    return scalar, uh, ul, uh, ul


def _site(site):
    from ._args import Site
    if not isinstance(site, Site):
        site = Site(*site)
    return site.lat, site.lon, site.height


def _ellipsoid(name):
    if name not in ("wgs84", "library"):
        raise ValueError("ellipsoid must be 'wgs84' or 'library', not %r" % (name,))
    return name


class Satellite:
    """One satellite: its element set and the orbit model made from it.

    Make one with Satellite.from_tle(line1, line2), Satellite.from_omm(record) or
    read_satellites(path); the constructor takes what those make.

    Parameters
    ----------
    handle : object
        The library's orbit object.
    """

    __slots__ = ("_h",)

    def __init__(self, handle):
        self._h = handle

    @classmethod
    def from_tle(cls, line1, line2, *, name="", check_sum=True, gravity="wgs72", mode="i"):
        """A satellite from the two lines of a TLE.

        Parameters
        ----------
        line1, line2 : str
            The TLE's two lines.
        name : str, optional
            The satellite's name.
        check_sum : bool, optional
            False accepts TLE lines whose checksum digit disagrees.
        gravity : {'wgs72', 'wgs72old', 'wgs84'}, optional
            The gravity constants of the orbit model; wgs72 (the default) is the standard for
            catalogue element sets.
        mode : {'i', 'a'}, optional
            'i' (the improved model, the default) or 'a' (AFSPC-compatible).

        Returns
        -------
        Satellite

        Raises
        ------
        ValueError
            Lines that are not a usable TLE (with the reason).
        """
        return cls(_telva.satellite_from_tle(line1, line2, name, check_sum, gravity, mode))

    @classmethod
    def from_omm(cls, record, *, gravity="wgs72", mode="i"):
        """A satellite from one OMM record.

        Parameters
        ----------
        record : mapping
            The CCSDS keywords (EPOCH, MEAN_MOTION, ECCENTRICITY, INCLINATION, RA_OF_ASC_NODE,
            ARG_OF_PERICENTER, MEAN_ANOMALY; BSTAR, MEAN_MOTION_DOT, MEAN_MOTION_DDOT,
            NORAD_CAT_ID, OBJECT_NAME ...).
        gravity : {'wgs72', 'wgs72old', 'wgs84'}, optional
            The gravity constants of the orbit model; wgs72 (the default) is the standard for
            catalogue element sets.
        mode : {'i', 'a'}, optional
            'i' (the improved model, the default) or 'a' (AFSPC-compatible).

        Returns
        -------
        Satellite

        Raises
        ------
        ValueError
            A record that is not usable.
        """
        import json
        text = json.dumps({str(k).upper(): str(v) for k, v in dict(record).items()}).encode()
        handles, bad = _telva.satellites_read(text, True, gravity, mode)
        if bad:
            raise ValueError("not a usable OMM record: %s" % bad[0][1])
        return cls(handles[0])

    @property
    def elements(self):
        """The element set as given (a dict: name, catalog_number, epoch, mean elements in
        degrees and revolutions per day)."""
        return self._h.elements

    @property
    def name(self):
        return self._h.elements["name"]

    @property
    def catalog_number(self):
        return self._h.elements["catalog_number"]

    @property
    def period_minutes(self):
        return self._h.period_minutes

    def __repr__(self):
        e = self._h.elements
        return "Satellite(%r, catalog_number=%d)" % (e["name"], e["catalog_number"])

    def _states(self, t, earth_fixed, errors, xp=0.0, yp=0.0, threads=0):
        scalar, uh, ul, th, tl = _instants(t)
        r, v, status = _telva.satellite_states([self._h], uh, ul, th, tl, float(xp), float(yp), earth_fixed, threads)
        _check(status, errors, self)
        r[status != 0] = np.nan
        v[status != 0] = np.nan
        if scalar:
            return r[0], v[0]
        return r, v

    @_args.results(("position", "km"), ("velocity", "km/s"), frame=False)
    def teme(self, t, *, errors="raise"):
        """Position and velocity in the model's TEME frame at t.

        Parameters
        ----------
        t : Time or array_like
            A telva.Time, or UTC Julian dates.
        errors : {'raise', 'nan'}, optional
            "raise": SatelliteError where the orbit model fails; "nan": NaN there instead.
        as_astropy : bool, optional
            Return astropy Quantities (km, km/s); astropy is imported only then.

        Returns
        -------
        position, velocity : ndarray or Quantity
            km and km/s; arrays of shape (n, 3) for n instants.
        """
        return self._states(t, False, errors)

    @_args.results(("position", "km"), ("velocity", "km/s"), frame=False)
    def itrs(self, t, *, xp=0.0, yp=0.0, errors="raise"):
        """Position and velocity in the terrestrial frame at t.

        TEME turned by the Greenwich mean sidereal time of UT1 and the pole's offsets.

        Parameters
        ----------
        t : Time or array_like
            A telva.Time, or UTC Julian dates.
        xp, yp : float, optional
            Polar motion, arcseconds (0 by default).
        errors : {'raise', 'nan'}, optional
            "raise": SatelliteError where the orbit model fails; "nan": NaN there instead.
        as_astropy : bool, optional
            Return astropy Quantities (km, km/s); astropy is imported only then.

        Returns
        -------
        position, velocity : ndarray or Quantity
            km and km/s; arrays of shape (n, 3) for n instants.
        """
        return self._states(t, True, errors, xp, yp)

    @_args.results(("alt", "deg"), ("az", "deg"), ("range", "km"), ("range_rate", "km/s"))
    def altaz(self, site, t, *, xp=0.0, yp=0.0, ellipsoid="wgs84", errors="raise"):
        """Altitude, azimuth, range and range rate of the satellite from a site at t.

        Parameters
        ----------
        site : Site or tuple
            A telva.Site, or (latitude, longitude degrees, height metres).
        t : Time or array_like
            A telva.Time, or UTC Julian dates.
        xp, yp : float, optional
            Polar motion, arcseconds (0 by default).
        ellipsoid : {'wgs84', 'library'}, optional
            The Earth figure of the site and of geodetic heights: WGS84 (the default) or the
            library's own (that of its topocentric places).
        errors : {'raise', 'nan'}, optional
            "raise": SatelliteError where the orbit model fails; "nan": NaN there instead.
        as_astropy : bool, optional
            Return astropy Quantities (in the units of the results below) instead of numpy
            arrays; astropy is imported only then.
        as_frame : bool, optional
            Return one pandas DataFrame with a column per result (one row per element) instead;
            pandas is imported only then.

        Returns
        -------
        alt, az : float, ndarray or Quantity
            Degrees, geometric.
        range : float, ndarray or Quantity
            km.
        range_rate : float, ndarray or Quantity
            km/s.
        """
        lat, lon, h = _site(site)
        r, v = self._states(t, True, errors, xp, yp)
        look = _telva.satellite_look(np.atleast_2d(r), np.atleast_2d(v), lat, lon, h, _ellipsoid(ellipsoid))
        if np.ndim(r) == 1:
            return tuple(float(x) for x in look[0])
        return look[:, 0], look[:, 1], look[:, 2], look[:, 3]

    @_args.results(("lat", "deg"), ("lon", "deg"), ("height", "km"))
    def subpoint(self, t, *, xp=0.0, yp=0.0, ellipsoid="wgs84", errors="raise"):
        """The point beneath the satellite at t.

        Parameters
        ----------
        t : Time or array_like
            A telva.Time, or UTC Julian dates.
        xp, yp : float, optional
            Polar motion, arcseconds (0 by default).
        ellipsoid : {'wgs84', 'library'}, optional
            The Earth figure of the site and of geodetic heights: WGS84 (the default) or the
            library's own (that of its topocentric places).
        errors : {'raise', 'nan'}, optional
            "raise": SatelliteError where the orbit model fails; "nan": NaN there instead.
        as_astropy : bool, optional
            Return astropy Quantities (in the units of the results below) instead of numpy
            arrays; astropy is imported only then.
        as_frame : bool, optional
            Return one pandas DataFrame with a column per result (one row per element) instead;
            pandas is imported only then.

        Returns
        -------
        lat, lon : float, ndarray or Quantity
            Geodetic latitude and east longitude, degrees.
        height : float, ndarray or Quantity
            Height above the ellipsoid, km.
        """
        r, _ = self._states(t, True, errors, xp, yp)
        g = _telva.satellite_subpoint(np.atleast_2d(r), _ellipsoid(ellipsoid))
        if np.ndim(r) == 1:
            return tuple(float(x) for x in g[0])
        return g[:, 0], g[:, 1], g[:, 2]

    @_args.results(("ra", "hourangle"), ("dec", "deg"), ("distance", "km"))
    def radec(self, t, site=None, *, model="iau1976", frame="celestial", xp=0.0, yp=0.0, ellipsoid="wgs84",
              errors="raise", threads=0):
        """Right ascension, declination and distance of the satellite at t.

        The model's TEME is turned to the true equator and equinox of date by the difference of
        its mean sidereal time (IAU 1982) and the profile's apparent sidereal time, then, with
        frame="celestial", to the profile's celestial frame: the GCRS with model="iau2006" (IAU
        2006/2000A), the mean equator and equinox of J2000.0 with model="iau1976" (IAU 1976/1980;
        no frame bias, as the profile's places of stars).  Places are geometric: no light time,
        aberration or refraction.

        Parameters
        ----------
        t : Time or array_like
            A telva.Time (its UTC for the model, UT1 for the Earth's angle, TT for the
            precession and nutation; masked instants give masked places), or UTC Julian dates
            taken as telva.Time.utc(t).
        site : Site or tuple, optional
            A telva.Site or (latitude, longitude, height in metres); None (the default): the
            Earth's centre.
        model : {'iau1976', 'iau2006'}, optional
            The profile.
        frame : {'celestial', 'date'}, optional
            "celestial" (the default) or "date", the true equator and equinox of date.
        xp, yp : float, optional
            Polar motion, arcseconds (0 by default).
        ellipsoid : {'wgs84', 'library'}, optional
            The Earth figure of the site and of geodetic heights: WGS84 (the default) or the
            library's own (that of its topocentric places).
        errors : {'raise', 'nan'}, optional
            "raise": SatelliteError where the orbit model fails; "nan": NaN there instead.
        threads : int, optional
            Worker threads; 0 (the default) uses the cores this process may run on as far as the
            work pays for them (never slower than 1); more than the cores count as the cores.
        as_astropy : bool, optional
            Return astropy Quantities (in the units of the results below) instead of numpy
            arrays; astropy is imported only then.
        as_frame : bool, optional
            Return one pandas DataFrame with a column per result (one row per element) instead;
            pandas is imported only then.

        Returns
        -------
        ra : float, ndarray or Quantity
            Hours in [0, 24).
        dec : float, ndarray or Quantity
            Degrees.
        distance : float, ndarray or Quantity
            km. Arrays of the shape of t.

        The satellite's place as a body of telva.body_places: body_places(t, satellite,
        kind=...) gives the same places.
        """
        from ._args import model as model_code
        from ._time import Time
        if frame not in ("celestial", "date"):
            raise ValueError("frame must be 'celestial' or 'date', not %r" % (frame,))
        code = model_code(model)
        if not isinstance(t, Time):
            t = Time.utc(t)
        return self._sky_places(t, frame == "date", site, code, ellipsoid=ellipsoid, xp=xp, yp=yp, errors=errors,
                                threads=threads)

    # The body handle (telva._bodies): a satellite answers the body functions' "where are you
    # at t" with its own places.  The kinds of place as the body functions name them: the
    # axes (those of date or the celestial ones) and whether the site is read.
    _BODY_KINDS = {"astrometric": (False, False), "virtual": (False, False), "apparent": (True, False),
                   "topocentric": (True, True), "local": (False, True)}

    def _sky_places(self, t, of_date, site, model_code, *, ellipsoid="wgs84", xp=0.0, yp=0.0, errors="raise",
                    threads=0):
        """The one place function of a satellite, for radec and the body functions alike:
        (ra hours, dec degrees, distance km) at t (a telva.Time) on the axes of date or the
        celestial ones of the profile model_code, from site (None: the Earth's centre), in
        the shape of t; masked instants are left out and come out masked (their data NaN)."""
        from ._ephem import _no_ephemeris_context
        if errors not in ("raise", "nan"):
            raise ValueError("errors must be 'raise' or 'nan', not %r" % (errors,))
        shape = t.shape
        tt = t.tt
        mask = np.ma.getmaskarray(tt).reshape(-1) if isinstance(tt, np.ma.MaskedArray) else None
        cols = []
        for scale in (t.utc_parts, t.ut1_parts, t.tt_parts):
            # Masked instants hold a finite date of their own: computed nowhere below.
            high, low = (np.atleast_1d(np.ma.getdata(p)).astype(np.float64).reshape(-1) for p in scale)
            if mask is not None:
                high, low = high[~mask], low[~mask]
            cols.extend(_parts((high, low)))
        where = None if site is None else tuple(float(x) for x in _site(site))
        ra, dec, dist, status = _telva.satellite_radec(
            self._h, _no_ephemeris_context(), model_code, where, _ellipsoid(ellipsoid), *cols, float(xp), float(yp),
            bool(of_date), int(threads))
        _check(status, errors, self)
        bad = status != 0
        ra[bad] = dec[bad] = dist[bad] = np.nan
        if mask is not None:
            out = []
            for a in (ra, dec, dist):
                full = np.full(mask.size, np.nan)
                full[~mask] = a
                m = np.ma.masked_array(full.reshape(shape), mask=mask.reshape(shape))
                out.append(m[()] if shape == () else m)
            return tuple(out)
        if shape == ():
            return float(ra[0]), float(dec[0]), float(dist[0])
        return ra.reshape(shape), dec.reshape(shape), dist.reshape(shape)

    def _body_places(self, t, kind, site, model_code, errors, threads):
        """The places body_places gives of the satellite: kind as the body functions name it
        (the geocentric kinds from the Earth's centre, the site kinds from site), the site on
        WGS-84 as radec's default; distances in km."""
        if kind not in self._BODY_KINDS:
            raise ValueError("a satellite's places are of the kinds %s, not %r"
                             % (", ".join(map(repr, self._BODY_KINDS)), kind))
        of_date, reads_site = self._BODY_KINDS[kind]
        return self._sky_places(t, of_date, site if reads_site else None, model_code, errors=errors,
                                threads=threads)

    def _body_record(self):
        """The library's body record that names this satellite while it lives: the handle the
        library's functions that take a body take (the events: its passes)."""
        return self._h.record()

    @_time.times_as_astropy
    def passes(self, site, start, end, *, min_altitude=0.0, magnitude=None, ephemeris=None, xp=0.0, yp=0.0,
               ellipsoid="wgs84", tolerance=1e-3):
        """The passes over a site between two instants.

        Event times are refined to tolerance seconds.  The orbit model failing inside the window
        ends it (SatelliteError with the passes found before it in .passes).

        Parameters
        ----------
        site : Site
            A telva.Site.
        start, end : Time or time-like
            The window.
        min_altitude : float, optional
            Degrees (0 by default): a pass is the time above it.
        magnitude : float, optional
            The satellite's standard magnitude (at 1,000 km and phase angle 90 degrees), for the
            passes' magnitudes.
        ephemeris : Ephemeris, optional
            For the Sun (sunlight and shadow); None the default.
        xp, yp : float, optional
            Polar motion, arcseconds (0 by default).
        ellipsoid : {'wgs84', 'library'}, optional
            The Earth figure of the site and of geodetic heights: WGS84 (the default) or the
            library's own (that of its topocentric places).
        tolerance : float, optional
            Seconds (1e-3 by default).

        as_astropy : bool, optional
            Give every instant of the results as an astropy Time (scale tt, both parts of the telva
            Time kept) instead of a telva.Time; astropy is imported only then.
        Returns
        -------
        list of dict
            Each with 'rise', 'culmination' and 'set' (each: 'utc' as a two-part Julian date,
            'time' as a telva.Time, 'altitude', 'azimuth', 'range', 'light' (sunlit, penumbra or
            umbra), 'sun_altitude' at the site and 'magnitude'), 'rise_at_start' and
            'set_at_end' where the window cuts the pass, and 'shadow': the times the satellite
            crosses the edges of the penumbra and the umbra during the pass.
        """
        from ._ephem import _ephemeris
        from ._time import Time
        start, end = Time(start), Time(end)
        lat, lon, h = _site(site)
        ctx = _ephemeris(ephemeris)._context
        t0h, t0l = _split(start.utc)
        t1h, t1l = _split(end.utc)
        ut1_utc = (start.ut1 - start.utc) * _SECONDS_PER_DAY
        tt_utc = (start.tt - start.utc) * _SECONDS_PER_DAY
        std = float("nan") if magnitude is None else float(magnitude)
        found, status = _telva.satellite_passes(
            self._h, ctx, lat, lon, h, _ellipsoid(ellipsoid), float(t0h), float(t0l), float(t1h), float(t1l),
            float(ut1_utc), float(tt_utc), float(xp), float(yp), float(min_altitude), std, float(tolerance))
        for p in found:
            for key in ("rise", "culmination", "set"):
                hi, lo = p[key]["utc"]
                p[key]["time"] = Time.utc(hi + lo)
                if math.isnan(p[key]["magnitude"]):
                    p[key]["magnitude"] = None
        if status:
            err = SatelliteError("%s: the orbit model fails inside the window: %s"
                                 % (self, SGP4_ERRORS.get(status, "error %d" % status)), status)
            err.passes = found
            raise err
        return found


def _check(status, errors, what):
    if errors not in ("raise", "nan"):
        raise ValueError("errors must be 'raise' or 'nan', not %r" % (errors,))
    bad = status != 0  # a decayed orbit's state lies below the surface: no place
    if errors == "raise" and bad.any():
        code = int(status[np.argmax(bad)])
        raise SatelliteError("%s: %s" % (what, SGP4_ERRORS.get(code, "error %d" % code)), code)


def read_satellites(path, *, check_sum=True, gravity="wgs72", mode="i"):
    """Every satellite of an element-set file.

    TLEs (two or three lines a set) or OMM as CSV, XML or JSON, told apart by the text.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file's name (any name the file system holds).
    check_sum : bool, optional
        False accepts TLE lines whose checksum digit disagrees.
    gravity : {'wgs72', 'wgs72old', 'wgs84'}, optional
        The gravity constants of the orbit model; wgs72 (the default) is the standard for
        catalogue element sets.
    mode : {'i', 'a'}, optional
        'i' (the improved model, the default) or 'a' (AFSPC-compatible).

    Returns
    -------
    list of Satellite
        A set that cannot be used is skipped; the list has them in .skipped as (line, reason)
        pairs.
    """
    text = _files.read_regular(path, "the element file")
    if isinstance(text, str):
        text = text.encode("utf-8", "surrogateescape")
    handles, bad = _telva.satellites_read(bytes(text), check_sum, gravity, mode)
    out = SatelliteList(Satellite(h) for h in handles)
    out.skipped = list(bad)
    return out


class SatelliteList(list):
    """A list of satellites read from a file; .skipped lists the sets left out as (line,
    reason) pairs.

    Parameters
    ----------
    iterable : iterable of Satellite, optional
        The satellites.
    """
    skipped = ()


@_args.results(("position", "km"), ("velocity", "km/s"), frame=False)
def satellite_states(satellites, t, *, frame="teme", xp=0.0, yp=0.0, threads=0, errors="nan"):
    """Positions and velocities of many satellites at many instants on the library's threads.

    Parameters
    ----------
    satellites : sequence of Satellite
        The satellites.
    t : Time or array_like
        A telva.Time, or UTC Julian dates.
    frame : {'teme', 'itrs'}, optional
        The frame.
    xp, yp : float, optional
        Polar motion, arcseconds (0 by default).
    threads : int, optional
        Worker threads; 0 (the default) uses the cores this process may run on as far as the
        work pays for them (never slower than 1); more than the cores count as the cores.
    errors : {'raise', 'nan'}, optional
        "nan" (the default): NaN where the model fails; "raise": SatelliteError.
    as_astropy : bool, optional
        Return astropy Quantities (km, km/s); astropy is imported only then.

    Returns
    -------
    position, velocity : ndarray or Quantity
        Arrays of shape (satellites, instants, 3), km and km/s.
    """
    if frame not in ("teme", "itrs"):
        raise ValueError("frame must be 'teme' or 'itrs', not %r" % (frame,))
    sats = list(satellites)
    _, uh, ul, th, tl = _instants(t)
    r, v, status = _telva.satellite_states([s._h for s in sats], uh, ul, th, tl, float(xp), float(yp),
                                           frame == "itrs", int(threads))
    _check(status, errors, "a satellite")
    r[status != 0] = np.nan
    v[status != 0] = np.nan
    shape = (len(sats), len(uh), 3)
    return r.reshape(shape), v.reshape(shape)


@_time.times_as_astropy
def satellites_in_field(satellites, site, t0, t1, ra, dec, radius, *, model="iau1976", xp=0.0, yp=0.0,
                        ellipsoid="wgs84", tolerance=1e-3, track_step=0.0, threads=0):
    """Which satellites cross a field of the sky seen from a site between two instants.

    The streaks of an exposure.  No crossing longer than tolerance seconds is missed, however
    fast the satellite (see telva_satellite.h).

    Parameters
    ----------
    satellites : sequence of Satellite
        The satellites.
    site : Site, tuple or None
        A telva.Site, (latitude, longitude, height in metres) or None (the Earth's centre).
    t0, t1 : Time or float
        The window: telva.Time instants (or UTC Julian dates), their UT1 - UTC and TT - UTC
        taken at t0.
    ra, dec : float
        The field's centre, hours and degrees, on the axes of Satellite.radec's
        frame="celestial" in the model profile.
    radius : float
        The field's radius, degrees.
    model : {'iau1976', 'iau2006'}, optional
        The profile.
    xp, yp : float, optional
        Polar motion, arcseconds (0 by default).
    ellipsoid : {'wgs84', 'library'}, optional
        The Earth figure of the site and of geodetic heights: WGS84 (the default) or the
        library's own (that of its topocentric places).
    tolerance : float, optional
        Seconds: the refinement of the entry and exit times.
    track_step : float, optional
        Seconds between the points of a track (0: 32 points).
    threads : int, optional
        Worker threads; 0 (the default) uses the cores this process may run on as far as the
        work pays for them (never slower than 1); more than the cores count as the cores.

    as_astropy : bool, optional
        Give every instant of the results as an astropy Time (scale tt, both parts of the telva
        Time kept) instead of a telva.Time; astropy is imported only then.
    Returns
    -------
    list of dict
        Ordered by satellite and then by time, with 'satellite' (the Satellite) and 'index' (its
        place in the list), 'entry' and 'exit' (each a telva.Time; 'entry_at_start',
        'exit_at_end' where the window cuts the crossing), 'closest' (the least separation from
        the centre, degrees) and 'track': a dict of 'time' (telva.Time), 'utc' (two-part Julian
        dates), 'ra' (hours), 'dec' (degrees) and 'separation' (degrees) arrays from entry to
        exit; 'entry_utc' and 'exit_utc' are the two-part forms of entry and exit.
    """
    from ._ephem import _no_ephemeris_context
    from ._args import model as model_code
    from ._time import Time
    sats = list(satellites)
    start = t0 if isinstance(t0, Time) else Time.utc(t0)
    end = t1 if isinstance(t1, Time) else Time.utc(t1)
    t0h, t0l = (float(x) for x in _split(start.utc))
    t1h, t1l = (float(x) for x in _split(end.utc))
    ut1_utc = float(start.ut1 - start.utc) * _SECONDS_PER_DAY
    tt_utc = float(start.tt - start.utc) * _SECONDS_PER_DAY
    where = None if site is None else tuple(float(x) for x in _site(site))
    found = _telva.satellites_in_field(
        [s._h for s in sats], _no_ephemeris_context(), model_code(model), where, _ellipsoid(ellipsoid), t0h, t0l,
        t1h, t1l, float(ra), float(dec), float(radius), ut1_utc, tt_utc, float(xp), float(yp), float(tolerance),
        float(track_step), int(threads))
    out = []
    for index, entry, exit_, at_start, at_end, closest, track in found:
        out.append({
            "satellite": sats[index], "index": index,
            "entry": Time.utc(entry[0] + entry[1]), "exit": Time.utc(exit_[0] + exit_[1]),
            "entry_utc": entry, "exit_utc": exit_,
            "entry_at_start": at_start, "exit_at_end": at_end, "closest": closest,
            "track": {"time": Time.utc(track[:, 0] + track[:, 1]), "utc": (track[:, 0], track[:, 1]),
                      "ra": track[:, 2], "dec": track[:, 3], "separation": track[:, 4]},
        })
    return out
