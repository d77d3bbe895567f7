"""One body handle: every entry point that takes a body takes a planet, a bundled star's name
(where a star has a place there) and a telva.MinorBody alike, with every date form (a
number, a Time, an array Time, a masked array) and the same masks and errors; a minor body
is named by its handle (two bodies of one name and number keep their own orbits) and its
orbit goes with its last handle.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva
"""
import gc
import os
import warnings

import numpy as np
import pytest

import telva

CERES = dict(a=2.766619044655007, e=.07863575691875528, i=10.58679512153367, node=80.2664361119415,
             peri=73.53162522557164, M=334.3271698971151, H=3.33, G=0.12, name="Ceres", number=1)
EPOCH = 2459800.5
T0, T1 = 2460000.5, 2460001.5
SITE = telva.Site(52.0, 5.0, 30.0)


@pytest.fixture(scope="module")
def ceres():
    return telva.MinorBody.from_elements(EPOCH, **CERES)


def _deltat(t):
    return float(telva.Time.tt(t).delta_t)


# Each entry point as f(date, body, deltat) for a date argument; deltat is what a number date
# needs beside it for the site kinds (a Time carries its own).
ENTRIES = {
    "body_places": (lambda t, b, dt: telva.body_places(t, b), ("planet", "minor")),
    "body_places topocentric": (lambda t, b, dt: telva.body_places(t, b, kind="topocentric", site=SITE, deltat=dt),
                                ("planet", "minor")),
    "magnitude": (lambda t, b, dt: (telva.magnitude(t, b),), ("planet", "minor")),
    "phase": (lambda t, b, dt: telva.phase(t, b), ("planet", "minor")),
    "elongation": (lambda t, b, dt: (telva.elongation(t, b),), ("planet", "minor")),
    "separation": (lambda t, b, dt: (telva.separation(t, b, "Sun"),), ("planet", "star", "minor")),
    "altaz": (lambda t, b, dt: telva.altaz(t, SITE, b, deltat=dt), ("planet", "star", "minor")),
    "MinorBody.places": (lambda t, b, dt: b.places(t), ("minor",)),
    "MinorBody.magnitude": (lambda t, b, dt: b.magnitude(t), ("minor",)),
}
FORMS = ("number", "Time", "array Time", "masked array")


def _body(kind, ceres):
    return {"planet": "mars", "star": "Sirius", "minor": ceres}[kind]


def _date(form):
    return {
        "number": T0,
        "Time": telva.Time.tt(T0),
        "array Time": telva.Time.tt(np.array([T0, T1])),
        "masked array": np.ma.masked_array([T0, T1], mask=[False, True]),
    }[form]


@pytest.mark.parametrize("entry, kind, form", [
    (e, k, f) for e, (_, kinds) in ENTRIES.items() for k in kinds for f in FORMS])
def test_every_entry_point_takes_every_body_and_date_form(ceres, entry, kind, form):
    call, _ = ENTRIES[entry]
    body = _body(kind, ceres)
    reference = [float(x) for x in call(T0, body, _deltat(T0))]
    assert all(np.isfinite(reference)), f"{entry} {kind}: {reference}"
    date = _date(form)
    dt = None if form in ("Time", "array Time") else (
        _deltat(T0) if form == "number" else np.ma.masked_array([_deltat(T0), _deltat(T1)], mask=[False, True]))
    out = call(date, body, dt)
    assert len(out) == len(reference)
    for got, want in zip(out, reference):
        if form in ("number", "Time"):
            assert np.ndim(got) == 0 and float(got) == want, f"{entry} {kind} {form}: {got} != {want}"
        else:
            assert np.shape(got) == (2,), f"{entry} {kind} {form}: shape {np.shape(got)}"
            assert float(np.ma.getdata(got)[0]) == want
            if form == "masked array":
                assert isinstance(got, np.ma.MaskedArray) and list(np.ma.getmaskarray(got)) == [False, True]
            else:
                assert np.isfinite(got[1])


@pytest.mark.parametrize("kind", ["planet", "star", "minor"])
@pytest.mark.parametrize("form", ["number", "Time"])
def test_events_take_every_body_and_date_form(ceres, kind, form):
    start, end = telva.utc_jd("2023-02-25"), telva.utc_jd("2023-02-27")
    if form == "Time":
        start, end = telva.Time.utc(2023, 2, 25), telva.Time.utc(2023, 2, 27)
    found = telva.events(_body(kind, ceres), SITE, start, end)
    assert {"rise", "transit", "set"} <= {e.kind for e in found}
    again = telva.events(_body(kind, ceres), SITE, telva.utc_jd("2023-02-25"), telva.utc_jd("2023-02-27"))
    assert [e.utc for e in found] == [e.utc for e in again]
    if kind == "minor":
        assert [e.utc for e in ceres.events(SITE, start, end)] == [e.utc for e in found]


@pytest.mark.parametrize("entry", [
    lambda b: telva.body_places(2300000.5, b),
    lambda b: telva.bodies_places(2300000.5, [b]),
    lambda b: telva.magnitude(2300000.5, b),
    lambda b: b.magnitude(2300000.5) if isinstance(b, telva.MinorBody) else telva.phase(2300000.5, b),
])
@pytest.mark.parametrize("kind", ["planet", "minor"])
def test_a_date_outside_the_ephemeris_raises_the_same_error_for_every_body(ceres, entry, kind):
    with pytest.raises(telva.EphemerisRangeError):
        entry(_body(kind, ceres))


def test_errors_nan_and_a_failing_integration_named(ceres):
    ra, _, _ = telva.body_places(np.array([T0, 2300000.5]), ceres, errors="nan")
    assert np.isfinite(ra[0]) and np.isnan(ra[1])
    # A body inside the Sun cannot be integrated: it is refused when made, the error naming
    # it and saying why.
    with pytest.raises(ValueError, match="Icarus-in-the-Sun: the state lies inside a body"):
        telva.MinorBody.from_state(T0, [1e-4, 0.0, 0.0], [0.0, 0.01, 0.0], name="Icarus-in-the-Sun")


def test_a_failing_body_among_many_is_named_with_the_reason(ceres):
    # An epoch before the file's first date (the bundled file starts in 1960): the error
    # names the body and its epoch, not an element index and a code.
    old = telva.MinorBody.from_elements(2424700.5, **dict(CERES, name="1927 LA", number=0))
    with pytest.raises(telva.EphemerisRangeError, match=r"1927 LA: its epoch \d{4}-\d\d-\d\d lies before the file's first date"):
        telva.bodies_places(T0, [ceres, old])
    ra, _, _ = telva.bodies_places(T0, [ceres, old], errors="nan")
    assert np.isfinite(ra[0]) and np.isnan(ra[1])


def test_bodies_places_date_first_and_the_old_order_with_a_warning(ceres):
    ra, dec, dist = telva.bodies_places(T0, [ceres, "mars", 10])
    one = [telva.body_places(T0, b) for b in (ceres, "mars", 10)]
    assert list(ra) == [float(o[0]) for o in one] and list(dist) == [float(o[2]) for o in one]
    with pytest.warns(DeprecationWarning, match="date first"):
        old = telva.minor_places([ceres, "mars", 10], T0)
    assert list(old[0]) == list(ra)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert list(telva.minor_places(telva.Time.tt(T0), [ceres])[0]) == [ra[0]]
    with pytest.raises(ValueError, match="one date"):
        telva.bodies_places(np.array([T0, T1]), [ceres])
    masked = telva.bodies_places(np.ma.masked_array(T0, mask=True), [ceres, "mars"])
    assert all(np.ma.getmaskarray(m).all() for m in masked)


def test_two_bodies_with_one_name_and_number_keep_their_own_orbits():
    a = telva.MinorBody.from_elements(EPOCH, **CERES)
    b = telva.MinorBody.from_elements(EPOCH, **dict(CERES, M=CERES["M"] + 120.0))
    ra_a, _, _ = telva.body_places(T0, a)
    ra_b, _, _ = telva.body_places(T0, b)
    assert abs(ra_a - ra_b) > 1.0
    # Each answers as it did alone, whatever was made or asked in between.
    lone = telva.MinorBody.from_elements(EPOCH, **CERES)
    assert telva.body_places(T0, lone)[0] == ra_a
    ra_many, _, _ = telva.bodies_places(T0, [a, b, lone])
    assert list(ra_many) == [ra_a, ra_b, ra_a]
    assert telva.magnitude(T0, a) != telva.magnitude(T0, b)


def test_a_body_gone_names_nothing():
    # The record of a body whose last handle is gone names nothing (the hook's code 9), so a
    # later body can never answer for it.
    body = telva.MinorBody.from_elements(EPOCH, perturbed=False, **CERES)
    record = body._body_record()
    assert telva.body_places(T0, body)[0] > 0
    del body
    gc.collect()
    from telva import _telva
    eph = telva.Ephemeris()
    _, _, _, status = _telva.body_places(eph._context, telva.KINDS["apparent"], record, 1,
                                         np.array([T0]), np.zeros(1), None, 1)
    assert int(status[0]) == 29


def _resident_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2 ** 20


def test_ten_thousand_bodies_dropped_leave_the_memory_where_it_started():
    # Each body integrated over ten years keeps about 100 kB of segments: 10,000 of them held
    # at once take about a gigabyte, so a leak of the orbits cannot hide below the 50 MB
    # allowed.  The first round settles the allocator and the package's own tables.
    def round_of(n):
        for k in range(n):
            body = telva.MinorBody.from_elements(EPOCH, **dict(CERES, M=(k * 0.037) % 360.0))
            telva.body_places(np.array([EPOCH - 1826.0, EPOCH + 1826.0]), body)
            body._body_record()
    round_of(200)
    gc.collect()
    before = _resident_mb()
    round_of(10000)
    gc.collect()
    after = _resident_mb()
    assert after - before < 50.0, f"resident memory {before:.0f} MB -> {after:.0f} MB"
