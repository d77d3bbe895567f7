"""Throughput of telva.dask.star_places on a LocalCluster of this machine against one in-process
telva.star_places call on all cores, and the cost Dask adds per partition.

    PYTHONPATH=build-rel/python3 /usr/bin/python3 bench/bench_dask.py [--stars N] [--per-task K]

1. The anchor: telva.star_places(threads=0) on the whole catalog in this process (best of 3).
2. Clusters of 1, 2, 4 and 8 worker processes sharing the cores two ways: (a) ceil(cores /
   workers) Dask threads per worker, each partition one telva call on one thread (the default of
   telva.dask); (b) one Dask thread per worker, each partition one telva call on ceil(cores /
   workers) threads; K partitions (--per-task) for each task the cluster runs at once.  The
   synthetic catalog is made and kept on the workers before timing, and the places stay there
   too, so the time is the places and Dask's scheduling, not moving the catalog through this
   process.  Best of 3; the places of one configuration are checked bit for bit against one
   in-process call on the same stars.
3. The per-partition cost: one worker with one thread computes the same stars cut into
   1,000 to 1,000,000 stars per partition; a straight line through (partitions, time) gives the
   cost per partition (slope) and per star (intercept / stars), hence the partition size from
   which Dask's cost falls below 5 % of the partition's own work.

The machine may be shared: the numbers are indicative; the anchor is measured in the same run.
"""

import argparse
import logging
import math
import time
import warnings

import numpy as np
import pandas as pd

import dask
import dask.dataframe as dd
import distributed

import telva
import telva.dask

warnings.filterwarnings("ignore", category=DeprecationWarning, module="tornado")

TT = 2460390.25


def stars(seed, n):
    """n synthetic stars, the same for the same seed wherever they are made."""
    rng = np.random.default_rng(seed)
    return pd.DataFrame({
        "ra": rng.uniform(0.0, 24.0, n),
        "dec": np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n))),
        "pm_ra": rng.normal(0.0, 2.0, n),
        "pm_dec": rng.normal(0.0, 30.0, n),
        "parallax": rng.exponential(0.01, n),
        "rv": rng.normal(0.0, 30.0, n),
    })


def sizes(total, parts):
    base, extra = divmod(total, parts)
    return [base + (1 if i < extra else 0) for i in range(parts)]


def make_partition(spec):
    seed, n = spec
    return stars(seed, n)


def whole(total, parts):
    return pd.concat([stars(i, n) for i, n in enumerate(sizes(total, parts))], ignore_index=True)


def best(fn, repeat=3):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def in_process(frame, threads):
    cols = [frame[c].to_numpy() for c in telva.dask.STAR_COLUMNS]
    return best(lambda: telva.star_places(TT, *cols, threads=threads))


def cluster(workers, threads):
    c = distributed.LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True,
                                 dashboard_address=None, silence_logs=logging.ERROR)
    return c, distributed.Client(c)


def timed_on_cluster(client, total, parts, repeat=3, threads=1):
    # The partitions made on the workers in turn, as many on each (as a catalog read evenly
    # would be): the scheduler runs a task where its partition is.
    workers = sorted(client.scheduler_info()["workers"])
    made = [client.submit(make_partition, spec, workers=[workers[i % len(workers)]], pure=False)
            for i, spec in enumerate(enumerate(sizes(total, parts)))]
    kept = dd.from_delayed(made, meta=stars(0, 0), verify_meta=False)
    distributed.wait(made)
    runs = iter(range(1, repeat + 1))

    def run(k=None):
        # A date of its own for each run: the same graph again would find its results kept.
        tt = TT if k == 0 else TT + 1e-3 * next(runs)
        result = client.persist(telva.dask.star_places(kept, tt, threads=threads))
        distributed.wait(result)
        return result
    first = run(0)  # every worker opens its ephemeris once
    t = best(run, repeat)
    return t, first


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--stars", type=int, default=10_000_000)
    p.add_argument("--per-task", type=int, default=2, metavar="K",
                   help="partitions per task the cluster runs at once (default 2)")
    p.add_argument("--workers", default="1,2,4,8")
    p.add_argument("--overhead-stars", type=int, default=2_000_000,
                   help="stars of the per-partition cost runs (0: none)")
    args = p.parse_args()
    cores = telva.default_threads()
    n = args.stars
    print("telva.dask benchmark: %d stars, apparent places at TT %.2f, %d cores seen, "
          "dask %s, distributed %s" % (n, TT, cores, dask.__version__, distributed.__version__))

    frame = whole(n, 1)
    anchor = in_process(frame, 0)
    one = in_process(frame, 1)
    print("\nin process, one telva.star_places call on %d stars:" % n)
    print("  threads=0 (%2d):  %7.3f s  %12.0f stars/s   (the anchor)" % (cores, anchor, n / anchor))
    print("  threads=1:       %7.3f s  %12.0f stars/s   %.1f ns per star"
          % (one, n / one, one / n * 1e9))

    print("\nLocalCluster, %d partitions per task running at once (best of 3):" % args.per_task)
    print("  (a) ceil(cores/workers) Dask threads per worker, each partition on one thread;")
    print("  (b) one Dask thread per worker, each partition on ceil(cores/workers) telva threads")
    print("  the anchor again just before each row, for a machine whose load drifts")
    print("  workers  mode  threads  partitions  stars each   seconds      stars/s   anchor s"
          "   anchor/seconds")
    for workers in (int(w) for w in args.workers.split(",")):
        share = math.ceil(cores / workers)
        for mode, dask_threads, telva_threads in (("a", share, 1), ("b", 1, share)):
            parts = args.per_task * workers * dask_threads
            anchor = in_process(frame, 0)
            c, client = cluster(workers, dask_threads)
            try:
                t, first = timed_on_cluster(client, n, parts, threads=telva_threads)
                if workers == 1 and mode == "a":
                    # The same stars in one call here: the same bits.
                    same_stars = whole(n, parts)
                    expected = telva.star_places(TT, *[same_stars[c].to_numpy()
                                                       for c in telva.dask.STAR_COLUMNS])
                    got = client.compute(first).result()
                    same = (got.ra.to_numpy().tobytes() == expected[0].tobytes()
                            and got.dec.to_numpy().tobytes() == expected[1].tobytes())
                    if not same:
                        raise SystemExit("the cluster's places differ from the in-process call")
            finally:
                client.close()
                c.close()
            print("  %7d  %4s  %7s  %10d  %10d  %8.3f  %12.0f   %8.3f     %.2f"
                  % (workers, mode, "%dx%d" % (dask_threads, telva_threads), parts, n // parts,
                     t, n / t, anchor, anchor / t))

    m = args.overhead_stars
    if m <= 0:
        return
    per_star = in_process(whole(m, 1), 1) / m
    print("\nper-partition cost: one worker, one thread, %d stars cut into partitions "
          "(in process %.1f ns per star):" % (m, per_star * 1e9))
    print("  partition size  partitions   seconds")
    c, client = cluster(1, 1)
    points = []
    try:
        for size in (s for s in (1_000, 10_000, 100_000, 1_000_000) if s <= m):
            parts = m // size
            t, _ = timed_on_cluster(client, m, parts)
            points.append((parts, t))
            print("  %14d  %10d  %8.3f" % (size, parts, t))
    finally:
        client.close()
        c.close()
    # time = partitions x cost per partition + stars x time per star: a straight line in the
    # number of partitions, the same stars cut finer.
    slope, intercept = np.polyfit([p for p, _ in points], [t for _, t in points], 1)
    star = intercept / m
    print("  fit: %.0f us per partition + %.1f ns per star (in process %.1f)"
          % (slope * 1e6, star * 1e9, per_star * 1e9))
    print("  the cost per partition is below 5 %% of the partition's work from %d stars per "
          "partition; at 156250 stars it is %.1f %%"
          % (math.ceil(20.0 * slope / star), 100.0 * slope / (156250 * star)))


if __name__ == "__main__":
    main()
