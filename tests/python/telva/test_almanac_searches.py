"""telva.almanac's stationary points, the Moon's nodes, perihelia and aphelia and least
separations against Skyfield on the same ephemeris (the bundled DE405 written as a kernel by
the tests' writer), and the occultations by the Moon against a brute-force search on the
library's own exact topocentric places at a table of sites, a grazing and polar ones among
them.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva/test_almanac_searches.py
"""
import os
import subprocess

import numpy as np
import pytest

import telva

A = telva.almanac
KM_PER_AU = 149597870.691  # DE405's, the bundled file's
PLANETS = ["mercury", "venus", "mars", "jupiter", "saturn", "uranus", "neptune", "pluto"]


@pytest.fixture(scope="module")
def kernel(tmp_path_factory):
    writer = os.environ.get("TELVAC_TEST_SPK_WRITER")
    if not writer or not os.path.exists(writer):
        pytest.skip("the tests' kernel writer is not built")
    folder = tmp_path_factory.mktemp("almanac_searches")
    subprocess.run([writer, str(telva.Ephemeris().path), str(folder)], check=True)
    return str(folder / "de405-ltl.bsp")


@pytest.fixture(scope="module")
def sky(kernel):
    api = pytest.importorskip("skyfield.api")
    return api.load.timescale(builtin=True), api.load_file(kernel), telva.Ephemeris(kernel)


def _wrap180(d):
    return (d + 180.0) % 360.0 - 180.0


# Stationary points: Skyfield has no search of them; the reference is its find_discrete on the
# sign of the same central difference (0.005 day on both sides) of its apparent ecliptic
# longitude of date.  Stations are flat: a longitude off by 1e-9 degree moves one by up to a
# second for the outer planets, and the default profile's precession and nutation, a few
# 0.01" off the modern one's and drifting, move them by up to a few tens of seconds.
@pytest.mark.parametrize("model, most", [("iau2006", 3.0), ("iau1976", 120.0)])
def test_stationary_points_of_a_century_are_skyfields(sky, model, most):
    from skyfield.searchlib import find_discrete
    ts, eph, span = sky
    earth = eph["earth"]
    a, b = span.start + 1.0, span.end - 1.0
    h = 0.005
    worst = {}
    for name in PLANETS:
        target = eph[name + " barycenter"]

        def longitude(tt):
            _, lon, _ = earth.at(ts.tt_jd(tt)).observe(target).apparent().ecliptic_latlon("date")
            return lon.degrees

        def direct(t):
            return (_wrap180(longitude(t.tt + h) - longitude(t.tt - h)) > 0.0).astype("int8")

        direct.step_days = 4.0 if name == "mercury" else 8.0
        t, y = find_discrete(ts.tt_jd(a + h), ts.tt_jd(b - h), direct, epsilon=0.001 / 86400.0)
        ours = A.stationary_points(name, a, b, ephemeris=span, model=model)
        assert len(ours) == len(t), name
        assert [e.kind for e in ours] == ["stationary (direct)" if k else "stationary (retrograde)" for k in y]
        seconds = np.abs(np.array([e.tt for e in ours]) - t.tt) * 86400.0
        worst[name] = seconds.max()
        assert seconds.max() < most, name
    print(f"{model} stationary points: largest difference (s) " +
          ", ".join(f"{k} {v:.3f}" for k, v in worst.items()))


# The Moon's nodes against Skyfield's almanac.moon_nodes (the same definition: the apparent
# geocentric ecliptic latitude of date through zero).
@pytest.mark.parametrize("model, most", [("iau2006", 0.02), ("iau1976", 2.0)])
def test_moon_nodes_of_a_century_are_skyfields(sky, model, most):
    from skyfield import almanac
    ts, eph, span = sky
    a, b = span.start + 1.0, span.end - 1.0
    t, y = almanac.find_discrete(ts.tt_jd(a), ts.tt_jd(b), almanac.moon_nodes(eph))
    ours = A.moon_nodes(a, b, ephemeris=span, model=model)
    assert len(ours) == len(t)  # none missed, none invented
    assert [e.kind for e in ours] == ["ascending node" if k else "descending node" for k in y]
    seconds = np.abs(np.array([e.tt for e in ours]) - t.tt) * 86400.0
    print(f"{model} nodes: {len(ours)}, largest difference {seconds.max():.4f} s")
    assert seconds.max() < most
    assert all(0.0 <= e.angle < 360.0 and 0.0 <= e.fraction <= 1.0 for e in ours)


# Perihelia and aphelia against Skyfield's find_minima and find_maxima of the distance of the
# same two ephemeris bodies (which stop at 1 s): the same extremes, the same distances; the
# times as the extremes' flatness allows (an outer planet's distance changes by 1e-15 AU
# within minutes of its extreme).
def test_perihelia_and_aphelia_of_a_century_are_skyfields(sky):
    from skyfield.searchlib import find_maxima, find_minima
    ts, eph, span = sky
    sun = eph["sun"]
    a, b = span.start + 20.0, span.end - 20.0
    t0, t1 = ts.tt_jd(a), ts.tt_jd(b)
    for name in ["mercury", "venus", "earth"] + PLANETS[2:]:
        target = eph[name if name == "earth" else name + " barycenter"]

        def distance(t):
            return (target - sun).at(t).distance().au

        distance.step_days = 4.0 if name == "mercury" else 8.0
        ours = A.planet_apsides(name, a, b, ephemeris=span)
        for kind, find in (("perihelion", find_minima), ("aphelion", find_maxima)):
            t, value = find(t0, t1, distance)
            # Skyfield's find_maxima gives a flat maximum twice when two of its brackets end
            # on it (Venus's aphelion of 2003 November 24, twice 1.2 s apart).
            # For the outer planets it also gives a flat extreme tens of times (its noise) and
            # now and then a point that is none (Neptune's "perihelion" of 2042 May 31, where
            # the distance grows by 1e-6 AU a day, given with the value of the one before):
            # kept once, and only where the distance a day away on both sides is beyond it.
            if len(value):
                keep = np.concatenate([[True], np.diff(t.tt) > 60.0 / 86400.0])
                t, value = t[keep], value[keep]
                sign = 1.0 if kind == "perihelion" else -1.0
                around = np.minimum(sign * distance(ts.tt_jd(t.tt - 1.0)), sign * distance(ts.tt_jd(t.tt + 1.0)))
                keep = around > sign * distance(t)
                t, value = t[keep], value[keep]
            mine = [e for e in ours if e.kind == kind]
            assert len(mine) == len(t), (name, kind)
            if not mine:
                continue
            seconds = np.abs(np.array([e.tt for e in mine]) - t.tt) * 86400.0
            # The library's distances in the ephemeris's own au (DE405: 149597870.691 km),
            # Skyfield's in the IAU's (149597870.700 km): compared in km.
            km = np.abs(np.array([e.angle for e in mine]) * KM_PER_AU - value * 149597870.700)
            # The time a distance's rounding allows: sqrt(2 eps r / r''), eps 4e-15 (both
            # searches' distances, sums of Chebyshev terms, are noisy by 1e-15 of r or more),
            # r'' from the curvature seen a day away; and each search's 1 s.
            tt = np.array([e.tt for e in mine])
            curve = np.abs(distance(ts.tt_jd(tt + 1.0)) + distance(ts.tt_jd(tt - 1.0)) - 2 * distance(ts.tt_jd(tt)))
            allowed = 2.0 + 86400.0 * np.sqrt(2.0 * 4e-15 * np.array([e.angle for e in mine]) / curve)
            print(f"{name} {kind}: {len(mine)}, largest difference {seconds.max():.2f} s "
                  f"(allowed {allowed.max():.1f}), {km.max():.1e} km")
            assert np.all(seconds < allowed) and km.max() < 1e-3, (name, kind)


def test_apsides_of_the_earth_and_the_inner_planets(kernel):
    eph = telva.Ephemeris(kernel)
    earth = A.planet_apsides("earth", "2025-01-01", "2026-01-01", ephemeris=eph)
    assert [e.kind for e in earth] == ["perihelion", "aphelion"]
    assert earth[0].time.iso().startswith("2025-01-04T13:2") and abs(earth[0].angle - 0.98333) < 1e-5
    mercury = A.planet_apsides(1, "2025-01-01", "2026-01-01", ephemeris=eph)
    assert len(mercury) == 8 and {e.kind for e in mercury} == {"perihelion", "aphelion"}
    assert all(0.30 < e.angle < 0.31 for e in mercury if e.kind == "perihelion")
    with pytest.raises(ValueError):
        A.planet_apsides("moon", "2025-01-01", "2026-01-01", ephemeris=eph)


def _skyfield_star(values):
    """A Skyfield Star from the library's six star values (pm_ra in seconds of time a century,
    without the cosine of the declination)."""
    from skyfield.api import Star
    ra, dec, pm_ra, pm_dec, parallax, rv = values
    return Star(ra_hours=ra, dec_degrees=dec, ra_mas_per_year=pm_ra * 150.0 * np.cos(np.radians(dec)),
                dec_mas_per_year=pm_dec * 10.0, parallax_mas=parallax * 1000.0, radial_km_per_s=rv)


# Least separations against Skyfield's find_minima of the angle between the two apparent
# places: two planets over the century, the Moon and a bundled star over twenty years.  Its
# samples must be close for the planets' pairs: 8 days apart it misses a minimum of Venus and
# Jupiter's that the library finds (and 2 days apart finds).
@pytest.mark.parametrize("first, second, years, step", [("venus", "jupiter", 100, 2.0), ("mars", "saturn", 100, 2.0),
                                                        ("moon", "Regulus", 20, 1.0), ("sun", "Spica", 100, 8.0)])
def test_least_separations_are_skyfields(sky, first, second, years, step):
    from skyfield.searchlib import find_minima
    ts, eph, span = sky
    earth = eph["earth"]
    a = span.start + 20.0
    b = min(span.end - 20.0, a + 365.25 * years)

    def body(name):
        return eph[name] if name in ("moon", "sun") else eph[name + " barycenter"]

    one = body(first)
    two = body(second) if second.lower() in PLANETS else _skyfield_star(
        [float(c[0]) for c in telva.star(second).columns()])

    def separation(t):
        e = earth.at(t)
        return e.observe(one).apparent().separation_from(e.observe(two).apparent()).degrees

    separation.step_days = step
    t, value = find_minima(ts.tt_jd(a), ts.tt_jd(b), separation)
    ours = A.least_separations(first, second, a, b, ephemeris=span, model="iau2006")
    assert len(ours) == len(t)
    seconds = np.abs(np.array([e.tt for e in ours]) - t.tt) * 86400.0
    degrees = np.abs(np.array([e.angle for e in ours]) - value)
    print(f"{first}-{second}: {len(ours)} least separations, largest difference {seconds.max():.2f} s, "
          f"{degrees.max():.1e} degrees")
    assert seconds.max() < 5.0 and degrees.max() < 1e-6
    close = A.least_separations(first, second, a, b, within=1.0, ephemeris=span, model="iau2006")
    assert [e.tt for e in close] == [e.tt for e in ours if e.angle < 1.0]


def test_search_arguments(kernel):
    eph = telva.Ephemeris(kernel)
    with pytest.raises(ValueError):
        A.stationary_points("moon", "2025-01-01", "2026-01-01", ephemeris=eph)
    with pytest.raises(ValueError):
        A.least_separations("Regulus", "moon", "2025-01-01", "2026-01-01", ephemeris=eph)
    with pytest.raises(ValueError):
        A.least_separations("moon", "moon", "2025-01-01", "2026-01-01", ephemeris=eph)
    with pytest.raises(ValueError):
        A.moon_nodes("2026-01-01", "2025-01-01", ephemeris=eph)
    with pytest.raises(telva.EphemerisRangeError):
        A.moon_nodes(telva.Time.tt(2472000.5), telva.Time.tt(2474500.5), ephemeris=eph)
    mars = A.stationary_points("Mars", "2024-06-01", "2025-06-01", ephemeris=eph)
    assert [e.kind for e in mars] == ["stationary (retrograde)", "stationary (direct)"]
    assert mars[0].time.iso().startswith("2024-12-0") and mars[1].time.iso().startswith("2025-02-2")
    # A star as (ra, dec) gives the bundled star's events when its values are the same.
    regulus = [float(c[0]) for c in telva.star("Regulus").columns()]
    by_name = A.least_separations("moon", "Regulus", "2025-01-01", "2025-04-01", ephemeris=eph)
    by_values = A.least_separations("moon", regulus, "2025-01-01", "2025-04-01", ephemeris=eph)
    by_catalog = A.least_separations("moon", telva.star("Regulus"), "2025-01-01", "2025-04-01", ephemeris=eph)
    assert [e.tt for e in by_name] == [e.tt for e in by_values] == [e.tt for e in by_catalog] and len(by_name) == 3
    assert by_name[0].time.iso().startswith("2025-01-16T17:2") and 1.9 < by_name[0].angle < 2.1


# ---------------------------------------------------------------------------------------------
# Occultations against a brute-force search on the library's exact topocentric places.

MOON_KM = 0.2725076 * 6378.1366


def _target_places(tt, target, site, deltat, eph, model):
    t = telva.Time.tt(tt)
    if target.lower() in PLANETS:
        ra, dec, _ = telva.body_places(t, target, kind="topocentric", site=site, deltat=deltat, ephemeris=eph,
                                       model=model)
    else:
        ra, dec = telva.star_places(t, target, kind="topocentric", site=site, deltat=deltat, ephemeris=eph,
                                    model=model)
    return np.radians(np.asarray(ra) * 15.0), np.radians(np.asarray(dec))


def _unit(ra, dec):
    return np.stack([np.cos(dec) * np.cos(ra), np.cos(dec) * np.sin(ra), np.sin(dec)])


def gap(tt, target, site, deltat, eph, model):
    """The angle between the topocentric places of the Moon and the target less the Moon's
    topocentric semidiameter, degrees, at TT dates tt (an array)."""
    tt = np.atleast_1d(np.asarray(tt, dtype=float))
    mra, mdec, mdis = telva.body_places(telva.Time.tt(tt), "moon", kind="topocentric", site=site, deltat=deltat,
                                        ephemeris=eph, model=model)
    m = _unit(np.radians(np.asarray(mra) * 15.0), np.radians(np.asarray(mdec)))
    x = _unit(*_target_places(tt, target, site, deltat, eph, model))
    angle = np.degrees(np.arctan2(np.linalg.norm(np.cross(m, x, axis=0), axis=0), np.sum(m * x, axis=0)))
    return angle - np.degrees(np.arcsin(MOON_KM / (np.asarray(mdis) * KM_PER_AU)))


def _bisect(f, lo, hi, going_down, tol=1e-4 / 86400.0):
    """Roots of f between lo and hi (arrays), f(lo) > 0 > f(hi) when going_down."""
    lo, hi = np.array(lo, dtype=float), np.array(hi, dtype=float)
    while np.max(hi - lo) > tol:
        mid = 0.5 * (lo + hi)
        below = f(mid) < 0.0
        inside = below if going_down else ~below
        hi = np.where(inside, mid, hi)
        lo = np.where(inside, lo, mid)
    return 0.5 * (lo + hi)


def brute_force(target, site, a, b, deltat, eph, model, fine=5.0):
    """Every occultation whose least separation lies in [a, b], as (disappearance,
    reappearance, greatest, least gap): the gap sampled every 0.02 day (the Moon and the site
    change it by less than 0.8 degree an hour, 0.2 degree between a sample and the midpoint
    to its neighbour), every 'fine' seconds where a sample is within 0.25 degree, the sign
    changes bisected to 0.1 ms."""
    coarse = np.arange(a - 0.5, b + 0.5, 0.02)
    g = gap(coarse, target, site, deltat, eph, model)
    flagged = np.nonzero(g < 0.25)[0]
    out = []
    if flagged.size == 0:
        return out
    groups = np.split(flagged, np.nonzero(np.diff(flagged) > 1)[0] + 1)
    f = lambda t: gap(t, target, site, deltat, eph, model)  # noqa: E731
    for grp in groups:
        ts = np.arange(coarse[grp[0]] - 0.02, coarse[grp[-1]] + 0.02, fine / 86400.0)
        gs = f(ts)
        change = np.nonzero(np.sign(gs[:-1]) != np.sign(gs[1:]))[0]
        if change.size == 0:
            continue
        assert change.size % 2 == 0 and gs[0] > 0 and gs[-1] > 0
        downs = _bisect(f, ts[change[0::2]], ts[change[0::2] + 1], True)
        ups = _bisect(f, ts[change[1::2]], ts[change[1::2] + 1], False)
        for d, u in zip(downs, ups):
            inside = (ts > d) & (ts < u)
            k = np.argmin(np.where(inside, gs, np.inf)) if inside.any() else None
            greatest = ts[k] if k is not None else 0.5 * (d + u)
            least = gs[k] if k is not None else float(f(np.array([greatest]))[0])
            if a <= greatest <= b:
                out.append((d, u, greatest, least))
    return out


SITES = {
    "Cape Town": telva.Site(-33.92, 18.42, 10.0),
    "Paris": telva.Site(48.85, 2.35, 35.0),
    "Tokyo": telva.Site(35.68, 139.69, 40.0),
    "Quito": telva.Site(-0.18, -78.47, 2850.0),
    "Perth": telva.Site(-31.95, 115.86, 20.0),
    "Mauna Kea": telva.Site(19.82, -155.47, 4205.0),
    "South Pole": telva.Site(-90.0, 0.0, 2835.0),
    "Alert": telva.Site(82.5, -62.3, 30.0),
}

# (target, sites, window): the current series of Spica, Antares and Saturn; Regulus's from the
# South Pole and Aldebaran's from the north, the polar cases.
OCCULTATIONS = [
    ("Spica", ["Cape Town", "Paris", "Tokyo", "Quito", "Perth", "Mauna Kea", "Alert"], ("2024-06-01", "2026-06-01")),
    ("Antares", ["Cape Town", "Tokyo", "Perth", "Mauna Kea", "South Pole"], ("2023-09-01", "2025-09-01")),
    ("saturn", ["Cape Town", "Paris", "Tokyo", "Quito", "Perth"], ("2024-06-01", "2025-06-01")),
    ("Regulus", ["South Pole"], ("1960-06-01", "1964-06-01")),
    ("Aldebaran", ["Alert"], ("2015-01-01", "2019-01-01")),
]


@pytest.mark.parametrize("target, sites, window", OCCULTATIONS, ids=[o[0] for o in OCCULTATIONS])
@pytest.mark.parametrize("model", ["iau1976", "iau2006"])
def test_occultations_are_the_brute_forces(target, sites, window, model):
    eph = telva.Ephemeris()
    a, b = (float(telva.Time(t).tt) for t in window)
    deltat = 69.2
    seen = 0
    worst = 0.0
    for name in sites:
        site = SITES[name]
        ours = A.occultations(target, site, a, b, deltat=deltat, ephemeris=eph, model=model)
        theirs = brute_force(target, site, a, b, deltat, eph, model)
        assert len(ours) == len(theirs), name  # none missed, none invented
        for o, (d, u, greatest, least) in zip(ours, theirs):
            assert o.disappearance.time.tt < o.greatest.tt < o.reappearance.time.tt
            diff = max(abs(o.disappearance.time.tt - d), abs(o.reappearance.time.tt - u)) * 86400.0
            worst = max(worst, diff)
            assert diff < 1.0, (name, o)
            # The least of the brute force's 5 s samples lies above the least gap, by up to
            # the Moon's 2.5 s of motion (1e-5 degree) where the passage is central.
            assert -1e-9 < least - o.depth < 3e-5 and o.depth < 0.0
            for c in (o.disappearance, o.reappearance):
                assert 0.0 <= c.angle < 360.0 and c.limb in ("bright", "dark") and -90.0 <= c.altitude <= 90.0
        seen += len(ours)
    print(f"{model} {target}: {seen} occultations at {len(sites)} sites, contacts within {worst * 1000:.2f} ms")
    assert seen > 0


def test_the_limbs_follow_the_moons_phase():
    """Stars disappear at the Moon's east limb and reappear at its west: dark then bright while
    it waxes (east of the Sun), bright then dark while it wanes; checked on the contacts within
    45 degrees of due east and west, away from new and full moon."""
    eph = telva.Ephemeris()
    checked = 0
    for name in ("Cape Town", "Tokyo", "Perth", "Paris"):
        for o in A.occultations("Spica", SITES[name], "2024-06-01", "2026-06-01", ephemeris=eph):
            t = o.greatest
            mra, _, _ = telva.body_places(t, "moon", ephemeris=eph)
            sra, _, _ = telva.body_places(t, "sun", ephemeris=eph)
            east = float((mra - sra) % 24.0)
            if min(east, abs(east - 12.0), 24.0 - east) < 2.0:
                continue
            waxing = east < 12.0
            d, r = o.disappearance, o.reappearance
            if abs(_wrap180(d.angle - 90.0)) < 45.0:
                assert d.limb == ("dark" if waxing else "bright"), o
                checked += 1
            if abs(_wrap180(r.angle - 270.0)) < 45.0:
                assert r.limb == ("bright" if waxing else "dark"), o
                checked += 1
    assert checked >= 10


def _least_gap(target, site, tt, deltat, eph):
    """The brute force's least gap near tt: sampled every second over an hour each side, the
    least three fitted by a parabola."""
    ts = tt + np.arange(-3600.0, 3600.0, 1.0) / 86400.0
    gs = gap(ts, target, site, deltat, eph, "iau1976")
    k = int(np.argmin(gs))
    y0, y1, y2 = gs[k - 1], gs[k], gs[k + 1]
    return y1 - 0.125 * (y2 - y0) ** 2 / (y2 - 2 * y1 + y0)


def test_a_grazing_occultation_is_found_and_a_near_miss_is_not():
    """The site is moved north and south until the brute force's least gap is a few 1e-6
    degree inside the limb (a chord of some seconds) and as much outside: the library finds the
    one graze, its contacts within 1 s of the brute force's, and nothing for the miss."""
    eph = telva.Ephemeris()
    deltat = 69.2
    base = SITES["Tokyo"]
    first = A.occultations("Spica", base, "2024-06-01", "2026-06-01", deltat=deltat, ephemeris=eph)[0]
    tt = first.greatest.tt
    window = (tt - 0.5, tt + 0.5)

    def at(lat):
        return telva.Site(lat, base.lon, base.height)

    # Bisect the latitude on the brute force's least gap between the site (inside) and one
    # 3 degrees away on the side of the limb nearer the chord (outside).
    step = 3.0 if _least_gap("Spica", at(base.lat + 3.0), tt, deltat, eph) > 0 else -3.0
    assert _least_gap("Spica", at(base.lat + step), tt, deltat, eph) > 0

    def latitude_with(low, high):
        inside, outside = base.lat, base.lat + step
        for _ in range(80):
            mid = 0.5 * (inside + outside)
            g = _least_gap("Spica", at(mid), tt, deltat, eph)
            if low < g < high:
                return mid, g
            if g < 0.5 * (low + high):
                inside = mid
            else:
                outside = mid
        raise AssertionError("no latitude found")

    graze, g_in = latitude_with(-3e-6, 0.0)
    ours = A.occultations("Spica", at(graze), *window, deltat=deltat, ephemeris=eph)
    theirs = brute_force("Spica", at(graze), *window, deltat, eph, "iau1976", fine=0.5)
    assert len(ours) == len(theirs) == 1
    d, u, _, _ = theirs[0]
    chord = (u - d) * 86400.0
    assert 0.5 < chord < 60.0
    assert abs(ours[0].disappearance.time.tt - d) * 86400.0 < 1.0
    assert abs(ours[0].reappearance.time.tt - u) * 86400.0 < 1.0
    print(f"graze: least gap {g_in:.2e} degree, chord {chord:.2f} s")
    # Just outside: the least gap positive, no occultation.
    miss, g_out = latitude_with(0.0, 3e-6)
    assert A.occultations("Spica", at(miss), *window, deltat=deltat, ephemeris=eph) == []
    assert brute_force("Spica", at(miss), *window, deltat, eph, "iau1976", fine=0.5) == []
    print(f"miss: least gap {g_out:.2e} degree, {abs(miss - graze) * 111e3:.1f} m further")


def test_occultation_arguments():
    eph = telva.Ephemeris()
    site = SITES["Tokyo"]
    with pytest.raises(ValueError):
        A.occultations("moon", site, "2025-01-01", "2025-02-01", ephemeris=eph)
    with pytest.raises(ValueError):
        A.occultations("Spica", site, "2025-02-01", "2025-01-01", ephemeris=eph)
    with pytest.raises(ValueError):
        A.occultations("Spica", site, "2025-01-01", "2025-02-01", deltat=float("nan"), ephemeris=eph)
    with pytest.raises(telva.EphemerisRangeError):
        A.occultations("Spica", site, telva.Time.tt(2473480.0), telva.Time.tt(2473488.2), ephemeris=eph)
    # A star as (ra, dec, ...) and by name: the same occultations.
    spica = [float(c[0]) for c in telva.star("Spica").columns()]
    by_name = A.occultations("Spica", site, "2024-06-01", "2025-06-01", ephemeris=eph)
    by_values = A.occultations(spica, site, "2024-06-01", "2025-06-01", ephemeris=eph)
    assert len(by_name) >= 3 and [o.greatest.tt for o in by_name] == [o.greatest.tt for o in by_values]
