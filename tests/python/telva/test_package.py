"""Tests of the telva package: results bit for bit those of the library's scalar _r functions on
a fresh context (reached through ctypes in libtelvac.so), thread counts, broadcasting, errors,
the span of the ephemeris, memory, the interpreter lock and forked processes.

Run with PYTHONPATH naming the build tree's python3 folder and TELVAC_LIBRARY the C library.
"""
import ctypes
import errno
import multiprocessing
import os
import tempfile
import threading
import time
import tracemalloc
import unittest

import numpy as np

import telva

EPHEMERIS = os.environ.get("TELVAC_EPHEMERIS_BUILD_PATH")
LIBRARY = os.environ["TELVAC_LIBRARY"]

KINDS = ("astrometric", "virtual", "apparent", "topocentric", "local")
SITE_KINDS = ("topocentric", "local")
FIRST_RECORD, RECORD_DAYS = 2451536.5, 32.0  # the bundled file's data records


# --- the scalar reference --------------------------------------------------------------------

class CatEntry(ctypes.Structure):
    _fields_ = [("catalog", ctypes.c_char * 4), ("starname", ctypes.c_char * 51),
                ("starnumber", ctypes.c_long), ("ra", ctypes.c_double), ("dec", ctypes.c_double),
                ("promora", ctypes.c_double), ("promodec", ctypes.c_double),
                ("parallax", ctypes.c_double), ("radialvelocity", ctypes.c_double)]


class Body(ctypes.Structure):
    _fields_ = [("type", ctypes.c_short), ("number", ctypes.c_short), ("name", ctypes.c_char * 100)]


class SiteInfo(ctypes.Structure):
    _fields_ = [("latitude", ctypes.c_double), ("longitude", ctypes.c_double),
                ("height", ctypes.c_double), ("temperature", ctypes.c_double),
                ("pressure", ctypes.c_double)]


lib = ctypes.CDLL(LIBRARY)
_d, _p, _pd = ctypes.c_double, ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)
for name, res, args in [
    ("telva_context_new", _p, [ctypes.c_char_p]), ("telva_context_clone", _p, [_p]),
    ("telva_context_free", None, [_p]),
    ("app_star_r", ctypes.c_short, [_p, _d, _p, _p, _pd, _pd]),
    ("virtual_star_r", ctypes.c_short, [_p, _d, _p, _p, _pd, _pd]),
    ("astro_star_r", ctypes.c_short, [_p, _d, _p, _p, _pd, _pd]),
    ("topo_star_r", ctypes.c_short, [_p, _d, _p, _d, _p, _p, _pd, _pd]),
    ("local_star_r", ctypes.c_short, [_p, _d, _p, _d, _p, _p, _pd, _pd]),
    ("app_planet_r", ctypes.c_short, [_p, _d, _p, _p, _pd, _pd, _pd]),
    ("virtual_planet_r", ctypes.c_short, [_p, _d, _p, _p, _pd, _pd, _pd]),
    ("astro_planet_r", ctypes.c_short, [_p, _d, _p, _p, _pd, _pd, _pd]),
    ("topo_planet_r", ctypes.c_short, [_p, _d, _p, _p, _d, _p, _pd, _pd, _pd]),
    ("local_planet_r", ctypes.c_short, [_p, _d, _p, _p, _d, _p, _pd, _pd, _pd]),
    ("equ2hor_r", None, [_p, _d, _d, _d, _d, _p, _d, _d, ctypes.c_short, _pd, _pd, _pd, _pd]),
    ("make_cat_entry", None, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_long, _d, _d, _d, _d,
                              _d, _d, _p]),
    ("set_body", ctypes.c_short, [ctypes.c_short, ctypes.c_short, ctypes.c_char_p, _p]),
]:
    f = getattr(lib, name)
    f.restype, f.argtypes = res, args

BASE = lib.telva_context_new(EPHEMERIS.encode())
EARTH = Body()
lib.set_body(0, 3, b"Earth", ctypes.byref(EARTH))


def c_site(site):
    return SiteInfo(site.lat, site.lon, site.height, site.temperature, site.pressure)


def fresh_star(kind, tt, star, site=None, deltat=0.0):
    """(ra, dec, status) of the scalar function on a fresh context."""
    ctx = lib.telva_context_clone(BASE)
    try:
        e = CatEntry()
        lib.make_cat_entry(b"", b"", 0, *[float(v) for v in star], ctypes.byref(e))
        ra, dec = ctypes.c_double(), ctypes.c_double()
        out = (ctypes.byref(ra), ctypes.byref(dec))
        if kind in SITE_KINDS:
            s = c_site(site)
            name = "topo_star_r" if kind == "topocentric" else "local_star_r"
            st = getattr(lib, name)(
                ctx, tt, ctypes.byref(EARTH), deltat, ctypes.byref(e), ctypes.byref(s), *out)
        else:
            name = {"astrometric": "astro_star_r", "virtual": "virtual_star_r",
                    "apparent": "app_star_r"}[kind]
            st = getattr(lib, name)(ctx, tt, ctypes.byref(EARTH), ctypes.byref(e), *out)
        return ra.value, dec.value, st
    finally:
        lib.telva_context_free(ctx)


def fresh_body(kind, tt, number, site=None, deltat=0.0):
    ctx = lib.telva_context_clone(BASE)
    try:
        b = Body()
        lib.set_body(0, number, b"body", ctypes.byref(b))
        ra, dec, dis = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        out = (ctypes.byref(ra), ctypes.byref(dec), ctypes.byref(dis))
        name = {"astrometric": "astro", "virtual": "virtual", "apparent": "app",
                "topocentric": "topo", "local": "local"}[kind] + "_planet_r"
        if kind in SITE_KINDS:
            s = c_site(site)
            st = getattr(lib, name)(ctx, tt, ctypes.byref(b), ctypes.byref(EARTH), deltat,
                                    ctypes.byref(s), *out)
        else:
            st = getattr(lib, name)(ctx, tt, ctypes.byref(b), ctypes.byref(EARTH), *out)
        return ra.value, dec.value, dis.value, st
    finally:
        lib.telva_context_free(ctx)


def fresh_horizon(tt, deltat, site, ra, dec, ref, xp, yp):
    ctx = lib.telva_context_clone(BASE)
    try:
        s = c_site(site)
        zd, az, rar, decr = (ctypes.c_double() for _ in range(4))
        az.value = 0.0
        lib.equ2hor_r(ctx, tt, deltat, xp, yp, ctypes.byref(s), ra, dec, ref, ctypes.byref(zd),
                      ctypes.byref(az), ctypes.byref(rar), ctypes.byref(decr))
        return zd.value, az.value, rar.value, decr.value
    finally:
        lib.telva_context_free(ctx)


def same(a, b):
    """Bit equality of two floats."""
    return np.float64(a).tobytes() == np.float64(b).tobytes()


# --- inputs ------------------------------------------------------------------------------

SITES = [telva.Site(51.4769, -0.0005, 46.0),
         telva.Site(-24.6272, -70.4042, 2635.0, temperature=5.0, pressure=740.0),
         telva.Site(89.99, 135.0, 0.0, -30.0, 1030.0)]


def catalog(n, seed=1):
    rng = np.random.default_rng(seed)
    ra = rng.uniform(0.0, 24.0, n)
    dec = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n)))
    pm_ra = rng.normal(0.0, 5.0, n)
    pm_dec = rng.normal(0.0, 50.0, n)
    parallax = np.where(rng.uniform(size=n) < 0.2, 0.0, rng.uniform(0.0, 0.3, n))
    rv = rng.normal(0.0, 40.0, n)
    return ra, dec, pm_ra, pm_dec, parallax, rv


EPH = telva.Ephemeris(EPHEMERIS)


class ScalarEquality(unittest.TestCase):
    """Every element equals the scalar function on a fresh context, bit for bit."""

    def test_stars_every_kind_and_site(self):
        cols = catalog(60)
        for kind in KINDS:
            for site in SITES if kind in SITE_KINDS else [None]:
                for tt in (2451545.0, 2460676.5 + 0.123456789):
                    ra, dec = telva.star_places(tt, *cols, kind=kind, site=site, deltat=69.184,
                                                ephemeris=EPH, threads=3)
                    for i in range(len(ra)):
                        r, d, st = fresh_star(kind, tt, [c[i] for c in cols], site, 69.184)
                        self.assertEqual(st, 0)
                        self.assertTrue(same(ra[i], r) and same(dec[i], d),
                                        f"{kind} {site} tt {tt} star {i}")

    def test_right_ascension_a_hair_below_zero(self):
        # A star whose direction lies a hair below right ascension 0: in [0, 24) and the
        # scalar function's bits, alone or beside another star, in every kind.
        for kind in KINDS:
            ra, dec = telva.star_places(2460310.5, [5.0, -6.62834754351097e-05], [10, 30],
                                        [0, 1.0], [0, -2.0], [0.01, 0.02], [0, 5.0], kind=kind,
                                        site=SITES[0], deltat=69.184, ephemeris=EPH)
            r, d, st = fresh_star(kind, 2460310.5, [-6.62834754351097e-05, 30, 1.0, -2.0, 0.02,
                                                    5.0], SITES[0], 69.184)
            self.assertEqual(st, 0)
            self.assertTrue(0.0 <= ra[1] < 24.0, f"{kind}: ra {ra[1]!r}")
            self.assertTrue(same(ra[1], r) and same(dec[1], d), f"{kind}: {ra[1]!r} {r!r}")

    def test_stars_each_at_its_own_date(self):
        cols = catalog(50, seed=2)
        # Runs of equal dates, dates 1e-7 day apart (inside the kept values' tolerance) and
        # a TT - UT1 per element.
        tt = 2455197.5 + (np.arange(50) // 4 % 5) * 1e-7
        deltat = 69.0 + (np.arange(50) % 3) * 1e-3
        for kind in KINDS:
            ra, dec = telva.star_places(tt, *cols, kind=kind, site=SITES[1], deltat=deltat,
                                        ephemeris=EPH, threads=2)
            for i in range(50):
                r, d, _ = fresh_star(kind, tt[i], [c[i] for c in cols], SITES[1], deltat[i])
                self.assertTrue(same(ra[i], r) and same(dec[i], d), f"{kind} element {i}")

    def test_bodies_across_a_record_boundary(self):
        boundary = FIRST_RECORD + 100 * RECORD_DAYS
        rng = np.random.default_rng(3)
        tt = rng.permutation(boundary + 0.37 * np.arange(-12, 13) + 0.001)
        for number, name in [(1, "Mercury"), (2, "venus"), (4, "Mars"), (5, "Jupiter"),
                             (6, "Saturn"), (7, "Uranus"), (8, "Neptune"), (9, "Pluto"),
                             (10, "Sun"), (11, "MOON")]:
            for kind in KINDS:
                site = SITES[number % 3]
                body = name if number % 2 else number
                ra, dec, dis = telva.body_places(tt, body, kind=kind, site=site, deltat=67.5,
                                                 ephemeris=EPH, threads=4)
                for i, t in enumerate(tt):
                    r, d, s, st = fresh_body(kind, t, number, site, 67.5)
                    self.assertEqual(st, 0)
                    self.assertTrue(same(ra[i], r) and same(dec[i], d) and same(dis[i], s),
                                    f"{name} {kind} tt {t}")

    def test_horizon_every_refraction_and_site(self):
        rng = np.random.default_rng(4)
        ra = rng.uniform(0, 24, 40)
        dec = np.degrees(np.arcsin(rng.uniform(-1, 1, 40)))
        tt = 2460310.5 + np.repeat([0.0, 0.25], 20)
        for site in SITES:
            for refraction, ref in ((None, 0), ("standard", 1), ("site", 2)):
                out = telva.horizon(tt, 69.2, site, ra, dec, refraction=refraction, xp=0.1,
                                    yp=-0.2, threads=2)
                for i in range(40):
                    want = fresh_horizon(tt[i], 69.2, site, ra[i], dec[i], ref, 0.1, -0.2)
                    got = [o[i] for o in out]
                    self.assertTrue(all(same(a, b) for a, b in zip(got, want)),
                                    f"{site} {refraction} element {i}")


class ThreadCounts(unittest.TestCase):
    def test_star_bytes_equal_for_1_2_7_and_all_threads(self):
        cols = catalog(30000, seed=5)
        for kind in ("apparent", "topocentric"):
            results = [telva.star_places(2459000.5, *cols, kind=kind, site=SITES[0],
                                         deltat=69.184, ephemeris=EPH, threads=t)
                       for t in (1, 2, 7, 0)]
            for r in results[1:]:
                self.assertEqual(r[0].tobytes(), results[0][0].tobytes(), kind)
                self.assertEqual(r[1].tobytes(), results[0][1].tobytes(), kind)

    def test_thread_counts_far_above_the_cores(self):
        # Capped at the cores: the one-thread bytes, no crash of the threading runtime.
        cols = catalog(20000, seed=6)
        one = telva.star_places(2459000.5, *cols, ephemeris=EPH, threads=1)
        for t in (60000, 100000, 2**31 - 1):
            got = telva.star_places(2459000.5, *cols, ephemeris=EPH, threads=t)
            self.assertEqual(got[0].tobytes(), one[0].tobytes(), t)
            self.assertEqual(got[1].tobytes(), one[1].tobytes(), t)

    def test_moon_bytes_equal_for_1_2_7_and_all_threads(self):
        tt = 2459215.5 + np.arange(20000) / 1440.0
        results = [telva.body_places(tt, "Moon", kind="topocentric", site=SITES[1], deltat=69.0,
                                     ephemeris=EPH, threads=t) for t in (1, 2, 7, 0)]
        for r in results[1:]:
            for a, b in zip(r, results[0]):
                self.assertEqual(a.tobytes(), b.tobytes())


class Broadcasting(unittest.TestCase):
    def test_shapes(self):
        ra = np.array([1.0, 5.0, 9.0, 13.0])
        dec = np.array([-10.0, 20.0, 45.0, 80.0])
        tt = np.array([2455000.5, 2456000.5, 2457000.5])
        # (case, arguments, expected shape)
        cases = [
            ("scalar date, star columns", (2455000.5, ra, dec), (4,)),
            ("date per star", (tt[:1].repeat(4), ra, dec), (4,)),
            ("one-element columns", (tt, ra[:1], dec[:1]), (3,)),
            ("dates against stars, outer", (tt[:, None], ra[None, :], dec[None, :]), (3, 4)),
            ("all scalars", (2455000.5, 1.0, -10.0), ()),
            ("empty", (2455000.5, ra[:0], dec[:0]), (0,)),
            ("lists", (2455000.5, [1.0, 5.0], [-10, 20]), (2,)),
        ]
        for what, args, shape in cases:
            ra_out, dec_out = telva.star_places(*args, ephemeris=EPH)
            self.assertEqual(np.shape(ra_out), shape, what)
            self.assertEqual(np.shape(dec_out), shape, what)
            # Every element is the place of its own broadcast inputs.
            b = np.broadcast_arrays(*[np.asarray(a, dtype=float) for a in args])
            for idx in np.ndindex(shape):
                r, d, _ = fresh_star("apparent", b[0][idx], [b[1][idx], b[2][idx], 0, 0, 0, 0])
                self.assertTrue(same(np.asarray(ra_out)[idx], r), f"{what} {idx}")
                self.assertTrue(same(np.asarray(dec_out)[idx], d), f"{what} {idx}")
        self.assertIsInstance(telva.star_places(2455000.5, 1.0, -10.0, ephemeris=EPH)[0],
                              np.float64)

    def test_strided_reversed_and_integer_inputs_read_in_place(self):
        ra, dec, *_ = catalog(1001, seed=6)
        want = telva.star_places(2458000.5, ra[::2].copy(), dec[::2].copy(), ephemeris=EPH)
        for what, r, d in [("strided", ra[::2], dec[::2]),
                           ("reversed", ra[::2][::-1], dec[::2][::-1]),
                           ("fortran 2-d", np.asfortranarray(ra[:1000].reshape(10, 100)),
                            np.asfortranarray(dec[:1000].reshape(10, 100)))]:
            got = telva.star_places(2458000.5, r, d, ephemeris=EPH)
            if what == "reversed":
                got = (got[0][::-1], got[1][::-1])
            if what == "fortran 2-d":
                want2 = telva.star_places(2458000.5, ra[:1000], dec[:1000], ephemeris=EPH)
                self.assertEqual(got[0].shape, (10, 100))
                self.assertEqual(got[0].ravel().tobytes(), want2[0].tobytes(), what)
                continue
            self.assertEqual(got[0].tobytes(), want[0].tobytes(), what)
            self.assertEqual(got[1].tobytes(), want[1].tobytes(), what)
        ints = telva.star_places(2458000, np.array([1, 2]), np.array([3, 4]), ephemeris=EPH)
        floats = telva.star_places(2458000.0, np.array([1.0, 2.0]), np.array([3.0, 4.0]),
                                   ephemeris=EPH)
        self.assertEqual(ints[0].tobytes(), floats[0].tobytes())

    def test_refused_arguments(self):
        ra, dec = np.ones(3), np.ones(3)
        tt = 2455000.5
        # (case, call, exception, words the message must hold)
        cases = [
            ("unequal lengths", lambda: telva.star_places(tt, ra, np.ones(4), ephemeris=EPH),
             ValueError, "broadcast"),
            ("unequal dates", lambda: telva.body_places(np.ones(3) * tt, "Sun", kind="local",
                                                        site=SITES[0], deltat=np.ones(2)),
             ValueError, "broadcast"),
            ("string column", lambda: telva.star_places(tt, ["a", "b"], [1, 2]), TypeError, "ra"),
            ("None column", lambda: telva.star_places(tt, ra, None), TypeError, "dec"),
            ("object column", lambda: telva.star_places(tt, np.array([1.0, None]), [1, 2]),
             TypeError, "ra"),
            ("bool column", lambda: telva.star_places(tt, ra, np.ones(3, bool)), TypeError, "dec"),
            ("complex date", lambda: telva.star_places(1j, ra, dec), TypeError, "tt"),
            ("topocentric without site", lambda: telva.star_places(tt, ra, dec, kind="topocentric",
                                                                   deltat=69.0),
             ValueError, "site"),
            ("local without deltat", lambda: telva.body_places(tt, "Moon", kind="local",
                                                               site=SITES[0]),
             ValueError, "deltat"),
            ("unknown kind", lambda: telva.star_places(tt, ra, dec, kind="mean"), ValueError,
             "kind"),
            ("site not a Site", lambda: telva.star_places(tt, ra, dec, kind="local",
                                                          site=(1, 2, 3), deltat=0),
             TypeError, "Site"),
            ("errors word", lambda: telva.star_places(tt, ra, dec, errors="ignore"), ValueError,
             "errors"),
            ("negative threads", lambda: telva.star_places(tt, ra, dec, threads=-1), ValueError,
             "threads"),
            ("float threads", lambda: telva.star_places(tt, ra, dec, threads=2.0), TypeError,
             "threads"),
            ("body name", lambda: telva.body_places(tt, "Vulcan"), ValueError, "Vulcan"),
            ("body 0", lambda: telva.body_places(tt, 0), ValueError, "body"),
            ("body 12", lambda: telva.body_places(tt, 12), ValueError, "body"),
            ("the Earth", lambda: telva.body_places(tt, 3), ValueError, "Earth"),
            ("body bool", lambda: telva.body_places(tt, True), TypeError, "body"),
            ("body float", lambda: telva.body_places(tt, 11.0), TypeError, "body"),
            ("ephemeris not one", lambda: telva.body_places(tt, "Sun", ephemeris="x"),
             TypeError, "ephemeris"),
            ("horizon refraction", lambda: telva.horizon(tt, 69, SITES[0], ra, dec,
                                                         refraction="yes"),
             ValueError, "refraction"),
            ("horizon site", lambda: telva.horizon(tt, 69, None, ra, dec), TypeError, "site"),
            ("site latitude", lambda: telva.Site(91.0, 0.0), ValueError, "lat"),
            ("site text", lambda: telva.Site("51", 0.0), TypeError, "lat"),
        ]
        for what, call, exc, word in cases:
            with self.assertRaises(exc, msg=what) as caught:
                call()
            self.assertIn(word, str(caught.exception), what)


class Ephemerides(unittest.TestCase):
    def test_span_and_default(self):
        self.assertEqual((EPH.start, EPH.end), (2436912.5, 2473488.5))
        self.assertEqual(EPH.path, EPHEMERIS)

    def test_missing_and_unusable_files(self):
        with self.assertRaises(telva.EphemerisError) as caught:
            telva.Ephemeris("/nonexistent/de405.bin")
        self.assertIsInstance(caught.exception, OSError)
        self.assertEqual(caught.exception.errno, errno.ENOENT)
        self.assertIn("/nonexistent/de405.bin", str(caught.exception))
        with tempfile.NamedTemporaryFile(suffix=".bin") as f:
            f.write(b"not an ephemeris" * 10)
            f.flush()
            with self.assertRaises(telva.EphemerisError) as caught:
                telva.Ephemeris(f.name)
            self.assertIn("not an ephemeris file", str(caught.exception))

    def test_range_error_names_the_first_date_and_the_span(self):
        tt = np.array([2455000.5, 2480000.5, 2430000.5, 2456000.5])
        for call in (lambda **k: telva.star_places(tt, 1.0, 2.0, ephemeris=EPH, **k),
                     lambda **k: telva.body_places(tt, "Mars", ephemeris=EPH, **k)):
            with self.assertRaises(telva.EphemerisRangeError) as caught:
                call()
            self.assertIsInstance(caught.exception, ValueError)
            message = str(caught.exception)
            for words in ("2480000.5", "element 1", "1 more", "2436912.5", "2473488.5"):
                self.assertIn(words, message)

    def test_nan_errors_mask_exactly_the_dates_outside(self):
        tt = np.concatenate([EPH.start + np.array([-40.0, -1.0, 1.0, 10.0]),
                             EPH.end + np.array([-10.0, -1.0, 1.0, 50.0]), [np.nan]])
        outside = np.array([1, 1, 0, 0, 0, 0, 1, 1, 1], bool)
        inside_only = tt[~outside]
        ra, dec = telva.star_places(tt, 3.0, 30.0, errors="nan", ephemeris=EPH)
        ra_in, dec_in = telva.star_places(inside_only, 3.0, 30.0, ephemeris=EPH)
        np.testing.assert_array_equal(np.isnan(ra), outside)
        np.testing.assert_array_equal(np.isnan(dec), outside)
        self.assertEqual(ra[~outside].tobytes(), ra_in.tobytes())
        out = telva.body_places(tt, "Moon", errors="nan", ephemeris=EPH)
        for a in out:
            np.testing.assert_array_equal(np.isnan(a), outside)


class QuietFailures(unittest.TestCase):
    """Inputs that once failed quietly or as the wrong error."""

    def test_a_column_beyond_the_address_range_is_an_overflow_error(self):
        # Three elements whose stride spans more bytes than a process has: the batch refuses
        # the call before reading (TELVA_BATCH_TOO_MANY), and the outputs are never returned.
        far = np.lib.stride_tricks.as_strided(np.array([1.0]), shape=(3,), strides=(2 ** 62,))
        site = SITES[0]
        calls = [
            ("star ra", lambda: telva.star_places(2460310.5, far, np.zeros(3), ephemeris=EPH)),
            ("star dates", lambda: telva.star_places(far, 5.0, 10.0, ephemeris=EPH)),
            ("body dates", lambda: telva.body_places(far, "Moon", ephemeris=EPH)),
            ("horizon dec", lambda: telva.horizon(2460310.5, 69.0, site, np.zeros(3), far)),
        ]
        for what, call in calls:
            with self.assertRaisesRegex(OverflowError, r"n = 3\b", msg=what):
                call()

    def test_deltat_that_is_not_a_number_is_a_bad_argument(self):
        site = SITES[0]
        for bad in (np.nan, np.inf, [69.0, np.nan]):
            for errors in ("raise", "nan"):
                calls = [
                    ("star", lambda: telva.star_places(2460310.5, [5.0, 6.0], [10.0, 20.0],
                                                       kind="topocentric", site=site,
                                                       deltat=bad, errors=errors)),
                    ("body", lambda: telva.body_places([2460310.5, 2460311.5], "Moon",
                                                       kind="local", site=site, deltat=bad,
                                                       errors=errors)),
                    ("horizon", lambda: telva.horizon(2460310.5, bad, site, [5.0, 6.0], 10.0)),
                ]
                for what, call in calls:
                    with self.subTest(what=what, deltat=bad, errors=errors):
                        with self.assertRaises(ValueError) as caught:
                            call()
                        self.assertNotIsInstance(caught.exception, telva.EphemerisRangeError)
                        self.assertIn("deltat", str(caught.exception))

    def test_masked_elements_are_not_computed_and_come_out_masked(self):
        tt = np.ma.array([2460310.5, 2460311.5, 2460312.5, 2e7], mask=[0, 1, 0, 1])
        ra = np.ma.array([5.0, 6.0, 7.0, 8.0], mask=[0, 0, 1, 0])
        # Element 3 (masked) lies outside the ephemeris: it is not computed, so no error.
        got = telva.star_places(tt, ra, 10.0)
        mask = np.array([0, 1, 1, 1], bool)
        want = telva.star_places(tt.data[0], ra.data[0], 10.0)
        for g, w in zip(got, want):
            self.assertIsInstance(g, np.ma.MaskedArray)
            np.testing.assert_array_equal(np.ma.getmaskarray(g), mask)
            self.assertTrue(same(g.data[0], w))
            self.assertTrue(np.isnan(g.data[mask]).all())
        body = telva.body_places(tt, "Mars")
        want = telva.body_places(tt.data[[0, 2]], "Mars")
        for g, w in zip(body, want):
            np.testing.assert_array_equal(np.ma.getmaskarray(g), tt.mask)
            self.assertEqual(g.data[[0, 2]].tobytes(), w.tobytes())
        zd, az, _, _ = telva.horizon(2460310.5, np.ma.array([69.0, 69.0], mask=[1, 0]),
                                     SITES[0], 5.0, 10.0)
        np.testing.assert_array_equal(np.ma.getmaskarray(zd), [True, False])
        self.assertTrue(same(zd.data[1], telva.horizon(2460310.5, 69.0, SITES[0], 5.0, 10.0)[0]))
        # A masked array without a mask is an ordinary array.
        plain = telva.star_places(2460310.5, np.ma.array([5.0, 6.0]), 10.0)
        self.assertNotIsInstance(plain[0], np.ma.MaskedArray)

    def test_thread_counts_beyond_the_cores_use_the_cores(self):
        ra, dec, *_ = catalog(2000, seed=11)
        want = telva.star_places(2460310.5, ra, dec, threads=1)
        for threads in (2**31 - 1, 2**40, 100_000):
            got = telva.star_places(2460310.5, ra, dec, threads=threads)
            self.assertEqual(got[0].tobytes(), want[0].tobytes(), threads)

    def test_statuses_name_the_failure(self):
        # The batch's statuses reach Python as they are: an out-of-span date is the range
        # error of its element, whatever the other elements did.
        tt = np.array([2460310.5, EPH.end + 10.0, 2460311.5])
        with self.assertRaises(telva.EphemerisRangeError) as caught:
            telva.body_places(tt, "Sun", ephemeris=EPH)
        self.assertIn("element 1", str(caught.exception))
        ra, dec, dis = telva.body_places(tt, "Sun", ephemeris=EPH, errors="nan")
        self.assertEqual(np.isnan(ra).tolist(), [False, True, False])
        for k in (0, 2):
            self.assertTrue(same(ra[k], fresh_body("apparent", tt[k], 10)[0]))


def _masked(values, mask):
    return np.ma.masked_array(np.asarray(values, dtype=np.float64), mask=mask)


def _leap_day_datetime64():
    # A datetime64 counts no leap seconds: its fields are the UTC calendar fields, so each
    # instant is the one of the same ISO-8601 text, on the day that ends with a leap second too.
    texts = ["2016-12-31T00:00:00", "2016-12-31T12:00:00", "2016-12-31T23:59:59",
             "2016-12-31T23:59:59.750", "2017-01-01T00:00:00", "1600-02-29T01:02:03.25"]
    got = telva.Time(np.array(texts, dtype="datetime64[ms]"))
    return list(got.iso()), [telva.Time.utc(t + "Z").iso() for t in texts], \
        bool(np.array_equal(got.tt, telva.utc_to_tt([t + "Z" for t in texts])))


def _masked_time_places():
    t = telva.Time(_masked([2460310.5, np.nan, 2460311.5], [0, 1, 0]))
    ra, _ = telva.star_places(t, 5.0, 10.0, ephemeris=EPH)
    _, _, dis = telva.body_places(t, "Moon", ephemeris=EPH)
    want = telva.star_places(2460311.5, 5.0, 10.0, ephemeris=EPH)[0]
    return (np.ma.getmaskarray(t.tt).tolist(), np.ma.getmaskarray(ra).tolist(),
            np.ma.getmaskarray(dis).tolist(), same(ra[2], want), list(t.iso())[1] is np.ma.masked)


def _masked_catalog_places():
    # The masked row would be refused (RA 400 degrees) if it were looked at.
    cat = telva.Catalog(_masked([10.0, 400.0, 20.0], [0, 1, 0]), [1.0, 2.0, 3.0])
    ra, _ = telva.star_places(2460310.5, cat, ephemeris=EPH)
    return cat.valid.tolist(), np.ma.getmaskarray(ra).tolist(), bool(np.isnan(ra.data[1]))


def _raises(call):
    try:
        call()
    except Exception as e:  # the row names the class and the text it expects
        return type(e).__name__, str(e)
    return None


class HostileArguments(unittest.TestCase):
    """Arguments that once gave a wrong answer or the wrong error: one row each, each call
    under a time limit.  A row is (what, call, expected): the call's result must equal
    expected, or for an expected ("raises", class name, text) raise that class with the text
    in its message."""

    LIMIT = 60  # seconds per row

    ROWS = [
        # A datetime64 on a day that ends with a leap second: 23:59:59 was 23:59:60, noon
        # 12:00:00.5; a scalar gave a one-element array.
        ("datetime64 23:59:59 of a leap-second day",
         lambda: telva.Time(np.datetime64("2016-12-31T23:59:59")).iso(), "2016-12-31T23:59:59.000Z"),
        ("datetime64 noon of a leap-second day",
         lambda: telva.Time.utc(np.datetime64("2016-12-31T12:00:00")).iso(), "2016-12-31T12:00:00.000Z"),
        ("datetime64 scalar is a scalar Time",
         lambda: (telva.Time(np.datetime64("2016-12-31T23:59:59")).shape,
                  type(telva.Time(np.datetime64("2016-12-31T23:59:59")).tt)), ((), float)),
        # ... and a date outside the nanosecond range of 1678-2262 wrapped (1000 was 2169).
        ("datetime64 of the year 1000", lambda: telva.Time(np.datetime64("1000-01-01")).iso(digits=0),
         "1000-01-01T00:00:00Z"),
        ("datetime64 array across the leap second",
         lambda: _leap_day_datetime64()[0] == _leap_day_datetime64()[1] and _leap_day_datetime64()[2], True),
        # Masks: a masked instant or catalog row got a place, Catalog.valid was True.
        ("masked Time through star_places and body_places", _masked_time_places,
         ([False, True, False], [False, True, False], [False, True, False], True, True)),
        ("masked Catalog row", _masked_catalog_places, ([True, False, True], [False, True, False], True)),
        ("masked calendar field", lambda: list(telva.Time.utc(
            2016, 12, 31, 23, 59, _masked([59.0, 60.0, 99.0], [0, 0, 1])).iso(digits=0)),
         ["2016-12-31T23:59:59Z", "2016-12-31T23:59:60Z", np.ma.masked]),
        ("masked dates of the civil functions", lambda: [
            np.ma.getmaskarray(f(np.ma.array(v, mask=[0, 1], dtype=object))).tolist() for f, v in (
                (telva.utc_jd, ["2017-01-01T00:00Z", "junk"]), (telva.utc_to_tt, ["2017-01-01T00:00Z", "junk"]),
                (telva.tt_to_utc, [2457754.5, np.nan]), (telva.delta_t, [2457754.5, np.nan]))],
         [[False, True]] * 4),
        ("masked places and instants beside a place", lambda: [np.ma.getmaskarray(r).tolist() for r in (
            telva.altaz(telva.Time(_masked([2460310.5, np.nan], [0, 1])), SITES[0], 5.0, 10.0)[0],
            telva.altaz(2460310.5, SITES[0], _masked([5.0, 9e9], [0, 1]), 10.0, deltat=69.0)[0],
            telva.separation(_masked([1.0, 2.0], [0, 1]), 0.0, 0.0, 0.0),
            telva.elongation(telva.Time(_masked([2460310.5, np.nan], [0, 1])), "Moon"),
            telva.galactic(_masked([1.0, 2.0], [0, 1]), 0.0)[0],
            telva.vectors(_masked([1.0, 2.0], [0, 1]), 0.0)[:, 0])],
         [[False, True]] * 6),
        # A 0-d array as ra: "len() of unsized object".
        ("0-d ra", lambda: same(telva.star_places(2460310.5, np.array(1.0), 2.0, ephemeris=EPH)[0],
                                telva.star_places(2460310.5, 1.0, 2.0, ephemeris=EPH)[0]), True),
        # RA of 200 h (degrees given as hours) was placed at 8.02 h; a declination of 100 too.
        ("ra 200 h refused", lambda: _raises(lambda: telva.star_places(2460310.5, [1.0, 200.0], 2.0, ephemeris=EPH)),
         ("raises", "ValueError", "star element 1: ra 200.0 h lies outside [-24, 24] hours")),
        ("dec 100 deg refused", lambda: _raises(lambda: telva.star_places(2460310.5, 1.0, 100.0, ephemeris=EPH)),
         ("raises", "ValueError", "dec 100.0 deg lies outside [-90, 90] degrees")),
        ("ra 200 h of a star's events refused", lambda: _raises(lambda: telva.events(
            (200.0, 10.0), SITES[0], "2024-01-01T00:00Z", "2024-01-02T00:00Z", ephemeris=EPH)),
         ("raises", "ValueError", "a star's ra 200.0 h lies outside [-24, 24] hours")),
        ("ra 200 h NaN with errors='nan'", lambda: np.isnan(telva.star_places(
            2460310.5, [1.0, 200.0, -6.62834754351097e-05], 2.0, errors="nan", ephemeris=EPH)[0]).tolist(),
         [False, True, False]),
        # Before -4900 March 1 the calendar printed -4900-02-30 and -4999--5--27, and
        # Time.datetime failed with "too many values to unpack".
        ("utc_iso of the day before -4900 March 1", lambda: telva.utc_iso(-68570.5), "-4900-02-28T00:00:00.000Z"),
        ("utc_iso of -5000 June 2", lambda: telva.utc_iso(-105000.3), "-5000-06-02T04:48:00.000Z"),
        ("text before -4800 reads back", lambda: telva.utc_jd(telva.utc_iso(-105000.25)), -105000.25),
        ("Time.iso of -5000 June 2", lambda: telva.Time.utc(-105000.3).iso(), "-5000-06-02T04:48:00.000Z"),
        ("Time.datetime of -5000", lambda: _raises(lambda: telva.Time.utc(-105000.3).datetime()),
         ("raises", "ValueError", "-5000-06-02T04:48:00.0000Z: a datetime holds the years 1-9999 only")),
        ("utc_iso beyond a short year", lambda: _raises(lambda: telva.utc_iso(2e7)),
         ("raises", "ValueError", "in the years -32768 to 32767")),
    ]

    def test_rows(self):
        import signal
        import warnings

        def expired(signum, frame):
            raise TimeoutError(f"still running after {self.LIMIT} s")

        previous = signal.signal(signal.SIGALRM, expired)
        try:
            for what, call, expected in self.ROWS:
                with self.subTest(what=what):
                    signal.alarm(self.LIMIT)
                    try:
                        with warnings.catch_warnings():
                            warnings.simplefilter("ignore", telva.CivilTimeWarning)  # dates before 1961
                            got = call()
                    finally:
                        signal.alarm(0)
                    if isinstance(expected, tuple) and expected[:1] == ("raises",):
                        self.assertIsNotNone(got, f"{what}: nothing raised")
                        self.assertEqual(got[0], expected[1], f"{what}: {got}")
                        self.assertIn(expected[2], got[1], what)
                    else:
                        self.assertEqual(got, expected, what)
        finally:
            signal.signal(signal.SIGALRM, previous)


class Resources(unittest.TestCase):
    def test_memory_is_the_outputs(self):
        n = 1_000_000
        ra, dec, *_ = catalog(n, seed=7)
        telva.star_places(2458000.5, ra[:10], dec[:10], ephemeris=EPH)  # warm
        tracemalloc.start()
        try:
            out = telva.star_places(2458000.5, ra, dec, 0.0, 0.0, 0.1, 0.0, ephemeris=EPH)
            _, peak = tracemalloc.get_traced_memory()
        finally:
            tracemalloc.stop()
        outputs = 2 * n * 8
        self.assertEqual(out[0].nbytes + out[1].nbytes, outputs)
        # The places and the batch's statuses (a 16-bit status per element, read and dropped
        # by the call); no copy of an input.
        statuses = n * 2
        self.assertLess(peak, outputs + statuses + 1_000_000,
                        f"peak {peak} bytes for {outputs} of outputs and {statuses} of statuses")

    def test_interpreter_lock_released_while_computing(self):
        ra, dec, *_ = catalog(2_000_000, seed=8)
        span = {}
        ticks = []

        def work():
            span["start"] = time.perf_counter()
            telva.star_places(2458000.5, ra, dec, ephemeris=EPH, threads=1)
            span["end"] = time.perf_counter()

        worker = threading.Thread(target=work)
        worker.start()
        while worker.is_alive():
            ticks.append(time.perf_counter())
        worker.join()
        start, end = span["start"], span["end"]
        quarter = (end - start) / 4
        during = [t for t in ticks if start + quarter < t < end - quarter]
        self.assertGreater(len(during), 100, f"{len(during)} ticks in {end - start:.3f} s")

    def test_threads_share_one_ephemeris(self):
        # threads=0 in calls at once: they share the cores (the later ones take what the
        # earlier leave), the bytes stay those of one thread.
        cols = catalog(60000, seed=9)
        want = telva.star_places(2457000.5, *cols, ephemeris=EPH, threads=1)
        for threads in (2, 0):
            results = [None] * 6

            def work(k):
                results[k] = telva.star_places(2457000.5, *cols, ephemeris=EPH, threads=threads)

            workers = [threading.Thread(target=work, args=(k,)) for k in range(6)]
            for w in workers:
                w.start()
            for w in workers:
                w.join()
            for r in results:
                self.assertEqual(r[0].tobytes(), want[0].tobytes(), threads)
                self.assertEqual(r[1].tobytes(), want[1].tobytes(), threads)


def _child_places(tt):
    ra, dec, dis = telva.body_places(np.asarray(tt), "Moon", ephemeris=EPH, threads=2)
    return ra.tobytes() + dec.tobytes() + dis.tobytes()


class ForkedProcesses(unittest.TestCase):
    def test_children_after_a_parent_batch(self):
        tt = [2458000.5 + k / 24.0 for k in range(200)]
        want = _child_places(tt)  # the parent's threads and ephemeris exist before the fork
        with multiprocessing.get_context("fork").Pool(3) as pool:
            got = pool.map(_child_places, [tt] * 6)
        for g in got:
            self.assertEqual(g, want)


if __name__ == "__main__":
    unittest.main()
