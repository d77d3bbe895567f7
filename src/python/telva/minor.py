"""Asteroids and comets: bodies from orbital elements or a state, their orbits integrated
through the ephemeris with the planets' attraction, and their places, magnitudes and
rising and setting.

    >>> ceres = telva.MinorBody.from_elements(2459800.5, a=2.7666, e=0.0786, i=10.587,
    ...                                       node=80.266, peri=73.532, M=334.327, name="Ceres")
    >>> pos, vel = ceres.state(2460000.5)          # heliocentric ICRF, AU and AU/day
    >>> ra, dec, dist = telva.body_places(2460000.5, ceres)

Dates of states and elements are TDB Julian dates; places take TT like the rest of telva.
Angles are degrees, referred to the ecliptic and equinox of J2000.0 for elements.  A
perturbed body (the default) is integrated from its epoch with the Sun, the planets, the
Earth and the Moon apart and Pluto read from the ephemeris file, and the Sun's relativistic
term; the integrated orbit is kept in the body as Chebyshev segments, so later dates inside
the span already integrated cost a fraction of a microsecond.  perturbed=False gives the
two-body orbit about the Sun.
"""

import math
import os

import numpy as np

from . import _args, _telva
from ._ephem import EphemerisRangeError, _ephemeris

__all__ = ["MinorBody", "read_elements", "write_spk", "minor_places", "body_places", "MINOR_BODIES"]

#: The bundled element set (bright numbered asteroids and well-known periodic comets, JPL's
#: osculating elements as Debian's kstars-data ships them), or None when it is not installed.
MINOR_BODIES = _telva.minor_bundled_path()

_GM_SUN = 2.959122082855911e-04  # AU^3/day^2 (DE405)
_FRAMES = ("ecliptic", "icrf")
_CENTERS = ("sun", "barycenter")


class MinorBody:
    """An asteroid or a comet.

    Make one with from_elements, from_state, from_spk or read_elements; the constructor takes
    what those make.

    Parameters
    ----------
    handle : object
        The library's orbit object (made by the constructors above).
    elements : dict
        The body's perihelion-form elements (see ``elements``).
    """

    def __init__(self, handle, elements):
        self._handle = handle
        self._elements = dict(elements)
        self.name = self._elements["name"]
        self.number = int(self._elements["number"])
        self.H, self.G = self._elements["H"], self._elements["G"]
        self._record = None
        self._ephemeris_given = None  # the telva.Ephemeris the body was made with, if any

    def __repr__(self):
        kind = "comet" if self._elements["is_comet"] else "asteroid"
        return f"<telva.MinorBody {kind} {self.name!r} epoch {self._elements['epoch_tdb']}>"

    @property
    def elements(self):
        """Perihelion-form elements as a dict: q (AU), e, i, node, peri (degrees), tp and
        epoch_tdb (TDB Julian dates), H, G, M1, K1 (NaN when unknown), A1..A3 (AU/day^2)."""
        return dict(self._elements)

    @classmethod
    def from_elements(cls, epoch_tdb, *, e, i, node, peri, a=None, q=None, M=None, tp=None,
                      frame="ecliptic", name="", number=0, H=math.nan, G=math.nan, M1=math.nan,
                      K1=math.nan, A1=0.0, A2=0.0, A3=0.0, comet=None, perturbed=True,
                      big_three=False, ephemeris=None):
        """A body from osculating heliocentric elements at epoch_tdb.

        Give the size as a or q and the position as M or tp.

        Parameters
        ----------
        epoch_tdb : float
            The elements' epoch, a TDB Julian date.
        e : float
            Eccentricity.
        i, node, peri : float
            Inclination, longitude of the ascending node and argument of perihelion, degrees,
            ecliptic and equinox of J2000.0.
        a : float, optional
            Semimajor axis, AU; negative for a hyperbola.
        q : float, optional
            Perihelion distance, AU.
        M : float, optional
            Mean anomaly at the epoch, degrees (e < 1).
        tp : float, optional
            Time of perihelion, a TDB Julian date.
        frame : str, optional
            "ecliptic", the only frame elements are published in.
        name : str, optional
            The body's name.
        number : int, optional
            The minor-planet number, 0 for none.
        H, G : float, optional
            The asteroid magnitude system's absolute magnitude and slope (NaN: none).
        M1, K1 : float, optional
            A comet's total magnitude M1 + 5 log delta + K1 log r.
        A1, A2, A3 : float, optional
            Non-gravitational parameters, AU/day^2.
        comet : bool, optional
            Whether the body is a comet; None takes it from M1 being given.
        perturbed : bool, optional
            False: the two-body orbit; True (the default): integrated with the planets' pulls.
        big_three : bool, optional
            Ceres, Pallas and Vesta pull too.
        ephemeris : Ephemeris, optional
            The ephemeris of the planets' pulls (None: the default file).

        Returns
        -------
        MinorBody

        Raises
        ------
        ValueError
            Elements that are not an orbit.
        """
        if frame != "ecliptic":
            raise ValueError(f"frame must be 'ecliptic' for elements, not {frame!r}")
        if (a is None) == (q is None):
            raise ValueError("give exactly one of a and q")
        if (M is None) == (tp is None):
            raise ValueError("give exactly one of M and tp")
        e = float(e)
        if q is None:
            a = float(a)
            if e == 1.0:
                raise ValueError("a parabola is given by q, not a")
            q = a * (1.0 - e)
        q = float(q)
        if tp is None:
            if not e < 1.0:
                raise ValueError("a mean anomaly needs e < 1: give tp")
            a_ = q / (1.0 - e)
            tp = float(epoch_tdb) - math.radians(float(M)) / math.sqrt(_GM_SUN / a_ ** 3)
        if comet is None:
            comet = not math.isnan(float(M1))
        d = dict(name=str(name), number=int(number), is_comet=bool(comet), epoch_tdb=float(epoch_tdb),
                 q=q, e=e, i=float(i), node=float(node), peri=float(peri), tp=float(tp), H=float(H),
                 G=float(G), M1=float(M1), K1=float(K1), A1=float(A1), A2=float(A2), A3=float(A3))
        return cls._make(d, perturbed, big_three, ephemeris)

    @classmethod
    def _make(cls, d, perturbed, big_three, ephemeris):
        options = (_telva.MINOR_PERTURBED if perturbed else 0) | (_telva.MINOR_BIG_THREE if big_three else 0)
        context = _ephemeris(ephemeris)._context if perturbed else None
        handle = _telva.minor_from_elements(d, options, context)
        body = cls(handle, handle.elements())
        body._ephemeris_given = ephemeris
        return body

    @classmethod
    def from_state(cls, epoch_tdb, position_au, velocity_au_per_day, *, frame="icrf", center="sun",
                   name="", number=0, perturbed=True, big_three=False, ephemeris=None):
        """A body from its position and velocity at epoch_tdb.

        Parameters
        ----------
        epoch_tdb : float
            The state's epoch, a TDB Julian date.
        position_au : array_like
            Position, AU (3 values).
        velocity_au_per_day : array_like
            Velocity, AU/day (3 values).
        frame : {'icrf', 'ecliptic'}, optional
            "icrf" (the ephemeris file's axes) or "ecliptic" (of J2000.0).
        center : {'sun', 'barycenter'}, optional
            The origin of the state ("barycenter": the Sun's state at the epoch from the
            ephemeris).
        name : str, optional
            The body's name.
        number : int, optional
            The minor-planet number, 0 for none: an asteroid numbered 1, 2, 4 or 134340 is
            Ceres, Pallas, Vesta or Pluto and is not pulled by itself; without a number a body
            feels them all (with big_three, Ceres's state feels a second Ceres).
        perturbed : bool, optional
            False: the two-body orbit; True (the default): integrated with the planets' pulls.
        big_three : bool, optional
            Ceres, Pallas and Vesta pull too.
        ephemeris : Ephemeris, optional
            The ephemeris of the planets' pulls (None: the default file).

        Returns
        -------
        MinorBody
        """
        if frame not in _FRAMES:
            raise ValueError(f"frame must be one of {_FRAMES}, not {frame!r}")
        if center not in _CENTERS:
            raise ValueError(f"center must be one of {_CENTERS}, not {center!r}")
        p = [float(v) for v in np.asarray(position_au, dtype=float).reshape(3)]
        v = [float(x) for x in np.asarray(velocity_au_per_day, dtype=float).reshape(3)]
        options = (_telva.MINOR_PERTURBED if perturbed else 0) | (_telva.MINOR_BIG_THREE if big_three else 0)
        eph = _ephemeris(ephemeris)
        handle = _telva.minor_from_state(float(epoch_tdb), p, v, frame == "ecliptic", center == "barycenter",
                                         str(name), options, eph._context, int(number))
        body = cls(handle, handle.elements())
        body._ephemeris_given = ephemeris
        return body

    @classmethod
    def from_spk(cls, path, target, *, name="", number=0, H=math.nan, G=math.nan, ephemeris=None):
        """A body whose orbit is read from an SPK kernel rather than integrated.

        The segments of NAIF id target, about the Sun or the barycentre.  Its states, places and
        events are those of any body; a date outside the target's segments raises
        telva.EphemerisRangeError.

        Parameters
        ----------
        path : str, bytes or os.PathLike
            The kernel.
        target : int
            The NAIF id (telva.write_spk gives 2000000 + number to a numbered asteroid).
        name : str, optional
            The body's name (default the id).
        number : int, optional
            The minor-planet number, 0 for none.
        H, G : float, optional
            The asteroid magnitude system's absolute magnitude and slope (NaN: none).
        ephemeris : Ephemeris, optional
            For the Sun's state about the barycentre; None the default.

        Returns
        -------
        MinorBody

        Raises
        ------
        FileError
            A kernel that cannot be opened.
        ValueError
            A kernel that cannot be read or lacks the target.
        """
        from . import _files

        raw, _ = _files.check_regular(path, "the SPK kernel", cap=None)
        context = _ephemeris(ephemeris)._context if ephemeris is not None else None
        try:
            handle = _telva.minor_from_spk(raw, int(target), str(name), int(number), float(H), float(G), context)
        except ValueError as exc:
            if "outside the ephemeris" in str(exc):
                raise EphemerisRangeError(f"{_files.shown(raw)}: {exc}") from None
            raise ValueError(f"{_files.shown(raw)}: {exc}") from None
        body = cls(handle, handle.elements())
        body._ephemeris_given = ephemeris
        return body

    @_args.results(("position", "AU"), ("velocity", "AU/d"), frame=False)
    def state(self, tdb, *, errors="raise"):
        """Heliocentric position and velocity, ICRF axes, at TDB Julian date(s).

        Parameters
        ----------
        tdb : Time or array_like
            TDB Julian date(s); a telva.Time gives its TDB.
        errors : {'raise', 'nan'}, optional
            "nan" gives NaN where a date fails (outside the ephemeris file for a perturbed body)
            instead of raising.

        as_astropy : bool, optional
            Return astropy Quantities (AU, AU/d); astropy is imported only then.
        Returns
        -------
        position, velocity : ndarray
            AU and AU/day, of shape tdb.shape + (3,).

        Raises
        ------
        EphemerisRangeError
            A date outside the file (a ValueError).
        ValueError
            A failed integration.
        """
        from ._time import Time

        if isinstance(tdb, Time):
            tdb = tdb.tdb
        t = np.asarray(tdb, dtype=np.float64)
        pos, vel, status = self._handle.state(t.reshape(-1))
        if errors == "raise" and np.any(status != 0):
            bad = int(np.flatnonzero(status)[0])
            code = int(status[bad])
            date = float(t.reshape(-1)[bad])
            error = EphemerisRangeError if code == 3 else ValueError
            raise error(f"no state at TDB {date}: " + self._handle.explain(date, code))
        return pos.reshape(t.shape + (3,)), vel.reshape(t.shape + (3,))

    def kept_span(self):
        """The TDB dates between which the integrated orbit is kept.

        Returns
        -------
        tuple of float
            (first, last); (epoch, epoch) when nothing is kept yet.
        """
        return self._handle.kept_span()

    def _body_record(self):
        """The library's body record that names this body and no other while it lives (the
        handle every place, event and photometry function takes)."""
        if self._record is None:
            self._record = self._handle.record()
        return self._record

    def places(self, tt, *, kind="apparent", site=None, deltat=None, ephemeris=None, threads=0,
               errors="raise", model="iau1976", as_astropy=False, as_frame=False):
        """Places of the body, as telva.body_places.

        Parameters
        ----------
        tt : Time or array_like
            TT Julian date(s) or a telva.Time.
        kind : str, optional
            "astrometric", "virtual", "apparent" (the default), "topocentric" or "local"; with
            model="iau2006" also "intermediate" and "topo_intermediate" (CIRS).
        site : Site, optional
            A telva.Site, needed by "topocentric", "local" and "topo_intermediate" (ignored by
            the others).
        deltat : float or array_like, optional
            TT - UT1, seconds (scalar, or an array broadcast against the dates), needed by the
            kinds that need a site; None with a Time takes the Time's.
        ephemeris : Ephemeris, optional
            None: the file the body was made with, else the default.
        threads : int, optional
            Worker threads; 0 (the default) uses the cores this process may run on as far as the
            work pays for them (never slower than 1); more than the cores count as the cores.
        errors : {'raise', 'nan'}, optional
            "raise" (the default): a date outside the ephemeris raises EphemerisRangeError;
            "nan": those elements come out as NaN.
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
            Hours, degrees, AU.
        """
        return body_places(tt, self, kind=kind, site=site, deltat=deltat,
                           ephemeris=self._ephemeris_given if ephemeris is None else ephemeris,
                           threads=threads, errors=errors, model=model, as_astropy=as_astropy, as_frame=as_frame)

    def magnitude(self, tt, *, ephemeris=None):
        """Visual magnitude, phase angle and elongation seen from the Earth's centre.

        H, G for asteroids, M1, K1 (10 when unknown) for comets.  Masked dates come out masked.

        Parameters
        ----------
        tt : Time or array_like
            TT Julian date(s) or a telva.Time.
        ephemeris : Ephemeris, optional
            None: the file the body was made with, else the default.

        Returns
        -------
        magnitude, phase_angle, elongation : ndarray
            Magnitude (NaN when the body has none) and degrees.

        Raises
        ------
        EphemerisRangeError
            A date outside the ephemeris.
        """
        from ._bodies import photometry

        mag, phase, elong, _, _ = photometry(tt, self, ephemeris=ephemeris)
        return mag, phase, elong

    def events(self, site, start, end, *, rise_set=True, transits=True, weather=False,
               ephemeris=None, model="iau1976", as_astropy=False, as_frame=False):
        """Rising, upper transit and setting at a site, as telva.events.

        Standard altitude -0.5667 degrees.

        Parameters
        ----------
        site : Site
            A telva.Site.
        start, end : Time or time-like
            telva.Time instants or what telva.utc_jd takes.
        rise_set : bool, optional
            Risings and settings (True by default).
        transits : bool, optional
            Upper transits (True by default).
        weather : bool, optional
            Refraction at the horizon from the site's weather.
        ephemeris : Ephemeris, optional
            None: the file the body was made with, else the default.
        model : {'iau1976', 'iau2006'}, optional
            "iau1976" (the default: IAU 1976 precession, IAU 1980 nutation) or "iau2006" (IAU
            2006/2000A precession-nutation, the CIO and the Earth rotation angle; the README
            compares the two).
        as_astropy : bool, optional
            Each event's utc as an astropy Time (scale utc), as telva.events.
        as_frame : bool, optional
            The events as a pandas DataFrame, as telva.events.

        Returns
        -------
        Events or DataFrame
        """
        from ._events import events

        return events(self, site, start, end, rise_set=rise_set, transits=transits, weather=weather,
                      ephemeris=self._ephemeris_given if ephemeris is None else ephemeris, model=model,
                      as_astropy=as_astropy, as_frame=as_frame)


class ElementList(list):
    """The bodies of an element file; .errors lists the skipped lines as (line, reason)."""

    errors = ()


def read_elements(path, *, format="auto", perturbed=True, big_three=False, ephemeris=None):
    """The bodies of an element file.

    The MPC's one-line orbits (MPCORB, the header block skipped) and comet elements, or a JPL
    small-body database export (JSON or CSV with a header); plain or gzip-compressed (told from
    the file's first bytes).  The line formats are read a line at a time, so a file of any size
    is read in the memory of one line besides the bodies made; a JSON document is read whole
    (at most 256 MiB of text).  Names are kept as far as they can be read (UTF-8, else
    Latin-1; a character cut by the end of its field dropped).

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file's name (any name the file system holds).
    format : {'auto', 'mpcorb', 'mpc_comet', 'sbdb_json', 'sbdb_csv'}, optional
        "auto" (the default: told from the text) or the format.
    perturbed : bool, optional
        False: the two-body orbit; True (the default): integrated with the planets' pulls.
    big_three : bool, optional
        Ceres, Pallas and Vesta pull too.
    ephemeris : Ephemeris, optional
        The ephemeris of the planets' pulls (None: the default file).

    Returns
    -------
    list of MinorBody
        Lines that give no usable orbit (or are longer than 64 KiB) are skipped and listed in
        the result's .errors as (line number, reason).

    Raises
    ------
    FileError
        An OSError: a file that cannot be read or a damaged compressed stream.
    ValueError
        An unknown format.
    """
    formats = {"auto": 0, "mpcorb": 1, "mpc_comet": 2, "sbdb_json": 3, "sbdb_csv": 4}
    if format not in formats:
        raise ValueError(f"format must be one of {tuple(formats)}, not {format!r}")
    from . import _files

    raw, _ = _files.check_regular(path, "the element file", cap=None)
    try:
        status, elements, bad = _telva.minor_read_path(raw, formats[format])
    except ValueError:
        raise ValueError(f"{_files.shown(raw)}: not an element file of a known format") from None
    if status < 0:
        code = -status
        reason = "a damaged or cut compressed stream, or a read error" if code == 5 else os.strerror(code)
        raise _files.FileError(code, f"cannot read the element file: {reason}", _files.shown(raw))
    out = ElementList(MinorBody._make(d, perturbed, big_three, ephemeris) for d in elements)
    out.errors = list(bad)
    return out


_SPK_CENTERS = {"sun": 10, "barycenter": 0}


def _tdb(t):
    from ._time import Time

    return float(t.tdb) if isinstance(t, Time) else float(t)


def write_spk(path, bodies, t0, t1, *, center="sun"):
    """Writes the orbits of minor bodies between TDB dates t0 and t1 as a NAIF SPK kernel.

    Each body is one segment of type 3 (Chebyshev series of the position and of the velocity,
    both fitted to the body's own states within 10 cm and 10 micrometres/s), ICRF axes (frame
    J2000), km and km/s.  Segment ids: 2000000 + number for a numbered asteroid, 90000001 +
    its index in bodies for any other body; the segment's name is the body's name.  The file
    is written beside path and renamed into place when complete.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file's name (any name the file system holds).
    bodies : sequence of MinorBody
        The bodies, one segment each.
    t0, t1 : Time or float
        The span, TDB Julian dates or telva.Time instants.
    center : {'sun', 'barycenter'}, optional
        The Sun (NAIF id 10) or the solar-system barycentre (0; the Sun's state from the body's
        ephemeris file).

    Returns
    -------
    str
        The path.

    Raises
    ------
    ValueError
        An empty list, t0 >= t1, another center, two bodies of one number or a failed
        integration.
    EphemerisRangeError
        The span leaves a body's ephemeris file.
    FileError
        The file cannot be written.
    """
    from . import _files

    if center not in _SPK_CENTERS:
        raise ValueError(f"center must be one of {tuple(_SPK_CENTERS)}, not {center!r}")
    bodies = list(bodies)
    for b in bodies:
        if not isinstance(b, MinorBody):
            raise TypeError(f"bodies must be telva.MinorBody objects, not {type(b).__name__}")
    raw = _files.fs_bytes(path)
    status, why = _telva.minor_write_spk(raw, [b._handle for b in bodies], _tdb(t0), _tdb(t1),
                                         _SPK_CENTERS[center])
    if status < 0:
        raise _files.FileError(-status, "cannot write the SPK kernel: " + why, _files.shown(raw))
    if status == 3:
        raise EphemerisRangeError(why)
    if status != 0:
        raise ValueError(why)
    return path


from ._bodies import body_places, minor_places  # noqa: E402  (the one binding of every body)
