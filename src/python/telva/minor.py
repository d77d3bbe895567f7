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

from . import _telva
from ._ephem import EphemerisRangeError, _ephemeris

__all__ = ["MinorBody", "read_elements", "write_spk", "minor_places", "body_places", "MINOR_BODIES"]

#: The bundled element set (bright numbered asteroids and well-known periodic comets, JPL's
#: osculating elements as Debian's kstars-data ships them), or None when it is not installed.
MINOR_BODIES = _telva.minor_bundled_path()

_GM_SUN = 2.959122082855911e-04  # AU^3/day^2 (DE405)
_FRAMES = ("ecliptic", "icrf")
_CENTERS = ("sun", "barycenter")


class MinorBody:
    """An asteroid or a comet.  Make one with from_elements, from_state or read_elements."""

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
        """A body from osculating heliocentric elements at epoch_tdb (TDB Julian date).

        Give the size as a (semimajor axis, AU; negative for a hyperbola) or q (perihelion
        distance, AU), and the position as M (mean anomaly at the epoch, degrees; e < 1) or tp
        (time of perihelion, TDB Julian date).  i, node, peri: degrees, ecliptic and equinox
        of J2000.0 (frame="ecliptic", the only frame elements are published in).  H, G: the
        asteroid magnitude system; M1, K1: a comet's total magnitude M1 + 5 log delta + K1 log
        r; A1, A2, A3: non-gravitational parameters (AU/day^2).  comet: None takes it from
        M1 being given.  perturbed=False: the two-body orbit; big_three: Ceres, Pallas and
        Vesta pull too.  Raises ValueError for elements that are not an orbit.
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
        """A body from its position (AU) and velocity (AU/day) at epoch_tdb.

        frame   "icrf" (the ephemeris file's axes) or "ecliptic" (of J2000.0)
        center  "sun" or "barycenter" (the Sun's state at the epoch from the ephemeris)
        number  the minor-planet number, 0 for none: an asteroid numbered 1, 2, 4 or 134340 is
                Ceres, Pallas, Vesta or Pluto and is not pulled by itself; without a number a
                body feels them all (with big_three, Ceres's state feels a second Ceres)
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
        """A body whose orbit is read from an SPK kernel rather than integrated: the segments
        of NAIF id target (telva.write_spk gives 2000000 + number to a numbered asteroid),
        about the Sun or the barycentre (the Sun's state then from ephemeris, None the
        default).  Its states, places and events are those of any body; a date outside the
        target's segments raises telva.EphemerisRangeError.  name: the body's name (default
        the id); number, H, G as from_elements.  Raises telva.FileError for a kernel that
        cannot be opened, ValueError for one that cannot be read or lacks the target."""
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

    def state(self, tdb, *, errors="raise"):
        """Heliocentric position (AU) and velocity (AU/day), ICRF axes, at TDB Julian date(s):
        arrays of shape tdb.shape + (3,).  errors="nan" gives NaN where a date fails (outside
        the ephemeris file for a perturbed body) instead of raising telva.EphemerisRangeError
        (a ValueError) for a date outside the file, ValueError for a failed integration.  A
        telva.Time gives its TDB."""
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
        """The TDB dates between which the integrated orbit is kept (epoch, epoch: nothing yet)."""
        return self._handle.kept_span()

    def _body_record(self):
        """The library's body record that names this body and no other while it lives (the
        handle every place, event and photometry function takes)."""
        if self._record is None:
            self._record = self._handle.record()
        return self._record

    def places(self, tt, *, kind="apparent", site=None, deltat=None, ephemeris=None, threads=0,
               errors="raise", model="iau1976"):
        """(ra hours, dec degrees, distance AU) at TT date(s) or a telva.Time, as
        telva.body_places (ephemeris None: the file the body was made with, else the default)."""
        return body_places(tt, self, kind=kind, site=site, deltat=deltat,
                           ephemeris=self._ephemeris_given if ephemeris is None else ephemeris,
                           threads=threads, errors=errors, model=model)

    def magnitude(self, tt, *, ephemeris=None):
        """(visual magnitude, phase angle degrees, elongation degrees) seen from the Earth's
        centre at TT date(s) or a telva.Time: H, G for asteroids, M1, K1 (10 when unknown) for
        comets; NaN magnitude when the body has none.  Masked dates come out masked; a date
        outside the ephemeris raises telva.EphemerisRangeError."""
        from ._bodies import photometry

        mag, phase, elong, _, _ = photometry(tt, self, ephemeris=ephemeris)
        return mag, phase, elong

    def events(self, site, start, end, *, rise_set=True, transits=True, weather=False,
               ephemeris=None, model="iau1976"):
        """Rising, upper transit and setting at a site between two UTC times (telva.Time
        instants or what telva.utc_jd takes), as telva.events (standard altitude -0.5667
        degrees), with its ephemeris (None: the file the body was made with, else the
        default) and model."""
        from ._events import events

        return events(self, site, start, end, rise_set=rise_set, transits=transits, weather=weather,
                      ephemeris=self._ephemeris_given if ephemeris is None else ephemeris, model=model)


class ElementList(list):
    """The bodies of an element file; .errors lists the skipped lines as (line, reason)."""

    errors = ()


def read_elements(path, *, format="auto", perturbed=True, big_three=False, ephemeris=None):
    """The bodies of an element file: the MPC's one-line orbits (MPCORB, the header block
    skipped) and comet elements, or a JPL small-body database export (JSON or CSV with a
    header); plain or gzip-compressed (told from the file's first bytes).  The line formats
    are read a line at a time, so a file of any size is read in the memory of one line
    besides the bodies made; a JSON document is read whole (at most 256 MiB of text).  Lines
    that give no usable orbit (or are longer than 64 KiB) are skipped and listed in the
    result's .errors as (line number, reason).  Names are kept as far as they can be read
    (UTF-8, else Latin-1; a character cut by the end of its field dropped).  Raises
    telva.FileError (an OSError) for a file that cannot be read or a damaged compressed
    stream, ValueError for an unknown format."""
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
    """Writes the orbits of minor bodies between TDB dates t0 and t1 (Julian dates or
    telva.Time instants) as a NAIF SPK kernel, and returns the path.

    Each body is one segment of type 3 (Chebyshev series of the position and of the
    velocity, both fitted to the body's own states within 10 cm and 10 micrometres/s), ICRF
    axes (frame J2000), km and km/s, about the Sun (center="sun", NAIF id 10) or the
    solar-system barycentre (center="barycenter", 0; the Sun's state from the body's
    ephemeris file).  Segment ids: 2000000 + number for a numbered asteroid, 90000001 +
    its index in bodies for any other body; the segment's name is the body's name.  The
    file is written beside path and renamed into place when complete.

    Raises ValueError for an empty list, t0 >= t1, another center or two bodies of one
    number, telva.EphemerisRangeError (a ValueError) when the span leaves a body's
    ephemeris file, ValueError for a failed integration, telva.FileError (an OSError) when
    the file cannot be written."""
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
