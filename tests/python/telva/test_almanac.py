"""telva.almanac: phases of the Moon and the seasons over 1960-2060 against Skyfield's
almanac on the same ephemeris (the bundled DE405 written as a kernel by the tests' writer),
in both model profiles, and the module's arguments and errors.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva/test_almanac.py
"""
import os
import subprocess

import numpy as np
import pytest

import telva

PHASES = ["new moon", "first quarter", "full moon", "last quarter"]
SEASONS = ["March equinox", "June solstice", "September equinox", "December solstice"]


@pytest.fixture(scope="module")
def kernel(tmp_path_factory):
    writer = os.environ.get("TELVAC_TEST_SPK_WRITER")
    if not writer or not os.path.exists(writer):
        pytest.skip("the tests' kernel writer is not built")
    folder = tmp_path_factory.mktemp("almanac")
    subprocess.run([writer, str(telva.Ephemeris().path), str(folder)], check=True)
    return str(folder / "de405-ltl.bsp")


@pytest.fixture(scope="module")
def skyfield_events(kernel):
    """Skyfield's phases and seasons over the kernel's span (a day inside each end), as
    (TT Julian dates, kind numbers)."""
    api = pytest.importorskip("skyfield.api")
    almanac = pytest.importorskip("skyfield.almanac")
    from skyfield.functions import angle_between
    ts = api.load.timescale(builtin=True)
    eph = api.load_file(kernel)
    span = telva.Ephemeris(kernel)
    t0, t1 = ts.tt_jd(span.start + 1.0), ts.tt_jd(span.end - 1.0)
    out = {}
    for name, f in (("phases", almanac.moon_phases(eph)), ("seasons", almanac.seasons(eph))):
        t, y = almanac.find_discrete(t0, t1, f)
        out[name] = (t.tt, y)
    # The Moon's illuminated fraction at the phases, from the angle at the Moon between the
    # Earth and the Sun (the Moon seen from the Earth, the Sun from the Moon at the emission
    # date).  Skyfield's own fraction_illuminated of this version puts the quarters at a half
    # within 1e-4, where the Sun, 390 Moon distances away, makes the angle 89.85 degrees.
    t = ts.tt_jd(out["phases"][0])
    moon = eph["earth"].at(t).observe(eph["moon"])
    sun = eph["moon"].at(ts.tt_jd(t.tt - moon.light_time)).observe(eph["sun"])
    phase = angle_between(-moon.position.au, sun.position.au)
    out["fraction"] = 0.5 * (1.0 + np.cos(phase))
    return span, out


# The largest difference from Skyfield allowed (seconds of TT) and the least that must be seen
# somewhere (the default profile's precession and nutation move the Sun's longitude of date by
# up to 0.2" by 1960 and 2060, seconds of the seasons' times).
@pytest.mark.parametrize("model, name, most, least", [
    ("iau2006", "phases", 0.01, 0.0),
    ("iau2006", "seasons", 0.2, 0.0),
    ("iau1976", "phases", 0.2, 0.0),
    ("iau1976", "seasons", 6.0, 2.0),
])
def test_the_events_of_a_century_are_skyfields(skyfield_events, model, name, most, least):
    span, sky = skyfield_events
    search, names = (telva.almanac.moon_phases, PHASES) if name == "phases" else (telva.almanac.seasons, SEASONS)
    ours = search(span.start + 1.0, span.end - 1.0, ephemeris=span, model=model)
    tt, kinds = sky[name]
    assert len(ours) == len(tt)  # none missed, none invented
    assert [e.kind for e in ours] == [names[int(k)] for k in kinds]
    seconds = np.abs(np.array([e.tt for e in ours]) - tt) * 86400.0
    print(f"{model} {name}: {len(ours)} events, largest difference {seconds.max():.4f} s")
    assert seconds.max() < most
    assert seconds.max() >= least
    if name == "phases":
        fraction = np.abs(np.array([e.fraction for e in ours]) - sky["fraction"])
        print(f"  illuminated fraction: largest difference {fraction.max():.2e}")
        assert fraction.max() < 1e-4  # the aberration of the library's apparent places


def test_arguments_and_errors(kernel):
    eph = telva.Ephemeris(kernel)
    # Instants as telva.Time, ISO-8601 text or TT Julian dates give the same events.
    a, b = telva.Time.utc(2024, 1, 1, 0, 0, 0), telva.Time.utc(2024, 3, 1, 0, 0, 0)
    by_time = telva.moon_phases(a, b, ephemeris=eph)
    by_text = telva.almanac.moon_phases("2024-01-01T00:00Z", "2024-03-01T00:00Z", ephemeris=eph)
    by_tt = telva.almanac.moon_phases(float(a.tt), float(b.tt), ephemeris=eph)
    assert [e.tt for e in by_time] == [e.tt for e in by_text] == [e.tt for e in by_tt]
    assert [e.kind for e in by_time] == (PHASES[3:] + PHASES[:3]) * 2
    full = by_time[3]
    assert isinstance(full.time, telva.Time) and full.time.iso().startswith("2024-01-25T17:5")
    assert full.fraction > 0.998 and abs(full.angle - 180.0) < 1e-4
    march = telva.seasons("2024-01-01", "2024-12-31", ephemeris=eph)[0]
    assert march.kind == "March equinox" and march.time.iso().startswith("2024-03-20T03:06")
    assert march.fraction == 0.0
    with pytest.raises(ValueError):
        telva.moon_phases(b, a, ephemeris=eph)
    with pytest.raises(ValueError):
        telva.seasons(a, b, ephemeris=eph, model="iau2000")
    with pytest.raises(ValueError):
        telva.seasons(telva.Time.tt([2460000.5, 2460001.5]), b, ephemeris=eph)
    with pytest.raises(telva.EphemerisRangeError):
        telva.seasons(telva.Time.tt(2472000.5), telva.Time.tt(2474500.5), ephemeris=eph)


@pytest.fixture(scope="module")
def skyfield_kernel(kernel):
    api = pytest.importorskip("skyfield.api")
    return api.load.timescale(builtin=True), api.load_file(kernel), telva.Ephemeris(kernel)


PLANETS = ["mercury", "venus", "mars", "jupiter", "saturn", "uranus", "neptune", "pluto"]


# Skyfield's oppositions_conjunctions takes the longitudes on the ecliptic of J2000; the
# library's, like its phases, on the ecliptic of date: the reference is Skyfield's search
# (find_discrete) on its longitudes of date.  Largest differences (seconds) allowed: the
# default profile keeps its Earth and nutation for 1e-6 day.
@pytest.mark.parametrize("model, most", [("iau2006", 0.01), ("iau1976", 0.6)])
def test_conjunctions_and_oppositions_of_a_century_are_skyfields(skyfield_kernel, model, most):
    from skyfield.searchlib import find_discrete
    ts, eph, span = skyfield_kernel
    earth, sun = eph["earth"], eph["sun"]
    a, b = span.start + 1.0, span.end - 3.0
    for name in PLANETS:
        target = eph[name + " barycenter"]

        def east_or_west(t):
            e = earth.at(t)
            _, slon, _ = e.observe(sun).apparent().ecliptic_latlon("date")
            _, tlon, _ = e.observe(target).apparent().ecliptic_latlon("date")
            return ((slon.radians - tlon.radians) / np.pi % 2.0).astype("int8")

        east_or_west.step_days = 40
        t, _ = find_discrete(ts.tt_jd(a), ts.tt_jd(b), east_or_west)
        ours = telva.almanac.conjunctions(name, a, b, ephemeris=span, model=model)
        assert len(ours) == len(t), name
        seconds = np.abs(np.array([e.tt for e in ours]) - t.tt) * 86400.0
        print(f"{model} {name}: {len(ours)} conjunctions and oppositions, largest difference {seconds.max():.4f} s")
        assert seconds.max() < most, name
        kinds = {e.kind for e in ours}
        assert kinds == ({"conjunction", "inferior conjunction"} if name in ("mercury", "venus")
                         else {"conjunction", "opposition"})


# Greatest elongations and the Moon's apsides against Skyfield's find_maxima and find_minima
# (which stop at 1 s) of the same angle and distance: the same count, the same extreme
# values, the times within what flat extremes allow (and the default profile's 1e-6 day).
@pytest.mark.parametrize("model, most", [("iau2006", 2.0), ("iau1976", 8.0)])
def test_elongations_and_apsides_of_a_century_are_skyfields(skyfield_kernel, model, most):
    from skyfield.searchlib import find_maxima, find_minima
    ts, eph, span = skyfield_kernel
    earth, sun, moon = eph["earth"], eph["sun"], eph["moon"]
    a, b = span.start + 20.0, span.end - 20.0  # Skyfield's search looks past both ends
    t0, t1 = ts.tt_jd(a), ts.tt_jd(b)
    for name in ("mercury", "venus"):
        target = eph[name + " barycenter"]

        def elongation(t):
            e = earth.at(t)
            return e.observe(sun).apparent().separation_from(e.observe(target).apparent()).degrees

        elongation.step_days = 4
        t, value = find_maxima(t0, t1, elongation)
        ours = telva.almanac.greatest_elongations(name, a, b, ephemeris=span, model=model)
        assert len(ours) == len(t), name
        seconds = np.abs(np.array([e.tt for e in ours]) - t.tt) * 86400.0
        degrees = np.abs(np.array([e.angle for e in ours]) - value)
        print(f"{model} {name}: {len(ours)} greatest elongations, largest difference {seconds.max():.3f} s, "
              f"{degrees.max():.1e} degrees")
        assert seconds.max() < most and degrees.max() < 1e-8, name

    def distance(t):
        return (moon - earth).at(t).distance().km

    distance.step_days = 1
    ours = telva.almanac.moon_apsides(a, b, ephemeris=span, model=model)
    for kind, find in (("perigee", find_minima), ("apogee", find_maxima)):
        t, value = find(t0, t1, distance)
        mine = [e for e in ours if e.kind == kind]
        assert len(mine) == len(t), kind
        seconds = np.abs(np.array([e.tt for e in mine]) - t.tt) * 86400.0
        km = np.abs(np.array([e.angle for e in mine]) - value)
        print(f"{model} {kind}: {len(mine)}, largest difference {seconds.max():.3f} s, {km.max():.1e} km")
        assert seconds.max() < 2.0 and km.max() < 1e-5, kind


def test_bodies_of_the_searches(kernel):
    eph = telva.Ephemeris(kernel)
    with pytest.raises(ValueError):
        telva.conjunctions("moon", "2024-01-01", "2025-01-01", ephemeris=eph)
    with pytest.raises(ValueError):
        telva.greatest_elongations("mars", "2024-01-01", "2025-01-01", ephemeris=eph)
    venus = telva.greatest_elongations("Venus", "2025-01-01", "2025-12-31", ephemeris=eph)
    assert [e.kind for e in venus] == ["greatest eastern elongation", "greatest western elongation"]
    assert venus[0].time.iso().startswith("2025-01-10") and 47.0 < venus[0].angle < 47.3
    mars = telva.conjunctions(4, "2025-01-01", "2025-01-31", ephemeris=eph)
    assert [e.kind for e in mars] == ["opposition"] and mars[0].time.iso().startswith("2025-01-16")


# Lunar eclipses against Skyfield's eclipselib (the Explanatory Supplement's method, Chauvenet's
# 2 %): the same eclipses of the same kinds, the greatest phase within 10 s and the umbral
# magnitude within 0.005.  Skyfield puts the shadow's axis opposite the geometric Sun turned
# by the aberration of the barycentre's velocity and the Moon at its geometric place; the
# library takes both apparent places, which moves the Moon by up to 6" from Skyfield's axis
# (0.003 of magnitude); Skyfield's Sun is 696,340 km, the library's 959.63" at 1 au.
@pytest.mark.parametrize("model", ["iau2006", "iau1976"])
def test_lunar_eclipses_of_a_century_are_skyfields(skyfield_kernel, model):
    from skyfield import eclipselib
    ts, eph, span = skyfield_kernel
    a, b = span.start + 20.0, span.end - 20.0
    t, kinds, details = eclipselib.lunar_eclipses(ts.tt_jd(a), ts.tt_jd(b), eph)
    moon = details["moon_radius_radians"]
    umbral = (details["umbra_radius_radians"] + moon - details["closest_approach_radians"]) / (2.0 * moon)
    ours = telva.almanac.lunar_eclipses(a, b, ephemeris=span, model=model)
    assert len(ours) == len(t)
    assert [e.kind for e in ours] == [eclipselib.LUNAR_ECLIPSES[k].lower() for k in kinds]
    seconds = np.abs(np.array([e.greatest.tt for e in ours]) - t.tt) * 86400.0
    magnitude = np.abs(np.array([e.umbral_magnitude for e in ours]) - umbral)
    print(f"{model}: {len(ours)} lunar eclipses ({sum(k == 2 for k in kinds)} total), greatest within "
          f"{seconds.max():.2f} s, umbral magnitude within {magnitude.max():.4f}")
    assert seconds.max() < 10.0 and magnitude.max() < 0.005
    # The contacts the kind has, and no other.
    for e in ours:
        assert (e.u1 is None) == (e.kind == "penumbral") and (e.u2 is None) == (e.kind != "total")
        assert e.p1.tt < e.greatest.tt < e.p4.tt


def test_lunar_eclipse_arguments(kernel):
    eph = telva.Ephemeris(kernel)
    chauvenet = telva.lunar_eclipses("2025-01-01", "2026-01-01", ephemeris=eph)
    danjon = telva.almanac.lunar_eclipses("2025-01-01", "2026-01-01", shadow="danjon", ephemeris=eph)
    assert [e.kind for e in chauvenet] == [e.kind for e in danjon] == ["total", "total"]
    assert all(c.umbral_magnitude > d.umbral_magnitude for c, d in zip(chauvenet, danjon))
    assert danjon[0].greatest.iso().startswith("2025-03-14T06:58:4")
    with pytest.raises(ValueError):
        telva.lunar_eclipses("2025-01-01", "2026-01-01", shadow="half", ephemeris=eph)
    with pytest.raises(telva.EphemerisRangeError):
        telva.lunar_eclipses(telva.Time.tt(2473000.5), telva.Time.tt(2474000.5), ephemeris=eph)


# Lunar eclipses against astronomy-engine (npm, tools/js/node_modules; its own ephemeris and
# its own shadow, between Chauvenet's and Danjon's): every eclipse of its is one of the
# library's with Chauvenet's larger shadow, and every one of the library's with Danjon's
# smaller one is one of its; the eclipses either rule adds graze the penumbra (magnitude under
# 0.03); the kinds agree away from a limit (umbral magnitude within 0.01 of 0 or 1), the
# greatest phase within 20 s.
def test_lunar_eclipses_of_a_century_are_astronomy_engines(skyfield_kernel):
    import json
    import shutil

    here = os.path.dirname(os.path.abspath(__file__))
    script = os.path.join(here, "lunar_eclipses_astronomy_engine.js")
    module = os.path.join(here, "..", "..", "..", "tools", "js", "node_modules", "astronomy-engine")
    if shutil.which("node") is None or not os.path.isdir(module):
        pytest.skip("node or astronomy-engine (tools/js: npm install) missing")
    _, _, span = skyfield_kernel
    a, b = span.start + 20.0, span.end - 20.0
    found = subprocess.run(["node", script, repr(a), repr(b)], capture_output=True, text=True, check=True)
    theirs = json.loads(found.stdout)
    peaks = np.array([x["peak"] for x in theirs])
    larger = telva.lunar_eclipses(a, b, shadow="chauvenet", ephemeris=span, model="iau2006")
    smaller = telva.lunar_eclipses(a, b, shadow="danjon", ephemeris=span, model="iau2006")
    by_peak = {round(e.greatest.tt, 1): e for e in larger}

    def match(e):
        j = int(np.argmin(np.abs(peaks - e.greatest.tt)))
        return theirs[j] if abs(peaks[j] - e.greatest.tt) < 0.1 else None

    matched = 0
    for ours, must in ((larger, False), (smaller, True)):
        for e in ours:
            x = match(e)
            if x is None:
                assert not must, e
                assert e.penumbral_magnitude < 0.03, e
                continue
            matched += 1
            assert abs(x["peak"] - e.greatest.tt) * 86400.0 < 20.0, e
            if min(abs(e.umbral_magnitude), abs(e.umbral_magnitude - 1.0)) > 0.01:
                assert x["kind"] == e.kind, (e, x)
    for x in theirs:
        e = by_peak.get(round(x["peak"], 1)) or min(larger, key=lambda e: abs(e.greatest.tt - x["peak"]))
        assert abs(e.greatest.tt - x["peak"]) < 0.1, x
    print(f"{len(theirs)} eclipses of astronomy-engine; the library's {len(larger)} (Chauvenet), "
          f"{len(smaller)} (Danjon); {matched} matched")
