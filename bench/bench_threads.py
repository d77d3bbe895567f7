"""The thread count of the batches, swept in one run.

For each batch size n the same call runs on threads = 1, 2, 4, 8, all cores (an explicit
count) and the default threads = 0; each time is printed with its ratio to threads = 1 of
the same n (below 1 = faster than one thread).  The default must never cost more than one
thread (ratio <= 1.1 at 1,000 stars) and must use the cores on large batches (<= 0.2 at
1,000,000 stars on a machine of 8 or more cores).

  stars    telva.star_places, apparent places at one date, n = 1e3 ... 1e7
           (erfa.atciq with its apci13 context on the same stars beside it, for scale)
  moon     telva.body_places of the Moon, topocentric, n dates a minute apart
  horizon  telva.horizon of n places at one date
  events   rise, transit and set of a catalog of n stars over one day (the C call
           rise_transit_set_stars_r of the build's libtelvac.so through ctypes)

Each timing is the best of several rounds (more for small n), the counts of a row run in
turn within each round.  The machine may be shared:
read the ratios within one run.

    PYTHONPATH=build/python3 /usr/bin/python3 bench/bench_threads.py [--max 1e7] [--only stars]
        [--library build/libtelvac.so]
"""
import argparse
import ctypes
import os
import random
import time

import numpy as np

import telva

TT = 2460676.5  # 2025 January 1, 0h TT
DELTAT = 69.2   # TT - UT1, seconds
SITE = telva.Site(lat=-24.6272, lon=-70.4042, height=2635.0)


def best_of_each(fns):
    """The best time of each function, the runs taken in turn (one of each, then again, each
    round in a new random order) so that a change of the machine's load, or what one
    run leaves in the caches, touches them all alike: at least 6 rounds and about 0.5 s of
    timing in all, at most 50 rounds."""
    times = [[] for _ in fns]
    shuffle = random.Random(len(fns))
    t_all = 0.0
    rounds = 0
    while rounds < 6 or (t_all < 0.5 and rounds < 50):
        order = list(range(len(fns)))
        shuffle.shuffle(order)  # no run always follows the same other run
        for k in order:
            fn = fns[k]
            t0 = time.perf_counter()
            fn()
            t = time.perf_counter() - t0
            times[k].append(t)
            t_all += t
        rounds += 1
    return [min(t) for t in times]


def catalog(n):
    rng = np.random.default_rng(2025)
    ra = rng.uniform(0.0, 24.0, n)
    dec = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n)))
    pm_ra = rng.normal(0.0, 2.0, n)      # s/cy
    pm_dec = rng.normal(0.0, 20.0, n)    # "/cy
    parallax = rng.uniform(0.001, 0.05, n)
    rv = rng.normal(0.0, 30.0, n)
    return ra, dec, pm_ra, pm_dec, parallax, rv


def counts():
    all_cores = telva.default_threads()
    return [(1, "1"), (2, "2"), (4, "4"), (8, "8"), (all_cores, f"all={all_cores}"), (0, "default")]


def sweep(title, sizes, unit, call, anchor=None):
    """call(n, threads) -> a function timing one batch; anchor(n) -> the same for the anchor."""
    labels = counts()
    head = "".join(f"{label:>17}" for _, label in labels)
    print(f"\n{title}: time per element in {unit}, (ratio to threads=1)")
    print(f"{'n':>10}{head}" + ("     anchor" if anchor else ""))
    worst = {}
    scale = 1e9 if unit == "ns" else 1e6
    for n in sizes:
        run = call(n)
        fns = [(lambda threads=threads: run(threads)) for threads, _ in labels]
        if anchor:
            fns.append(anchor(n))
        times = best_of_each(fns)
        one = times[0]
        row = [f"{t / n * scale:9.2f} ({t / one:4.2f})" for t in times[:len(labels)]]
        worst[n] = times[len(labels) - 1] / one  # the default, last of the counts
        line = f"{n:>10,}" + "".join(f"{c:>17}" for c in row)
        if anchor:
            line += f"  {times[-1] / n * scale:9.2f}"
        print(line, flush=True)
    return worst


def stars(sizes):
    full = catalog(max(sizes))

    def call(n):
        cols = [c[:n].copy() for c in full]
        return lambda threads: telva.star_places(TT, *cols, kind="apparent", threads=threads)

    anchor = None
    try:
        import erfa

        astrom, _ = erfa.apci13(TT, 0.0)

        def anchor(n):
            ra, dec, pm_ra, pm_dec, parallax, rv = (c[:n] for c in full)
            rc, dc = np.radians(ra * 15.0), np.radians(dec)
            pr = np.radians(pm_ra * 15.0 / 100.0 / 3600.0)
            pd = np.radians(pm_dec / 100.0 / 3600.0)
            return lambda: erfa.atciq(rc, dc, pr, pd, parallax, rv, astrom)
    except ImportError:
        pass
    return sweep("Star places, apparent, one date (anchor: erfa.atciq, ns/star)", sizes, "ns",
                 call, anchor)


def moon(sizes):
    def call(n):
        tjd = TT + np.arange(n) / 1440.0
        return lambda threads: telva.body_places(tjd, "moon", kind="topocentric", site=SITE,
                                                 deltat=DELTAT, threads=threads)

    return sweep("The Moon, topocentric, a date a minute", sizes, "us", call)


def horizon(sizes):
    full = catalog(max(sizes))

    def call(n):
        ra, dec = full[0][:n].copy(), full[1][:n].copy()
        return lambda threads: telva.horizon(TT, DELTAT, SITE, ra, dec, refraction="standard",
                                             threads=threads)

    return sweep("Horizon, one date, standard refraction", sizes, "ns", call)


class _CatEntry(ctypes.Structure):
    _fields_ = [("catalog", ctypes.c_char * 4), ("starname", ctypes.c_char * 51),
                ("starnumber", ctypes.c_long), ("ra", ctypes.c_double), ("dec", ctypes.c_double),
                ("promora", ctypes.c_double), ("promodec", ctypes.c_double),
                ("parallax", ctypes.c_double), ("radialvelocity", ctypes.c_double)]


class _SiteInfo(ctypes.Structure):
    _fields_ = [(name, ctypes.c_double)
                for name in ("latitude", "longitude", "height", "temperature", "pressure")]


class _Event(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_short), ("jd_utc", ctypes.c_double),
                ("altitude", ctypes.c_double), ("azimuth", ctypes.c_double)]


def events(sizes, library):
    """rise_transit_set_stars_r of the shared library through ctypes (the packages do not
    offer the catalog call yet)."""
    lib = ctypes.CDLL(library)
    lib.telva_context_new.restype = ctypes.c_void_p
    lib.telva_context_new.argtypes = [ctypes.c_char_p]
    lib.telva_context_free.argtypes = [ctypes.c_void_p]
    f = lib.rise_transit_set_stars_r
    f.restype = ctypes.c_long
    f.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_CatEntry),
                  ctypes.POINTER(_SiteInfo), ctypes.c_double, ctypes.c_double, ctypes.c_short,
                  ctypes.POINTER(_Event), ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                  ctypes.POINTER(ctypes.c_short), ctypes.POINTER(ctypes.c_short), ctypes.c_int]
    ctx = lib.telva_context_new(None)
    site = _SiteInfo(-24.6272, -70.4042, 2635.0, 10.0, 1010.0)
    ra, dec, pm_ra, pm_dec, parallax, rv = catalog(max(sizes))
    capacity = 8
    start = 2460676.5  # 2025 January 1, 0h UTC, one day
    options = 1 | 2    # rising and setting, transits

    def call(n):
        stars = (_CatEntry * n)()
        for i in range(n):
            stars[i] = _CatEntry(b"FK", b"", i, ra[i], dec[i], pm_ra[i], pm_dec[i], parallax[i],
                                 rv[i])
        out = (_Event * (n * capacity))()
        cnt = (ctypes.c_int * n)()
        always = (ctypes.c_short * n)()
        status = (ctypes.c_short * n)()

        def run(threads):
            if f(ctx, n, stars, ctypes.byref(site), start, start + 1.0, options, out, capacity,
                 cnt, always, status, threads) < 0:
                raise RuntimeError("rise_transit_set_stars_r refused the call")
        return run

    try:
        return sweep("Rise, transit and set of a catalog, one day (rise_transit_set_stars_r)",
                     sizes, "us", call)
    finally:
        lib.telva_context_free(ctx)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--max", type=float, default=1e7, help="largest star batch (default 1e7)")
    # The build's shared library beside the package's directory (build/python3/telva).
    here = os.path.dirname(os.path.dirname(os.path.abspath(telva.__file__)))
    p.add_argument("--library", default=os.path.join(os.path.dirname(here), "libtelvac.so"),
                   help="the shared library for the events sweep (default: the build's, "
                        "beside the package)")
    p.add_argument("--only", choices=["stars", "moon", "horizon", "events"], action="append")
    args = p.parse_args()
    top = int(args.max)
    only = set(args.only or ["stars", "moon", "horizon", "events"])
    print(f"cores: os.cpu_count() {os.cpu_count()}, affinity {len(os.sched_getaffinity(0))}, "
          f"telva.default_threads() {telva.default_threads()}; load average "
          f"{os.getloadavg()[0]:.1f}")
    verdict = {}
    if "stars" in only:
        sizes = [n for n in (1_000, 3_000, 10_000, 30_000, 100_000, 1_000_000, 10_000_000) if n <= top]
        verdict["stars"] = stars(sizes)
    if "horizon" in only:
        verdict["horizon"] = horizon([n for n in (100, 300, 1_000, 3_000, 10_000, 100_000, 1_000_000)
                                      if n <= top])
    if "moon" in only:
        verdict["moon"] = moon([n for n in (10, 30, 100, 300, 1_000, 10_000, 100_000) if n <= top])
    if "events" in only:
        verdict["events"] = events([n for n in (1, 4, 16, 64, 256, 1_000) if n <= top], args.library)
    print("\nthreads=0 against threads=1 (ratio), worst and at the targets:")
    for name, ratios in verdict.items():
        if ratios:
            print(f"  {name:<8} worst {max(ratios.values()):4.2f} (n = {max(ratios, key=ratios.get):,})"
                  + "".join(f"; n = {n:,}: {r:4.2f}" for n, r in ratios.items()
                            if n in (1_000, 1_000_000)))


if __name__ == "__main__":
    main()
