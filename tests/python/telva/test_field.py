"""The field index against brute force: for fields at a table of positions (the ecliptic at
opposition and elsewhere, both poles, the galactic plane, and a field that a made-up fast
Earth-approaching orbit crosses during its exposure), telva.in_field finds the bodies that
body_places of every body, exact, puts inside, with places within 1 mas of body_places'.
The bodies are the real rows of Debian's kstars-data (asteroids.dat, comets.dat) and the
made-up orbit.  Also: the place kind topo_astrometric; the index saved and loaded gives the
same answers; an index built from the file equals one built from the same bodies; one built
from an SPK kernel of the bodies answers as theirs.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva/test_field.py
"""
import math
import pathlib

import numpy as np
import pytest

import telva
import telva.field

ASTEROIDS = pathlib.Path("/usr/share/kstars/asteroids.dat")
COMETS = pathlib.Path("/usr/share/kstars/comets.dat")
T0, T1 = 2459800.5, 2459803.5   # TDB: three days from the rows' common epoch 2022-08-09
SITE = telva.Site(19.8207, -155.4681, 4205.0)
DELTAT = 69.2
MAS = 1.0 / 3600e3  # degrees


def separation(ra1, dec1, ra2, dec2):
    """Degrees between places given in hours and degrees (arrays broadcast)."""
    a1, d1, a2, d2 = np.radians(np.asarray(ra1) * 15), np.radians(dec1), np.radians(np.asarray(ra2) * 15), np.radians(dec2)
    s = np.sin((d2 - d1) / 2) ** 2 + np.cos(d1) * np.cos(d2) * np.sin((a2 - a1) / 2) ** 2
    return np.degrees(2 * np.arcsin(np.sqrt(np.clip(s, 0, 1))))


def earth_state(tdb):
    """The Earth's heliocentric position (AU) and velocity (AU/day), ICRF axes, from the Sun's
    astrometric place (good to the Sun's motion over its light time: plenty for an orbit made
    up to pass near the Earth)."""
    def at(t):
        ra, dec, dist = telva.body_places(t, "sun", kind="astrometric")
        a, d = math.radians(ra * 15), math.radians(dec)
        return -dist * np.array([math.cos(d) * math.cos(a), math.cos(d) * math.sin(a), math.sin(d)])
    h = 0.01
    return at(tdb), (at(tdb + h) - at(tdb - h)) / (2 * h)


# The made-up body: 0.03 AU from the Earth at the middle of its exposure, moving across the
# line of sight at 20 km/s relative to the Earth (a few arcseconds a second).
FAST_TT = 2459801.7
FAST_EXPOSURE = 300.0  # seconds


@pytest.fixture(scope="module")
def bodies():
    if not ASTEROIDS.exists() or not COMETS.exists():
        pytest.skip("kstars-data is not installed")
    asteroids = telva.read_elements(ASTEROIDS)
    # The comets one by one: a few rows (the Sun-grazers) start inside the Sun and are refused.
    _, rows, _ = telva._telva.minor_read_path(bytes(COMETS), 0)
    comets = []
    for row in rows:
        try:
            comets.append(telva.MinorBody._make(row, True, False, None))
        except ValueError:
            pass
    pos, vel = earth_state(FAST_TT)
    up = np.cross(pos, vel)
    up /= np.linalg.norm(up)
    away = pos / np.linalg.norm(pos)
    out = 0.6 * away + 0.8 * up
    across = np.cross(out, up)
    across /= np.linalg.norm(across)
    speed = 20.0 / 149597870.7 * 86400.0  # AU/day
    fast = telva.MinorBody.from_state(FAST_TT, pos + 0.03 * out, vel + speed * across, name="made-up NEO")
    return list(asteroids) + list(comets) + [fast]


@pytest.fixture(scope="module")
def index(bodies):
    return telva.FieldIndex.build_bodies(bodies, T0, T1)


@pytest.fixture(scope="module")
def kept(index, bodies):
    """The bodies the index kept, in its order (a body whose orbit cannot be had over the
    window is left out: a row whose epoch lies before the ephemeris)."""
    left_out = {r[0] for r in index.rejects}
    out = [b for i, b in enumerate(bodies) if i not in left_out]
    assert [b.name for b in out] == index.names
    return out


def brute_force(kept, tt, ra, dec, radius, site, duration=0.0, samples=1):
    """Indexes of the bodies whose exact places (body_places, through bodies_places at each
    sampled date of the exposure) come within radius; and their places at the middle."""
    kw = dict(kind="topo_astrometric", site=site, deltat=DELTAT) if site else dict(kind="astrometric")
    mid = telva.bodies_places(tt, kept, errors="nan", **kw)
    inside = separation(mid[0], mid[1], ra, dec) <= radius
    if duration:
        for t in np.linspace(tt - duration / 2 / 86400, tt + duration / 2 / 86400, samples):
            p = telva.bodies_places(float(t), kept, errors="nan", **kw)
            inside |= separation(p[0], p[1], ra, dec) <= radius
    return set(np.flatnonzero(inside)), mid


def fields():
    """(label, tt, ra hours, dec degrees, radius degrees, site) of the table."""
    # The ecliptic at opposition, where the asteroids crowd: opposite the Sun at the date.
    tt = 2459801.5
    sun_ra, sun_dec, _ = telva.body_places(tt, "sun", kind="astrometric")
    opp = ((sun_ra + 12) % 24, -sun_dec)
    # The ecliptic 90 degrees east of the Sun.
    eps = math.radians(23.4393)
    a, d = math.radians(sun_ra * 15), math.radians(sun_dec)
    x, y, z = math.cos(d) * math.cos(a), math.cos(d) * math.sin(a), math.sin(d)
    lam = math.atan2(y * math.cos(eps) + z * math.sin(eps), x) + math.pi / 2
    quad = (math.degrees(math.atan2(math.sin(lam) * math.cos(eps), math.cos(lam))) / 15 % 24,
            math.degrees(math.asin(math.sin(lam) * math.sin(eps))))
    return [
        ("ecliptic at opposition, from the site", tt, opp[0], opp[1], 3.0, SITE),
        ("ecliptic at opposition, geocentric", tt + 0.3, opp[0], opp[1], 2.0, None),
        ("ecliptic at quadrature", tt + 1.0, quad[0], quad[1], 4.0, SITE),
        ("ecliptic near the Sun", 2459802.2, (sun_ra + 1.5) % 24, 10.0, 3.0, SITE),
        ("north pole", 2459800.9, 0.0, 89.5, 3.0, SITE),
        ("south pole", 2459802.9, 7.0, -89.2, 4.0, None),
        ("galactic centre", 2459801.2, 17.7611, -29.0078, 3.0, SITE),
        ("galactic plane in Cygnus", 2459802.6, 20.4, 40.0, 3.0, SITE),
        ("galactic anticentre", 2459800.7, 5.7611, 29.0078, 3.0, None),
    ]


@pytest.mark.parametrize("label,tt,ra,dec,radius,site", fields(), ids=[f[0] for f in fields()])
def test_fields_give_the_brute_force_set_and_places(index, kept, label, tt, ra, dec, radius, site):
    want, mid = brute_force(kept, tt, ra, dec, radius, site)
    got = telva.in_field(tt, ra, dec, radius, site, index=index, deltat=DELTAT if site else None)
    assert set(got["body"]) == want, (label, sorted(set(got["body"]) ^ want))
    assert list(got["body"]) == sorted(want)
    if not want:
        return
    b = got["body"]
    err = separation(got["ra"], got["dec"], mid[0][b], mid[1][b])
    assert err.max() < MAS, (label, err.max() * 3600e3, "mas")
    np.testing.assert_allclose(got["distance"], mid[2][b], rtol=1e-9)
    np.testing.assert_allclose(got["separation"], separation(mid[0][b], mid[1][b], ra, dec), atol=MAS)
    assert np.all(got["closest"] <= radius)
    # Magnitudes as each body's own; rates and directions from its places a minute apart.
    for k in (0, len(b) // 2, len(b) - 1):
        body = kept[b[k]]
        mag = body.magnitude(tt)[0]
        assert (math.isnan(mag) and math.isnan(got["magnitude"][k])) or abs(got["magnitude"][k] - mag) < 1e-6
        kw = dict(kind="topo_astrometric", site=site, deltat=DELTAT) if site else dict(kind="astrometric")
        ra0, dec0, _ = body.places(tt - 30 / 86400, **kw)
        ra1, dec1, _ = body.places(tt + 30 / 86400, **kw)
        rate = separation(ra0, dec0, ra1, dec1) * 3600 * 60
        assert got["rate"][k] == pytest.approx(rate, rel=1e-6, abs=1e-6), body.name
        east = (ra1 - ra0) * 15 * math.cos(math.radians(dec0))
        angle = math.degrees(math.atan2(east, dec1 - dec0)) % 360
        assert abs((got["angle"][k] - angle + 180) % 360 - 180) < 0.01, body.name
    with_limit = telva.in_field(tt, ra, dec, radius, site, index=index, deltat=DELTAT if site else None,
                                mag_limit=15.0)
    keep = ~(got["magnitude"] > 15.0)
    assert list(with_limit["body"]) == list(got["body"][keep])


def test_a_fast_body_crossing_during_the_exposure_is_found(index, kept):
    fast = len(kept) - 1
    assert kept[fast].name == "made-up NEO"
    kw = dict(kind="topo_astrometric", site=SITE, deltat=DELTAT)
    # The field where the body is 100 s after the middle: at the middle it lies outside.
    ra_c, dec_c, _ = kept[fast].places(FAST_TT + 100 / 86400, **kw)
    ra_m, dec_m, _ = kept[fast].places(FAST_TT, **kw)
    radius = 0.006
    assert separation(ra_m, dec_m, ra_c, dec_c) > 3 * radius
    instant = telva.in_field(FAST_TT, ra_c, dec_c, radius, SITE, index=index, deltat=DELTAT)
    assert fast not in set(instant["body"])
    got = telva.in_field(FAST_TT, ra_c, dec_c, radius, SITE, index=index, deltat=DELTAT, duration=FAST_EXPOSURE)
    want, _ = brute_force(kept, FAST_TT, ra_c, dec_c, radius, SITE, FAST_EXPOSURE, samples=301)
    assert fast in want
    assert set(got["body"]) == want
    k = list(got["body"]).index(fast)
    assert got["separation"][k] > radius >= got["closest"][k]
    assert got["rate"][k] > 3000.0  # arcseconds an hour: near a degree an hour


def test_many_exposures_at_once_give_each_exposures_answer(index):
    table = fields()
    tt = np.array([f[1] for f in table])
    ra = np.array([f[2] for f in table])
    dec = np.array([f[3] for f in table])
    got = telva.in_field(tt, ra, dec, 3.0, SITE, index=index, deltat=DELTAT)
    for e in range(len(table)):
        one = telva.in_field(tt[e], ra[e], dec[e], 3.0, SITE, index=index, deltat=DELTAT)
        mine = got["exposure"] == e
        assert list(got["body"][mine]) == list(one["body"])
        np.testing.assert_array_equal(got["ra"][mine], one["ra"])
    # One thread or many: the same bits.
    single = telva.in_field(tt, ra, dec, 3.0, SITE, index=index, deltat=DELTAT, threads=1)
    for k in ("body", "ra", "dec", "magnitude", "rate"):
        np.testing.assert_array_equal(single[k], got[k])


def test_exposures_outside_the_window_or_bad_values_are_refused_or_skipped(index):
    with pytest.raises(ValueError, match="outside the field index's window"):
        telva.in_field(T1 + 0.5, 1.0, 0.0, 1.0, index=index)
    with pytest.raises(ValueError, match="out of range"):
        telva.in_field(T0 + 1, 1.0, 0.0, 0.0, index=index)
    with pytest.raises(ValueError, match="deltat"):
        telva.in_field(T0 + 1, 1.0, 0.0, 1.0, SITE, index=index)
    got = telva.in_field([T0 - 1, T0 + 1, T0 + 1], 1.0, [0.0, 0.0, 95.0], 1.0, index=index, errors="skip")
    assert list(got["status"]) == [telva._telva.MINOR_FIELD_OUTSIDE, 0, 1]
    assert set(got["exposure"]) <= {1}


def test_saved_and_loaded_index_answers_the_same(index, tmp_path):
    path = tmp_path / "window.fidx"
    index.save(path)
    again = telva.FieldIndex.load(path)
    assert len(again) == len(index) and again.window == index.window and again.names == index.names
    for label, tt, ra, dec, radius, site in fields()[:4]:
        a = telva.in_field(tt, ra, dec, radius, site, index=index, deltat=DELTAT)
        b = telva.in_field(tt, ra, dec, radius, site, index=again, deltat=DELTAT)
        for k in ("body", "ra", "dec", "distance", "magnitude"):
            np.testing.assert_array_equal(a[k], b[k], err_msg=label)


def test_an_index_built_from_the_file_is_the_index_of_its_bodies(index, tmp_path):
    from_file = telva.FieldIndex.build(ASTEROIDS, T0, T1)
    # The asteroids are the first rows of the list the fixture's index was built from.
    n = len(from_file)
    assert from_file.names == index.names[:n]
    a, b = tmp_path / "a.fidx", tmp_path / "b.fidx"
    from_file.save(a)
    tt, ra, dec = fields()[0][1:4]
    got = telva.in_field(tt, ra, dec, 3.0, SITE, index=from_file, deltat=DELTAT)
    want = telva.in_field(tt, ra, dec, 3.0, SITE, index=index, deltat=DELTAT)
    mine = want["body"] < n
    np.testing.assert_array_equal(got["body"], want["body"][mine])
    np.testing.assert_array_equal(got["ra"], want["ra"][mine])
    # Built in parts and merged: the same file to the byte.
    rows, errors = telva.field.read_element_set(ASTEROIDS)
    assert errors == from_file.errors
    handle = telva._telva
    eph = telva.Ephemeris()
    parts = [telva.FieldIndex(handle.field_build(eph._context, rows, lo, hi, handle.MINOR_PERTURBED, T0, T1,
                                                 1.0, 2.0, 0))
             for lo, hi in ((0, 2000), (2000, 5001), (5001, len(rows)))]
    telva.FieldIndex.merge(parts).save(b)
    assert a.read_bytes() == b.read_bytes()


def test_an_index_of_spk_bodies_answers_as_the_bodies(bodies, tmp_path):
    some = [b for b in bodies[:400] if b.number]
    kernel = tmp_path / "some.bsp"
    telva.write_spk(kernel, some, T0 - 2, T1 + 2)
    read = [telva.MinorBody.from_spk(kernel, 2000000 + b.number, name=b.name, number=b.number, H=b.H, G=b.G)
            for b in some]
    from_kernel = telva.FieldIndex.build_bodies(read, T0, T1)
    integrated = telva.FieldIndex.build_bodies(some, T0, T1)
    tt, ra, dec = fields()[0][1:4]
    a = telva.in_field(tt, ra, dec, 20.0, SITE, index=from_kernel, deltat=DELTAT)
    b = telva.in_field(tt, ra, dec, 20.0, SITE, index=integrated, deltat=DELTAT)
    assert len(a["body"]) > 5
    np.testing.assert_array_equal(a["body"], b["body"])
    # The kernel meets the states within 10 cm: far below a milliarcsecond.
    assert separation(a["ra"], a["dec"], b["ra"], b["dec"]).max() < 0.1 * MAS


@pytest.mark.parametrize("model", ["iau1976", "iau2006"])
def test_topo_astrometric_is_the_astrometric_place_with_the_sites_parallax(model):
    # The Moon's parallax (about a degree) is what the site adds to the astrometric place; the
    # local place less the virtual one adds the same and the site's diurnal aberration (0.3").
    tt = 2459815.5
    kw = dict(site=SITE, deltat=DELTAT, model=model)
    topo = telva.body_places(tt, "moon", kind="topo_astrometric", **kw)
    astro = telva.body_places(tt, "moon", kind="astrometric", model=model)
    local = telva.body_places(tt, "moon", kind="local", **kw)
    virtual = telva.body_places(tt, "moon", kind="virtual", model=model)

    def offset(a, b):
        return np.array([(a[0] - b[0]) * 15 * math.cos(math.radians(b[1])), a[1] - b[1]]) * 3600

    parallax = offset(topo, astro)
    assert 1800 < np.hypot(*parallax) < 3700
    assert np.hypot(*(parallax - offset(local, virtual))) < 0.5
    # No aberration nor deflection: a star without parallax is where its astrometric place is.
    star = telva.star_places(tt, 5.0, 20.0, kind="topo_astrometric", **kw)
    assert star == telva.star_places(tt, 5.0, 20.0, kind="astrometric", model=model)
    with pytest.raises(ValueError):
        telva.body_places(tt, "moon", kind="topo_astrometric", model=model)


def test_a_dask_cluster_of_four_workers_builds_the_same_index(tmp_path):
    distributed = pytest.importorskip("distributed")
    import logging

    import telva.dask

    alone = telva.FieldIndex.build(ASTEROIDS, T0, T1)
    # The workers' scratch space in the test's own folder, not the machine's shared one.
    cluster = distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None,
                                       silence_logs=logging.ERROR, scheduler_kwargs={"dashboard_address": ":0"},
                                       local_directory=str(tmp_path / "scratch"))
    try:
        with distributed.Client(cluster) as client:
            parts = tmp_path / "parts"
            parts.mkdir()
            on_cluster = telva.dask.field_index(ASTEROIDS, T0, T1, client=client, parts_dir=str(parts), threads=2)
    finally:
        cluster.close()
    a, b = tmp_path / "alone.fidx", tmp_path / "cluster.fidx"
    alone.save(a)
    on_cluster.save(b)
    assert a.read_bytes() == b.read_bytes()
    assert on_cluster.rejects == alone.rejects and on_cluster.errors == alone.errors


def test_the_command_answers_a_list_of_exposures(tmp_path, index):
    import subprocess
    import sys

    table = fields()
    rows = ["id,tt,ra,dec,radius,duration"]
    for k, (label, tt, ra, dec, radius, site) in enumerate(table):
        rows.append(f"f{k},{tt!r},{ra!r},{dec!r},{radius!r},{'60' if k % 2 else ''}")
    rows += ["bad,2459801.5,x,1,1,0", "late,2459810.5,1,1,1,0", "short,2459801.5,1"]
    exposures = tmp_path / "exposures.csv"
    exposures.write_text("\n".join(rows) + "\n")
    out = tmp_path / "found.csv"
    saved = tmp_path / "built.fidx"
    env = dict(PYTHONPATH=":".join(sys.path))
    cmd = [sys.executable, "-m", "telva.field", str(exposures), str(out), "--elements", str(ASTEROIDS),
           "--start", repr(T0), "--days", repr(T1 - T0), "--site", "19.8207,-155.4681,4205", "--deltat",
           repr(DELTAT), "--save-index", str(saved)]
    run = subprocess.run(cmd, capture_output=True, text=True, env=env)
    assert run.returncode == 1, run.stderr  # finished, with rejected lines
    assert f"{len(table) + 3} exposures ({len(table)} answered)" in run.stdout
    import csv

    found = list(csv.DictReader(out.open()))
    rejects = list(csv.DictReader(open(str(out) + ".rejects.csv")))
    assert [(r["source"], r["line"]) for r in rejects if r["source"] == "exposures"] == [
        ("exposures", str(len(table) + 2)), ("exposures", str(len(table) + 3)), ("exposures", str(len(table) + 4))]
    assert "outside the index's window" in rejects[1]["reason"]
    assert any(r["source"] == "elements" for r in rejects)
    # The same bodies, places and numbers as telva.in_field on the index the command saved.
    again = telva.FieldIndex.load(saved)
    tt = np.array([f[1] for f in table])
    got = telva.in_field(tt, [f[2] for f in table], [f[3] for f in table], [f[4] for f in table], SITE,
                         index=again, deltat=DELTAT, duration=[60.0 if k % 2 else 0.0 for k in range(len(table))])
    assert [(r["id"], r["name"]) for r in found] == [(f"f{e}", n) for e, n in zip(got["exposure"], got["name"])]
    assert np.allclose([float(r["ra"]) for r in found], got["ra"], rtol=0, atol=1e-10)
    # Loaded instead of built: the same output; a damaged index is a usage error.
    out2 = tmp_path / "again.csv"
    run2 = subprocess.run([sys.executable, "-m", "telva.field", str(exposures), str(out2), "--index", str(saved),
                           "--site", "19.8207,-155.4681,4205", "--deltat", repr(DELTAT)],
                          capture_output=True, text=True, env=env)
    assert run2.returncode == 1 and out2.read_bytes() == out.read_bytes(), run2.stderr
    saved.write_bytes(saved.read_bytes()[:-1])
    run3 = subprocess.run([sys.executable, "-m", "telva.field", str(exposures), str(tmp_path / "x.csv"), "--index",
                           str(saved)], capture_output=True, text=True, env=env)
    assert run3.returncode == 2 and "cut short" in run3.stderr
    assert not (tmp_path / "x.csv").exists()


def unit(ra, dec):
    """Unit vectors of places in hours and degrees (arrays broadcast), stacked last."""
    a, d = np.radians(np.asarray(ra) * 15), np.radians(dec)
    return np.stack([np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)], axis=-1)


def footprint(ra, dec, offsets, turn):
    """Corners (ra hours, dec degrees) of a footprint: offsets (degrees, east and north on the
    tangent plane at ra, dec) turned by turn degrees, projected back onto the sphere."""
    c = unit(ra, dec)
    east = np.array([-math.sin(math.radians(ra * 15)), math.cos(math.radians(ra * 15)), 0.0])
    north = np.cross(c, east)
    out = []
    ct, st = math.cos(math.radians(turn)), math.sin(math.radians(turn))
    for x, y in offsets:
        x, y = math.tan(math.radians(x * ct - y * st)), math.tan(math.radians(x * st + y * ct))
        p = c + x * east + y * north
        p /= np.linalg.norm(p)
        out.append((math.degrees(math.atan2(p[1], p[0])) / 15 % 24, math.degrees(math.asin(p[2]))))
    return out


def inside_polygon(corners, ra, dec):
    """Whether places lie inside the convex polygon of corners: on the side of every edge's
    great circle that the corners' mean lies on."""
    v = unit(*np.array(corners).T)
    mean = v.sum(axis=0)
    p = unit(ra, dec)
    inside = np.ones(p.shape[:-1], dtype=bool)
    for i in range(len(v)):
        pole = np.cross(v[i], v[(i + 1) % len(v)])
        pole *= np.sign(pole @ mean)
        inside &= p @ pole >= 0
    return inside


def polygon_fields():
    """(label, tt, corners, site): a square and a turned, uneven quadrilateral (a CCD's
    footprint) on the ecliptic at opposition and around the north pole."""
    tt = 2459801.5
    sun_ra, sun_dec, _ = telva.body_places(tt, "sun", kind="astrometric")
    opp = ((sun_ra + 12) % 24, -sun_dec)
    square = [(-2, -2), (2, -2), (2, 2), (-2, 2)]
    ccd = [(-2.5, -1.2), (2.0, -1.6), (2.4, 1.9), (-1.8, 1.3)]
    return [
        ("square at opposition", tt, footprint(*opp, square, 0.0), SITE),
        ("turned CCD at opposition", tt + 0.3, footprint(*opp, ccd, 33.0), None),
        ("square round the north pole", 2459800.9, footprint(3.0, 89.0, [(3 * x, 3 * y) for x, y in square], 0.0),
         SITE),
        ("turned CCD by the north pole", 2459801.9, footprint(15.0, 85.0, [(3 * x, 3 * y) for x, y in ccd], -71.0),
         None),
    ]


@pytest.mark.parametrize("label,tt,corners,site", polygon_fields(), ids=[f[0] for f in polygon_fields()])
def test_polygon_fields_give_the_brute_force_set(index, kept, label, tt, corners, site):
    kw = dict(kind="topo_astrometric", site=site, deltat=DELTAT) if site else dict(kind="astrometric")
    mid = telva.bodies_places(tt, kept, errors="nan", **kw)
    want = set(np.flatnonzero(inside_polygon(corners, mid[0], mid[1])))
    got = telva.in_field(tt, site=site, polygon=corners, index=index, deltat=DELTAT if site else None)
    assert set(got["body"]) == want, (label, sorted(set(got["body"]) ^ want))
    assert list(got["body"]) == sorted(want)
    assert want, label
    # The bounding circle holds more: the polygon's own test left some out.
    v = unit(*np.array(corners).T).sum(axis=0)
    c_ra, c_dec = math.degrees(math.atan2(v[1], v[0])) / 15 % 24, math.degrees(math.asin(v[2] / np.linalg.norm(v)))
    reach = separation(*np.array(corners).T, c_ra, c_dec).max()
    circle = telva.in_field(tt, c_ra, c_dec, reach, site, index=index, deltat=DELTAT if site else None)
    assert want < set(circle["body"]), label
    np.testing.assert_allclose(got["separation"], separation(got["ra"], got["dec"], c_ra, c_dec), atol=MAS)
    # The corners the other way round, and a list of one polygon per exposure, answer the same.
    again = telva.in_field([tt, tt], site=site, polygon=[corners[::-1], corners], index=index,
                           deltat=DELTAT if site else None)
    for e in (0, 1):
        np.testing.assert_array_equal(again["body"][again["exposure"] == e], got["body"])


def test_a_fast_body_crossing_a_polygon_during_the_exposure_is_found(index, kept):
    fast = len(kept) - 1
    kw = dict(kind="topo_astrometric", site=SITE, deltat=DELTAT)
    # A thin box across the body's track 100 s after the middle: none of the start, the middle
    # and the end lies inside, the track between them crosses it.
    ra_c, dec_c, _ = kept[fast].places(FAST_TT + 100 / 86400, **kw)
    ra0, dec0, _ = kept[fast].places(FAST_TT + 90 / 86400, **kw)
    ra1, dec1, _ = kept[fast].places(FAST_TT + 110 / 86400, **kw)
    along = math.degrees(math.atan2((ra1 - ra0) * 15 * math.cos(math.radians(dec_c)), dec1 - dec0))
    box = footprint(ra_c, dec_c, [(-0.003, -0.002), (0.003, -0.002), (0.003, 0.002), (-0.003, 0.002)], -along)
    ends = [kept[fast].places(FAST_TT + s / 86400, **kw)[:2] for s in (-150, 0, 150)]
    assert not any(inside_polygon(box, r, d) for r, d in ends)
    instant = telva.in_field(FAST_TT, site=SITE, polygon=box, index=index, deltat=DELTAT)
    assert fast not in set(instant["body"])
    got = telva.in_field(FAST_TT, site=SITE, polygon=box, index=index, deltat=DELTAT, duration=FAST_EXPOSURE)
    assert fast in set(got["body"])


BAD_POLYGONS = [
    ("two corners", [(1.0, 0.0), (1.1, 0.0)], "3 to 16 corners"),
    ("seventeen corners", [(1 + 0.1 * math.cos(k / 17 * 2 * math.pi), math.sin(k / 17 * 2 * math.pi))
                           for k in range(17)], "3 to 16 corners"),
    ("not pairs", [(1.0, 0.0, 1.0)] * 3, "3 to 16 corners"),
    ("a corner not finite", [(1.0, 0.0), (1.1, math.nan), (1.0, 1.0)], "bad polygon"),
    ("a declination off the sphere", [(1.0, 0.0), (1.1, 0.0), (1.0, 91.0)], "bad polygon"),
    ("two corners together", [(1.0, 0.0), (1.1, 0.0), (1.1, 0.0), (1.0, 1.0)], "bad polygon"),
    ("three corners on a great circle", [(1.0, 0.0), (1.1, 0.0), (1.2, 0.0)], "bad polygon"),
    ("not convex", [(1.0, 0.0), (1.2, 0.0), (1.1, 0.5), (1.2, 1.0), (1.0, 1.0)], "bad polygon"),
    ("crossing itself", [(1.0, 0.0), (1.2, 1.0), (1.2, 0.0), (1.0, 1.0)], "bad polygon"),
    # A tetrahedron's corners: round the whole sphere, their mean nowhere.
    ("wider than a hemisphere", [(0.0, 90.0)] + [(h, -math.degrees(math.asin(1 / 3))) for h in (0.0, 8.0, 16.0)],
     "bad polygon"),
]


@pytest.mark.parametrize("label,corners,words", BAD_POLYGONS, ids=[b[0] for b in BAD_POLYGONS])
def test_bad_polygons_are_refused(index, label, corners, words):
    with pytest.raises(ValueError, match=words):
        telva.in_field(T0 + 1, polygon=corners, index=index)
    if words == "bad polygon":
        good = [(1.0, 0.0), (1.1, 0.0), (1.0, 1.0)]
        got = telva.in_field([T0 + 1, T0 + 1], polygon=[corners, good], index=index, errors="skip")
        assert list(got["status"]) == [1, 0]


def test_a_field_is_a_circle_or_a_polygon_not_both(index):
    with pytest.raises(ValueError, match="not both"):
        telva.in_field(T0 + 1, 1.0, 0.0, 1.0, polygon=[(1.0, 0.0), (1.1, 0.0), (1.0, 1.0)], index=index)
    with pytest.raises(ValueError, match="ra, dec and radius, or polygon"):
        telva.in_field(T0 + 1, 1.0, 0.0, index=index)
