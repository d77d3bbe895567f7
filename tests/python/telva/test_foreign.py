"""astropy and pandas objects in place of telva's plain arguments: each input kind against the
same call with the plain numbers it stands for, bit for bit.  Skipped (exit 77) without
astropy or pandas.  Also that the package imports neither unless such an object is given.

    PYTHONPATH=build/python3 python3 tests/python/telva/test_foreign.py -v
"""
import os
import subprocess
import sys
import unittest
import warnings

import numpy as np

try:
    import astropy.units as u
    import pandas as pd
    from astropy.coordinates import SkyCoord
    from astropy.time import Time as AstropyTime
    from astropy.utils import iers
except ImportError:
    print("no astropy or pandas: skipped")
    sys.exit(77)

import telva

# astropy's own leap-second table may be out of date offline; its UTC -> TT is not used here
# except for the TAI case, whose offset is fixed.
iers.conf.auto_download = False
warnings.filterwarnings("ignore", module="astropy")

UTC_TEXTS = ["2025-03-01T19:00:00.123456", "2016-12-31T23:59:60.500", "1999-07-04T00:00:00"]


def bits(a):
    return np.ascontiguousarray(np.atleast_1d(a)).view(np.uint8)


def same(a, b):
    """Bit-identical results: numbers, arrays or tuples of them (NaN equal to NaN)."""
    if isinstance(a, tuple):
        return isinstance(b, tuple) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and np.array_equal(bits(a), bits(b))


class Dates(unittest.TestCase):
    """Each kind of date against the telva.Time (or TT Julian date) it stands for, through the
    place functions that read dates (body_places, star_places, altaz, events)."""

    site = telva.Site(48.8566, 2.3522, 35.0)

    def cases(self):
        t = AstropyTime(UTC_TEXTS, scale="utc")
        tt, tdb, tai = t.tt, t.tdb, t.tai
        naive = pd.Series(pd.to_datetime(["2025-03-01T19:00:00.123456", "1999-07-04T00:00:00"]))
        aware = naive.dt.tz_localize("UTC").dt.tz_convert("Europe/Paris")
        return [
            # (what, the object, the plain value it stands for)
            ("astropy utc", t, telva.Time.utc(t.jd1 + t.jd2)),
            ("astropy utc scalar", t[0], telva.Time.utc(float(t[0].jd1 + t[0].jd2))),
            ("astropy tt", tt, tt.jd1 + tt.jd2),
            ("astropy tdb", tdb, telva.Time.tdb(tdb.jd1 + tdb.jd2)),
            ("astropy tai", tai, tai.tt.jd1 + tai.tt.jd2),
            ("pandas naive datetime64", naive, telva.Time.utc(naive.to_numpy())),
            ("pandas aware datetime64", aware, telva.Time.utc(naive.to_numpy())),
            ("pandas DatetimeIndex", pd.DatetimeIndex(naive), telva.Time.utc(naive.to_numpy())),
            ("pandas float Series", pd.Series([2460736.5, 2451545.0]), np.array([2460736.5, 2451545.0])),
            ("numpy datetime64", naive.to_numpy(), telva.Time.utc(naive.to_numpy())),
        ]

    def test_places_as_with_plain_dates(self):
        for what, given, plain in self.cases():
            with self.subTest(what):
                # TT - UT1 as a Time carries it, given beside TT Julian dates.
                plain_kw = {} if isinstance(plain, telva.Time) else {"deltat": telva.Time(plain).delta_t}
                given_kw = plain_kw if isinstance(given, pd.Series) and given.dtype.kind == "f" else {}
                self.assertTrue(same(telva.body_places(given, "Moon"), telva.body_places(plain, "Moon")))
                self.assertTrue(same(
                    telva.body_places(given, "Mars", kind="topocentric", site=self.site, **given_kw),
                    telva.body_places(plain, "Mars", kind="topocentric", site=self.site, **plain_kw)))
                self.assertTrue(same(telva.star_places(given, "Vega", kind="topocentric", site=self.site,
                                                       **given_kw),
                                     telva.star_places(plain, "Vega", kind="topocentric", site=self.site,
                                                       **plain_kw)))
                self.assertTrue(same(telva.altaz(given, self.site, "Jupiter", **given_kw),
                                     telva.altaz(plain, self.site, "Jupiter", **plain_kw)))

    def test_time_keeps_both_parts(self):
        for t in (AstropyTime(UTC_TEXTS, scale="utc").tt, AstropyTime(UTC_TEXTS, scale="utc")):
            with self.subTest(t.scale):
                hi, low = telva.Time(t).tt_parts
                tt = t.tt
                # What astropy holds in two parts telva holds in two parts: the same instant to
                # far below what one double resolves (20 microseconds).
                gap = np.abs((hi - tt.jd1) + (low - tt.jd2)) * 86400.0
                self.assertTrue(np.all(gap < 1e-8), gap)
                self.assertTrue(np.any(low != 0.0))

    def test_events_take_astropy_and_pandas_instants(self):
        start, end = "2025-03-01T00:00:00Z", "2025-03-03T00:00:00Z"
        want = telva.events("Sun", self.site, start, end)
        for given in ((AstropyTime("2025-03-01T00:00:00", scale="utc"), AstropyTime("2025-03-03T00:00:00", scale="utc")),
                      (pd.Timestamp("2025-03-01T00:00:00"), pd.Timestamp("2025-03-03T01:00:00+01:00"))):
            self.assertEqual(telva.events("Sun", self.site, *given), want)

    def test_scales_telva_cannot_honour_are_refused(self):
        t = AstropyTime("2025-03-01T00:00:00", scale="ut1")
        with self.assertRaisesRegex(ValueError, "'ut1'"):
            telva.body_places(t, "Moon")


class Quantities(unittest.TestCase):
    def test_site(self):
        for given, plain in [
            (telva.Site(52 * u.deg, 9.72 * u.deg), telva.Site(52.0, 9.72)),
            (telva.Site(52 * u.deg, 7.5 * u.deg, 0.06 * u.km, 285.15 * u.K, 100.5 * u.kPa),
             telva.Site(52.0, 7.5, 60.0, 12.0, 1005.0)),
        ]:
            self.assertEqual(given, plain)
        with self.assertRaises(u.UnitConversionError):
            telva.Site(52 * u.m, 9.0)

    def test_star_columns(self):
        ra, dec = np.array([2.5, 18.6]), np.array([89.26, 38.78])
        pm_ra, pm_dec = np.array([19.877, 1.726]), np.array([-1.52, 28.61])
        plx, rv = np.array([0.007, 0.129]), np.array([-17.0, -13.9])
        plain = telva.star_places(2460676.5, ra, dec, pm_ra, pm_dec, plx, rv)
        for what, args in [
            ("Quantities in the columns' own units",
             (ra * u.hourangle, dec * u.deg, pm_ra * 15 * u.arcsec / u.cy, pm_dec * u.arcsec / u.cy,
              plx * u.arcsec, rv * u.km / u.s)),
            ("pandas Series", tuple(pd.Series(c) for c in (ra, dec, pm_ra, pm_dec, plx, rv))),
        ]:
            with self.subTest(what):
                self.assertTrue(same(telva.star_places(2460676.5, *args), plain))
        with self.assertRaises(u.UnitConversionError):
            telva.star_places(2460676.5, ra * u.km, dec)

    def test_places_of_the_sky_functions(self):
        ra, dec = np.array([2.53, 6.75, 18.6]), np.array([89.26, -16.72, 38.78])
        t = telva.Time.utc("2025-03-01T19:00Z")
        calls = [
            ("ecliptic", lambda a, d: telva.ecliptic(a, d)),
            ("ecliptic of date", lambda a, d: telva.ecliptic(a, d, t, true_obliquity=True)),
            ("galactic", lambda a, d: telva.galactic(a, d)),
            ("separation", lambda a, d: telva.separation(a, d, a[::-1], d[::-1])),
            ("vectors", lambda a, d: telva.vectors(a, d)),
            ("constellation", lambda a, d: telva.constellation(a, d)),
        ]
        kinds = [("Quantities", ra * u.hourangle, dec * u.deg), ("pandas Series", pd.Series(ra), pd.Series(dec))]
        for what, call in calls:
            plain = call(ra, dec)
            for kind, a, d in kinds:
                with self.subTest(what, given=kind):
                    got = call(a, d)
                    self.assertTrue(np.array_equal(got, plain) if what == "constellation" else same(got, plain))
            # Another unit of the kind is converted: degrees of right ascension are not hours.
            with self.subTest(what, given="degrees of ra"):
                got = call(ra * 15.0 * u.deg, dec * u.deg)
                if what == "constellation":
                    self.assertTrue(np.array_equal(got, plain))
                else:
                    np.testing.assert_allclose(np.asarray(got), np.asarray(plain), rtol=0, atol=1e-12)

    def test_skycoord(self):
        ra, dec = np.array([37.95, 279.23]), np.array([89.26, 38.78])
        pmra, pmdec = np.array([44.2, 200.9]), np.array([-11.7, 286.2])
        plx, rv = np.array([7.5, 130.2]), np.array([-17.0, -13.9])
        epoch = AstropyTime(2016.0, format="jyear", scale="tt")
        cases = [
            ("position", SkyCoord(ra=ra * u.deg, dec=dec * u.deg), telva.Catalog(ra, dec)),
            ("motion, distance, velocity, epoch",
             SkyCoord(ra=ra * u.deg, dec=dec * u.deg, pm_ra_cosdec=pmra * u.mas / u.yr,
                      pm_dec=pmdec * u.mas / u.yr, distance=(plx * u.mas).to(u.pc, u.parallax()),
                      radial_velocity=rv * u.km / u.s, obstime=epoch),
             telva.Catalog(ra, dec, pmra, pmdec, (plx * u.mas).to(u.pc, u.parallax()).to_value(u.mas, u.parallax()),
                           rv, epoch=2016.0)),
            ("motion only", SkyCoord(ra=ra * u.deg, dec=dec * u.deg, pm_ra_cosdec=pmra * u.mas / u.yr,
                                     pm_dec=pmdec * u.mas / u.yr), telva.Catalog(ra, dec, pmra, pmdec)),
        ]
        for what, coord, catalog in cases:
            with self.subTest(what):
                self.assertTrue(same(telva.star_places(2460676.5, coord), telva.star_places(2460676.5, catalog)))
        # Many stars: astropy keeps proper motions and distance in its own representation
        # (rounding them on the way in), so the plain call is the one with the numbers it holds.
        rng = np.random.default_rng(7)
        n = 2000
        coord = SkyCoord(ra=rng.uniform(0, 360, n) * u.deg, dec=rng.uniform(-89, 89, n) * u.deg,
                         pm_ra_cosdec=rng.normal(0, 50, n) * u.mas / u.yr, pm_dec=rng.normal(0, 50, n) * u.mas / u.yr,
                         distance=(rng.uniform(0.1, 50, n) * u.mas).to(u.pc, u.parallax()), obstime=epoch)
        held = telva.Catalog(coord.ra.deg, coord.dec.deg, coord.pm_ra_cosdec.to_value(u.mas / u.yr),
                             coord.pm_dec.to_value(u.mas / u.yr), coord.distance.to_value(u.mas, u.parallax()),
                             epoch=2016.0)
        self.assertTrue(same(telva.star_places(2460676.5, coord), telva.star_places(2460676.5, held)))
        # Another frame is taken in the ICRS.
        fk5 = SkyCoord(ra=ra * u.deg, dec=dec * u.deg, frame="fk5")
        self.assertTrue(same(telva.star_places(2460676.5, fk5),
                             telva.star_places(2460676.5, telva.Catalog(fk5.icrs.ra.deg, fk5.icrs.dec.deg))))


class Results(unittest.TestCase):
    """as_astropy and as_frame: the same numbers as the plain tuple, in the units documented."""

    def test_each_function(self):
        site = telva.Site(48.8566, 2.3522, 35.0)
        t = telva.Time.utc("2025-03-01T19:00Z") + np.arange(4) / 24.0
        ra, dec = telva.body_places(t, "Moon", kind="topocentric", site=site)[:2]
        cases = [
            ("star_places", lambda **k: telva.star_places(t, "Vega", **k), ("ra", "dec"), (u.hourangle, u.deg)),
            ("body_places", lambda **k: telva.body_places(t, "Moon", **k), ("ra", "dec", "distance"),
             (u.hourangle, u.deg, u.AU)),
            ("horizon", lambda **k: telva.horizon(t, 69.0, site, ra, dec, **k), ("zd", "az", "ra", "dec"),
             (u.deg, u.deg, u.hourangle, u.deg)),
            ("altaz", lambda **k: telva.altaz(t, site, "Jupiter", **k), ("alt", "az"), (u.deg, u.deg)),
            ("separation of places", lambda **k: telva.separation(ra, dec, 2.53, 89.26, **k), ("separation",),
             (u.deg,)),
            ("separation of bodies", lambda **k: telva.separation(t, "Moon", "Vega", **k), ("separation",),
             (u.deg,)),
            ("elongation", lambda **k: telva.elongation(t, "Venus", **k), ("elongation",), (u.deg,)),
            ("ecliptic", lambda **k: telva.ecliptic(ra, dec, t, **k), ("lon", "lat"), (u.deg, u.deg)),
            ("galactic", lambda **k: telva.galactic(ra, dec, **k), ("l", "b"), (u.deg, u.deg)),
            ("bodies_places", lambda **k: telva.bodies_places(t[0], ["Mars", "Moon", self.vesta], **k),
             ("ra", "dec", "distance"), (u.hourangle, u.deg, u.AU)),
            ("MinorBody.places", lambda **k: self.vesta.places(t, **k), ("ra", "dec", "distance"),
             (u.hourangle, u.deg, u.AU)),
            ("intermediate_hour_angle", lambda **k: telva.intermediate_hour_angle(t, None, site, ra, **k),
             ("hour_angle",), (u.hourangle,)),
            ("satellite altaz", lambda **k: self.satellite.altaz(site, t, **k), ("alt", "az", "range", "range_rate"),
             (u.deg, u.deg, u.km, u.km / u.s)),
            ("satellite subpoint", lambda **k: self.satellite.subpoint(t, **k), ("lat", "lon", "height"),
             (u.deg, u.deg, u.km)),
            ("satellite radec", lambda **k: self.satellite.radec(t, site, **k), ("ra", "dec", "distance"),
             (u.hourangle, u.deg, u.km)),
        ]
        for what, call, names, units in cases:
            with self.subTest(what):
                plain = call()
                quantities = call(as_astropy=True)
                if not isinstance(plain, tuple):  # one column: one array, one Quantity
                    plain, quantities = (plain,), (quantities,)
                self.assertEqual([q.unit for q in quantities], list(units))
                self.assertTrue(same(tuple(q.value for q in quantities), plain))
                frame = call(as_frame=True)
                self.assertEqual(list(frame.columns), list(names))
                self.assertTrue(same(tuple(frame[n].to_numpy() for n in names), plain))
                with self.assertRaises(ValueError):
                    call(as_astropy=True, as_frame=True)

    satellite = telva.Satellite.from_tle(
        "1 25544U 98067A   25060.50000000  .00016717  00000-0  10270-3 0  9005",
        "2 25544  51.6400 208.9163 0006317  69.9862 290.2136 15.49560532 12345", check_sum=False)

    vesta = telva.read_elements(telva.MINOR_BODIES)[0]

    def test_vectors_of_satellites_and_minor_bodies(self):
        t = telva.Time.utc("2025-03-01T19:00Z") + np.arange(3) / 1440.0
        for what, call in [("teme", lambda **k: self.satellite.teme(t, **k)),
                           ("itrs", lambda **k: self.satellite.itrs(t, xp=0.1, **k)),
                           ("satellite_states", lambda **k: telva.satellite_states([self.satellite] * 2, t, **k)),
                           ("MinorBody.state", lambda **k: self.vesta.state(t, **k))]:
            with self.subTest(what):
                plain = call()
                r, v = call(as_astropy=True)
                units = (u.AU, u.AU / u.d) if what == "MinorBody.state" else (u.km, u.km / u.s)
                self.assertEqual((r.unit, v.unit), units)
                self.assertTrue(same((r.value, v.value), plain))
                with self.assertRaises(TypeError):  # rows are not one element each: no frame
                    call(as_frame=True)

    def test_almanac_instants(self):
        site_free = [
            ("moon_phases", lambda **k: telva.moon_phases("2025-01-01", "2025-03-01", **k)),
            ("seasons", lambda **k: telva.seasons("2025-01-01", "2026-01-01", **k)),
            ("conjunctions", lambda **k: telva.conjunctions("venus", "2025-01-01", "2026-01-01", **k)),
            ("greatest_elongations", lambda **k: telva.greatest_elongations("mercury", "2025-01-01", "2025-07-01", **k)),
            ("moon_apsides", lambda **k: telva.moon_apsides("2025-01-01", "2025-02-01", **k)),
            ("lunar_eclipses", lambda **k: telva.lunar_eclipses("2025-01-01", "2026-01-01", **k)),
            ("solar_eclipses", lambda **k: telva.almanac.solar_eclipses("2024-01-01", "2025-01-01", **k)),
            # Contacts made and not made (None), a dict of altitudes beside them.
            ("local_solar_eclipses", lambda **k: telva.almanac.local_solar_eclipses(
                telva.Site(32.78, -96.80), "2024-04-01", "2024-11-01", **k)),
            ("local_solar_eclipses, partial", lambda **k: telva.almanac.local_solar_eclipses(
                telva.Site(48.8566, 2.3522), "2025-03-01", "2025-04-01", **k)),
            ("transits", lambda **k: telva.almanac.transits("mercury", "2019-01-01", "2020-01-01",
                                                            site=telva.Site(32.78, -96.80), **k)),
        ]
        for what, call in site_free:
            with self.subTest(what):
                plain, given = call(), call(as_astropy=True)
                self.assertTrue(plain)
                self.assertEqual(len(plain), len(given))
                for a, b in zip(plain, given):
                    self.assertIs(type(a), type(b))
                    for x, y in zip(a, b):
                        if isinstance(x, telva.Time):
                            self.assertIsInstance(y, AstropyTime)
                            self.assertEqual(y.scale, "tt")
                            # Both parts kept: the same instant as the telva Time, bit for bit.
                            self.assertTrue(same(telva.Time(y).tt_parts, x.tt_parts))
                        else:
                            self.assertEqual(x, y)  # None, names and numbers as they are
                    if hasattr(a, "tt"):
                        self.assertEqual(a.tt, b.tt)

    def test_events(self):
        """events: with as_astropy each utc an astropy Time of the same UTC Julian date (the other
        fields as they are), with as_frame a row per event of the same numbers; for a body, a
        star, a minor body, a satellite, twilights, and a Sun that never rises (no events)."""
        paris, pole = telva.Site(48.8566, 2.3522, 35.0), telva.Site(-80.0, 0.0)
        start, end = "2025-03-01T00:00:00Z", "2025-03-03T00:00:00Z"
        calls = [
            ("Moon", lambda **k: telva.events("Moon", paris, start, end, **k)),
            ("Vega", lambda **k: telva.events("Vega", paris, start, end, **k)),
            ("Sun with twilight", lambda **k: telva.events("Sun", paris, start, end, twilight=True, **k)),
            ("minor body", lambda **k: self.vesta.events(paris, start, end, **k)),
            ("satellite", lambda **k: telva.events(self.satellite, paris, start, end, **k)),
            ("never up", lambda **k: telva.events("Sun", pole, "2025-06-01", "2025-06-03", transits=False, **k)),
        ]
        for what, call in calls:
            with self.subTest(what):
                plain, given, frame = call(), call(as_astropy=True), call(as_frame=True)
                self.assertIsInstance(given, telva.Events)
                self.assertEqual(given.always, plain.always)
                self.assertEqual(len(given), len(plain))
                self.assertEqual(bool(plain), what != "never up")
                for a, b in zip(plain, given):
                    self.assertIsInstance(b.utc, AstropyTime)
                    self.assertEqual(b.utc.scale, "utc")
                    # astropy's day and fraction add up to the library's UTC Julian date.
                    self.assertTrue(same(b.utc.jd1 + b.utc.jd2, a.utc))
                    self.assertTrue(same(b.time.tt_parts, a.time.tt_parts))
                    self.assertEqual(b._replace(utc=a.utc), a)
                self.assertEqual(list(frame.columns), list(telva.Event._fields))
                self.assertEqual(frame.attrs["always"], plain.always)
                for i, name in enumerate(telva.Event._fields):
                    column = frame[name].to_numpy()
                    if name in ("kind", "iso"):
                        self.assertEqual(list(column), [e[i] for e in plain])
                    else:
                        self.assertTrue(same(column, np.array([e[i] for e in plain], dtype=np.float64)))
                with self.assertRaises(ValueError):
                    call(as_astropy=True, as_frame=True)

    def test_satellite_instants(self):
        site = telva.Site(48.8566, 2.3522, 35.0)
        t0 = telva.Time.utc("2025-03-01T00:00Z")
        mid = t0 + 5.0 / 1440.0
        ra, dec, _ = self.satellite.radec(mid, None)
        calls = [
            ("passes", lambda **k: self.satellite.passes(site, t0, t0 + 1.0, **k)),
            ("satellites_in_field", lambda **k: telva.satellites_in_field([self.satellite], None, t0, t0 + 10.0 / 1440.0,
                                                                           ra, dec, 5.0, **k)),
        ]

        def walk(a, b, seen):
            """a (telva Times) against b (astropy Times) through dicts and lists."""
            if isinstance(a, telva.Time):
                self.assertIsInstance(b, AstropyTime)
                # The same TT as one double; astropy's day and fraction hold the rest to some
                # picoseconds (its fraction's resolution).
                back = telva.Time(b)
                self.assertTrue(same(back.tt, a.tt))
                gap = np.abs((back.tt_parts[0] - a.tt_parts[0]) + (back.tt_parts[1] - a.tt_parts[1])) * 86400.0
                self.assertTrue(np.all(gap < 1e-11), gap)
                seen.append(1)
            elif isinstance(a, dict):
                self.assertEqual(sorted(a), sorted(b))
                for key in a:
                    walk(a[key], b[key], seen)
            elif isinstance(a, (list, tuple)):
                self.assertEqual(len(a), len(b))
                for x, y in zip(a, b):
                    walk(x, y, seen)
            elif isinstance(a, np.ndarray):
                self.assertTrue(same(a, b))
            elif isinstance(a, float) and a != a:
                self.assertTrue(b != b)
            else:
                self.assertEqual(a, b)

        for what, call in calls:
            with self.subTest(what):
                plain, given = call(), call(as_astropy=True)
                self.assertTrue(plain)
                seen = []
                walk(plain, given, seen)
                self.assertGreaterEqual(len(seen), 3)  # rise, culmination, set; entry, exit, track

    def test_dask_layer(self):
        try:
            import dask.array as da
            import dask.dataframe as dd
            import telva.dask
        except ImportError:
            self.skipTest("no dask")
        tt = 2460736.5 + np.arange(6) / 24.0
        site = telva.Site(48.8566, 2.3522, 35.0)
        plain = telva.body_places(tt, "Moon", kind="topocentric", site=site, deltat=69.0)
        for what, given in [("array", da.from_array(tt, chunks=4)),
                            ("series", dd.from_pandas(pd.Series(tt), npartitions=2))]:
            with self.subTest(what):
                out = telva.dask.body_places(given, "Moon", kind="topocentric", site=site, deltat=69.0,
                                             as_astropy=True)
                self.assertEqual([q.unit for q in out], [u.hourangle, u.deg, u.AU])
                self.assertTrue(same(tuple(q.value for q in out), plain))
        catalog = dd.from_pandas(pd.DataFrame({"ra": [2.53, 6.75, 18.6], "dec": [89.26, -16.72, 38.78]}),
                                 npartitions=2)
        out = telva.dask.star_places(catalog, 2460736.5, horizon=True, kind="topocentric", site=site, deltat=69.0,
                                     as_astropy=True)
        self.assertEqual([q.unit for q in out], [u.hourangle, u.deg, u.deg, u.deg])
        ra, dec = telva.star_places(2460736.5, np.array([2.53, 6.75, 18.6]), np.array([89.26, -16.72, 38.78]),
                                    kind="topocentric", site=site, deltat=69.0)
        self.assertTrue(same((out[0].value, out[1].value), (ra, dec)))

    def test_masked_elements_are_nan_and_a_skycoord_round_trip(self):
        tt = np.ma.masked_array([2460736.5, 2460737.5], mask=[False, True])
        ra, dec = telva.star_places(tt, "Vega", as_astropy=True)
        self.assertTrue(np.isnan(ra.value[1]) and np.isfinite(ra.value[0]))
        again = telva.star_places(2460736.5, "Vega", kind="astrometric", as_astropy=True)
        coord = SkyCoord(ra=again[0], dec=again[1])
        self.assertTrue(same(telva.star_places(2460736.5, coord, kind="astrometric")[1],
                             telva.star_places(2460736.5, telva.Catalog(coord.ra.deg, coord.dec.deg),
                                               kind="astrometric")[1]))


class OnlyWhenGiven(unittest.TestCase):
    def test_plain_use_imports_neither(self):
        code = ("import sys, telva; t = telva.Time.utc('2025-03-01T19:00Z');"
                "telva.body_places(t, 'Moon'); telva.star_places(t, 'Vega'); telva.Site(52.0, 9.0);"
                "bad = [m for m in ('astropy', 'pandas') if m in sys.modules]; print(bad); sys.exit(1 if bad else 0)")
        done = subprocess.run([sys.executable, "-c", code], env=dict(os.environ), stdout=subprocess.PIPE,
                              universal_newlines=True)
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
