"""Horizon coordinates, observed places and events beside pyerfa, PyEphem and Skyfield, in one run.

1. telva.horizon: 100,000 places at one date and site on one thread, without refraction and
   with the site's weather, against erfa.atioq on the same places (its context from
   erfa.apco13 once, outside the timing; atioq always refracts).
2. Observed places: telva.star_places(kind="topocentric") then telva.horizon(refraction="site")
   against erfa.apco13 + erfa.atciq + erfa.atioq on the same 100,000 stars, one thread.
3. Sunrise and sunset over a year at a site: telva.events against PyEphem (next_rising and
   next_setting day by day) and Skyfield (almanac.find_discrete with sunrise_sunset on a DE405
   kernel written from the bundled ephemeris, as bench_arrays.py does).
4. Rising and setting of 1,000 stars over one day: telva.events star by star, and the C
   library's rise_transit_set_stars_r on the whole catalog in one call (one thread and all),
   against PyEphem's next_rising and next_setting of a FixedBody.

Each timing is the best of --repeat runs; the ratios (ours / anchor, below 1 = faster) are
what to read, the machine being shared.

    PYTHONPATH=build/python3 /usr/bin/python3 bench/bench_observed.py
"""
import argparse
import math
import os
import sys
import tempfile
import time
import warnings

import numpy as np

import telva

TT = 2460676.5 + 0.3  # 2025 January 1, 7h12 TT
DELTAT = 69.2         # TT - UT1, seconds
DUT1 = 0.0            # UT1 - UTC for erfa.apco13 (the places differ by it; the speed does not)
SITE = telva.Site(lat=-24.6272, lon=-70.4042, height=2635.0, temperature=12.0, pressure=740.0)
PLACES = 100_000
STARS = 1_000


def best(fn, repeat):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def row(label, seconds, count, unit, anchor=None):
    per = seconds / count * 1e9 if unit == "ns" else seconds / count * 1e6
    ratio = f"{per / anchor:7.3f}" if anchor else "  1.000"
    print(f"  {label:<58} {per:10.1f} {unit}/{'place' if unit == 'ns' else 'event'}  {ratio}")
    return per


def utc_split():
    # The UTC of TT for erfa.apco13 (2025: TT - UTC = 69.184 s).
    return 2460676.5, 0.3 - 69.184 / 86400.0


def horizon_section(repeat):
    import erfa

    rng = np.random.default_rng(19)
    ra = rng.uniform(0.0, 24.0, PLACES)
    dec = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, PLACES)))
    astrom, _eo = erfa.apco13(*utc_split(), DUT1, math.radians(SITE.lon), math.radians(SITE.lat),
                              SITE.height, 0.0, 0.0, SITE.pressure, SITE.temperature, 0.5, 0.55)
    ri, di = np.radians(ra * 15.0), np.radians(dec)
    print(f"1. Horizon coordinates, {PLACES:,} places at one date and site, one thread "
          f"(best of {repeat})")
    anchor = row("erfa.atioq (context from apco13)", best(lambda: erfa.atioq(ri, di, astrom), repeat),
                 PLACES, "ns")
    for refraction in (None, "standard", "site"):
        t = best(lambda: telva.horizon(TT, DELTAT, SITE, ra, dec, refraction=refraction, threads=1),
                 repeat)
        row(f"telva.horizon refraction={refraction}", t, PLACES, "ns", anchor)


def observed_section(repeat):
    import erfa

    rng = np.random.default_rng(2025)
    ra = rng.uniform(0.0, 24.0, PLACES)
    dec = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, PLACES)))
    pm_ra = rng.normal(0.0, 2.0, PLACES)      # s/cy
    pm_dec = rng.normal(0.0, 20.0, PLACES)    # "/cy
    parallax = rng.uniform(0.001, 0.05, PLACES)
    rv = rng.normal(0.0, 30.0, PLACES)
    rc, dc = np.radians(ra * 15.0), np.radians(dec)
    pr = np.radians(pm_ra * 15.0 / 100.0 / 3600.0)
    pd = np.radians(pm_dec / 100.0 / 3600.0)
    utc1, utc2 = utc_split()

    def pyerfa():
        astrom, _eo = erfa.apco13(utc1, utc2, DUT1, math.radians(SITE.lon), math.radians(SITE.lat),
                                  SITE.height, 0.0, 0.0, SITE.pressure, SITE.temperature, 0.5, 0.55)
        ri, di = erfa.atciq(rc, dc, pr, pd, parallax, rv, astrom)
        return erfa.atioq(ri, di, astrom)

    def ours():
        tra, tdec = telva.star_places(TT, ra, dec, pm_ra, pm_dec, parallax, rv, kind="topocentric",
                                      site=SITE, deltat=DELTAT, threads=1)
        return telva.horizon(TT, DELTAT, SITE, tra, tdec, refraction="site", threads=1)

    print(f"2. Observed places (topocentric + horizon with refraction), {PLACES:,} stars, one thread")
    anchor = row("erfa.apco13 + atciq + atioq", best(pyerfa, repeat), PLACES, "ns")
    row("telva.star_places(topocentric) + telva.horizon(site)", best(ours, repeat), PLACES, "ns",
        anchor)


def pyephem_observer(ephem):
    obs = ephem.Observer()
    obs.lat, obs.lon = str(SITE.lat), str(SITE.lon)
    obs.elevation = SITE.height
    # No refraction model; the horizon at -34' and the upper limb (PyEphem's default for
    # rising) give our standard altitudes: -0.8333 degrees for the Sun, -0.5667 for stars.
    obs.pressure = 0.0
    obs.horizon = "-0:34"
    return obs


def sun_section(repeat, kernel):
    import ephem

    days = 365
    start, end = "2025-01-01T00:00", "2026-01-01T00:00"
    print(f"3. Sunrise and sunset over a year ({days} days) at lat {SITE.lat}")
    sun = ephem.Sun()

    def pyephem_year():
        obs = pyephem_observer(ephem)
        found = 0
        for d in range(days):
            obs.date = ephem.Date("2025/1/1") + d
            obs.next_rising(sun)
            obs.date = ephem.Date("2025/1/1") + d
            obs.next_setting(sun)
            found += 2
        return found

    n_pe = pyephem_year()
    anchor = row("PyEphem next_rising + next_setting", best(pyephem_year, repeat), n_pe, "us")
    ours = telva.events("sun", SITE, start, end, transits=False)
    t = best(lambda: telva.events("sun", SITE, start, end, transits=False), repeat)
    per_ours = row("telva.events('sun', transits=False)", t, len(ours), "us", anchor)

    try:
        from skyfield import almanac
        from skyfield.api import load, wgs84
    except ImportError as e:
        print(f"  Skyfield: not measured ({e})")
        return
    eph = load(kernel)
    ts = load.timescale()
    t0, t1 = ts.utc(2025, 1, 1), ts.utc(2026, 1, 1)
    where = wgs84.latlon(SITE.lat, SITE.lon, SITE.height)
    f = almanac.sunrise_sunset(eph, where)
    times, _ = almanac.find_discrete(t0, t1, f)
    t = best(lambda: almanac.find_discrete(t0, t1, almanac.sunrise_sunset(eph, where)), 1)
    sky = row("Skyfield almanac.find_discrete(sunrise_sunset) (one run)", t, len(times), "us", anchor)
    print(f"  telva.events / Skyfield {per_ours / sky:.3f}   ({len(ours)} events ours, "
          f"{len(times)} Skyfield's, {n_pe} PyEphem's)")


def stars_section(repeat):
    import ephem

    rng = np.random.default_rng(7)
    ra = rng.uniform(0.0, 24.0, STARS)
    dec = rng.uniform(-60.0, 60.0, STARS)  # every one rises and sets at lat -24.6
    print(f"4. Rising and setting of {STARS:,} stars over one day")
    bodies = []
    for r, d in zip(ra, dec):
        b = ephem.FixedBody()
        b._ra, b._dec, b._epoch = math.radians(r * 15.0), math.radians(d), ephem.J2000
        bodies.append(b)

    def pyephem_stars():
        obs = pyephem_observer(ephem)
        for b in bodies:
            obs.date = "2025/1/1"
            obs.next_rising(b)
            obs.date = "2025/1/1"
            obs.next_setting(b)
        return 2 * len(bodies)

    n_pe = pyephem_stars()
    anchor = row("PyEphem next_rising + next_setting", best(pyephem_stars, repeat), n_pe, "us")

    def ours():
        found = 0
        for r, d in zip(ra, dec):
            found += len(telva.events((r, d), SITE, "2025-01-01T00:00", "2025-01-02T00:00",
                                      transits=False))
        return found

    n = ours()
    row("telva.events(star, transits=False), star by star", best(ours, repeat), n, "us", anchor)

    # The whole catalog in one call of the C library (rise_transit_set_stars_r, through
    # ctypes: the Python package has no binding of it yet).
    lib = c_library()
    if lib is None or not hasattr(lib, "rise_transit_set_stars_r"):
        print("  rise_transit_set_stars_r: not measured (no libtelvac.so with it beside the package)")
        return
    import ctypes

    class CatEntry(ctypes.Structure):
        _fields_ = [("catalog", ctypes.c_char * 4), ("starname", ctypes.c_char * 51),
                    ("starnumber", ctypes.c_long), ("ra", ctypes.c_double), ("dec", ctypes.c_double),
                    ("promora", ctypes.c_double), ("promodec", ctypes.c_double),
                    ("parallax", ctypes.c_double), ("radialvelocity", ctypes.c_double)]

    class SiteInfo(ctypes.Structure):
        _fields_ = [(f, ctypes.c_double) for f in ("latitude", "longitude", "height", "temperature",
                                                   "pressure")]

    class Event(ctypes.Structure):
        _fields_ = [("kind", ctypes.c_short), ("jd_utc", ctypes.c_double), ("altitude", ctypes.c_double),
                    ("azimuth", ctypes.c_double)]

    lib.telva_context_new.restype = ctypes.c_void_p
    lib.telva_context_new.argtypes = [ctypes.c_char_p]
    lib.telva_context_free.argtypes = [ctypes.c_void_p]
    f = lib.rise_transit_set_stars_r
    f.restype = ctypes.c_long
    f.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(CatEntry), ctypes.POINTER(SiteInfo),
                  ctypes.c_double, ctypes.c_double, ctypes.c_short, ctypes.POINTER(Event), ctypes.c_int,
                  ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_short),
                  ctypes.POINTER(ctypes.c_short), ctypes.c_int]
    entries = (CatEntry * STARS)()
    for e, r, d in zip(entries, ra, dec):
        e.catalog, e.starname, e.ra, e.dec = b"BEN", b"star", float(r), float(d)
    where = SiteInfo(SITE.lat, SITE.lon, SITE.height, SITE.temperature, SITE.pressure)
    capacity = 8
    events = (Event * (STARS * capacity))()
    counts = (ctypes.c_int * STARS)()
    status = (ctypes.c_short * STARS)()
    ctx = lib.telva_context_new(telva.Ephemeris().path.encode())
    try:
        for threads in (1, 0):
            def catalog():
                f(ctx, STARS, entries, ctypes.byref(where), 2460676.5, 2460677.5, 1, events, capacity,
                  counts, None, status, threads)
            catalog()
            found = sum(counts)
            row(f"rise_transit_set_stars_r, one call, threads={threads}", best(catalog, repeat), found,
                "us", anchor)
    finally:
        lib.telva_context_free(ctx)


def c_library():
    import ctypes

    here = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(telva.__file__))))
    path = os.path.join(here, "libtelvac.so")
    return ctypes.CDLL(path) if os.path.exists(path) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--kernel", help="a DE405 SPK kernel for Skyfield")
    args = parser.parse_args()
    warnings.simplefilter("ignore", telva.CivilTimeWarning)
    print(f"telva {telva.__file__}; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores "
          f"(a shared machine: indicative numbers)")
    horizon_section(args.repeat)
    observed_section(args.repeat)
    made = None
    kernel = args.kernel
    if kernel is None:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        from bench_arrays import write_spk

        made = tempfile.NamedTemporaryFile(suffix=".bsp", delete=False)
        made.close()
        write_spk(telva.Ephemeris().path, made.name)
        kernel = made.name
    try:
        sun_section(args.repeat, kernel)
    finally:
        if made is not None:
            os.unlink(made.name)
    stars_section(args.repeat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
