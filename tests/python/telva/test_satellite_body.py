"""A satellite as one more body of the body handle: body_places, bodies_places and the events
take a telva.Satellite with the Time, site, mask and errors= rules of the other bodies, and
give the bits of the satellite's own functions (which go through the same handle).

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva/test_satellite_body.py
"""
import numpy as np
import pytest

import telva
from telva import _ephem, _telva

LEO = ("1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
       "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537")
GEO = ("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119")
DECAYING = ("1 29141U 85108AA  06170.26783845  .99999999  00000-0  13519-0 0   718",
            "2 29141  82.4288 273.4882 0015848 277.2124  83.9133 15.93343074  6828")
SITE = telva.Site(51.48, -0.3, 46.0)
KM_PER_AU = 149597870.0


def _radec_as_before(sat, t, site, code, of_date):
    """Satellite.radec as it was computed before it went through the body handle: the
    binding called on the Time's two-part scales directly."""
    from telva.satellite import _parts
    cols = []
    for scale in (t.utc_parts, t.ut1_parts, t.tt_parts):
        cols.extend(_parts(scale))
    where = None if site is None else (site.lat, site.lon, site.height)
    ra, dec, dist, status = _telva.satellite_radec(sat._h, _ephem._no_ephemeris_context(), code, where, "wgs84",
                                                   *cols, 0.0, 0.0, of_date, 0)
    assert not status.any()
    return ra, dec, dist


@pytest.mark.parametrize("model", ["iau1976", "iau2006"])
@pytest.mark.parametrize("kind, of_date, site", [("astrometric", False, None), ("virtual", False, None),
                                                 ("apparent", True, None), ("topocentric", True, SITE),
                                                 ("local", False, SITE)])
def test_body_places_give_the_bits_of_radec(kind, of_date, site, model):
    sat = telva.Satellite.from_tle(*LEO)
    # Instants a few seconds apart: their two parts differ below one double's resolution.
    t = telva.Time.utc(2008, 9, 21, 18, 40 + np.arange(12), np.linspace(0.0, 59.9, 12))
    code = telva._args.MODELS[model]
    before = _radec_as_before(sat, t, site, code, of_date)
    ra, dec, au = telva.body_places(t, sat, kind=kind, site=site, model=model)
    assert np.array_equal(ra, before[0]) and np.array_equal(dec, before[1])
    assert np.array_equal(au, before[2] / KM_PER_AU)
    own = sat.radec(t, site, model=model, frame="date" if of_date else "celestial")
    for a, b in zip(own, before):
        assert np.array_equal(a, b)
    # The site kinds read the site; the geocentric ones do not.
    if site is not None:
        centre = telva.body_places(t, sat, kind="apparent" if of_date else "astrometric", model=model)
        assert np.abs(centre[2] * KM_PER_AU - before[2]).min() > 100.0


@pytest.mark.parametrize("model", ["iau1976", "iau2006"])
@pytest.mark.parametrize("kind", ["astrometric", "apparent", "topocentric", "local"])
def test_the_librarys_batch_on_the_record_gives_the_same_bits(kind, model):
    """On TT dates given as numbers, the library's batch of body places, handed the
    satellite's body record, gives what body_places gives (which keeps a Time's two parts):
    the same instant from the same TT date, on either side."""
    sat = telva.Satellite.from_tle(*LEO)
    tt = telva.Time.utc(2008, 9, 21, 18, np.arange(9), 0.0).tt + np.linspace(0.0, 3e-6, 9)
    site = SITE if kind in ("topocentric", "local") else None
    deltat = np.linspace(65.0, 66.0, 9)
    ours = telva.body_places(tt, sat, kind=kind, site=site, deltat=deltat if site else None, model=model)
    ctx = _ephem._ephemeris(None)._context
    ra, dec, dis, status = _telva.body_places(ctx, telva._args.KINDS[kind], sat._body_record(), tt.size, tt,
                                              deltat, None if site is None else site._values(), 0,
                                              telva._args.MODELS[model])
    assert not status.any()
    assert np.array_equal(ra, ours[0]) and np.array_equal(dec, ours[1]) and np.array_equal(dis, ours[2])


def test_dates_masks_and_deltat_as_for_any_body():
    sat = telva.Satellite.from_tle(*LEO)
    t = telva.Time.utc(2008, 9, 21, 18, np.arange(6), 0.0)
    full = telva.body_places(t, sat, kind="topocentric", site=SITE)
    # TT Julian dates as numbers, a masked array of them: the masked elements masked, the
    # others as computed alone.
    masked = np.ma.masked_array(t.tt, mask=[0, 1, 0, 0, 1, 0])
    ra, dec, au = telva.body_places(masked, sat, kind="apparent")
    assert list(np.ma.getmaskarray(ra)) == [False, True, False, False, True, False]
    alone = telva.body_places(telva.Time.tt(t.tt[2]), sat, kind="apparent")
    assert (ra[2], dec[2], au[2]) == alone
    # A masked telva.Time the same way.
    mt = telva.Time(np.ma.masked_array(t.tt, mask=[1, 0, 0, 0, 0, 0]))
    mra, _, _ = telva.body_places(mt, sat)
    assert np.ma.is_masked(mra[0]) and np.isfinite(mra[1:]).all()
    # deltat given replaces the Time's TT - UT1 (the site's turn moves the place).
    moved = telva.body_places(t, sat, kind="topocentric", site=SITE, deltat=t.delta_t + 1.0)
    assert np.all(np.abs(moved[0] - full[0]) > 0)
    again = telva.body_places(t, sat, kind="topocentric", site=SITE, deltat=t.delta_t)
    assert np.array_equal(again[0], full[0])
    # Scalars give scalars; the site kinds need a site, numbers need deltat with it.
    one = telva.body_places(t[0], sat, kind="topocentric", site=SITE)
    assert one == tuple(a[0] for a in full)
    with pytest.raises(ValueError, match="site"):
        telva.body_places(t, sat, kind="topocentric")
    with pytest.raises(ValueError, match="deltat"):
        telva.body_places(t.tt, sat, kind="local", site=SITE)
    with pytest.raises(ValueError, match="kinds"):
        telva.body_places(t, sat, kind="intermediate", model="iau2006")
    with pytest.raises(ValueError, match="errors"):
        telva.body_places(t, sat, errors="ignore")


def test_errors_raise_or_nan():
    sat = telva.Satellite.from_tle(*DECAYING, check_sum=False)
    epoch = sat.elements["epoch_jd"] + sat.elements["epoch_fraction"]
    t = telva.Time.utc(epoch + np.array([0.01, 0.5]))
    with pytest.raises(telva.SatelliteError):
        telva.body_places(t, sat)
    ra, dec, au = telva.body_places(t, sat, errors="nan")
    assert np.isfinite(ra[0]) and np.isnan(ra[1]) and np.isnan(au[1])
    with pytest.raises(telva.SatelliteError):
        telva.bodies_places(t[1], [sat])


def test_geometry_of_the_body_functions():
    """The functions built on body_places take a satellite too: its elongation from the Sun
    is the angle between their places; a magnitude is its passes' (a TypeError here)."""
    sat = telva.Satellite.from_tle(*LEO)
    t = telva.Time.utc(2008, 9, 21, 18, np.arange(3), 0.0)
    ra, dec, _ = telva.body_places(t, sat, kind="apparent")
    sra, sdec, _ = telva.body_places(t, "sun", kind="apparent")
    a, b = np.radians(ra * 15.0), np.radians(sra * 15.0)
    d1, d2 = np.radians(dec), np.radians(sdec)
    cos = np.sin(d1) * np.sin(d2) + np.cos(d1) * np.cos(d2) * np.cos(a - b)
    assert np.degrees(np.arccos(cos)) == pytest.approx(telva.elongation(t, sat), abs=1e-3)
    with pytest.raises(TypeError, match="passes"):
        telva.magnitude(t, sat)


def test_bodies_places_mixes_satellites_and_planets():
    sat = telva.Satellite.from_tle(*LEO)
    t = telva.Time.utc(2008, 9, 21, 18, 42, 0.0)
    ra, dec, au = telva.bodies_places(t, ["Mars", sat, "Moon", sat], kind="topocentric", site=SITE)
    planets = telva.bodies_places(t, ["Mars", "Moon"], kind="topocentric", site=SITE)
    alone = telva.body_places(t, sat, kind="topocentric", site=SITE)
    assert (ra[1], dec[1], au[1]) == alone == (ra[3], dec[3], au[3])
    assert np.array_equal(ra[[0, 2]], planets[0]) and np.array_equal(au[[0, 2]], planets[2])


def test_events_are_the_passes():
    sat = telva.Satellite.from_tle(*LEO)
    start = telva.Time.utc(2008, 9, 21, 12, 0, 0.0)
    end = start + 1.0
    passes = sat.passes(SITE, start, end)
    ev = telva.civil.events(sat, SITE, start, end)
    assert ev.always is None and len(passes) >= 3
    rises = [e for e in ev if e.kind == "rise"]
    sets = [e for e in ev if e.kind == "set"]
    transits = [e for e in ev if e.kind == "transit"]
    assert len(transits) == len(passes)
    # The library's events take UT1 - UTC from its TT - UT1 exactly; passes() from the
    # Time's scales, as one double Julian date each (some microseconds).
    full = [p for p in passes if not p["rise_at_start"]]
    assert [e.utc for e in rises] == pytest.approx([sum(p["rise"]["utc"]) for p in full], abs=2e-3 / 86400)
    assert [e.utc for e in transits] == pytest.approx([sum(p["culmination"]["utc"]) for p in passes], abs=2e-3 / 86400)
    assert [e.altitude for e in transits] == pytest.approx([p["culmination"]["altitude"] for p in passes], abs=1e-6)
    assert [e.azimuth for e in rises] == pytest.approx([p["rise"]["azimuth"] for p in full], abs=1e-3)
    assert len(sets) == len([p for p in passes if not p["set_at_end"]])
    assert [e.utc for e in ev] == sorted(e.utc for e in ev)
    only = telva.civil.events(sat, SITE, start, end, rise_set=False)
    assert [e.kind for e in only] == ["transit"] * len(passes)
    # Never above a site far beyond its inclination; a geostationary satellite always
    # above the one beneath it.
    assert telva.civil.events(sat, telva.Site(85.0, 0.0, 0.0), start, end).always == "never up"
    geo = telva.Satellite.from_tle(*GEO)
    g0 = telva.Time.utc(2006, 6, 26, 0, 0, 0.0)
    lat, lon, _ = geo.subpoint(g0)
    always = telva.civil.events(geo, telva.Site(lat, lon, 0.0), g0, g0 + 0.5)
    assert always.always == "always up" and [e.kind for e in always] == ["transit"]
    with pytest.raises(ValueError, match="bad arguments"):
        telva.civil.events(sat, SITE, start, end, weather=True)
    with pytest.raises(ValueError, match="twilight"):
        telva.civil.events(sat, SITE, start, end, twilight=True)
