"""The telva package beside its anchors, in one run.

1. 1,000,000 stars at one date: telva.star_places(kind="apparent") on 1, 2, 4, 8 and all
   threads against erfa.atciq on the same stars (ERFA's context from erfa.apci13 once);
   astropy's ICRS -> TETE transform of fewer stars for reference.
2. The Moon every minute of a year (525,600 dates), apparent and topocentric:
   telva.body_places against Skyfield on a DE405 kernel, Skyfield's dates in chunks of
   20,000 so that its memory stays bounded (about 0.5 GB; the whole year at once would take
   some 12 GB).  With no DE405 SPK kernel at hand
   (--kernel), one is written from the bundled binary ephemeris (the same Chebyshev
   coefficients, as SPK type 2 segments) before the timing.

Each timing is the best of --repeat runs.  The machine may be shared: the numbers are
indicative, the ratios within one run are what to read.

    PYTHONPATH=build/python3 /usr/bin/python3 bench/bench_arrays.py [--kernel de405.bsp]
"""
import argparse
import os
import struct
import sys
import tempfile
import time

import numpy as np

import telva

STARS = 1_000_000
TT = 2460676.5  # 2025 January 1, 0h TT
DELTAT = 69.2   # TT - UT1, seconds
SITE = telva.Site(lat=-24.6272, lon=-70.4042, height=2635.0)
MINUTES = 525_600
SKYFIELD_CHUNK = 20_000  # dates per Skyfield call: about 0.5 GB at a time


def best(fn, repeat):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def catalog(n):
    rng = np.random.default_rng(2025)
    ra = rng.uniform(0.0, 24.0, n)
    dec = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n)))
    pm_ra = rng.normal(0.0, 2.0, n)      # s/cy
    pm_dec = rng.normal(0.0, 20.0, n)    # "/cy
    parallax = rng.uniform(0.001, 0.05, n)
    rv = rng.normal(0.0, 30.0, n)
    return ra, dec, pm_ra, pm_dec, parallax, rv


def stars_section(repeat):
    import erfa

    cols = catalog(STARS)
    ra, dec, pm_ra, pm_dec, parallax, rv = cols
    # The same stars in ERFA's units: radians, radians per Julian year (RA rate, not times
    # cos dec), arcseconds, km/s.  Converted outside the timing.
    rc = np.radians(ra * 15.0)
    dc = np.radians(dec)
    pr = np.radians(pm_ra * 15.0 / 100.0 / 3600.0)
    pd = np.radians(pm_dec / 100.0 / 3600.0)
    astrom, _ = erfa.apci13(TT, 0.0)

    t_erfa = best(lambda: erfa.atciq(rc, dc, pr, pd, parallax, rv, astrom), repeat)
    per_erfa = t_erfa / STARS * 1e9
    print(f"1,000,000 stars at one date (best of {repeat})")
    print(f"  erfa.atciq (apci13 context)                         {per_erfa:8.1f} ns/star  1.000")
    threads_all = telva.default_threads()
    one_thread = None
    for threads in (1, 2, 4, 8, 0):
        t = best(lambda: telva.star_places(TT, *cols, kind="apparent", threads=threads), repeat)
        one_thread = one_thread or t
        per = t / STARS * 1e9
        label = f"threads={threads}" + (f" (all: {threads_all})" if threads == 0 else "")
        print(f"  telva.star_places apparent {label:<18} {per:8.1f} ns/star  {per / per_erfa:5.3f}"
              f"   speed-up {one_thread / t:4.1f}")

    # astropy on fewer stars: its transform graph costs more per star.
    try:
        from astropy import units as u
        from astropy.coordinates import SkyCoord, TETE, ICRS
        from astropy.time import Time
        from astropy.utils import iers

        iers.conf.auto_download = False
        iers.conf.iers_degraded_accuracy = "warn"
        m = 100_000
        c = SkyCoord(ra=ra[:m] * 15.0 * u.deg, dec=dec[:m] * u.deg,
                     pm_ra_cosdec=pm_ra[:m] * 15.0 * np.cos(np.radians(dec[:m])) / 100.0 * 1000.0
                     * u.mas / u.yr,
                     pm_dec=pm_dec[:m] / 100.0 * 1000.0 * u.mas / u.yr,
                     distance=(1.0 / parallax[:m]) * u.pc, radial_velocity=rv[:m] * u.km / u.s,
                     frame=ICRS(), obstime=Time(2000.0, format="jyear", scale="tdb"))
        frame = TETE(obstime=Time(TT, format="jd", scale="tt"))
        t_astropy = best(lambda: c.transform_to(frame), 1)
        per = t_astropy / m * 1e9
        print(f"  astropy ICRS -> TETE ({m:,} stars)             {per:8.1f} ns/star  {per / per_erfa:5.2f}")
    except Exception as e:  # astropy is a reference only
        print(f"  astropy: not measured ({type(e).__name__}: {e})")
    print(f"  cores seen: os.cpu_count() {os.cpu_count()}, affinity "
          f"{len(os.sched_getaffinity(0))}, telva.default_threads() {threads_all}")


# --- a DE405 SPK kernel from the bundled binary ephemeris ----------------------------------

FTPSTR = b"FTPSTR:\r:\n:\r\n:\r\x00:\x81:\x10\xce:ENDFTP"
RECORD_DOUBLES = 1018
J2000 = 2451545.0


def read_binary_ephemeris(path):
    """(records array [k, 1018], item triples {item: (start, n, g)}, emrat)."""
    raw = np.fromfile(path, dtype="<f8")
    header = open(path, "rb").read(RECORD_DOUBLES * 8)
    off = 252 + 2400  # title and constant names
    off += 24  # ss
    off += 4  # ncon
    off += 8  # au
    (emrat,) = struct.unpack_from("<d", header, off)
    off += 8
    triples = struct.unpack_from("<36i", header, off)
    items = {i: triples[3 * i:3 * i + 3] for i in range(12)}
    records = raw.reshape(-1, RECORD_DOUBLES)[2:]
    return records, items, emrat


def spk_type2(records, item, scale=1.0):
    """The SPK type 2 array of one DE item: per granule MID, RADIUS, X, Y, Z coefficients."""
    start, n, g = item
    span = records[0, 1] - records[0, 0]
    step = span / g
    rows = []
    for rec in records:
        for j in range(g):
            beg = rec[0] + j * step
            c = rec[start - 1 + j * 3 * n:start - 1 + (j + 1) * 3 * n] * scale
            mid = (beg + step / 2.0 - J2000) * 86400.0
            rows.append(np.concatenate([[mid, step / 2.0 * 86400.0], c]))
    data = np.concatenate(rows)
    init = (records[0, 0] - J2000) * 86400.0
    return np.concatenate([data, [init, step * 86400.0, 2 + 3 * n, len(rows)]])


def write_spk(bin_path, out_path):
    from jplephem.daf import DAF

    records, items, emrat = read_binary_ephemeris(bin_path)
    # An empty DAF: the file record, one summary record and its name record.
    fr = struct.pack("<8sII60sIII8s603s28s297s", b"DAF/SPK ", 2, 6,
                     b"DE405 from telvac's bundled file".ljust(60), 2, 2, 385, b"LTL-IEEE",
                     b"\0" * 603, FTPSTR, b"\0" * 297)
    with open(out_path, "wb") as f:
        f.write(fr + struct.pack("<ddd", 0.0, 0.0, 0.0).ljust(1024, b"\0") + b" " * 1024)
    et0 = (records[0, 0] - J2000) * 86400.0
    et1 = (records[-1, 1] - J2000) * 86400.0
    moon = items[9]
    segments = [  # (target, centre, item, scale)
        (3, 0, items[2], 1.0),                         # Earth-Moon barycentre
        (301, 3, moon, emrat / (1.0 + emrat)),        # Moon about the barycentre
        (399, 3, moon, -1.0 / (1.0 + emrat)),         # Earth about the barycentre
        (10, 0, items[10], 1.0),                       # the Sun, a deflector
        (5, 0, items[4], 1.0),                         # Jupiter's barycentre, a deflector
        (6, 0, items[5], 1.0),                         # Saturn's barycentre, a deflector
    ]
    with open(out_path, "r+b") as f:
        daf = DAF(f)
        for target, centre, item, scale in segments:
            daf.add_array(f"DE405 {target} {centre}".encode(), (et0, et1, target, centre, 1, 2),
                          spk_type2(records, item, scale))


def moon_section(repeat, kernel):
    tt = TT + np.arange(MINUTES) / 1440.0
    print(f"The Moon every minute of a year ({MINUTES:,} dates; telva best of {repeat}, "
          f"Skyfield one run in chunks of {SKYFIELD_CHUNK:,} dates, for bounded memory)")
    t_app = {}
    for kind in ("apparent", "topocentric"):
        for threads in (1, 0):
            kw = dict(site=SITE, deltat=DELTAT) if kind == "topocentric" else {}
            t_app[kind, threads] = best(
                lambda: telva.body_places(tt, "Moon", kind=kind, threads=threads, **kw), repeat)
    try:
        from skyfield.api import load, wgs84
    except ImportError as e:
        print(f"  Skyfield: not measured ({e})")
        return
    made = None
    if kernel is None:
        made = tempfile.NamedTemporaryFile(suffix=".bsp", delete=False)
        made.close()
        t0 = time.perf_counter()
        write_spk(telva.Ephemeris().path, made.name)
        kernel = made.name
        print(f"  (kernel written from the bundled file in {time.perf_counter() - t0:.1f} s: "
              f"{os.path.getsize(kernel) / 1e6:.1f} MB)")
    try:
        eph = load(kernel)
        ts = load.timescale()
        earth, moon = eph[399], eph[301]
        observers = {"apparent": earth,
                     "topocentric": earth + wgs84.latlon(SITE.lat, SITE.lon, SITE.height)}
        for kind in ("apparent", "topocentric"):
            # A first short run loads and maps what Skyfield needs; it is not timed.
            observers[kind].at(ts.tt_jd(tt[:100])).observe(moon).apparent().radec("date")
            # A Time object keeps what it computed (TDB, UT1, the frame matrices): a new one
            # for each chunk and kind, so that each run pays for its own dates.  Skyfield
            # holds about 23 kB per date while it computes (some 12 GB for the whole year at
            # once), so its dates go in chunks of SKYFIELD_CHUNK: memory stays bounded, and
            # the time per date is the same as in one call.
            parts_ra, parts_dec = [], []
            t0 = time.perf_counter()
            for lo in range(0, MINUTES, SKYFIELD_CHUNK):
                t = ts.tt_jd(tt[lo:lo + SKYFIELD_CHUNK])
                r, d, _ = observers[kind].at(t).observe(moon).apparent().radec("date")
                parts_ra.append(r.radians)
                parts_dec.append(d.radians)
                del t, r, d
            t_sf = time.perf_counter() - t0
            ra_rad, dec_rad = np.concatenate(parts_ra), np.concatenate(parts_dec)
            ours = telva.body_places(tt, "Moon", kind=kind, site=SITE, deltat=DELTAT)
            sep = np.degrees(np.arccos(np.clip(
                np.sin(np.radians(ours[1])) * np.sin(dec_rad) +
                np.cos(np.radians(ours[1])) * np.cos(dec_rad) *
                np.cos(np.radians(ours[0] * 15.0) - ra_rad), -1, 1))) * 3600.0
            per_sf = t_sf / MINUTES * 1e9
            print(f"  Skyfield {kind:<12}                {per_sf:10.0f} ns/date   1.0000"
                  f"   (largest difference from telva {sep.max():.3f}\")")
            for threads in (1, 0):
                per = t_app[kind, threads] / MINUTES * 1e9
                print(f"  telva.body_places {kind:<12} threads={threads} {per:8.0f} ns/date  "
                      f"{per / per_sf:7.4f}")
    finally:
        if made is not None:
            os.unlink(made.name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--kernel", help="a DE405 SPK kernel for Skyfield")
    parser.add_argument("--skip-moon", action="store_true")
    args = parser.parse_args()
    print(f"telva {telva.__file__}; load average {os.getloadavg()[0]:.1f} on "
          f"{os.cpu_count()} cores (a shared machine: indicative numbers)")
    stars_section(args.repeat)
    if not args.skip_moon:
        moon_section(args.repeat, args.kernel)
    return 0


if __name__ == "__main__":
    sys.exit(main())
