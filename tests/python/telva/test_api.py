"""Tests of the astronomer's API of the telva package: Time, catalogs in their published units,
named objects, and the quantities read beside a place (altitude, separation, elongation,
phase, magnitude, ecliptic and galactic coordinates).

Run with PYTHONPATH naming the build tree's python3 folder.
"""
import datetime as dt
import math
import unittest
import warnings

import numpy as np

import telva

MAS = 1.0 / 3.6e6  # degrees


class TimeInputs(unittest.TestCase):
    """Each way of giving an instant against the civil functions it must agree with."""

    CASES = [
        # (input, the same instant as ISO-8601 UTC text)
        ("2025-03-01T19:00Z", "2025-03-01T19:00:00Z"),
        ("2025-03-01T20:30:00+01:30", "2025-03-01T19:00:00Z"),
        ("2016-12-31T23:59:60.5Z", "2016-12-31T23:59:60.5Z"),
        (dt.datetime(2025, 3, 1, 14, 0, tzinfo=dt.timezone(dt.timedelta(hours=-5))), "2025-03-01T19:00:00Z"),
        (np.datetime64("2025-03-01T19:00:00"), "2025-03-01T19:00:00Z"),
    ]

    def test_table(self):
        for value, iso in self.CASES:
            with self.subTest(value=value):
                t = telva.Time.utc(value)
                self.assertEqual(t.tt, telva.utc_to_tt(iso))
                self.assertEqual(telva.Time(value).tt, t.tt)

    def test_calendar_fields_and_arrays(self):
        t = telva.Time.utc(2016, 12, 31, 23, 59, [59.0, 60.0, 60.5])
        self.assertEqual(t.shape, (3,))
        np.testing.assert_array_equal(
            t.tt, telva.utc_to_tt(["2016-12-31T23:59:59Z", "2016-12-31T23:59:60Z", "2016-12-31T23:59:60.5Z"]))
        days = np.array(["2025-03-01T00:00", "2025-03-02T00:00"], dtype="datetime64[ns]")
        np.testing.assert_array_equal(telva.Time.utc(days).tt,
                                      telva.utc_to_tt(["2025-03-01T00:00Z", "2025-03-02T00:00Z"]))

    def test_numbers_are_tt(self):
        self.assertEqual(telva.Time(2451545.0).tt, 2451545.0)
        self.assertEqual(telva.Time.tt(2451545.0).tt, 2451545.0)
        np.testing.assert_array_equal(telva.Time([2451545.0, 2451546.5]).tt, [2451545.0, 2451546.5])

    def test_refused(self):
        for bad, error in [(dt.datetime(2025, 3, 1, 19), ValueError),      # naive: ambiguous
                           ("2025-03-01T19:00+05:99", ValueError),           # no such offset
                           ("2025-02-30T00:00Z", ValueError),
                           (np.datetime64("NaT"), ValueError),
                           (float("nan"), ValueError),
                           (True, TypeError)]:
            with self.subTest(bad=bad):
                with self.assertRaises(error):
                    telva.Time(bad) if not isinstance(bad, str) else telva.Time.utc(bad)

    def test_scales(self):
        t = telva.Time.utc("1990-01-01T22:00:00Z")
        self.assertEqual(t.utc, telva.utc_jd("1990-01-01T22:00:00Z"))
        self.assertEqual(t.delta_t, telva.delta_t("1990-01-01T22:00:00Z"))
        # A Julian date in a double resolves 40 microseconds.
        self.assertAlmostEqual((t.tt - t.ut1) * 86400.0, t.delta_t, delta=1e-4)
        self.assertEqual(t.with_delta_t(57.0).delta_t, 57.0)
        # TDB - TT of the library's terms stays below 1.7 ms; Time.tdb inverts Time.tdb exactly
        # enough to give the same TT to a microsecond.
        self.assertLess(abs(t.tdb - t.tt) * 86400.0, 0.0017)
        self.assertAlmostEqual(telva.Time.tdb(t.tdb).tt, t.tt, delta=1e-6 / 86400.0)



class TwoPartTime(unittest.TestCase):
    """A Time keeps the instant in two parts (tt_parts, utc_parts, ut1_parts) to far below the
    20 microseconds of one double Julian date, while tt, utc and ut1 stay the one-double dates
    every function reads."""

    # (input, its UTC day's start, seconds of UTC into that day, TT - UTC in seconds); a UTC
    # Julian date runs its day's fraction over the day's length (86401 s with a leap second).
    CASES = [
        ("2024-03-01T12:34:56.789012Z", 2460370.5, "45296.789012", "69.184"),
        (dt.datetime(2024, 3, 1, 12, 34, 56, 789012, tzinfo=dt.timezone.utc), 2460370.5, "45296.789012", "69.184"),
        (np.datetime64("2024-03-01T12:34:56.789012345"), 2460370.5, "45296.789012345", "69.184"),
        ("2016-12-31T23:59:60.5Z", 2457753.5, "86400.5", "68.184"),
        ("2000-01-01T11:58:55.816Z", 2451544.5, "43135.816", "64.184"),
    ]

    @staticmethod
    def seconds_off(parts, day, seconds, day_length=86400):
        from fractions import Fraction
        hi, lo = (float(p) for p in parts)
        return float((Fraction(hi) - Fraction(day) + Fraction(lo)) * day_length - Fraction(seconds))

    def test_parts_hold_the_instant(self):
        for value, day, utc_seconds, tt_minus_utc in self.CASES:
            with self.subTest(value=value):
                t = telva.Time.utc(value)
                from fractions import Fraction
                tt_seconds = Fraction(utc_seconds) + Fraction(tt_minus_utc)
                self.assertLess(abs(self.seconds_off(t.tt_parts, day, tt_seconds)), 1e-9)
                length = 86401 if utc_seconds.startswith("86400") else 86400
                self.assertLess(abs(self.seconds_off(t.utc_parts, day, utc_seconds, length)), 1e-9)
                ut1_seconds = tt_seconds - Fraction(t.delta_t)
                self.assertLess(abs(self.seconds_off(t.ut1_parts, day, ut1_seconds)), 1e-9)
                # The high parts are the one-double dates, unchanged.
                self.assertEqual(t.tt_parts[0], t.tt)
                self.assertEqual(t.utc_parts[0], t.utc)
                self.assertEqual(t.ut1_parts[0], t.ut1)
        # One double alone is off by microseconds at this date (what the parts are for).
        t = telva.Time.utc(self.CASES[0][0])
        self.assertGreater(abs(self.seconds_off((t.tt, 0.0), 2460370.5, "45365.973012")), 1e-6)

    def test_arithmetic_and_arrays_keep_the_parts(self):
        t = telva.Time.utc(2024, 3, 1, 12, 34, [56.789012, 57.789012])
        later = t + 1e-6 / 86400  # one microsecond, far below the double's step
        from fractions import Fraction
        for i in range(2):
            hi0, lo0 = (float(a[i]) for a in t.tt_parts)
            hi1, lo1 = (float(a[i]) for a in later.tt_parts)
            step = ((Fraction(hi1) - Fraction(hi0)) + (Fraction(lo1) - Fraction(lo0))) * 86400
            self.assertAlmostEqual(float(step), 1e-6, delta=1e-10)
        self.assertEqual(t[1].tt_parts, (float(t.tt_parts[0][1]), float(t.tt_parts[1][1])))
        self.assertEqual(telva.Time(t).tt_parts[1].tolist(), t.tt_parts[1].tolist())
        self.assertEqual(t.with_delta_t(69.0).tt_parts[1].tolist(), t.tt_parts[1].tolist())
        # Time.tt in two parts: any split of the same instant is the same Time.
        a = telva.Time.tt(2460371.0, 0.0250691324)
        b = telva.Time.tt(2460371.0250691324 - 0.5, 0.5 + (0.0250691324 - 0.0250691324))
        self.assertAlmostEqual(((a.tt_parts[0] - 2460371.0) + a.tt_parts[1]) * 86400, 0.0250691324 * 86400, delta=1e-9)
        self.assertEqual(b.tt, 2460371.0250691324)
        self.assertEqual(telva.Time.tt(2451545.0).tt_parts, (2451545.0, 0.0))
        # Masked instants: masked parts.
        m = telva.Time.utc(np.ma.masked_array(["2024-03-01T12:00Z", "2024-03-01T13:00Z"], mask=[False, True]))
        self.assertTrue(np.ma.is_masked(m.tt_parts[1]))
        self.assertFalse(np.ma.getmaskarray(m.tt_parts[1])[0])

    def test_one_double_results_unchanged(self):
        # Every function reads tt as before: the one-double conversion of the UTC date.
        for value, *_ in self.CASES[:2] + self.CASES[3:]:
            with self.subTest(value=value):
                self.assertEqual(telva.Time.utc(value).tt, telva.utc_to_tt(telva.utc_jd(value)))

class TimeText(unittest.TestCase):
    """Text output rounds within the minute's real length and carries."""

    CASES = [
        # (UTC input, digits, expected text)
        ("1990-01-01T22:00:00Z", 1, "1990-01-01T22:00:00.0Z"),
        ("1990-01-01T22:00:00Z", 3, "1990-01-01T22:00:00.000Z"),
        ("2016-12-30T23:59:59.96Z", 1, "2016-12-31T00:00:00.0Z"),   # no leap second that day
        ("2016-12-31T23:59:59.96Z", 1, "2016-12-31T23:59:60.0Z"),   # the leap second follows
        ("2016-12-31T23:59:60.0Z", 3, "2016-12-31T23:59:60.000Z"),
        ("2016-12-31T23:59:60.9999Z", 3, "2017-01-01T00:00:00.000Z"),
        ("2016-12-31T23:59:60.5Z", 3, "2016-12-31T23:59:60.500Z"),
    ]

    def test_table(self):
        for value, digits, text in self.CASES:
            with self.subTest(value=value, digits=digits):
                out = telva.Time.utc(value).iso(digits=digits)
                self.assertEqual(out, text)
                # What is printed reads back as the same instant to the digits shown.
                self.assertAlmostEqual(telva.Time.utc(out).tt, telva.Time.utc(value).tt,
                                       delta=0.6 * 10 ** -digits / 86400.0)

    def test_zones(self):
        t = telva.Time.utc("2025-03-01T19:00Z")
        self.assertEqual(t.iso("Australia/Sydney", digits=0), "2025-03-02T06:00:00+11:00")
        self.assertEqual(t.iso("America/New_York", digits=0), "2025-03-01T14:00:00-05:00")
        self.assertEqual(t.datetime("Europe/Berlin"),
                         dt.datetime(2025, 3, 1, 19, tzinfo=dt.timezone.utc))
        with self.assertRaises(ValueError):
            t.iso("Mars/Olympus_Mons")
        with self.assertRaisesRegex(ValueError, "digits"):
            t.iso(digits=12)

    def test_array_text(self):
        t = telva.Time.utc(["2025-03-01T19:00Z", "2025-03-01T19:01Z"])
        self.assertEqual(list(t.iso(digits=0)), ["2025-03-01T19:00:00Z", "2025-03-01T19:01:00Z"])
        self.assertEqual(t[1].iso(digits=0), "2025-03-01T19:01:00Z")


def _by_hand_space_motion(ra_deg, dec_deg, pmra_cosd, pmdec, plx_mas, rv, years):
    """The test's own linear space motion (AU, AU/yr) from epoch to epoch + years; positions
    in degrees, proper motions in mas/yr."""
    au_per_yr_per_km_s = 365.25 * 86400.0 / 149597870.691
    dist = 1.0 / (plx_mas / 1000.0 / 206264.80624709636)  # AU
    a, d = math.radians(ra_deg), math.radians(dec_deg)
    u = np.array([math.cos(d) * math.cos(a), math.cos(d) * math.sin(a), math.sin(d)])
    ea = np.array([-math.sin(a), math.cos(a), 0.0])
    ed = np.array([-math.sin(d) * math.cos(a), -math.sin(d) * math.sin(a), math.cos(d)])
    mas = math.radians(1.0 / 3.6e6)
    v = dist * (pmra_cosd * mas * ea + pmdec * mas * ed) + rv * au_per_yr_per_km_s * u
    p = dist * u + v * years
    return math.degrees(math.atan2(p[1], p[0])) % 360.0, math.degrees(math.atan2(p[2], math.hypot(p[0], p[1])))


class CatalogUnits(unittest.TestCase):
    # Gaia-DR3-like rows: ra, dec (deg), pmra* (mas/yr), pmdec (mas/yr), parallax (mas), rv (km/s)
    ROWS = [
        (279.23473479, 38.78368896, 200.94, 286.23, 130.23, -13.5),   # Vega-like, fast and near
        (101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.5),  # Sirius-like
        (10.0, 60.0, 5.0, -3.0, 0.5, 0.0),                              # distant
    ]

    def test_gaia_rows_at_j2016(self):
        cols = np.array(self.ROWS).T
        cat = telva.Catalog(*cols, epoch=2016.0)
        for i, row in enumerate(self.ROWS):
            ra, dec = _by_hand_space_motion(*row, years=-16.0)
            with self.subTest(row=i):
                self.assertLess(abs(cat.ra[i] * 15.0 - ra) * math.cos(math.radians(dec)), 1e-3 * MAS)
                self.assertLess(abs(cat.dec[i] - dec), 1e-3 * MAS)

    def test_units_agree(self):
        a = telva.Catalog([279.23473479], [38.78368896], [200.94], [286.23], [130.23])
        b = telva.Catalog([279.23473479 / 15.0], [38.78368896], ra_unit="hour",
                          pm_ra=[200.94 / 10.0 / 15.0 / math.cos(math.radians(38.78368896))], pm_dec=[28.623],
                          pm_unit="native", parallax=[0.13023], parallax_unit="arcsec")
        for x, y in zip(a.columns(), b.columns()):
            np.testing.assert_allclose(x, y, rtol=1e-13, atol=0)

    def test_out_of_range(self):
        for ra, dec, unit in [(360.0, 0.0, "deg"), (-1.0, 0.0, "deg"), (24.0, 0.0, "hour"),
                              (200.0, 0.0, "hour"), (10.0, 90.5, "deg"), (float("nan"), 0.0, "deg")]:
            with self.subTest(ra=ra, dec=dec, unit=unit):
                with self.assertRaises(ValueError):
                    telva.Catalog([ra], [dec], ra_unit=unit)
                cat = telva.Catalog([ra, 10.0], [dec, 10.0], ra_unit=unit, errors="nan")
                self.assertTrue(np.isnan(cat.ra[0]) and not cat.valid[0])
                self.assertTrue(cat.valid[1])

    def test_negative_parallax_is_no_distance(self):
        self.assertEqual(telva.Catalog([10.0], [10.0], parallax=[-0.3]).parallax[0], 0.0)


class Names(unittest.TestCase):
    def test_bundled_stars(self):
        s = telva.stars()
        self.assertGreaterEqual(len(s), 50)
        self.assertIn("Polaris", s)
        vega = telva.star("vega")
        self.assertAlmostEqual(vega.ra[0], s["Vega"][0])
        self.assertEqual(telva.star("Rigil-Kentaurus").names[0], "Rigil Kentaurus")
        with self.assertRaisesRegex(ValueError, "unknown star"):
            telva.star("Vulcan")


class Sky(unittest.TestCase):
    def test_separation(self):
        for ra1, dec1, ra2, dec2, sep in [(0, 0, 12, 0, 180.0), (0, 90, 5, -90, 180.0), (3, 10, 3, 10, 0.0),
                                          (0, 0, 6, 0, 90.0), (0, 0, 1e-12, 0, 15e-12)]:
            with self.subTest(case=(ra1, dec1, ra2, dec2)):
                self.assertAlmostEqual(telva.separation(ra1, dec1, ra2, dec2), sep, delta=1e-12)

    def test_galactic_axes(self):
        for (ra, dec), (l, b) in [((17.76112, -29.00781), (359.9442, -0.0462)),  # Sgr A*
                                  ((12.85728, 27.12825), (None, 90.0))]:        # north galactic pole
            gl, gb = telva.galactic(ra, dec)
            self.assertAlmostEqual(gb, b, delta=1e-3)
            if l is not None:
                self.assertAlmostEqual(gl, l, delta=1e-3)

    def test_galactic_against_astropy(self):
        try:
            from astropy.coordinates import SkyCoord
            import astropy.units as u
        except ImportError:
            self.skipTest("astropy is not installed")
        rng = np.random.default_rng(1)
        ra, dec = rng.uniform(0, 24, 200), np.degrees(np.arcsin(rng.uniform(-1, 1, 200)))
        gl, gb = telva.galactic(ra, dec)
        g = SkyCoord(ra=ra * 15 * u.deg, dec=dec * u.deg, frame="icrs").galactic
        # astropy takes the galactic pole and origin as defined on FK5, the Hipparcos axes take
        # the same numbers on the ICRS: the two differ by the frame bias, about 0.02".
        sep = telva.separation(gl / 15.0, gb, g.l.deg / 15.0, g.b.deg)
        self.assertLess(np.max(sep) * 3600.0, 0.05)

    def test_ecliptic(self):
        eps = 84381.448 / 3600.0
        lon, lat = telva.ecliptic(18.0, 90.0 - eps)  # the ecliptic's north pole of J2000.0
        self.assertAlmostEqual(lat, 90.0, delta=1e-9)
        lon, lat = telva.ecliptic(6.0, eps)          # the summer solstice point
        self.assertAlmostEqual(lon, 90.0, delta=1e-9)
        self.assertAlmostEqual(lat, 0.0, delta=1e-9)
        # Of date: the true Sun lies on the ecliptic of date to well under an arcsecond.
        t = telva.Time.utc("2025-03-01T19:00Z")
        ra, dec, _ = telva.body_places(t.tt, "sun", kind="apparent")
        lon, lat = telva.ecliptic(ra, dec, t, true_obliquity=True)
        self.assertLess(abs(lat) * 3600.0, 1.0)

    def test_moon_illumination_against_astropy(self):
        try:
            import astropy.units as u
            from astropy.coordinates import get_body, get_sun
            from astropy.time import Time as AstropyTime
        except ImportError:
            self.skipTest("astropy is not installed")
        for iso in ("2025-03-02T00:00:00", "2025-03-07T12:00:00", "2025-03-14T06:55:00", "2025-03-22T00:00:00"):
            with self.subTest(iso=iso):
                at = AstropyTime(iso, scale="utc")
                sun, moon = get_sun(at), get_body("moon", at)  # astropy's built-in ephemeris
                elong = sun.separation(moon).rad
                r, d = sun.distance.to(u.au).value, moon.distance.to(u.au).value
                i = math.atan2(r * math.sin(elong), d - r * math.cos(elong))
                fraction = (1 + math.cos(i)) / 2
                _, k = telva.phase(telva.Time.utc(iso + "Z").tt, "moon")
                self.assertAlmostEqual(k, fraction, delta=2e-3)

    def test_moon_phase_and_elongation(self):
        # New Moon 2025-02-28 00:45 UTC: two days later a thin crescent, 20-30 degrees out.
        t = telva.Time.utc("2025-03-02T00:00Z").tt
        i, k = telva.phase(t, "moon")
        self.assertTrue(0.01 < k < 0.1, k)
        self.assertAlmostEqual(k, (1 + math.cos(math.radians(i))) / 2, delta=1e-15)
        self.assertTrue(15.0 < telva.elongation(t, "moon") < 35.0)
        # Venus near its greatest brilliancy in mid-February 2025: about -4.6 to -4.9.
        self.assertTrue(-5.0 < telva.magnitude(telva.Time.utc("2025-02-15T00:00Z").tt, "venus") < -4.4)
        with self.assertRaises(ValueError):
            telva.phase(t, "sun")


class EverydayTasks(unittest.TestCase):
    """The three tasks of the README, the short way against the long way (TT and TT - UT1 by
    hand, the catalog converted by hand, zenith distances): the same bits."""

    def test_jupiter_tonight(self):
        paris = telva.Site(48.8566, 2.3522, 35.0)
        t = telva.Time.utc("2025-03-01T19:00Z")
        ra, dec, dist = telva.body_places(t, "Jupiter", kind="topocentric", site=paris)
        alt, az = telva.altaz(t, paris, ra, dec, refraction="standard")
        utc = "2025-03-01T19:00:00Z"
        tt, dt_ = telva.utc_to_tt(utc), telva.delta_t(utc)
        ra2, dec2, dist2 = telva.body_places(tt, "jupiter", kind="topocentric", site=paris, deltat=dt_)
        zd2, az2, _, _ = telva.horizon(tt, dt_, paris, ra2, dec2, refraction="standard")
        self.assertEqual((ra, dec, dist, az), (ra2, dec2, dist2, az2))
        self.assertEqual(alt, 90.0 - zd2)
        long_way = telva.events("jupiter", paris, "2025-03-01T19:00:00Z", telva.tt_to_utc(tt + 1))
        short_way = telva.events("Jupiter", paris, t, t + 1)
        self.assertEqual([e.utc for e in short_way], [e.utc for e in long_way])
        self.assertEqual([e.kind for e in short_way][:1], ["set"])

    def test_gaia_stars_at_one_instant(self):
        rng = np.random.default_rng(7)
        n = 2000
        ra, dec = rng.uniform(0, 360, n), np.degrees(np.arcsin(rng.uniform(-1, 1, n)))
        pmra, pmdec, plx = rng.normal(0, 5, n), rng.normal(0, 5, n), rng.uniform(0.1, 5, n)
        site = telva.Site(-24.6272, -70.4042, 2635.0)
        t = telva.Time.utc("2025-03-01T03:00Z")
        top = telva.star_places(t, telva.Catalog(ra, dec, pmra, pmdec, plx, epoch=2016.0),
                                kind="topocentric", site=site)
        # By hand: the library's own epoch change (transform_cat) on the converted columns.
        cosd = np.cos(dec * (math.pi / 180.0))
        cols = telva._telva.transform_epoch(ra / 15.0, dec, pmra / cosd / 15.0 / 1000.0 * 100.0, pmdec / 10.0,
                                            plx / 1000.0, np.zeros(n), 2016.0, 2000.0)
        tt, dt_ = telva.utc_to_tt("2025-03-01T03:00:00Z"), telva.delta_t("2025-03-01T03:00:00Z")
        by_hand = telva.star_places(tt, *cols, kind="topocentric", site=site, deltat=dt_)
        np.testing.assert_array_equal(top[0], by_hand[0])
        np.testing.assert_array_equal(top[1], by_hand[1])

    def test_moon_every_minute(self):
        site = telva.Site(51.4769, -0.0005, 46.0)
        minutes = np.arange(3 * 1440)
        t = telva.Time.utc("2025-01-01T00:00Z") + minutes / 1440.0
        ra, dec, _ = telva.body_places(t, "Moon", kind="topocentric", site=site)
        alt, _ = telva.altaz(t, site, ra, dec)
        tt = telva.utc_to_tt("2025-01-01T00:00:00Z") + minutes / 1440.0
        dt_ = telva.delta_t(telva.tt_to_utc(tt))
        ra2, dec2, _ = telva.body_places(tt, "moon", kind="topocentric", site=site, deltat=dt_)
        zd2, _, _, _ = telva.horizon(tt, dt_, site, ra2, dec2)
        np.testing.assert_array_equal(alt, 90.0 - zd2)


if __name__ == "__main__":
    warnings.simplefilter("error", telva.CivilTimeWarning)
    unittest.main()
