"""telva's asteroids and comets: states, element files, places, magnitudes and events from
Python, and the integrator against SciPy's DOP853 with the same forces.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva
"""
import ctypes
import math
import os
import pathlib

import numpy as np
import pytest

import telva

HERE = pathlib.Path(__file__).resolve()
BUNDLED = HERE.parents[3] / "data" / "minor_bodies.json"
KSTARS = pathlib.Path("/usr/share/kstars/asteroids.dat")

CERES = dict(a=2.766619044655007, e=.07863575691875528, i=10.58679512153367, node=80.2664361119415,
             peri=73.53162522557164, M=334.3271698971151, H=3.33, G=0.12, name="Ceres")
EPOCH = 2459800.5
AU_KM = 149597870.691


def test_state_scalar_and_array_and_two_body_closed_form():
    c = telva.MinorBody.from_elements(EPOCH, perturbed=False, **CERES)
    p, v = c.state(EPOCH + 100.0)
    assert p.shape == (3,) and v.shape == (3,)
    ps, vs = c.state(np.array([[EPOCH + 100.0, EPOCH + 200.0]]))
    assert ps.shape == (1, 2, 3)
    assert np.array_equal(ps[0, 0], p)
    # Energy of the two-body orbit: v^2/2 - GM/r = -GM/2a.
    gm = 2.959122082855911e-04
    energy = np.dot(v, v) / 2 - gm / np.linalg.norm(p)
    assert energy == pytest.approx(-gm / (2 * CERES["a"]), rel=1e-12)


def test_from_state_gives_the_same_orbit_back():
    c = telva.MinorBody.from_elements(EPOCH, perturbed=False, **CERES)
    p, v = c.state(EPOCH)
    again = telva.MinorBody.from_state(EPOCH, p, v, frame="icrf", center="sun", name="again", perturbed=False)
    el = again.elements
    assert el["e"] == pytest.approx(CERES["e"], abs=1e-12)
    assert el["q"] == pytest.approx(CERES["a"] * (1 - CERES["e"]), abs=1e-12)
    p2, _ = again.state(EPOCH + 1000.0)
    p1, _ = c.state(EPOCH + 1000.0)
    assert np.max(np.abs(p2 - p1)) < 1e-11
    with pytest.raises(ValueError):
        telva.MinorBody.from_state(EPOCH, p, v, frame="galactic")


@pytest.mark.parametrize("kwargs, message", [
    (dict(a=2.7, q=2.5), "exactly one of a and q"),
    (dict(a=2.7), "exactly one of M and tp"),
    (dict(a=2.7, M=1.0, frame="icrf"), "frame"),
    (dict(q=0.0, tp=EPOCH), "not a finite orbit"),
])
def test_bad_elements_are_refused(kwargs, message):
    with pytest.raises(ValueError, match=message):
        telva.MinorBody.from_elements(EPOCH, e=0.1, i=1.0, node=2.0, peri=3.0, **kwargs)


def test_read_elements_reports_bad_lines(tmp_path):
    f = tmp_path / "comets.txt"
    f.write_text("0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke\n"
                 "0002P         2017 13 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke\n")
    bodies = telva.read_elements(f)
    assert [b.name for b in bodies] == ["2P/Encke"]
    assert bodies.errors == [(2, "bad perihelion date (columns 15-29)")]
    with pytest.raises(OSError):
        telva.read_elements(tmp_path / "absent.txt")


_CSV = b"full_name,epoch,e,q,i,om,w,tp\n"
_ROW = b",2460000.5,0.23,2.1,34.8,173,310,2459900.5\n"
_COMET = (b"0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4"
          b"  4.0  ")


@pytest.mark.parametrize("what, text, names, errors", [
    # A row whose elements give no state: reported with its line, the rest read.
    ("q = 1e-300", _CSV + b"Ceres" + _ROW + b"2 Pallas,2460000.5,0.23,1e-300,34.8,173,310,2459900.5\n",
     ["Ceres"], [(3, "no finite state")]),
    ("comet q = 1e-300", _COMET.replace(b"0.335950 ", b"1e-300   ") + b"2P/Encke\n" + _COMET + b"2P/Encke\n",
     ["2P/Encke"], [(1, "no finite state")]),
    # Names are read line by line: Latin-1 as Latin-1, a character cut at byte 99 dropped.
    ("Latin-1", _CSV + b"Mus\xe9e" + _ROW + b"Ceres" + _ROW, ["Mus\u00e9e", "Ceres"], []),
    ("UTF-8 cut at 99", _CSV + b"x" * 98 + b"\xc3" + _ROW, ["x" * 98], []),
    ("UTF-8 cut in the buffer", _CSV + b"x" * 98 + "\u00e9".encode() + _ROW, ["x" * 98], []),
    ("comet Latin-1", _COMET + b"C/2020 F3 (Jos\xe9)\n", ["C/2020 F3 (Jos\u00e9)"], []),
])
def test_read_elements_handles_each_line_on_its_own(tmp_path, what, text, names, errors):
    f = tmp_path / "elements"
    f.write_bytes(text)
    bodies = telva.read_elements(f)
    assert [b.name for b in bodies] == names, what
    assert [line for line, _ in bodies.errors] == [line for line, _ in errors], what
    for (_, reason), (_, want) in zip(bodies.errors, errors):
        assert want in reason, what
    for b in bodies:
        assert np.all(np.isfinite(b.state(2460000.5)[0]))


def test_read_elements_goes_through_the_file_helper(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(telva.FileError):
        telva.read_elements(fifo)  # refused at once, never waited on
    with pytest.raises(telva.FileError):
        telva.read_elements(tmp_path)
    with pytest.raises(ValueError, match="not an element file"):
        (tmp_path / "x").write_text("hello\n")
        telva.read_elements(tmp_path / "x")


def test_places_magnitude_and_events_of_the_bundled_bodies():
    bodies = {b.name: b for b in telva.read_elements(BUNDLED)}
    ceres, encke = bodies["Ceres"], bodies["2P/Encke"]
    tt = np.array([2460000.5, 2460100.5])
    ra, dec, dist = telva.body_places(tt, ceres)
    assert ra.shape == (2,) and np.all((ra >= 0) & (ra < 24)) and np.all((dist > 1) & (dist < 4))
    # Many bodies at one date: the same bits as one body over dates.
    ra1, dec1, dist1 = telva.bodies_places(2460000.5, [ceres, encke])
    assert ra1[0] == ra[0] and dec1[0] == dec[0] and dist1[0] == dist[0]
    # The order of earlier releases still works, with a warning.
    with pytest.warns(DeprecationWarning):
        ra2, _, _ = telva.minor_places([ceres, encke], 2460000.5)
    assert list(ra2) == list(ra1)
    # The places of the major planets still come through the same function.
    mra, _, _ = telva.body_places(tt, "mars")
    assert mra.shape == (2,)
    mag, phase, elong = ceres.magnitude(2460000.5)
    assert 6 < mag < 10 and 0 <= phase < 25 and 0 <= elong <= 180
    ev = ceres.events(telva.Site(52.0, 5.0), "2023-02-25", "2023-02-27")
    kinds = [e.kind for e in ev]
    assert "rise" in kinds and "set" in kinds and "transit" in kinds
    with pytest.raises(ValueError):
        ceres.state(2488070.0)  # 2100, outside the bundled ephemeris
    p, _ = ceres.state(np.array([2460000.5, 2488070.0]), errors="nan")
    assert np.all(np.isfinite(p[0])) and np.all(np.isnan(p[1]))


def test_a_perturbed_body_on_an_spk_kernel_has_the_places_it_has_on_the_de_file(tmp_path):
    # The kernel the tests' writer makes from the bundled DE file (its path from the build).
    writer = os.environ.get("TELVAC_TEST_SPK_WRITER")
    if not writer or not os.path.exists(writer):
        pytest.skip("the tests' kernel writer is not built")
    de = telva.Ephemeris()
    import subprocess
    subprocess.run([writer, str(de.path), str(tmp_path)], check=True)
    kernel = telva.Ephemeris(tmp_path / "de405-ltl.bsp")
    assert (kernel.start, kernel.end) == (de.start, de.end)
    tt = np.linspace(de.start + 1.0, de.end - 1.0, 200)
    places = []
    for eph in (de, kernel):
        body = telva.MinorBody.from_elements(EPOCH, **CERES, number=1, big_three=True, ephemeris=eph)
        places.append(telva.body_places(tt, body, ephemeris=eph))
    (ra0, dec0, d0), (ra1, dec1, d1) = places
    mas = np.hypot((ra1 - ra0) * 15 * np.cos(np.radians(dec0)), dec1 - dec0) * 3.6e6
    assert np.all(np.isfinite(ra1)) and mas.max() < 1.0, mas.max()


# ---- The integrator against SciPy's DOP853 with the same forces ---------------------------

GMS = 2.959122082855911e-04
GM = [4.912547451450812e-11, 7.243452486162703e-10, None, 9.549535105779258e-11, 2.8253459095242264e-07,
      8.459715185680659e-08, 1.2920249167819694e-08, 1.5243589007842763e-08, 2.1886997654259697e-12]
GMB, EMRAT = 8.997011346712499e-10, 81.30056
C_AU_DAY = 299792.458 * 86400.0 / AU_KM


def _library():
    for p in (HERE.parents[3] / "build" / "libtelvac.so", pathlib.Path(telva.__file__).resolve().parents[2] / "libtelvac.so"):
        if p.exists():
            return ctypes.CDLL(str(p))
    return None


def test_integration_matches_scipy_dop853_within_a_kilometre_over_twenty_years():
    integrate = pytest.importorskip("scipy.integrate")
    lib = _library()
    if lib is None:
        pytest.skip("libtelvac.so not found beside the build")
    lib.jpleph.argtypes = [ctypes.c_double, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_double),
                           ctypes.POINTER(ctypes.c_double)]
    pos, vel = (ctypes.c_double * 3)(), (ctypes.c_double * 3)()

    def body(t, targ):
        assert lib.jpleph(t, targ, 11, pos, vel) == 0
        return np.array(pos[:]), np.array(vel[:])

    # The sources, all barycentric: Mercury ... Pluto (Earth = item 2, Moon = item 9), the Sun.
    sources = [(0, GM[0]), (1, GM[1]), (2, GMB * EMRAT / (1 + EMRAT)), (9, GMB / (1 + EMRAT)),
               (3, GM[3]), (4, GM[4]), (5, GM[5]), (6, GM[6]), (7, GM[7]), (8, GM[8]), (10, GMS)]

    def rhs(tau, y):
        t = EPOCH + tau
        r, v = y[:3], y[3:]
        acc = np.zeros(3)
        for targ, gm in sources:
            d = r - body(t, targ)[0]
            acc -= gm * d / np.dot(d, d) ** 1.5
        sp, sv = body(t, 10)
        rh, vh = r - sp, v - sv
        rr = np.linalg.norm(rh)
        acc += GMS / (C_AU_DAY ** 2 * rr ** 3) * ((4 * GMS / rr - np.dot(vh, vh)) * rh + 4 * np.dot(rh, vh) * vh)
        return np.concatenate([v, acc])

    ceres = telva.MinorBody.from_elements(EPOCH, **CERES)
    p0, v0 = ceres.state(EPOCH)
    sp, sv = body(EPOCH, 10)
    days = 7305.0
    sol = integrate.solve_ivp(rhs, (0.0, days), np.concatenate([p0 + sp, v0 + sv]), method="DOP853",
                              rtol=1e-13, atol=1e-16, dense_output=False, t_eval=[days / 2, days])
    assert sol.success
    worst = 0.0
    for tau, y in zip(sol.t, sol.y.T):
        sp, _ = body(EPOCH + tau, 10)
        ours, _ = ceres.state(EPOCH + tau)
        km = np.linalg.norm(ours - (y[:3] - sp)) * AU_KM
        worst = max(worst, km)
    print(f"Ceres, 20 years: largest difference from DOP853 {worst:.4f} km")
    assert worst < 1.0


def test_readme_example_prints_what_the_readme_shows(capsys):
    import re

    readme = (HERE.parents[3] / "README.md").read_text()
    block = re.search(r"## Asteroids and comets.*?```py\n(.*?)```\n\nprints\n\n(.*?)\n\n", readme, re.S)
    assert block, "the README's asteroid example is missing"
    exec(compile(block.group(1), "README.md", "exec"), {})
    shown = [line[4:] for line in block.group(2).splitlines()]
    assert capsys.readouterr().out.splitlines() == shown


# ---- Hostile integrator rows, each against DOP853 with the same forces --------------------

import signal


class _TimeLimit:
    """Fails a row that runs longer than `seconds` (a hang, not a speed check)."""

    def __init__(self, seconds):
        self.seconds = seconds

    def __enter__(self):
        def expired(signum, frame):
            raise TimeoutError(f"row still running after {self.seconds} s")
        self.old = signal.signal(signal.SIGALRM, expired)
        signal.alarm(self.seconds)

    def __exit__(self, *exc):
        signal.alarm(0)
        signal.signal(signal.SIGALRM, self.old)


def _scipy_orbit(lib, epoch, p_helio, v_helio, days, t_eval, ghosts=()):
    """DOP853 from a heliocentric ICRF state at epoch: every planet, the Moon, Pluto and the
    Sun (its first post-Newtonian term as the library writes it), plus `ghosts`, callables
    tau -> (heliocentric position, GM).  Returns heliocentric positions at epoch + t_eval."""
    integrate = pytest.importorskip("scipy.integrate")
    lib.jpleph.argtypes = [ctypes.c_double, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_double),
                           ctypes.POINTER(ctypes.c_double)]
    pos, vel = (ctypes.c_double * 3)(), (ctypes.c_double * 3)()

    def body(t, targ):
        assert lib.jpleph(t, targ, 11, pos, vel) == 0
        return np.array(pos[:]), np.array(vel[:])

    sources = [(0, GM[0]), (1, GM[1]), (2, GMB * EMRAT / (1 + EMRAT)), (9, GMB / (1 + EMRAT)),
               (3, GM[3]), (4, GM[4]), (5, GM[5]), (6, GM[6]), (7, GM[7]), (8, GM[8]), (10, GMS)]

    def rhs(tau, y):
        t = epoch + tau
        r, v = y[:3], y[3:]
        acc = np.zeros(3)
        for targ, gm in sources:
            d = r - body(t, targ)[0]
            acc -= gm * d / np.dot(d, d) ** 1.5
        sp, sv = body(t, 10)
        for ghost in ghosts:
            gp, gm = ghost(tau)
            d = r - (gp + sp)
            acc -= gm * d / np.dot(d, d) ** 1.5
        rh, vh = r - sp, v - sv
        rr = np.linalg.norm(rh)
        acc += GMS / (C_AU_DAY ** 2 * rr ** 3) * ((4 * GMS / rr - np.dot(vh, vh)) * rh + 4 * np.dot(rh, vh) * vh)
        return np.concatenate([v, acc])

    sp, sv = body(epoch, 10)
    sol = integrate.solve_ivp(rhs, (0.0, days), np.concatenate([p_helio + sp, v_helio + sv]), method="DOP853",
                              rtol=1e-13, atol=1e-16, t_eval=t_eval)
    assert sol.success, sol.message
    return [y[:3] - body(epoch + tau, 10)[0] for tau, y in zip(sol.t, sol.y.T)]


def _planet(lib, t, targ):
    lib.jpleph.argtypes = [ctypes.c_double, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_double),
                           ctypes.POINTER(ctypes.c_double)]
    pos, vel = (ctypes.c_double * 3)(), (ctypes.c_double * 3)()
    assert lib.jpleph(t, targ, 10, pos, vel) == 0  # heliocentric
    return np.array(pos[:]), np.array(vel[:])


J2000 = 2451545.0
NEAR_SUN = dict(i=22.26, node=265.2, peri=322.2, name="near-Sun")


def _near_earth(lib):
    ep, ev = _planet(lib, J2000, 2)
    return J2000, ep + np.array([0.003, 0.0, 0.0]), ev + np.array([0.0, 0.002, 0.0])


def _passing(target, km, dv):
    def start(lib):
        p, v = _planet(lib, J2000, target)
        return J2000, p + np.array([km / AU_KM, 0.0, 0.0]), v + np.array([0.0, dv, 0.0])
    return start


def _sungrazer(lib):
    b = telva.MinorBody.from_elements(J2000, q=0.0055, e=0.9999, i=144.0, node=2.0, peri=80.0, tp=J2000,
                                      M1=10.0, name="sungrazer at perihelion")
    p, v = b.state(J2000)
    return J2000, p, v


def _near_sun(q, e):
    def start(lib):
        b = telva.MinorBody.from_elements(J2000, q=q, e=e, tp=J2000 + 50.0, **NEAR_SUN)
        p, v = b.state(J2000)
        return J2000, p, v
    return start


# (what, the epoch state, days integrated, dates compared (days from the epoch), km allowed).
# Before their mends: the Earth at 0.003 AU left out of the forces (a ten-day round trip off
# by 8,000 km); the sungrazer lost the Sun (480 million km from its own orbit); the near-Sun
# orbits stopped with status 4 after 11.4 years; the close passes (the planet left out the
# same way) could not be followed once it was put back, the interpolated velocities
# rounding above the segments' fit tolerance in steps of seconds.
INTEGRATOR_ROWS = [
    ("0.003 AU from the Earth", _near_earth, 10.0, [1.0, 10.0], 0.01),
    ("30,000 km from the Earth's centre, passing", _passing(2, 30000.0, 0.01), 2.0, [0.01, 0.5, 2.0], 0.01),
    ("300,000 km from Jupiter's centre, passing", _passing(4, 300000.0, 0.04), 2.0, [0.01, 0.5, 2.0], 0.01),
    ("comet q 0.0055 AU, epoch at perihelion", _sungrazer, 10.0, [0.5, 10.0], 0.01),
    ("q 0.14 e 0.89 past 11.4 years", _near_sun(0.14, 0.89), -4400.0, [-4000.0, -4400.0], 0.1),
    ("q 0.187 e 0.827 past 11.4 years", _near_sun(0.187, 0.827), 4400.0, [4000.0, 4400.0], 0.1),
]


@pytest.mark.parametrize("what, start, days, dates, km", INTEGRATOR_ROWS, ids=[r[0] for r in INTEGRATOR_ROWS])
def test_integrator_rows_match_dop853(what, start, days, dates, km):
    lib = _library()
    if lib is None:
        pytest.skip("libtelvac.so not found beside the build")
    with _TimeLimit(240):
        epoch, p, v = start(lib)
        b = telva.MinorBody.from_state(epoch, p, v, name=what)
        theirs = _scipy_orbit(lib, epoch, p, v, days, dates)
        worst = max(np.linalg.norm(b.state(epoch + tau)[0] - y) * AU_KM for tau, y in zip(dates, theirs))
        print(f"{what}: largest difference from DOP853 {worst:.6f} km")
        assert worst < km, what


def test_ceres_from_its_own_state_is_not_its_own_perturber():
    """from_state(number=1, big_three=True) for Ceres feels Pallas and Vesta, never a second
    Ceres: the same orbit as from its elements, and DOP853 with the same forces."""
    lib = _library()
    if lib is None:
        pytest.skip("libtelvac.so not found beside the build")
    with _TimeLimit(240):
        c = telva.MinorBody.from_elements(EPOCH, number=1, big_three=True, **CERES)
        p, v = c.state(EPOCH)
        own = telva.MinorBody.from_state(EPOCH, p, v, name="Ceres", number=1, big_three=True)
        days = -730.0
        bundled = {b.name: b for b in telva.read_elements(BUNDLED, perturbed=False)}
        ghosts = []
        for name, gm in (("Pallas", 2.959122082855911e-14), ("Vesta", 3.846858707712684e-14)):
            kepler = bundled[name]
            ghosts.append(lambda tau, k=kepler, gm=gm: (k.state(EPOCH + tau)[0], gm))
        (theirs,) = _scipy_orbit(lib, EPOCH, p, v, days, [days], ghosts)
        km = np.linalg.norm(own.state(EPOCH + days)[0] - theirs) * AU_KM
        same = np.linalg.norm(own.state(EPOCH + days)[0] - c.state(EPOCH + days)[0]) * AU_KM
        print(f"Ceres from its state, two years with Pallas and Vesta: {km:.6f} km from DOP853")
        assert km < 0.01 and same < 1e-6
        # Without its number the state is nobody in particular and feels Ceres's orbit too,
        # here the very same point: refused as a state inside Ceres.
        with pytest.raises(ValueError, match="inside a body"):
            telva.MinorBody.from_state(EPOCH, p, v, name="Ceres", big_three=True)


# (planet, km from its centre inside, km outside and the speed added there, AU/day: an
# unbound pass).  Before: both states integrated with status 0.
INSIDE_ROWS = [(2, 1000.0, 10000.0, 0.01), (4, 10000.0, 150000.0, 0.04)]


@pytest.mark.parametrize("target, km, outside, dv", INSIDE_ROWS,
                         ids=["1,000 km from the Earth's centre", "10,000 km from Jupiter's centre"])
def test_a_state_inside_a_body_is_refused(target, km, outside, dv):
    lib = _library()
    if lib is None:
        pytest.skip("libtelvac.so not found beside the build")
    with _TimeLimit(60):
        p, v = _planet(lib, J2000, target)
        with pytest.raises(ValueError, match="inside: the state lies inside a body that pulls on it"):
            telva.MinorBody.from_state(J2000, p + np.array([km / AU_KM, 0, 0]), v, name="inside")
        # Outside (the Earth's radius is 6,378 km, Jupiter's 71,492), a pass integrates; one
        # that falls in says where it met the planet.
        out = telva.MinorBody.from_state(J2000, p + np.array([outside / AU_KM, 0, 0]), v + [0, dv, 0], name="out")
        assert np.all(np.isfinite(out.state(J2000 + 1.0)[0]))
        falls = telva.MinorBody.from_state(J2000, p + np.array([outside / AU_KM, 0, 0]), v, name="falls")
        with pytest.raises(ValueError, match=r"falls: it comes [\d,]+ km from (the )?[EJ]\w+'s centre, inside its radius"):
            falls.state(J2000 + 10.0)


def test_a_failure_in_many_places_names_the_body_and_says_why():
    with _TimeLimit(120):
        old = telva.MinorBody.from_elements(2425051.5, a=3.344071507967042, e=.3336182473115783,
                                            i=17.63149667231888, node=191.7174183944741, peri=341.109523002133,
                                            M=45.72016875230086, name="1927 LA")
        ceres = telva.MinorBody.from_elements(EPOCH, **CERES)
        with pytest.raises(ValueError, match=r"element 1 failed with status 23: 1927 LA: its epoch 1927-06-20 "
                                             r"lies before the file's first date \d{4}-\d\d-\d\d"):
            telva.minor_places([ceres, old], 2439000.5)
        ra, _, _ = telva.minor_places([ceres, old], 2439000.5, errors="nan")
        assert np.isfinite(ra[0]) and np.isnan(ra[1])
