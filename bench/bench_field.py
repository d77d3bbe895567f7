"""The field index at the catalogue's scale, with its anchor in the same run.

1. The build: the SYNTHETIC MPCORB catalogue of tests/minor/make_mpcorb.py (the real rows of
   kstars-data's asteroids.dat, then copies with mean anomaly, node and perihelion shifted:
   not real bodies), --rows of it (default all 1.4 million; a fraction says so), integrated,
   fitted and indexed over --days (30) from the rows' epoch on all cores: the seconds and the
   process's peak memory (resident set, from getrusage), the index's file size, its load.
2. The queries after loading: a 1-degree field at one epoch (the best of --repeat), and a
   night of 10,000 exposures (30 s each, 1 degree, pointings spread over the ecliptic band
   within one night of the window).
3. The anchor: on the real rows alone (7,099 asteroids), brute force -- body_places of every
   body at the epoch (telva.bodies_places, all cores), the bodies already integrated -- against
   the index's query of a 3-degree field of the same rows at opposition, and the sets compared.

The machine may be shared with other work: the ratios within one run are what to read.

    PYTHONPATH=build/python3 /usr/bin/python3 bench/bench_field.py [--rows N] [--days D]
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

import telva
import telva.field

HERE = os.path.dirname(os.path.abspath(__file__))
MAKER = os.path.join(HERE, "..", "tests", "minor", "make_mpcorb.py")
ASTEROIDS = "/usr/share/kstars/asteroids.dat"
EPOCH = 2459800.5  # the real rows' common epoch (2022-08-09), where the window starts


def peak_gb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0 ** 2


def best(fn, repeat):
    times, out = [], None
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), out


def ecliptic_pointings(n, rng):
    """n pointings (ra hours, dec degrees) within 15 degrees of the ecliptic."""
    lon = rng.uniform(0, 2 * np.pi, n)
    lat = np.radians(rng.uniform(-15, 15, n))
    eps = np.radians(23.4393)
    x = np.cos(lat) * np.cos(lon)
    y = np.cos(lat) * np.sin(lon) * np.cos(eps) - np.sin(lat) * np.sin(eps)
    z = np.cos(lat) * np.sin(lon) * np.sin(eps) + np.sin(lat) * np.cos(eps)
    return (np.degrees(np.arctan2(y, x)) / 15) % 24, np.degrees(np.arcsin(z))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rows", type=int, default=1400000)
    ap.add_argument("--days", type=float, default=30.0)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--catalogue", help="the synthetic file (made here when absent)")
    ap.add_argument("--threads", type=int, default=0)
    ap.add_argument("--keep-index", metavar="PATH", help="save the index built here (to query again with --index)")
    ap.add_argument("--index", metavar="PATH", help="query this saved index instead of building one")
    ap.add_argument("--dask", type=int, metavar="WORKERS",
                    help="also build on a local Dask cluster of this many worker processes and compare the files")
    args = ap.parse_args()
    site = telva.Site(19.8207, -155.4681, 4205.0)
    deltat = 69.2
    with tempfile.TemporaryDirectory() as tmp:
        path = args.catalogue or os.path.join(tmp, "synthetic-mpcorb.dat")
        if args.index:
            query(args, args.index, site, deltat)
            anchor(args, site, deltat)
            return
        if not os.path.exists(path):
            t0 = time.perf_counter()
            subprocess.run([sys.executable, MAKER, "shifted", path, str(args.rows)], check=True)
            print(f"synthetic catalogue: {args.rows:,} rows written in {time.perf_counter() - t0:.1f} s")
        t0 = time.perf_counter()
        rows, errors = telva.field.read_element_set(path)
        read_s = time.perf_counter() - t0
        n = min(args.rows, len(rows))
        print(f"read {len(rows):,} rows ({len(errors)} refused) in {read_s:.1f} s; peak {peak_gb():.2f} GB")
        fraction = "" if n == 1400000 else f" (a fraction: {n:,} of the 1,400,000 rows)"
        eph = telva.Ephemeris()
        t0 = time.perf_counter()
        handle = telva._telva.field_build(eph._context, rows, 0, n, telva._telva.MINOR_PERTURBED, EPOCH,
                                          EPOCH + args.days, 1.0, 2.0, args.threads)
        build_s = time.perf_counter() - t0
        index = telva.FieldIndex(handle)
        cores = args.threads or len(os.sched_getaffinity(0))
        print(f"build: {len(index):,} bodies ({len(index.rejects)} left out) over {args.days:g} days in "
              f"{build_s:.1f} s on {cores} threads{fraction}; {build_s / n * 1e3:.3f} ms a body; "
              f"peak {peak_gb():.2f} GB")
        if n < 1400000:
            print(f"  scaled to 1,400,000 rows: about {build_s * 1400000 / n:.0f} s")
        reasons = {}
        for _, status, why in index.rejects:
            key = why.split(":")[0] if ":" in why else why
            reasons[status] = reasons.get(status, 0) + 1
        if reasons:
            print("  left out, by status:", ", ".join(f"{k}: {v}" for k, v in sorted(reasons.items())),
                  "e.g.", index.rejects[0][2])
        fidx = args.keep_index or os.path.join(tmp, "window.fidx")
        t0 = time.perf_counter()
        index.save(fidx)
        save_s = time.perf_counter() - t0
        del index, handle
        if args.dask:
            on_cluster(args, rows, n, fidx, tmp)
        query(args, fidx, site, deltat, save_s)
        anchor(args, site, deltat)


def on_cluster(args, rows, n, fidx, tmp):
    """The same rows built on a local cluster by partitions of bodies; the file compared."""
    import logging

    import distributed

    import telva.dask

    cores = len(os.sched_getaffinity(0))
    t0 = time.perf_counter()
    cluster = distributed.LocalCluster(n_workers=args.dask, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=logging.ERROR,
                                       scheduler_kwargs={"dashboard_address": ":0"},
                                       local_directory=os.path.join(tmp, "scratch"))
    try:
        with distributed.Client(cluster) as client:
            up = time.perf_counter() - t0
            parts = os.path.join(tmp, "parts")
            os.mkdir(parts)
            part = rows if n == len(rows) else telva._telva.field_elements_from_bytes(rows.to_bytes(0, n))
            t0 = time.perf_counter()
            index = telva.dask.field_index(part, EPOCH, EPOCH + args.days, client=client, parts_dir=parts,
                                           threads=max(1, cores // args.dask))
            build_s = time.perf_counter() - t0
    finally:
        cluster.close()
    other = os.path.join(tmp, "cluster.fidx")
    index.save(other)
    with open(fidx, "rb") as a, open(other, "rb") as b:
        same = a.read() == b.read()
    print(f"on a local Dask cluster of {args.dask} workers ({max(1, cores // args.dask)} threads each): "
          f"{len(index):,} bodies in {build_s:.1f} s (the cluster up in {up:.1f} s); the same file: {same}; "
          f"peak of this process {peak_gb():.2f} GB")


def query(args, fidx, site, deltat, save_s=None):
    t0 = time.perf_counter()
    index = telva.FieldIndex.load(fidx)
    load_s = time.perf_counter() - t0
    saved = "" if save_s is None else f", saved in {save_s:.1f} s"
    print(f"file: {os.path.getsize(fidx) / 1e9:.2f} GB, {len(index):,} bodies{saved}, loaded in {load_s:.1f} s; "
          f"peak {peak_gb():.2f} GB")

    rng = np.random.default_rng(1)
    tt = 0.5 * (index.window[0] + index.window[1])
    sun_ra, sun_dec, _ = telva.body_places(tt, "sun", kind="astrometric")
    opp = ((sun_ra + 12) % 24, -sun_dec)
    one_s, hits = best(lambda: telva.in_field(tt, opp[0], opp[1], 1.0, site, index=index, deltat=deltat),
                       args.repeat)
    print(f"1-degree field at opposition, one epoch: {len(hits['body'])} bodies in {one_s * 1e3:.1f} ms")
    m = 10000
    ra, dec = ecliptic_pointings(m, rng)
    night = tt + np.sort(rng.uniform(0, 0.4, m))
    t0 = time.perf_counter()
    many = telva.in_field(night, ra, dec, 1.0, site, index=index, deltat=deltat, duration=30.0)
    night_s = time.perf_counter() - t0
    print(f"a night of {m:,} exposures (1 degree, 30 s): {len(many['body']):,} bodies found in {night_s:.1f} s "
          f"({night_s / m * 1e3:.2f} ms an exposure); peak {peak_gb():.2f} GB")
    del index


def anchor(args, site, deltat):
    """The real rows: brute force against the index."""
    bodies = [b for b in telva.read_elements(ASTEROIDS)]
    real = telva.FieldIndex.build_bodies(bodies, EPOCH, EPOCH + 2)
    kept = [b for i, b in enumerate(bodies) if i not in {r[0] for r in real.rejects}]
    tt = EPOCH + 1
    sun_ra, sun_dec, _ = telva.body_places(tt, "sun", kind="astrometric")
    opp = ((sun_ra + 12) % 24, -sun_dec)
    kw = dict(kind="topo_astrometric", site=site, deltat=deltat)
    brute_s, places = best(lambda: telva.bodies_places(tt, kept, errors="nan", **kw), args.repeat)
    a1, d1, a2, d2 = np.radians(places[0] * 15), np.radians(places[1]), np.radians(opp[0] * 15), np.radians(opp[1])
    sep = np.degrees(np.arccos(np.clip(np.sin(d1) * np.sin(d2) + np.cos(d1) * np.cos(d2) * np.cos(a1 - a2), -1, 1)))
    want = set(np.flatnonzero(sep <= 3.0))
    query_s, got = best(lambda: telva.in_field(tt, opp[0], opp[1], 3.0, site, index=real, deltat=deltat),
                        args.repeat)
    print(f"anchor, the {len(kept):,} real rows: brute force (bodies_places of every body) {brute_s * 1e3:.1f} ms, "
          f"the index {query_s * 1e3:.2f} ms: ratio {brute_s / query_s:.0f}; sets equal: "
          f"{set(got['body']) == want} ({len(want)} bodies)")


if __name__ == "__main__":
    main()
