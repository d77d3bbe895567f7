"""The civil-time part of the telva package: times in every accepted form, TT - UTC and
TT - UT1, the Earth-orientation series, and rise/transit/set (against PyEphem for the Sun).

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva
"""
import datetime as dt
import math
import os
import warnings

import numpy as np
import pytest

import telva

C04 = "/usr/lib/python3/dist-packages/astropy/utils/iers/data/eopc04_IAU2000.62-now"
BUNDLED = os.path.join(os.path.dirname(__file__), "..", "..", "..", "data", "leap-seconds.list")
GREENWICH = telva.Site(51.4769, -0.0005, 46.0)


@pytest.fixture(autouse=True)
def bundled_table():
    telva.use_leap_table(BUNDLED)
    yield
    telva.eop_load(None)
    telva.use_leap_table(None)


@pytest.mark.parametrize("form", [
    "2024-10-17T21:30:00Z", "2024-10-17 21:30", "2024-10-17T23:30:00+02:00", "2024-10-17T16:30-05:00",
    dt.datetime(2024, 10, 17, 21, 30, tzinfo=dt.timezone.utc),
    dt.datetime(2024, 10, 18, 6, 30, tzinfo=dt.timezone(dt.timedelta(hours=9))),
])
def test_every_form_of_a_time_gives_one_julian_date(form):
    assert telva.utc_jd(form) == pytest.approx(2460601.3958333335, abs=1e-9)


@pytest.mark.parametrize("bad, error", [
    ("2024-13-01", ValueError), ("2023-02-29", ValueError), ("yesterday", ValueError),
    ("2015-12-31T23:59:60Z", ValueError),  # no leap second at the end of 2015
    ("2024-10-17T21:30:00+05:99", ValueError), ("2024-10-17T21:30:00+99:99", ValueError),
    ("2024-10-17T21:30:00+24:00", ValueError),
    ("２０２４-10-17T21:30:00Z", ValueError), ("2024-10-17T21:30:0٠Z", ValueError),
    (dt.datetime(2024, 1, 1), ValueError),  # no time zone
    (True, TypeError), (object(), TypeError),
])
def test_bad_times_are_refused(bad, error):
    with pytest.raises(error):
        telva.utc_jd(bad)


def test_tt_minus_utc_at_table_dates_and_around_a_leap_second():
    days = ["1972-01-01", "1990-01-01", "2017-01-01"]
    got = (telva.utc_to_tt(days) - telva.utc_jd(days)) * 86400.0
    np.testing.assert_allclose(got, [42.184, 57.184, 69.184], atol=1e-4)
    # TT runs on through 23:59:60: one second of TT per second of UTC.
    seq = ["2016-12-31T23:59:59Z", "2016-12-31T23:59:60Z", "2016-12-31T23:59:60.5Z", "2017-01-01T00:00:00Z"]
    tt = telva.utc_to_tt(seq)
    np.testing.assert_allclose(np.diff(tt) * 86400.0, [1.0, 0.5, 0.5], atol=1e-4)
    assert telva.utc_iso(telva.utc_jd(seq[2])) == "2016-12-31T23:59:60.500Z"
    back = telva.tt_to_utc(tt)
    np.testing.assert_allclose((back - telva.utc_jd(seq)) * 86400.0, 0.0, atol=1e-4)


def test_failures_raise_or_give_nan_and_warnings_warn():
    with pytest.raises(ValueError, match="element 1"):
        telva.utc_to_tt([2451545.0, float("nan")])
    out = telva.utc_to_tt([2451545.0, float("nan")], errors="nan")
    assert math.isfinite(out[0]) and math.isnan(out[1])
    with pytest.warns(telva.CivilTimeWarning, match="expiry"):
        telva.utc_to_tt("2030-01-01")
    with pytest.warns(telva.CivilTimeWarning, match="before 1961"):
        telva.utc_to_tt("1955-01-01")


def test_delta_t_against_published_values():
    # Published TT - UT1 (rounded to 0.1 s) within the uncertainty the model states.
    years = [1900, 1950, 1970, 1990, 2010]
    published = [-2.8, 29.1, 40.2, 56.9, 66.1]
    got, sigma, source = telva.delta_t([f"{y}-01-01" for y in years], details=True)
    assert np.all(np.abs(got - published) <= sigma + 0.05), (got, sigma)
    assert list(source[:2]) == ["historical polynomial model (Espenak-Meeus)"] * 2
    assert source[3] == "bundled monthly table (IERS C04)"
    assert isinstance(telva.delta_t("1990-01-01"), float)


def test_leap_table_in_use_and_a_malformed_one(tmp_path):
    info = telva.leap_table()
    assert info["path"].endswith("leap-seconds.list") and info["entries"] == 28
    bad = tmp_path / "leap-seconds.list"
    bad.write_text(open(BUNDLED).read().replace("2287785600      11", "2287785600      13"))
    with pytest.raises(ValueError, match="line .*other than one second"):
        telva.use_leap_table(bad)
    assert telva.leap_table()["path"] == info["path"]
    with pytest.raises(OSError):
        telva.use_leap_table(tmp_path / "missing")


@pytest.mark.skipif(not os.path.exists(C04), reason="no C04 series from python3-astropy")
def test_earth_orientation_series():
    with pytest.raises(ValueError, match="no Earth-orientation series"):
        telva.eop_lookup("2000-01-01")
    telva.eop_load(C04)
    # 2000 January 1 and 2 of the file.
    row1 = [float(v) for v in "0.043282   0.377909   0.3554408".split()]
    row2 = None
    for line in open(C04):
        if line.startswith("2000   1   1"):
            row1 = [float(v) for v in line.split()[4:7]]
        if line.startswith("2000   1   2"):
            row2 = [float(v) for v in line.split()[4:7]]
            break
    u, x, y = telva.eop_lookup(["2000-01-01", "2000-01-01T06:00Z"])
    assert (x[0], y[0], u[0]) == pytest.approx(tuple(row1), abs=1e-12)
    assert x[1] == pytest.approx(0.75 * row1[0] + 0.25 * row2[0], abs=1e-12)
    assert u[1] == pytest.approx(0.75 * row1[2] + 0.25 * row2[2], abs=1e-9)
    d, _, source = telva.delta_t("2000-01-01", details=True)
    assert source == "IERS Earth-orientation series"
    assert d == pytest.approx(32.184 + 32.0 - row1[2], abs=1e-9)
    u, x, y = telva.eop_lookup("1950-01-01", errors="nan")
    assert math.isnan(u) and math.isnan(x)


def test_events_of_the_sun_in_order_and_at_the_standard_altitude():
    ev = telva.events("sun", GREENWICH, "2024-10-17", "2024-10-18", twilight=True)
    assert [e.kind for e in ev] == ["astronomical dawn", "nautical dawn", "civil dawn", "rise", "transit",
                                    "set", "civil dusk", "nautical dusk", "astronomical dusk"]
    assert ev.always is None
    alts = {e.kind: e.altitude for e in ev}
    assert alts["rise"] == pytest.approx(-0.8333, abs=1e-3) and alts["set"] == pytest.approx(-0.8333, abs=1e-3)
    assert alts["civil dusk"] == pytest.approx(-6.0, abs=1e-3)
    assert all(a.utc < b.utc for a, b in zip(ev, ev[1:]))


def test_events_against_pyephem():
    ephem = pytest.importorskip("ephem")
    ours = telva.events("sun", GREENWICH, "2024-10-17", "2024-10-18", transits=False)
    obs = ephem.Observer()
    obs.lat, obs.lon, obs.elevation, obs.pressure, obs.horizon = "51.4769", "-0.0005", 46.0, 0.0, "-0:50"
    obs.date = "2024/10/17"
    rise = obs.next_rising(ephem.Sun(), use_center=True)
    sett = obs.next_setting(ephem.Sun(), use_center=True)
    # PyEphem's times are UT1; UT1 - UTC is below 0.2 s in 2024.
    for e, t in zip(ours, (rise, sett)):
        assert abs(e.utc - (float(t) + 2415020.0)) * 86400.0 < 2.0, (e, t)


def test_events_circumpolar_stars_and_failures():
    tromso = telva.Site(69.6492, 18.9553, 10.0)
    assert telva.events("sun", tromso, "2024-06-21", "2024-06-22", transits=False).always == "always up"
    assert telva.events("sun", tromso, "2024-12-21", "2024-12-22", transits=False).always == "never up"
    vega = telva.events((18.6156, 38.7837), tromso, "2024-10-17", "2024-10-18")
    assert vega.always == "always up" and [e.kind for e in vega] == ["transit"]
    rigel = telva.events((5.2423, -8.2016), GREENWICH, "2024-10-17", "2024-10-18")
    assert sorted(e.kind for e in rigel) == ["rise", "set", "transit"]
    with pytest.raises(ValueError, match="unknown body"):
        telva.events("vulcan", GREENWICH, "2024-10-17", "2024-10-18")
    with pytest.raises(ValueError, match="twilight"):
        telva.events("moon", GREENWICH, "2024-10-17", "2024-10-18", twilight=True)
    with pytest.raises(ValueError, match="bad arguments"):
        telva.events("sun", GREENWICH, "2024-10-18", "2024-10-17")
    with pytest.raises(telva.EphemerisRangeError):
        telva.events("sun", GREENWICH, "2070-01-01", "2070-01-02")
    with pytest.raises(TypeError):
        telva.events("sun", (51.5, 0.0), "2024-10-17", "2024-10-18")


@pytest.mark.parametrize("text, printed", [
    ("2016-12-31T23:59:60.9999Z", "2017-01-01T00:00:00.000Z"),  # rounds up out of the leap second
    ("2016-12-31T23:59:60Z", "2016-12-31T23:59:60.000Z"),        # its first instant
    ("2016-12-31T23:59:59.9999Z", "2016-12-31T23:59:60.000Z"),   # into the leap second
    ("2024-10-17T21:30:59.9999Z", "2024-10-17T21:31:00.000Z"),   # no second 60 that minute
    ("2017-01-01T00:00:00Z", "2017-01-01T00:00:00.000Z"),
    ("-0001-03-01T12:00:00Z", "-0001-03-01T12:00:00.000Z"),      # four digits and a sign
])
def test_iso_text_rounds_with_carry_and_reads_back(text, printed):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", telva.CivilTimeWarning)
        assert telva.utc_iso(telva.utc_jd(text)) == printed
        assert abs(telva.utc_jd(printed) - telva.utc_jd(text)) * 86400.0 < 1e-3


def test_table_files_that_cannot_be_read_are_file_errors_naming_them(tmp_path):
    for load in (telva.use_leap_table, telva.eop_load):
        for path in (tmp_path, tmp_path / "missing"):
            with pytest.raises(telva.FileError) as caught:
                load(path)
            assert isinstance(caught.value, OSError) and str(path) in str(caught.value)
    assert telva.leap_table()["entries"] == 28  # the table in use stays


def test_events_on_the_callers_ephemeris():
    eph = telva.Ephemeris()
    mine = telva.events("moon", GREENWICH, "2024-10-17", "2024-10-20", ephemeris=eph)
    assert mine == telva.events("moon", GREENWICH, "2024-10-17", "2024-10-20")
    assert len(mine) >= 8
    with pytest.raises(TypeError, match="ephemeris"):
        telva.events("moon", GREENWICH, "2024-10-17", "2024-10-18", ephemeris="de405.bin")
