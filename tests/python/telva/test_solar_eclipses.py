"""telva.almanac's solar eclipses and transits over 1960-2060 against astronomy-engine (npm,
tools/js/node_modules, run under node), and the transits' contacts against a brute-force
search on Skyfield's places of the same ephemeris.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest -s tests/python/telva/test_solar_eclipses.py

How astronomy-engine's model differs, and what is done about it:
- its ephemeris: its own series for the Moon and truncated VSOP87 for the planets (about an
  arcsecond for the Moon against the Sun, a few for Mercury near the Sun), where the library
  reads DE405.  The Moon's error moves contacts by seconds; Mercury's moves a transit's by up
  to three minutes (the Skyfield comparison on DE405 holds the library's to a second).
- its TT - UT1: set to the library's (SetDeltaTFunction, the library's delta_t every 15 days).
- its radii: the Sun 695700 km, the Moon 1737.4 km for every contact, Mercury 2439.7 and
  Venus 6051.8 km; the library's searches are given the same (radii=...).  Its Earth for the
  global eclipses is the ellipsoid of 6378.1366 km and flattening 1/298.26, the library's
  that of telva.h (6378.14 km, 1/298.257): a few metres.
- its kinds: it calls a hybrid eclipse total and a non-central annular or total one partial;
  those are decided by the library's geometry and listed below (HYBRID, NON_CENTRAL).
- its local eclipses are those with the Sun's centre above the horizon (refracted) at the
  first or the last contact; the library gives every one, visible True or False.
"""
import json
import os
import shutil
import subprocess
import warnings

import numpy as np
import pytest

import telva

HERE = os.path.dirname(os.path.abspath(__file__))
J2000 = 2451545.0
START, END = "1960-01-01", "2060-01-01"

# Its radii (km): the Sun, the Moon, Mercury, Venus.
SUN, MOON = 695700.0, 1737.4
PLANET = {"mercury": 2439.7, "venus": 6051.8}

# The eclipses whose kind astronomy-engine cannot give (dates of greatest eclipse, UT):
# total at greatest and annular where the axis leaves the Earth ...
HYBRID = ["1986-10-03", "1987-03-29", "2005-04-08", "2013-11-03", "2023-04-20", "2031-11-14", "2049-11-25",
          "2050-05-20"]
# ... and annular or total where the axis misses the Earth, the antumbra or umbra touching its
# edge (astronomy-engine: partial).
NON_CENTRAL = {"1967-11-02": "total", "2014-04-29": "annular", "2043-04-09": "total", "2043-10-03": "annular"}

# The sites of the local eclipses: latitude, longitude (degrees), height (m).
SITES = [
    ("Dallas", 32.78, -96.80, 150.0),
    ("Longyearbyen", 78.22, 15.65, 10.0),
    ("Santiago", -33.45, -70.67, 520.0),
    ("Cairo", 30.04, 31.24, 23.0),
    ("Nairobi", -1.29, 36.82, 1795.0),
    ("Tokyo", 35.68, 139.69, 40.0),
    ("Honolulu", 21.31, -157.86, 5.0),
    ("McMurdo", -77.85, 166.67, 10.0),
]


def _window():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return float(telva.Time(START).tt), float(telva.Time(END).tt)


@pytest.fixture(scope="module")
def reference():
    script = os.path.join(HERE, "solar_eclipses_astronomy_engine.js")
    module = os.path.join(HERE, "..", "..", "..", "tools", "js", "node_modules", "astronomy-engine")
    if shutil.which("node") is None or not os.path.isdir(module):
        pytest.skip("node or astronomy-engine (tools/js: npm ci) missing")
    a, b = _window()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        tt = np.arange(a - 40.0, b + 40.0, 15.0)
        dt = np.asarray(telva.Time.tt(tt).delta_t, dtype=np.float64)
    table = [[float(x - J2000 - d / 86400.0), float(d)] for x, d in zip(tt, dt)]
    request = {"start": a, "end": b, "delta_t": table, "sites": [s[1:] for s in SITES]}
    found = subprocess.run(["node", script], input=json.dumps(request), capture_output=True, text=True, check=True)
    out = json.loads(found.stdout)
    out["global"] = [g for g in out["global"] if a <= g["peak"] <= b]
    out["local"] = [[x for x in site if a <= x["peak"]["tt"] <= b] for site in out["local"]]
    for name in out["transits"]:
        out["transits"][name] = [x for x in out["transits"][name] if a <= x["peak"] <= b]
    return a, b, out


def _nearest(dates, tt):
    j = int(np.argmin(np.abs(np.asarray(dates) - tt)))
    return j, abs(dates[j] - tt)


def test_global_eclipses_of_a_century_are_astronomy_engines(reference):
    a, b, ref = reference
    # The library's own radii: the axis, the greatest eclipse and its place do not depend on
    # them; the kinds do, through the Moon's radius for the umbra (k = 0.272281, as the
    # canons take it; with astronomy-engine's 1737.4 km 2013-11-03 and 2050-05-20 are total).
    ours = telva.almanac.solar_eclipses(a, b)
    theirs = ref["global"]
    assert len(ours) == len(theirs)  # none missed, none invented
    peaks = [g["peak"] for g in theirs]
    seconds, place, distance, hybrids, non_central = [], [], [], [], {}
    for e in ours:
        j, gap = _nearest(peaks, float(e.greatest.tt))
        assert gap < 0.1, e
        g = theirs[j]
        seconds.append(gap * 86400.0)
        distance.append(abs(abs(e.gamma) * 6378.14 - g["distance"]))
        day = e.greatest.iso()[:10]
        if e.kind == "hybrid":
            assert e.central and g["kind"] == "total", (e, g)
            hybrids.append(day)
        elif not e.central and e.kind != "partial":
            assert g["kind"] == "partial", (e, g)
            non_central[day] = e.kind
        else:
            assert e.kind == g["kind"], (e, g)
        if e.central:
            assert g["latitude"] is not None, (e, g)
            dlon = (e.lon - g["longitude"] + 180.0) % 360.0 - 180.0
            place.append(max(abs(e.lat - g["latitude"]), abs(dlon) * np.cos(np.radians(e.lat))))
        else:
            assert g["latitude"] is None or abs(abs(e.gamma) - 1.0) < 0.01, (e, g)
    assert hybrids == HYBRID
    assert non_central == NON_CENTRAL
    kinds = {k: sum(e.kind == k for e in ours) for k in ("partial", "annular", "total", "hybrid")}
    print(f"\n{len(ours)} solar eclipses {kinds}; greatest eclipse: largest difference {max(seconds):.2f} s; "
          f"place of the central ones {max(place):.4f} deg; axis distance {max(distance):.1f} km")
    assert max(seconds) < 10.0
    assert max(place) < 0.1
    assert max(distance) < 10.0
    # The magnitudes the catalogues give (Espenak's canon: 1.0306, 2017; 0.9322 annular, 2024).
    by_day = {e.greatest.iso()[:10]: e for e in telva.almanac.solar_eclipses("2017-01-01", "2025-01-01")}
    assert abs(by_day["2017-08-21"].magnitude - 1.0306) < 0.0005
    assert abs(by_day["2024-10-02"].magnitude - 0.9326) < 0.0010
    assert by_day["2023-04-20"].kind == "hybrid"


# The differences allowed (seconds, degrees, fraction) for the local eclipses; the altitudes
# compared where the Sun is 1 degree above the horizon or more (lower, the two refractions'
# formulas part by more; the library's takes the site's 10 C and 1010 mb).
LOCAL_SECONDS, LOCAL_MAXIMUM_SECONDS, ALTITUDE, OBSCURATION = 30.0, 40.0, 0.15, 0.005


def test_local_eclipses_of_a_century_are_astronomy_engines(reference):
    a, b, ref = reference
    worst = {"c1": 0.0, "c2": 0.0, "maximum": 0.0, "c3": 0.0, "c4": 0.0, "altitude": 0.0, "obscuration": 0.0}
    total = hidden = 0
    for (name, lat, lon, height), theirs in zip(SITES, ref["local"]):
        site = telva.Site(lat, lon, height)
        ours = telva.almanac.local_solar_eclipses(site, a, b, radii=(SUN, MOON, MOON))
        peaks = [x["peak"]["tt"] for x in theirs]
        matched = 0
        for e in ours:
            j, gap = _nearest(peaks, float(e.maximum.tt)) if peaks else (None, 1.0)
            if gap > 0.2:
                # Not one of its: below the horizon at both outer contacts.
                assert not (e.altitudes["c1"] > 0.0 or e.altitudes["c4"] > 0.0), (name, e)
                hidden += not e.visible
                continue
            x = theirs[j]
            matched += 1
            assert e.altitudes["c1"] > -1.0 or e.altitudes["c4"] > -1.0, (name, e)
            assert e.kind == x["kind"], (name, e, x)
            for n, k in (("c1", "c1"), ("c2", "c2"), ("maximum", "peak"), ("c3", "c3"), ("c4", "c4")):
                mine, its = getattr(e, n), x[k]
                assert (mine is None) == (its is None), (name, n, e, x)
                if mine is None:
                    continue
                worst[n] = max(worst[n], abs(its["tt"] - float(mine.tt)) * 86400.0)
                if e.altitudes[n] > 1.0:
                    worst["altitude"] = max(worst["altitude"], abs(its["altitude"] - e.altitudes[n]))
            worst["obscuration"] = max(worst["obscuration"], abs(x["obscuration"] - e.obscuration))
        assert matched == len(theirs), name  # every one of its is one of the library's
        total += matched
    print(f"\n{total} local eclipses at {len(SITES)} sites ({hidden} more below the horizon); largest "
          "differences: " + ", ".join(f"{k} {v:.3f}" for k, v in worst.items()))
    for n in ("c1", "c2", "c3", "c4"):
        assert worst[n] < LOCAL_SECONDS, n
    # The maximum is where the separation is flattest: its instant moves most.
    assert worst["maximum"] < LOCAL_MAXIMUM_SECONDS
    assert worst["altitude"] < ALTITUDE
    assert worst["obscuration"] < OBSCURATION


def test_a_local_eclipse_below_the_horizon_is_marked(reference):
    # 2024-04-08 is night at Tokyo: the library finds the Moon over the Sun through the Earth
    # (the topocentric places do not care) and marks it; astronomy-engine leaves it out.
    site = telva.Site(35.68, 139.69, 40.0)
    ours = telva.almanac.local_solar_eclipses(site, "2024-04-01", "2024-04-15")
    _, _, ref = reference
    tokyo = ref["local"][[s[0] for s in SITES].index("Tokyo")]
    if ours:
        e, = ours
        assert not e.visible and all(h < 0.0 for h in e.altitudes.values() if h is not None)
    assert not any(abs(x["peak"]["tt"] - 2460409.3) < 1.0 for x in tokyo)
    dallas = telva.almanac.local_solar_eclipses(telva.Site(32.78, -96.80, 150.0), "2024-04-01", "2024-04-15")
    e, = dallas
    assert e.visible and e.kind == "total" and e.obscuration == 1.0
    assert 60.0 < e.altitudes["c2"] < 70.0
    # Totality at Dallas: 18:40:4x to 18:44:3x UT.
    assert e.c2.iso().startswith("2024-04-08T18:40:4") and e.c3.iso().startswith("2024-04-08T18:44:3")


# Skyfield's apparent places on the same ephemeris (the bundled DE405 written as a kernel):
# the separation of the planet's centre from the Sun's, minus the sum or difference of their
# semidiameters, on a 2-minute grid about the library's maximum, its sign changes bisected.
def _skyfield_contacts(skyfield, planet, tt_max, topos=None, radii=(SUN, 0.0)):
    ts, eph = skyfield
    earth = eph["earth"]
    where = earth if topos is None else earth + topos
    km = 149597870.7

    def view(tt):
        t = ts.tt_jd(tt)
        o = where.at(t)
        s, p = o.observe(eph["sun"]).apparent(), o.observe(eph[planet + " barycenter"]).apparent()
        sep = s.separation_from(p).radians
        rs = np.arcsin(radii[0] / (s.distance().au * km))
        rp = np.arcsin(radii[1] / (p.distance().au * km))
        return sep, rs, rp

    def roots(g, grid):
        v = g(grid)
        out = []
        for k in np.nonzero(np.sign(v[:-1]) != np.sign(v[1:]))[0]:
            lo, hi = grid[k], grid[k + 1]
            for _ in range(40):
                mid = 0.5 * (lo + hi)
                if np.sign(g(np.array([mid]))[0]) == np.sign(v[k]):
                    lo = mid
                else:
                    hi = mid
            out.append(0.5 * (lo + hi))
        return out

    grid = tt_max + np.arange(-0.6, 0.6, 2.0 / 1440.0)
    outer = roots(lambda t: (lambda s, a, b: s - (a + b))(*view(t)), grid)
    inner = roots(lambda t: (lambda s, a, b: s - (a - b))(*view(t)), grid)
    return outer, inner


@pytest.fixture(scope="module")
def skyfield(tmp_path_factory):
    api = pytest.importorskip("skyfield.api")
    writer = os.environ.get("TELVAC_TEST_SPK_WRITER")
    if not writer or not os.path.exists(writer):
        pytest.skip("the tests' kernel writer is not built")
    folder = tmp_path_factory.mktemp("transits")
    subprocess.run([writer, str(telva.Ephemeris().path), str(folder)], check=True)
    return api.load.timescale(builtin=True), api.load_file(str(folder / "de405-ltl.bsp"))


# astronomy-engine's transits: its planets' series move Mercury's contacts by minutes, Venus's
# by seconds (below).  Its contacts are geocentric and external alone.
TRANSIT_SECONDS = {"mercury": 240.0, "venus": 30.0}


def test_transits_of_a_century_are_astronomy_engines_and_on_skyfields_places(reference, skyfield):
    a, b, ref = reference
    site = telva.Site(51.48, 0.0, 50.0)
    print()
    for name, radius in PLANET.items():
        radii = (SUN, radius, radius)
        ours = telva.almanac.transits(name, a, b, radii=radii)
        theirs = ref["transits"][name]
        assert len(ours) == len(theirs), name  # none missed, none invented
        engine, sky, sky_site = 0.0, 0.0, 0.0
        for e, x in zip(ours, theirs):
            for n, k in (("c1", "start"), ("maximum", "peak"), ("c4", "finish")):
                engine = max(engine, abs(x[k] - float(getattr(e, n).tt)) * 86400.0)
            outer, inner = _skyfield_contacts(skyfield, name, float(e.maximum.tt), radii=(SUN, radius))
            assert len(outer) == 2 and len(inner) == (0 if e.c2 is None else 2), (name, e)
            mine = [e.c1, e.c4] + ([] if e.c2 is None else [e.c2, e.c3])
            sky = max([sky] + [abs(float(t.tt) - s) * 86400.0 for t, s in zip(mine, outer + inner)])
        # From a site (Greenwich): the topocentric contacts, the parallax moving them by minutes.
        from skyfield.api import wgs84
        topos = wgs84.latlon(site.lat, site.lon, elevation_m=site.height)
        seen = telva.almanac.transits(name, a, b, site=site, radii=radii)
        assert len(seen) == len(ours)
        for e in seen:
            outer, inner = _skyfield_contacts(skyfield, name, float(e.maximum.tt), topos, radii=(SUN, radius))
            mine = [e.c1, e.c4] + ([] if e.c2 is None else [e.c2, e.c3])
            assert len(outer) + len(inner) == len(mine), (name, e)
            sky_site = max([sky_site] + [abs(float(t.tt) - s) * 86400.0 for t, s in zip(mine, outer + inner)])
            assert e.altitudes["maximum"] is not None
        print(f"{name}: {len(ours)} transits; contacts against astronomy-engine {engine:.1f} s, against "
              f"Skyfield's places geocentric {sky:.3f} s, from Greenwich {sky_site:.3f} s")
        assert engine < TRANSIT_SECONDS[name]
        assert sky < 1.0 and sky_site < 1.0


def test_arguments():
    with pytest.raises(ValueError):
        telva.almanac.transits("mars", "2000-01-01", "2001-01-01")
    with pytest.raises(ValueError):
        telva.almanac.solar_eclipses("2001-01-01", "2000-01-01")
    with pytest.raises(ValueError):
        telva.almanac.solar_eclipses("2000-01-01", "2001-01-01", radii=(1.0, 2.0, 2.0))
    with pytest.raises(TypeError):
        telva.almanac.local_solar_eclipses(None, "2000-01-01", "2001-01-01")
    with pytest.raises(telva.EphemerisRangeError):
        telva.almanac.solar_eclipses(telva.Time.tt(2473000.5), telva.Time.tt(2474000.5))
    # Both profiles find the same eclipses, the instants within a second.
    old = telva.almanac.solar_eclipses("2000-01-01", "2010-01-01")
    new = telva.almanac.solar_eclipses("2000-01-01", "2010-01-01", model="iau2006")
    assert [e.kind for e in old] == [e.kind for e in new]
    assert max(abs(float(x.greatest.tt) - float(y.greatest.tt)) for x, y in zip(old, new)) * 86400.0 < 1.0
