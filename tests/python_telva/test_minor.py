"""telva's asteroids and comets: states, element files, places, magnitudes and events from
Python, and the integrator against SciPy's DOP853 with the same forces.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python_telva
"""
import ctypes
import math
import os
import pathlib

import numpy as np
import pytest

import telva

HERE = pathlib.Path(__file__).resolve()
BUNDLED = HERE.parents[2] / "data" / "minor_bodies.json"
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


def test_places_magnitude_and_events_of_the_bundled_bodies():
    bodies = {b.name: b for b in telva.read_elements(BUNDLED)}
    ceres, encke = bodies["Ceres"], bodies["2P/Encke"]
    tt = np.array([2460000.5, 2460100.5])
    ra, dec, dist = telva.body_places(tt, ceres)
    assert ra.shape == (2,) and np.all((ra >= 0) & (ra < 24)) and np.all((dist > 1) & (dist < 4))
    # Many bodies at one date: the same bits as one body over dates.
    ra1, dec1, dist1 = telva.minor_places([ceres, encke], 2460000.5)
    assert ra1[0] == ra[0] and dec1[0] == dec[0] and dist1[0] == dist[0]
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
    for p in (HERE.parents[2] / "build" / "libtelvac.so", pathlib.Path(telva.__file__).resolve().parents[2] / "libtelvac.so"):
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

    readme = (HERE.parents[2] / "README.md").read_text()
    block = re.search(r"## Asteroids and comets.*?```py\n(.*?)```\n\nprints\n\n(.*?)\n\n", readme, re.S)
    assert block, "the README's asteroid example is missing"
    exec(compile(block.group(1), "README.md", "exec"), {})
    shown = [line[4:] for line in block.group(2).splitlines()]
    assert capsys.readouterr().out.splitlines() == shown
