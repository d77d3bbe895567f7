"""telva's satellites against independent references: the orbit model against python-sgp4's
propagator, positions seen from sites and passes against Skyfield's EarthSatellite, over a
near-Earth orbit, a Molniya, a geostationary and a decaying one, at the equator, 60 N and 78 S.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva/test_satellite.py
"""
import math
import os
import pathlib

import numpy as np
import pytest

import telva

sgp4_api = pytest.importorskip("sgp4.api")
skyfield_api = pytest.importorskip("skyfield.api")

VERIFICATION = pathlib.Path(os.path.dirname(sgp4_api.__file__)) / "SGP4-VER.TLE"

ORBITS = {
    # near Earth, epoch at the end of 2026
    "leo": ("1 25544U 98067A   26364.50000000  .00016717  00000-0  10270-3 0  9005",
            "2 25544  51.6400 208.9163 0006317  69.9862 290.2136 15.49560532 12345"),
    "molniya": ("1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"),
    "geo": ("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
            "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"),
    # the last hours of a decay: below the surface about 440 minutes after its epoch
    "decaying": ("1 29141U 85108AA  06170.26783845  .99999999  00000-0  13519-0 0   718",
                 "2 29141  82.4288 273.4882 0015848 277.2124  83.9133 15.93343074  6828"),
}
SITES = {"equator": (0.0, -78.5, 2800.0), "60N": (60.0, 25.0, 50.0), "78S": (-78.0, 166.7, 20.0)}


def _verification_sets():
    lines = [l.rstrip("\n") for l in open(VERIFICATION) if l[:2] in ("1 ", "2 ")]
    return [(lines[i], lines[i + 1][:69]) for i in range(0, len(lines), 2)]


@pytest.mark.skipif(not VERIFICATION.exists(), reason="no verification set")
def test_states_match_the_reference_propagator():
    worst = 0.0
    for l1, l2 in _verification_sets():
        ours = telva.Satellite.from_tle(l1, l2, check_sum=False)
        ref = sgp4_api.Satrec.twoline2rv(l1, l2, sgp4_api.WGS72)
        epoch = ref.jdsatepoch + ref.jdsatepochF
        minutes = np.arange(-720.0, 2880.0, 37.0)
        jd = epoch + minutes / 1440.0
        e, r, v = ref.sgp4_array(np.floor(jd - 0.5) + 0.5, jd - (np.floor(jd - 0.5) + 0.5))
        mine, mv = ours.teme(jd, errors="nan")
        good = e == 0
        assert np.array_equal(good, np.isfinite(mine[:, 0])), l1
        if good.any():
            worst = max(worst, float(np.abs(mine[good] - r[good]).max()))
    # Both take the instants as one double here (40 us, 0.3 m): the bound is that, not the model.
    assert worst < 1e-3, worst


def _skyfield(name):
    ts = skyfield_api.load.timescale(builtin=True)
    l1, l2 = ORBITS[name]
    return ts, skyfield_api.EarthSatellite(l1, l2, name, ts)


def _window(name, ts, sat, days):
    t0 = sat.epoch.tt + 0.05
    return ts.tt_jd(t0), ts.tt_jd(t0 + days)


@pytest.mark.parametrize("orbit", sorted(ORBITS))
@pytest.mark.parametrize("place", sorted(SITES))
def test_look_angles_match_skyfield(orbit, place):
    ts, sat = _skyfield(orbit)
    lat, lon, h = SITES[place]
    topos = skyfield_api.wgs84.latlon(lat, lon, elevation_m=h)
    t0, _ = _window(orbit, ts, sat, 1.0)
    tt = t0.tt + np.linspace(0.0, 0.5, 25)
    if orbit == "decaying":
        tt = t0.tt + np.linspace(0.0, 0.05, 25)
    ts_t = ts.tt_jd(tt)
    alt, az, dist = (sat - topos).at(ts_t).altaz()
    delta_t = (ts_t.tt - ts_t.ut1) * 86400.0
    ours = telva.Satellite.from_tle(*ORBITS[orbit], check_sum=False)
    a, z, rng, _ = ours.altaz(telva.Site(lat, lon, h), telva.Time.tt(tt).with_delta_t(delta_t))
    # One-double instants: 40 us of the satellite's motion, up to 0.06" at 1,000 km.
    assert np.abs(a - alt.degrees).max() * 3600 < 0.1
    dz = np.abs((z - az.degrees + 180.0) % 360.0 - 180.0) * np.cos(np.radians(a))
    assert dz.max() * 3600 < 0.1
    assert np.abs(rng - dist.km).max() < 1e-3


@pytest.mark.parametrize("orbit", sorted(ORBITS))
@pytest.mark.parametrize("place", sorted(SITES))
def test_passes_match_skyfield(orbit, place):
    ts, sat = _skyfield(orbit)
    lat, lon, h = SITES[place]
    topos = skyfield_api.wgs84.latlon(lat, lon, elevation_m=h)
    days = 0.2 if orbit == "decaying" else 2.0
    t0, t1 = _window(orbit, ts, sat, days)
    times, events = sat.find_events(topos, t0, t1, altitude_degrees=10.0)
    ours = telva.Satellite.from_tle(*ORBITS[orbit], check_sum=False)
    delta_t = float((t0.tt - t0.ut1) * 86400.0)
    passes = ours.passes(telva.Site(lat, lon, h), telva.Time.tt(t0.tt).with_delta_t(delta_t),
                         telva.Time.tt(t1.tt).with_delta_t(delta_t), min_altitude=10.0)

    def altitude(tt):
        return (sat - topos).at(ts.tt_jd(tt)).altaz()[0].degrees - 10.0

    def refined(tt):
        # Skyfield's own altitude, its crossing bisected to 1 ms around ours.
        a, b = tt - 2.0 / 86400, tt + 2.0 / 86400
        fa = altitude(a)
        assert (fa > 0) != (altitude(b) > 0), "no crossing of Skyfield's altitude within 2 s"
        while (b - a) * 86400 > 1e-3:
            m = 0.5 * (a + b)
            if (altitude(m) > 0) == (fa > 0):
                a = m
            else:
                b = m
        return 0.5 * (a + b)

    rises = [t.tt for t, e in zip(times, events) if e == 0]
    sets = [t.tt for t, e in zip(times, events) if e == 2]
    ours_rises = [p["rise"]["time"].tt for p in passes if not p["rise_at_start"]]
    ours_sets = [p["set"]["time"].tt for p in passes if not p["set_at_end"]]
    assert len(ours_rises) == len(rises) and len(ours_sets) == len(sets), (orbit, place, rises, ours_rises)
    for mine in ours_rises + ours_sets:
        assert abs(refined(mine) - mine) * 86400 < 0.1
    for p in passes:
        assert p["culmination"]["altitude"] >= 10.0 - 1e-6


def _light_by_cones(sat_km, sun_km):
    """The Earth's shadow as two cones (umbra narrowing, penumbra widening behind the Earth),
    written here apart from the library's disc-overlap test; rows of positions in km."""
    re, rs = 6378.137, 695700.0
    d = np.linalg.norm(sun_km, axis=1)
    s = sun_km / d[:, None]
    behind = -np.einsum("ij,ij->i", sat_km, s)
    off_axis = np.linalg.norm(sat_km + behind[:, None] * s, axis=1)
    a_pen = np.arcsin((rs + re) / d)
    a_umb = np.arcsin((rs - re) / d)
    umbra = (behind > 0) & (off_axis < re / np.cos(a_umb) - behind * np.tan(a_umb))
    penumbra = (behind > 0) & ~umbra & (off_axis < re / np.cos(a_pen) + behind * np.tan(a_pen))
    return np.where(umbra, "umbra", np.where(penumbra, "penumbra", "sunlit"))


def test_sunlit_and_shadow_edges():
    from astropy.coordinates import get_sun
    from astropy.time import Time as AstropyTime
    # A near-Earth orbit that the Earth shadows on every revolution at its epoch (the one of
    # the end of 2026 is in sunlight all day, its orbit facing the Sun).
    ts = skyfield_api.load.timescale(builtin=True)
    lines = ("1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
             "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774")
    sat = skyfield_api.EarthSatellite(*lines, "DELTA 1 DEB", ts)
    t0, t1 = _window("x", ts, sat, 0.5)
    ours = telva.Satellite.from_tle(*lines, check_sum=False)
    site = telva.Site(51.48, 0.0, 46.0)
    passes = ours.passes(site, telva.Time.tt(t0.tt), telva.Time.tt(t1.tt), min_altitude=-90.0 + 1e-9)
    assert len(passes) == 1 and passes[0]["rise_at_start"] and passes[0]["set_at_end"]

    def light(utc_jd):
        t = ts.tt_jd(telva.Time.utc(np.atleast_1d(utc_jd)).tt)
        sun = get_sun(AstropyTime(t.tt, format="jd", scale="tt")).cartesian.xyz.to("km").value.T
        return _light_by_cones(sat.at(t).position.km.T, sun)

    edges = passes[0]["shadow"]
    # The cones sampled every second over the window: each change of light they show is one
    # edge found, within that second.
    hi0, lo0 = passes[0]["rise"]["utc"]
    hi1, lo1 = passes[0]["set"]["utc"]
    grid = (hi0 + lo0) + np.arange(0.0, (hi1 + lo1) - (hi0 + lo0), 1.0 / 86400)
    lights = light(grid)
    k = np.nonzero(lights[1:] != lights[:-1])[0]
    changes = list(zip(grid[k], lights[k], lights[k + 1]))
    assert len(changes) >= 16  # eight revolutions, each into and out of the shadow
    assert len(edges) == len(changes), ([e[1:] for e in edges], [c[1:] for c in changes])
    for ((hi, lo), before, after), (u, b, a) in zip(edges, changes):
        assert (before, after) == (b, a)
        assert -0.1 / 86400 <= (hi + lo) - u <= 1.1 / 86400
    # Each pass point's light as the cones give it, away from an edge.
    for key in ("rise", "culmination", "set"):
        hi, lo = passes[0][key]["utc"]
        if all(abs((h + l) - (hi + lo)) * 86400 > 2 for (h, l), _, _ in edges):
            assert light(hi + lo)[0] == passes[0][key]["light"]


def _with_checksum(line):
    total = sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line[:68])
    return line[:68] + str(total % 10)


def test_read_satellites_skips_bad_sets(tmp_path):
    l1, l2 = (_with_checksum(l) for l in ORBITS["leo"])
    bad = l1[:68] + str((int(l1[68]) + 1) % 10)
    path = tmp_path / "sets.tle"
    path.write_text("ISS\n%s\n%s\nBROKEN\n%s\n%s\n" % (l1, l2, bad, l2))
    sats = telva.read_satellites(path)
    assert [s.name for s in sats] == ["ISS"]
    assert len(sats.skipped) == 1
    line, reason = sats.skipped[0]
    assert line == 4 and "checksum" in reason
    both = telva.read_satellites(path, check_sum=False)
    assert [s.name for s in both] == ["ISS", "BROKEN"]
    assert both.skipped == []


def test_errors_nan_and_raise():
    sat = telva.Satellite.from_tle(*ORBITS["decaying"], check_sum=False)
    epoch = sat.elements["epoch_jd"] + sat.elements["epoch_fraction"]
    far = epoch + np.array([0.0, 400.0])
    r, v = sat.teme(far, errors="nan")
    assert np.isfinite(r[0]).all()
    with pytest.raises(telva.SatelliteError) as e:
        sat.teme(far)
    assert e.value.code in telva.satellite.SGP4_ERRORS


def _separation_mas(ra_h, dec_deg, ra2_h, dec2_deg):
    dra = ((np.asarray(ra_h) - ra2_h + 12.0) % 24.0 - 12.0) * 15.0 * np.cos(np.radians(dec_deg))
    return np.hypot(dra, np.asarray(dec_deg) - dec2_deg) * 3.6e6


@pytest.mark.parametrize("orbit", ["leo", "molniya", "geo"])
@pytest.mark.parametrize("place", [None] + sorted(SITES))
def test_radec_iau2006_matches_skyfield(orbit, place):
    """The modern profile's places of a satellite are Skyfield's (GCRS, and the true equator
    and equinox of date): Skyfield turns TEME to its terrestrial frame by the same IAU 1982
    sidereal time and from there to the GCRS by IAU 2006/2000A.  The instants go down in two
    parts on both sides (a one-double Time gave 40 us of motion: up to 16.5 mas for the LEO),
    and so does Delta T: Skyfield's own, not TT - UT1 taken from its two Julian dates, whose
    rounding (up to half of 40 us) turned the equator's site by some 3 mm, 1.04 mas at the
    LEO's range.  The site, its ellipsoid, sidereal time and frames are then the same on both
    sides: within 1 mas everywhere (0.01 mas seen), the ranges within 1 mm."""
    ts, sat = _skyfield(orbit)
    t0, _ = _window(orbit, ts, sat, 1.0)
    tt = t0.tt + np.linspace(0.0, 0.5, 25)
    ts_t = ts.tt_jd(tt)
    t = telva.Time.tt(tt).with_delta_t(ts_t.delta_t)
    ours = telva.Satellite.from_tle(*ORBITS[orbit], check_sum=False)
    if place is None:
        seen, kw = sat.at(ts_t), {}
    else:
        lat, lon, h = SITES[place]
        seen = (sat - skyfield_api.wgs84.latlon(lat, lon, elevation_m=h)).at(ts_t)
        kw = {"site": telva.Site(lat, lon, h)}
    for frame, epoch in (("celestial", None), ("date", "date")):
        ra, dec, dist = seen.radec(epoch=epoch)
        a, d, r = ours.radec(t, model="iau2006", frame=frame, **kw)
        assert a.shape == (25,)
        assert _separation_mas(a, d, ra.hours, dec.degrees).max() < 1.0, frame
        assert np.abs(r - dist.km).max() < 1e-6


@pytest.mark.parametrize("orbit", ["leo", "molniya", "geo"])
@pytest.mark.parametrize("place", [None, "60N"])
def test_radec_iau1976_matches_erfa_on_the_same_teme(orbit, place):
    """The IAU 1976/1980 profile from ERFA's pieces on python-sgp4's TEME state: the IAU 1982
    GMST turns the site into TEME, GMST - GAST (the equation of the equinoxes of IAU 1994,
    with its two complementary terms) turns TEME to the true equator and equinox of date, and IAU 1980 nutation
    and IAU 1976 precession go back to J2000.0.  The same instants on both sides: within
    0.5 mas.  Against Skyfield's GCRS the profile differs by the frame bias and the older
    models: 24 mas at the 2006 epochs, up to some 60 mas for the LEO at the end of 2026."""
    erfa = pytest.importorskip("erfa")
    l1, l2 = ORBITS[orbit]
    sat = sgp4_api.Satrec.twoline2rv(l1, l2)
    t = telva.Time.utc(sat.jdsatepoch + sat.jdsatepochF + 0.05 + np.linspace(0.0, 0.5, 9))
    ours = telva.Satellite.from_tle(l1, l2, check_sum=False)
    kw = {} if place is None else {"site": telva.Site(*SITES[place])}
    a, d, r = ours.radec(t, model="iau1976", **kw)
    # The same instants in two parts on both sides (a Time's *_parts).
    (utc_hi, utc_lo), (ut1_hi, ut1_lo), (tt_hi, tt_lo) = t.utc_parts, t.ut1_parts, t.tt_parts
    for k in range(9):
        utc, ut1 = float(utc_hi[k]), float(ut1_hi[k])
        h = math.floor(utc - 0.5) + 0.5
        err, rt, _ = sat.sgp4(h, (utc - h) + float(utc_lo[k]))
        assert err == 0
        hu = math.floor(ut1 - 0.5) + 0.5
        gmst = erfa.gmst82(hu, (ut1 - hu) + float(ut1_lo[k]))
        dpsi, deps = erfa.nut80(float(tt_hi[k]), float(tt_lo[k]))
        gast = gmst + erfa.eqeq94(float(tt_hi[k]), float(tt_lo[k]))
        tt = float(tt_hi[k])
        v = np.array(rt)
        if place is not None:
            lat, lon, height = SITES[place]
            site = erfa.gd2gc(1, math.radians(lon), math.radians(lat), height) / 1000.0
            v = v - erfa.rxp(erfa.rz(-gmst, np.eye(3)), site)
        tod = erfa.rxp(erfa.rz(gmst - gast, np.eye(3)), v)
        j2000 = erfa.trxp(erfa.pmat76(tt, 0.0), erfa.trxp(erfa.numat(erfa.obl80(tt, 0.0), dpsi, deps), tod))
        ra_ref, dec_ref = erfa.c2s(j2000)
        sep = _separation_mas(a[k], d[k], math.degrees(erfa.anp(ra_ref)) / 15.0, math.degrees(dec_ref))
        assert sep < 0.5, (k, sep)
        assert abs(r[k] - np.linalg.norm(v)) < 1e-6


def test_radec_arguments_and_failures():
    """Scalars give floats, arrays their shape, and the one path serves both (the same
    bits); a decayed orbit raises or gives NaN; frame and model are checked."""
    ours = telva.Satellite.from_tle(*ORBITS["decaying"], check_sum=False)
    epoch = ours.elements["epoch_jd"] + ours.elements["epoch_fraction"]
    t = telva.Time.utc(epoch + np.array([0.01, 0.02, 0.5]))
    with pytest.raises(telva.SatelliteError):
        ours.radec(t)
    ra, dec, dist = ours.radec(t, errors="nan", model="iau2006", site=(10.0, 20.0, 0.0))
    assert np.isfinite(ra[:2]).all() and np.isnan(ra[2]) and np.isnan(dist[2])
    one = ours.radec(t[1], errors="nan", model="iau2006", site=(10.0, 20.0, 0.0))
    assert isinstance(one[0], float) and one == (ra[1], dec[1], dist[1])
    assert ours.radec(epoch + 0.01) == ours.radec(telva.Time.utc(epoch + 0.01))
    with pytest.raises(ValueError, match="frame"):
        ours.radec(t, frame="ecliptic")
    with pytest.raises(ValueError, match="model"):
        ours.radec(t, model="iau2000")


def test_satellites_in_field_against_brute_force():
    """A fast near-Earth satellite crossing a small field (0.1 degree, the chord off the
    centre) and a geostationary one inside the whole window, among others that miss: the
    entries and exits are those of the satellite's places sampled every 20 ms through
    Satellite.radec, the tracks lie in the field, and the list keeps its order."""
    l1, l2 = ORBITS["leo"]
    leo = telva.Satellite.from_tle(l1, l2, check_sum=False)
    geo = telva.Satellite.from_tle(*ORBITS["geo"], check_sum=False)
    others = [telva.Satellite.from_tle(l1, l2.replace("290.2136", "%8.4f" % (290.2136 - 40 * k)), check_sum=False)
              for k in range(1, 4)]
    site = telva.Site(45.0, 10.0, 300.0)
    # The window: ten minutes about the satellite's highest culmination of two days.
    day = telva.Time.utc(2026, 12, 30, 12, 0, 0).utc + np.arange(0.0, 2.0, 10.0 / 86400.0)
    alt = leo.altaz(site, telva.Time.utc(day))[0]
    assert alt.max() > 45.0
    t0 = telva.Time.utc(day[int(np.argmax(alt))] - 300.0 / 86400.0)
    t1 = t0 + 600.0 / 86400.0
    fine = telva.Time.utc(t0.utc + np.arange(0.0, 600.0, 0.02) / 86400.0)
    ra, dec, _ = leo.radec(fine, site, model="iau2006")

    def separation(r, d, cr, cd):
        r, d, cr, cd = np.radians(r * 15.0), np.radians(d), np.radians(cr * 15.0), np.radians(cd)
        return np.degrees(np.arccos(np.clip(np.sin(d) * np.sin(cd) + np.cos(d) * np.cos(cd) * np.cos(r - cr), -1, 1)))

    # The field where the satellite moves fastest across the sky (away from the window's ends).
    rate = separation(ra[1:], dec[1:], ra[:-1], dec[:-1]) / 0.02
    k = 3000 + int(np.argmax(rate[3000:-3000]))
    assert rate[k] > 0.3  # degrees a second
    centre_ra, centre_dec, radius = ra[k], dec[k] + 0.06, 0.1
    # A geostationary satellite keeps to the Earth's turn, 2.5 degrees in the window.
    g_ra, g_dec, _ = geo.radec(t0 + 300.0 / 86400.0, site, model="iau2006", errors="nan")

    inside = separation(ra, dec, centre_ra, centre_dec) <= radius
    assert inside.any()
    first, last = np.flatnonzero(inside)[[0, -1]]
    sats = [others[0], leo, others[1], geo, others[2]]
    found = telva.satellites_in_field(sats, site, t0, t1, centre_ra, centre_dec, radius, model="iau2006")
    assert [c["index"] for c in found] == [1]
    c = found[0]
    assert c["satellite"] is leo and not c["entry_at_start"] and not c["exit_at_end"]
    entry = (c["entry"].utc - t0.utc) * 86400.0
    exit_ = (c["exit"].utc - t0.utc) * 86400.0
    assert first * 0.02 - 0.021 < entry <= first * 0.02 + 1e-3
    assert (last + 1) * 0.02 - 0.021 < exit_ <= (last + 1) * 0.02 + 1e-3
    assert exit_ - entry < 1.0  # a fast crossing: it must not be stepped over
    tr = c["track"]
    assert len(tr["ra"]) == 32 and np.all(tr["separation"] <= radius + 1e-6)
    assert np.allclose(separation(tr["ra"], tr["dec"], centre_ra, centre_dec), tr["separation"], atol=1e-6)
    ours = leo.radec(tr["time"], site, model="iau2006")
    # The Time holds one double (40 us, some 60 mas of this motion); the track's own instants
    # are the two-part ones in tr["utc"].
    assert _separation_mas(ours[0], ours[1], tr["ra"], tr["dec"]).max() < 100.0
    assert np.all(np.diff(tr["utc"][1]) > 0) and np.all(tr["utc"][0] == tr["utc"][0][0])
    if np.isfinite(g_ra):
        held = telva.satellites_in_field([geo], site, t0, t1, g_ra, g_dec, 2.0, model="iau2006", track_step=60.0)
        assert len(held) == 1 and held[0]["entry_at_start"] and held[0]["exit_at_end"]
        assert len(held[0]["track"]["ra"]) == 11
    with pytest.raises(ValueError):
        telva.satellites_in_field(sats, site, t1, t0, centre_ra, centre_dec, radius)
    with pytest.raises(ValueError):
        telva.satellites_in_field(sats, site, t0, t1, centre_ra, centre_dec, 0.0)
