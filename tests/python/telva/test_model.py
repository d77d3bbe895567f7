"""The model= keyword of the telva package: model="iau2006" gives the library's modern-profile
places (telva_modern_star_place and telva_modern_body_place of libtelvac.so, through ctypes) bit
for bit, for every kind including the intermediate ones, in telva.star_places, telva.body_places
and telva.dask; the default stays the IAU 1976/1980 profile; the refusals.
Run with PYTHONPATH naming the build tree's python3 folder, TELVAC_LIBRARY the C library and
TELVAC_EPHEMERIS_BUILD_PATH the bundled file.
"""
import ctypes
import math
import os
import unittest

import numpy as np

import telva

EPHEMERIS = os.environ["TELVAC_EPHEMERIS_BUILD_PATH"]
LIBRARY = os.environ["TELVAC_LIBRARY"]
KINDS = ("astrometric", "virtual", "apparent", "topocentric", "local", "intermediate",
         "topo_intermediate")
SITE_KINDS = ("topocentric", "local", "topo_intermediate")
CODES = {k: i for i, k in enumerate(KINDS)}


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
lib.telva_context_new.restype, lib.telva_context_new.argtypes = _p, [ctypes.c_char_p]
lib.telva_modern_star_place.restype = ctypes.c_short
lib.telva_modern_star_place.argtypes = [_p, ctypes.c_int, _d, _d, _d, _p, _p, _pd, _pd, _pd]
lib.telva_modern_body_place.restype = ctypes.c_short
lib.telva_modern_body_place.argtypes = [_p, ctypes.c_int, _d, _d, _d, _p, _p, _p, _pd, _pd, _pd,
                                        _pd]
lib.telva_context_set_model.restype = ctypes.c_int
lib.telva_context_set_model.argtypes = [_p, ctypes.c_int]
lib.equ2hor_r.argtypes = [_p, _d, _d, _d, _d, _p, _d, _d, ctypes.c_short, _pd, _pd, _pd, _pd]
lib.telva_intermediate_hour_angle.restype = _d
lib.telva_intermediate_hour_angle.argtypes = [_d, _d, _d, _d, _d]
lib.make_cat_entry.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_long, _d, _d, _d, _d,
                               _d, _d, _p]
CTX = lib.telva_context_new(EPHEMERIS.encode())
SITE = telva.Site(-24.6272, -70.4042, 2635.0)
C_SITE = SiteInfo(SITE.lat, SITE.lon, SITE.height, SITE.temperature, SITE.pressure)
DELTAT = 69.2


def split(tjd):
    """The library's split of one TT date into two parts (split_date)."""
    whole = math.floor(tjd + 0.5) - 0.5
    return whole, tjd - whole


def modern_star(kind, tjd, star):
    e = CatEntry()
    lib.make_cat_entry(b"", b"", 0, *[float(v) for v in star], ctypes.byref(e))
    ra, dec = ctypes.c_double(), ctypes.c_double()
    st = lib.telva_modern_star_place(CTX, CODES[kind], *split(tjd), DELTAT, ctypes.byref(C_SITE),
                                     ctypes.byref(e), ctypes.byref(ra), ctypes.byref(dec), None)
    return ra.value, dec.value, st


def modern_body(kind, tjd, number):
    b = Body(0, number, b"body")
    ra, dec, dis = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
    st = lib.telva_modern_body_place(CTX, CODES[kind], *split(tjd), DELTAT, ctypes.byref(C_SITE),
                                     ctypes.byref(b), None, ctypes.byref(ra), ctypes.byref(dec),
                                     ctypes.byref(dis), None)
    return ra.value, dec.value, dis.value, st


def same(a, b):
    return np.float64(a).tobytes() == np.float64(b).tobytes()


rng = np.random.default_rng(7)
N = 40
RA = rng.uniform(0.0, 24.0, N)
DEC = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, N)))
PM_RA = rng.normal(0.0, 2.0, N)
PM_DEC = rng.normal(0.0, 20.0, N)
PARALLAX = rng.uniform(0.0, 0.3, N)
RV = rng.normal(0.0, 30.0, N)
DATES = np.array([2437000.25, 2451545.0, 2460676.625, 2473000.9])


class ModernPlaces(unittest.TestCase):
    def test_star_places_are_the_librarys_modern_places(self):
        for kind in KINDS:
            for tjd in DATES:
                ra, dec = telva.star_places(tjd, RA, DEC, PM_RA, PM_DEC, PARALLAX, RV, kind=kind,
                                            site=SITE, deltat=DELTAT, model="iau2006", threads=2)
                for i in range(N):
                    r, d, st = modern_star(kind, tjd, (RA[i], DEC[i], PM_RA[i], PM_DEC[i],
                                                       PARALLAX[i], RV[i]))
                    self.assertEqual(st, 0)
                    self.assertTrue(same(ra[i], r) and same(dec[i], d), (kind, tjd, i))

    def test_body_places_are_the_librarys_modern_places(self):
        for kind in KINDS:
            for body, number in (("Moon", 11), ("Mars", 4), ("Sun", 10)):
                ra, dec, dis = telva.body_places(DATES, body, kind=kind, site=SITE, deltat=DELTAT,
                                                 model="iau2006")
                for i, tjd in enumerate(DATES):
                    r, d, s, st = modern_body(kind, tjd, number)
                    self.assertEqual(st, 0)
                    self.assertTrue(same(ra[i], r) and same(dec[i], d) and same(dis[i], s),
                                    (kind, body, tjd))

    def test_the_default_profile_is_unchanged_and_the_profiles_differ_by_the_models(self):
        for kind in ("apparent", "topocentric"):
            a = telva.star_places(DATES[2], RA, DEC, kind=kind, site=SITE, deltat=DELTAT)
            b = telva.star_places(DATES[2], RA, DEC, kind=kind, site=SITE, deltat=DELTAT,
                                  model="iau1976")
            m = telva.star_places(DATES[2], RA, DEC, kind=kind, site=SITE, deltat=DELTAT,
                                  model="iau2006")
            self.assertEqual(a[0].tobytes() + a[1].tobytes(), b[0].tobytes() + b[1].tobytes())
            sep = np.hypot((m[0] - a[0]) * 15.0 * np.cos(np.radians(a[1])), m[1] - a[1]) * 3600e3
            self.assertTrue(np.all(sep > 1.0) and np.all(sep < 1000.0), sep)

    def test_the_intermediate_place_is_the_apparent_one_less_the_equation_of_the_origins(self):
        ra_t, dec_t = telva.star_places(DATES[1], RA, DEC, model="iau2006")
        ra_i, dec_i = telva.star_places(DATES[1], RA, DEC, kind="intermediate", model="iau2006")
        np.testing.assert_allclose(dec_i, dec_t, rtol=0, atol=1e-12)
        eo = np.remainder(ra_i - ra_t + 12.0, 24.0) - 12.0  # hours: the same for every star
        self.assertLess(np.ptp(eo) * 54000e3, 1e-6)  # mas
        self.assertGreater(abs(eo[0]) * 54000.0, 1e-3)  # arcseconds: EO is not nothing

    def test_the_hour_angle_of_the_intermediate_place(self):
        tjd = DATES[2]
        ra, dec = telva.star_places(tjd, RA, DEC, PM_RA, PM_DEC, PARALLAX, RV,
                                    kind="topo_intermediate", site=SITE, deltat=DELTAT,
                                    model="iau2006")
        ha = telva.intermediate_hour_angle(tjd, DELTAT, SITE, ra)
        for i in range(N):
            e = CatEntry()
            lib.make_cat_entry(b"", b"", 0, RA[i], DEC[i], PM_RA[i], PM_DEC[i], PARALLAX[i], RV[i], ctypes.byref(e))
            want = ctypes.c_double()
            r, d = ctypes.c_double(), ctypes.c_double()
            lib.telva_modern_star_place(CTX, CODES["topo_intermediate"], *split(tjd), DELTAT,
                                        ctypes.byref(C_SITE), ctypes.byref(e), ctypes.byref(r),
                                        ctypes.byref(d), ctypes.byref(want))
            # The date of one part against the split one: the same instant, roundings apart.
            self.assertAlmostEqual(ha[i], want.value, delta=1e-12)
            self.assertTrue(same(ha[i], lib.telva_intermediate_hour_angle(tjd, 0.0, DELTAT,
                                                                         SITE.lon, ra[i])))
        self.assertTrue(np.all(np.abs(ha) <= 12.0))

    def test_minor_bodies_take_the_model(self):
        vesta = telva.read_elements(telva.MINOR_BODIES)[0]
        old = telva.body_places(DATES[1:3], vesta)
        new = telva.body_places(DATES[1:3], vesta, model="iau2006")
        cirs = telva.body_places(DATES[1:3], vesta, kind="intermediate", model="iau2006")
        sep = np.hypot((new[0] - old[0]) * 15.0 * np.cos(np.radians(old[1])), new[1] - old[1]) * 3600e3
        self.assertTrue(np.all(sep > 1.0) and np.all(sep < 1000.0), sep)
        np.testing.assert_allclose(cirs[1], new[1], rtol=0, atol=1e-12)
        with self.assertRaisesRegex(ValueError, "needs model='iau2006'"):
            telva.body_places(DATES[1], vesta, kind="intermediate")

    def test_refusals(self):
        with self.assertRaisesRegex(ValueError, "model must be one of"):
            telva.star_places(DATES[0], RA, DEC, model="iau2000")
        with self.assertRaisesRegex(ValueError, "model must be one of"):
            telva.body_places(DATES, "Moon", model=None)
        with self.assertRaisesRegex(ValueError, "needs model='iau2006'"):
            telva.star_places(DATES[0], RA, DEC, kind="intermediate")
        with self.assertRaisesRegex(ValueError, "needs a site"):
            telva.star_places(DATES[0], RA, DEC, kind="topo_intermediate", model="iau2006")
        ra, dec = telva.star_places(2400000.5, RA[:2], DEC[:2], model="iau2006", errors="nan")
        self.assertTrue(np.isnan(ra).all() and np.isnan(dec).all())
        with self.assertRaises(telva.EphemerisRangeError):
            telva.body_places(2400000.5, "Moon", model="iau2006")


class HorizonAndEvents(unittest.TestCase):
    def test_horizon_is_equ2hor_r_of_a_modern_context(self):
        ctx = lib.telva_context_new(EPHEMERIS.encode())
        self.assertEqual(lib.telva_context_set_model(ctx, 1), 0)
        ra, dec = telva.star_places(DATES[2], RA, DEC, kind="topocentric", site=SITE,
                                    deltat=DELTAT, model="iau2006")
        for ref, name in ((0, None), (1, "standard")):
            zd, az, rar, decr = telva.horizon(DATES[2], DELTAT, SITE, ra, dec, refraction=name,
                                              xp=0.1, yp=0.3, model="iau2006")
            old = telva.horizon(DATES[2], DELTAT, SITE, ra, dec, refraction=name, xp=0.1, yp=0.3)
            for i in range(N):
                out = [ctypes.c_double() for _ in range(4)]
                lib.equ2hor_r(ctx, DATES[2], DELTAT, 0.1, 0.3, ctypes.byref(C_SITE), ra[i], dec[i],
                              ref, *[ctypes.byref(o) for o in out])
                self.assertTrue(all(same(a, o.value) for a, o in zip((zd[i], az[i], rar[i], decr[i]), out)))
            # The two profiles' sidereal times differ by a few mas at most.
            self.assertLess(np.max(np.abs(zd - old[0])) * 3600e3, 50.0)
            self.assertGreater(np.max(np.abs(zd - old[0])), 0.0)
        with self.assertRaisesRegex(ValueError, "model must be one of"):
            telva.horizon(DATES[2], DELTAT, SITE, ra, dec, model="new")

    def test_horizon_and_hour_angle_against_erfa(self):
        # ERFA's chain from the CIRS to the horizon (apio, then atioq without diurnal aberration,
        # which the topocentric places hold already, and without refraction) against the
        # horizon and hour angle of the profile: within its 1 microarcsecond.  Dates to the
        # file's ends, where the TIO locator s' reaches 19 and 28 microarcseconds.
        try:
            import erfa
        except ImportError:
            self.skipTest("no pyerfa")
        uas = math.radians(1.0 / 3600e6)
        xp, yp = 0.12, 0.31  # arcseconds
        elong, phi = math.radians(SITE.lon), math.radians(SITE.lat)
        worst = {"zd": 0.0, "az": 0.0, "ha": 0.0, "zd without s'": 0.0}
        for tjd in (2437000.25, 2451545.0, 2460676.625, 2473000.9):
            tt1, tt2 = split(tjd)
            theta = erfa.era00(tt1, tt2 - DELTAT / 86400.0)
            sp = erfa.sp00(tt1, tt2)
            eo = erfa.eo06a(tt1, tt2)
            ri = np.remainder(np.radians(RA * 15.0) + eo, 2.0 * math.pi)  # CIRS of true places
            di = np.radians(DEC)
            zd, az, _, _ = telva.horizon(tjd, DELTAT, SITE, RA, DEC, xp=xp, yp=yp, model="iau2006")
            ha = telva.intermediate_hour_angle(tjd, DELTAT, SITE, np.degrees(ri) / 15.0)
            for case, s, pm in (("place", sp, (xp, yp)), ("hour angle", sp, (0.0, 0.0)),
                                ("without s'", 0.0, (xp, yp))):
                astrom = erfa.apio(s, theta, elong, phi, SITE.height, math.radians(pm[0] / 3600.0),
                                   math.radians(pm[1] / 3600.0), 0.0, 0.0)
                astrom["diurab"] = 0.0
                aob, zob, hob, _, _ = erfa.atioq(ri, di, astrom)
                if case == "without s'":
                    worst["zd without s'"] = max(worst["zd without s'"],
                                                 np.max(np.abs(np.radians(zd) - zob)) / uas)
                elif case == "hour angle":
                    dh = np.remainder(np.radians(ha * 15.0) - hob + math.pi, 2.0 * math.pi) - math.pi
                    worst["ha"] = max(worst["ha"], np.max(np.abs(dh)) / uas)
                else:
                    da = np.remainder(np.radians(az) - aob + math.pi, 2.0 * math.pi) - math.pi
                    worst["zd"] = max(worst["zd"], np.max(np.abs(np.radians(zd) - zob)) / uas)
                    worst["az"] = max(worst["az"], np.max(np.abs(da * np.sin(zob))) / uas)
        self.assertLess(worst["zd"], 1.0, worst)
        self.assertLess(worst["az"], 1.0, worst)
        self.assertLess(worst["ha"], 1.0, worst)
        # The comparison sees s': ERFA's chain without it is tens of microarcseconds away.
        self.assertGreater(worst["zd without s'"], 10.0, worst)

    def test_altaz_takes_the_model(self):
        ra, dec = telva.star_places(DATES[2], RA, DEC, kind="topocentric", site=SITE,
                                    deltat=DELTAT, model="iau2006")
        for name in (None, "standard"):
            zd, az, _, _ = telva.horizon(DATES[2], DELTAT, SITE, ra, dec, refraction=name,
                                         model="iau2006")
            alt, azm = telva.altaz(DATES[2], SITE, ra, dec, refraction=name, deltat=DELTAT,
                                   model="iau2006")
            self.assertTrue(np.array_equal(alt, 90.0 - zd) and np.array_equal(azm, az))
            alt_old, _ = telva.altaz(DATES[2], SITE, ra, dec, refraction=name, deltat=DELTAT)
            self.assertGreater(np.max(np.abs(alt - alt_old)), 0.0)
        with self.assertRaisesRegex(ValueError, "model must be one of"):
            telva.altaz(DATES[2], SITE, ra, dec, deltat=DELTAT, model="iau2000")

    def test_events_of_the_modern_profile(self):
        start, end = "2025-03-01T00:00", "2025-03-04T00:00"
        old = telva.events("moon", SITE, start, end)
        new = telva.events("moon", SITE, start, end, model="iau2006")
        self.assertEqual([e.kind for e in old], [e.kind for e in new])
        self.assertGreater(len(new), 5)
        # The same events within the search's own tolerance (0.05 s) and the model difference.
        self.assertLess(max(abs(a.utc - b.utc) for a, b in zip(old, new)) * 86400.0, 0.2)
        with self.assertRaisesRegex(ValueError, "model must be one of"):
            telva.events("moon", SITE, start, end, model=2006)


class DaskPlaces(unittest.TestCase):
    def test_dask_takes_the_model(self):
        try:
            import dask
            import dask.dataframe as dd
            import pandas as pd
            import telva.dask as tdask
        except ImportError:
            self.skipTest("no dask")
        frame = dd.from_pandas(pd.DataFrame({"ra": RA, "dec": DEC, "pm_ra": PM_RA,
                                             "pm_dec": PM_DEC, "parallax": PARALLAX, "rv": RV}),
                               npartitions=3)
        with dask.config.set(scheduler="synchronous"):
            got = tdask.star_places(frame, DATES[3], kind="topo_intermediate", site=SITE,
                                    deltat=DELTAT, model="iau2006").compute()
            ra, dec, dis = tdask.body_places(dask.array.from_array(DATES, chunks=2), "Moon",
                                             kind="intermediate", model="iau2006")
            ra, dec = ra.compute(), dec.compute()
        want = telva.star_places(DATES[3], RA, DEC, PM_RA, PM_DEC, PARALLAX, RV,
                                 kind="topo_intermediate", site=SITE, deltat=DELTAT,
                                 model="iau2006")
        self.assertEqual(got["ra"].to_numpy().tobytes(), want[0].tobytes())
        self.assertEqual(got["dec"].to_numpy().tobytes(), want[1].tobytes())
        b = telva.body_places(DATES, "Moon", kind="intermediate", model="iau2006")
        self.assertEqual(ra.tobytes() + dec.tobytes(), b[0].tobytes() + b[1].tobytes())
        with self.assertRaisesRegex(ValueError, "needs model='iau2006'"):
            tdask.star_places(frame, DATES[0], kind="intermediate")


if __name__ == "__main__":
    unittest.main()
