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

import itertools
import math
import threading

import numpy as np

from . import _telva

__all__ = ["MinorBody", "read_elements", "minor_places", "body_places", "MINOR_BODIES"]

#: The bundled element set (bright numbered asteroids and well-known periodic comets, JPL's
#: osculating elements as Debian's kstars-data ships them), or None when it is not installed.
MINOR_BODIES = _telva.minor_bundled_path()

_GM_SUN = 2.959122082855911e-04  # AU^3/day^2 (DE405)
_FRAMES = ("ecliptic", "icrf")
_CENTERS = ("sun", "barycenter")
_ids = itertools.count(1)
_register_lock = threading.Lock()


def _ephemeris(ephemeris):
    from . import _ephemeris as pick

    return pick(ephemeris)


class MinorBody:
    """An asteroid or a comet.  Make one with from_elements, from_state or read_elements."""

    def __init__(self, handle, elements):
        self._handle = handle
        self._elements = dict(elements)
        self.name = self._elements["name"]
        self.number = int(self._elements["number"])
        self.H, self.G = self._elements["H"], self._elements["G"]
        self._key = None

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
        d = dict(name=str(name)[:99], number=int(number), is_comet=bool(comet), epoch_tdb=float(epoch_tdb),
                 q=q, e=e, i=float(i), node=float(node), peri=float(peri), tp=float(tp), H=float(H),
                 G=float(G), M1=float(M1), K1=float(K1), A1=float(A1), A2=float(A2), A3=float(A3))
        return cls._make(d, perturbed, big_three, ephemeris)

    @classmethod
    def _make(cls, d, perturbed, big_three, ephemeris):
        options = (_telva.MINOR_PERTURBED if perturbed else 0) | (_telva.MINOR_BIG_THREE if big_three else 0)
        context = _ephemeris(ephemeris)._context if perturbed else None
        handle = _telva.minor_from_elements(d, options, context)
        return cls(handle, d)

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
                                         str(name)[:99], options, eph._context, int(number))
        return cls(handle, handle.elements())

    def state(self, tdb, *, errors="raise"):
        """Heliocentric position (AU) and velocity (AU/day), ICRF axes, at TDB Julian date(s):
        arrays of shape tdb.shape + (3,).  errors="nan" gives NaN where a date fails (outside
        the ephemeris file for a perturbed body) instead of raising ValueError."""
        t = np.asarray(tdb, dtype=np.float64)
        pos, vel, status = self._handle.state(t.reshape(-1))
        if errors == "raise" and np.any(status != 0):
            bad = int(np.flatnonzero(status)[0])
            date = float(t.reshape(-1)[bad])
            raise ValueError(f"no state at TDB {date} (status {int(status[bad])}): "
                             + self._handle.explain(date, int(status[bad])))
        return pos.reshape(t.shape + (3,)), vel.reshape(t.shape + (3,))

    def kept_span(self):
        """The TDB dates between which the integrated orbit is kept (epoch, epoch: nothing yet)."""
        return self._handle.kept_span()

    def _registered(self):
        """The (number, name) this body answers to through the library's minor-planet hook."""
        with _register_lock:
            if self._key is None:
                key = (0, f"telva-minor-{next(_ids)}")
                self._handle.register(*key)
                self._key = key
        return self._key

    def places(self, tt, *, kind="apparent", site=None, deltat=None, ephemeris=None, threads=0):
        """(ra hours, dec degrees, distance AU) at TT date(s), as telva.body_places."""
        return body_places(tt, self, kind=kind, site=site, deltat=deltat, ephemeris=ephemeris, threads=threads)

    def magnitude(self, tt, *, ephemeris=None):
        """(visual magnitude, phase angle degrees, elongation degrees) seen from the Earth's
        centre at TT date(s): H, G for asteroids, M1, K1 (10 when unknown) for comets; NaN
        magnitude when the body has none."""
        t = np.asarray(tt, dtype=np.float64)
        number, name = self._registered()
        mag, phase, elong, r, delta, status = _telva.minor_photometry(
            _ephemeris(ephemeris)._context, number, name, t.reshape(-1))
        if np.any(status != 0):
            raise ValueError(f"{self.name}: no place at TT {t.reshape(-1)[np.flatnonzero(status)[0]]}")
        return mag.reshape(t.shape), phase.reshape(t.shape), elong.reshape(t.shape)

    def events(self, site, start, end, *, rise_set=True, transits=True, weather=False):
        """Rising, upper transit and setting at a site between two UTC times, as telva.events
        (standard altitude -0.5667 degrees); the default ephemeris file's places."""
        from . import EphemerisRangeError, Site
        from .civil import _BAD_ARGUMENT, _PLACE_FAILED, Event, Events, utc_iso, utc_jd

        if not isinstance(site, Site):
            raise TypeError(f"site must be a telva.Site, not {type(site).__name__}")
        options = ((_telva.EV_RISE_SET if rise_set else 0) | (_telva.EV_TRANSIT if transits else 0)
                   | (_telva.EV_WEATHER if weather else 0))
        a, b = float(utc_jd(start)), float(utc_jd(end))
        number, name = self._registered()
        status, found, always = _telva.minor_events(number, name, list(site._values()), a, b, options)
        if status == _PLACE_FAILED:
            raise EphemerisRangeError(f"{self.name}: places between {utc_iso(a)} and {utc_iso(b)} failed")
        if status >= _BAD_ARGUMENT:
            raise ValueError(f"events: bad arguments (status {status})")
        out = Events(Event(_telva.event_name(k), jd, utc_iso(jd, 1), alt, az) for k, jd, alt, az in found)
        out.always = {1: "always up", 2: "never up"}.get(always)
        return out


class ElementList(list):
    """The bodies of an element file; .errors lists the skipped lines as (line, reason)."""

    errors = ()


def read_elements(path, *, format="auto", perturbed=True, big_three=False, ephemeris=None):
    """The bodies of an element file: the MPC's one-line orbits (MPCORB) and comet elements,
    or a JPL small-body database export (JSON or CSV with a header).  Lines that give no
    usable orbit are skipped and listed in the result's .errors as (line number, reason).
    Raises OSError for a file that cannot be read, ValueError for an unknown format."""
    formats = {"auto": 0, "mpcorb": 1, "mpc_comet": 2, "sbdb_json": 3, "sbdb_csv": 4}
    if format not in formats:
        raise ValueError(f"format must be one of {tuple(formats)}, not {format!r}")
    elements, bad = _telva.minor_read(str(path), formats[format])
    out = ElementList(MinorBody._make(d, perturbed, big_three, ephemeris) for d in elements)
    out.errors = list(bad)
    return out


def _site_values(site):
    return None if site is None else site._values()


def _status_check(status, what, bodies, dates):
    """Raises ValueError for the first failed element, naming the body and saying why (a
    place function's status 20 + s is the minor-body status s)."""
    if np.any(status != 0):
        bad = int(np.flatnonzero(status)[0])
        s = int(status[bad])
        body = bodies[bad if len(bodies) > 1 else 0]
        date = float(np.reshape(dates, -1)[bad if np.size(dates) > 1 else 0])
        why = (body._handle.explain(date, s - 20) if 20 < s < 30
               else f"{body.name}: the place failed with status {s}")
        raise ValueError(f"{what}: element {bad} failed with status {s}: {why}")


def minor_places(bodies, tt, *, kind="apparent", site=None, deltat=None, ephemeris=None, threads=0,
                 errors="raise"):
    """Places of many minor bodies at one TT date (or a scalar telva.Time, whose TT - UT1
    serves the site kinds unless deltat is given; deltat None is 0 otherwise): (ra hours, dec
    degrees, distance AU) arrays in the order of bodies, each the body's place as body_places
    gives it."""
    from ._time import tt_and_delta_t

    tt, deltat = tt_and_delta_t(tt, deltat, needs_delta_t=kind in ("topocentric", "local"))
    deltat = 0.0 if deltat is None else deltat
    from . import KINDS

    if kind not in KINDS:
        raise ValueError(f"kind must be one of {tuple(KINDS)}, not {kind!r}")
    bodies = list(bodies)
    keys = [b._registered() for b in bodies]
    ra, dec, dis, status = _telva.minor_bodies_places(
        _ephemeris(ephemeris)._context, KINDS[kind], float(tt), float(deltat), keys, _site_values(site), int(threads))
    if errors == "raise":
        _status_check(status, "minor_places", bodies, float(tt))
    else:
        for arr in (ra, dec, dis):
            arr[status != 0] = np.nan
    return ra, dec, dis


def _wrap(base):
    def body_places(tt, body, *, kind="apparent", site=None, deltat=None, ephemeris=None, threads=0,
                    errors="raise", model="iau1976"):
        if not isinstance(body, MinorBody):
            return base(tt, body, kind=kind, site=site, deltat=deltat, ephemeris=ephemeris, threads=threads,
                        errors=errors, model=model)
        from . import KINDS, _args
        from ._time import tt_and_delta_t

        model_code = _args.model(model, kind)
        tt, deltat = tt_and_delta_t(tt, deltat, needs_delta_t=_args.needs_site(kind))
        _args.kind(kind)
        if _args.needs_site(kind) and (site is None or deltat is None):
            raise ValueError(f"kind {kind!r} needs a site and deltat (or a telva.Time)")
        t = np.asarray(tt, dtype=np.float64)
        dt = np.broadcast_to(np.asarray(0.0 if deltat is None else deltat, dtype=np.float64), t.shape)
        number, name = body._registered()
        ra, dec, dis, status = _telva.minor_body_places(
            _ephemeris(ephemeris)._context, KINDS[kind], number, name, np.ascontiguousarray(t.reshape(-1)),
            np.ascontiguousarray(dt.reshape(-1)), _site_values(site), int(threads), model_code)
        if errors == "raise":
            _status_check(status, body.name, [body], t)
        else:
            for arr in (ra, dec, dis):
                arr[status != 0] = np.nan
        if t.shape == ():
            return ra[0], dec[0], dis[0]
        return ra.reshape(t.shape), dec.reshape(t.shape), dis.reshape(t.shape)

    body_places.__doc__ = (base.__doc__ or "") + """
    body may also be a telva.MinorBody (an asteroid or comet): its places come through the
    library's minor-planet hook with the planets' light-time and deflection rules.
    """
    return body_places


def _install():
    from . import body_places as base

    return _wrap(base)


body_places = _install()
