"""telva.dask on a LocalCluster of worker processes: the same bits as one telva call, row order
and index kept, and a worker killed in the middle of a partition changes nothing.

Run as a script (ctest does): exits 77, which ctest counts as skipped, when Dask's distributed
scheduler is not installed.
"""

import os
import signal
import sys
import tempfile
import unittest

try:
    import dask.array as da
    import dask.dataframe as dd
    import distributed
except ImportError as exc:  # pragma: no cover - CI has them
    print("skipped: telva.dask needs python3-dask and python3-distributed (%s)" % exc)
    sys.exit(77)

import logging
import warnings

import numpy as np
import pandas as pd

import telva
import telva.dask

# The distributed scheduler's own use of tornado, not ours.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="tornado")

TT = 2460390.25  # 2024-03-20 18:00 TT
DELTAT = 69.2
SITE = (52.38, 9.72, 60.0, 12.0, 1005.0)


def synthetic_catalog(n, seed):
    """n stars over the whole sky with proper motions, parallaxes and radial velocities, under
    an index that is neither sorted nor a range."""
    rng = np.random.default_rng(seed)
    index = pd.Index(rng.permutation(n) * 7 + 3, name="star")
    return pd.DataFrame({
        "ra": rng.uniform(0.0, 24.0, n),
        "dec": np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n))),
        "pm_ra": rng.normal(0.0, 2.0, n),
        "pm_dec": rng.normal(0.0, 30.0, n),
        "parallax": rng.exponential(0.01, n),
        "rv": rng.normal(0.0, 30.0, n),
        "mag": rng.uniform(-1.0, 12.0, n),  # not an input: ignored
    }, index=index)


def same_bits(a, b):
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and a.tobytes() == b.tobytes()


def kill_first_caller(marker):
    """Makes telva.star_places in this worker process kill the process the first time any
    worker calls it (the marker file, created exclusively, says who was first)."""
    import telva as t
    original = t.star_places

    def star_places(*args, **kwargs):
        try:
            fd = os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY)
        except FileExistsError:
            return original(*args, **kwargs)
        os.write(fd, str(os.getpid()).encode())
        os.close(fd)
        os.kill(os.getpid(), signal.SIGKILL)
    t.star_places = star_places
    return os.getpid()


class ClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                               dashboard_address=None,
                                               silence_logs=logging.CRITICAL)
        cls.client = distributed.Client(cls.cluster)
        cls.stars = synthetic_catalog(200000, seed=13)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def columns(self, frame):
        return [frame[c].to_numpy() for c in telva.dask.STAR_COLUMNS]

    def check_frame(self, got, expected_index, expected):
        self.assertTrue(got.index.equals(expected_index), "index or row order changed")
        self.assertEqual(list(got.columns), list(expected))
        for name, values in expected.items():
            self.assertTrue(same_bits(got[name].to_numpy(), values), "column %s differs" % name)

    def test_200000_stars_in_8_partitions_match_one_call(self):
        catalog = dd.from_pandas(self.stars, npartitions=8, sort=False)
        self.assertEqual(catalog.npartitions, 8)
        for kind in ("apparent", "astrometric"):
            with self.subTest(kind=kind):
                lazy = telva.dask.star_places(catalog, TT, kind=kind)
                self.assertEqual(lazy.npartitions, 8)
                got = lazy.compute()
                ra, dec = telva.star_places(TT, *self.columns(self.stars), kind=kind, threads=1)
                self.check_frame(got, self.stars.index, {"ra": ra, "dec": dec})
        # A named file, the same as the default here: the same bits.  Each worker process
        # opened each file once, whatever the number of partitions it computed.
        path = telva.Ephemeris().path
        got = telva.dask.star_places(catalog, TT, ephemeris_path=path).compute()
        ra, dec = telva.star_places(TT, *self.columns(self.stars))
        self.check_frame(got, self.stars.index, {"ra": ra, "dec": dec})
        opened = self.client.run(lambda: sorted(map(str, telva.dask._ephemerides)))
        self.assertEqual(len(opened), 2)
        for worker, paths in opened.items():
            self.assertEqual(paths, sorted(["None", path]), worker)

    def test_topocentric_horizon_and_missing_columns(self):
        # ra and dec only: the other inputs count as zeros.
        part = self.stars.iloc[:20000][["ra", "dec"]]
        catalog = dd.from_pandas(part, npartitions=5, sort=False)
        site = telva.Site(*SITE)
        got = telva.dask.star_places(catalog, TT, kind="topocentric", site=site, deltat=DELTAT,
                                     horizon=True, refraction="standard").compute()
        ra, dec = telva.star_places(TT, part.ra.to_numpy(), part.dec.to_numpy(),
                                    kind="topocentric", site=site, deltat=DELTAT)
        zd, az, _, _ = telva.horizon(TT, DELTAT, site, ra, dec, refraction="standard")
        self.check_frame(got, part.index, {"ra": ra, "dec": dec, "zd": zd, "az": az})

    def test_per_row_dates_and_nan_outside_the_ephemeris(self):
        eph = telva.Ephemeris()
        part = self.stars.iloc[:4000].copy()
        part["tt"] = np.linspace(eph.start + 30.0, eph.end - 30.0, len(part))
        part.iloc[[5, 1999, 3999], part.columns.get_loc("tt")] = eph.end + 1000.0
        catalog = dd.from_pandas(part, npartitions=4, sort=False)
        with self.assertRaises(telva.EphemerisRangeError):
            telva.dask.star_places(catalog, "tt").compute()
        got = telva.dask.star_places(catalog, "tt", errors="nan").compute()
        ra, dec = telva.star_places(part.tt.to_numpy(), *self.columns(part), errors="nan")
        self.check_frame(got, part.index, {"ra": ra, "dec": dec})
        self.assertEqual(list(np.flatnonzero(np.isnan(got.ra.to_numpy()))), [5, 1999, 3999])

    def test_body_over_dates_as_array_and_series(self):
        eph = telva.Ephemeris()
        dates = eph.start + 100.0 + np.arange(30000) / 1440.0  # every minute for 3 weeks
        site = telva.Site(*SITE)
        expected = telva.body_places(dates, "Moon", kind="topocentric", site=site, deltat=DELTAT)
        lazy = telva.dask.body_places(da.from_array(dates, chunks=7000), "Moon",
                                      kind="topocentric", site=site, deltat=DELTAT)
        got = self.client.gather(self.client.compute(list(lazy)))
        self.assertEqual(len(got), 3)
        for name, g, e in zip(("ra", "dec", "distance"), got, expected):
            self.assertTrue(same_bits(g, e), name)
        series = dd.from_pandas(pd.Series(dates, index=np.arange(len(dates))[::-1]),
                                npartitions=3, sort=False)
        frame = telva.dask.body_places(series, "Sun").compute()
        ra, dec, dist = telva.body_places(dates, "Sun")
        self.check_frame(frame, series.index.compute(), {"ra": ra, "dec": dec, "distance": dist})

    def test_errors_name_the_problem(self):
        catalog = dd.from_pandas(self.stars.iloc[:100], npartitions=2, sort=False)
        refused = [
            (ValueError, "no column dec", lambda: telva.dask.star_places(catalog[["ra"]], TT)),
            (TypeError, "not numeric", lambda: telva.dask.star_places(
                catalog.assign(ra=catalog.ra.astype(str)), TT)),
            (ValueError, "needs a site", lambda: telva.dask.star_places(
                catalog, TT, kind="local", deltat=DELTAT)),
            (ValueError, "needs deltat", lambda: telva.dask.star_places(
                catalog, TT, horizon=True, site=SITE)),
            (ValueError, "kind must be", lambda: telva.dask.star_places(catalog, TT, kind="x")),
            (ValueError, "no catalog column", lambda: telva.dask.star_places(catalog, "epoch")),
            (TypeError, "dask.dataframe.DataFrame", lambda: telva.dask.star_places(
                self.stars, TT)),
            (TypeError, "dask.array.Array", lambda: telva.dask.body_places([TT], "Sun")),
        ]
        for exc_type, words, call in refused:
            with self.subTest(words=words):
                with self.assertRaisesRegex(exc_type, words):
                    call()
        # An ephemeris file the workers do not have fails on the workers, and says so.
        with tempfile.TemporaryDirectory() as tmp:
            missing = os.path.join(tmp, "nowhere.bin")
            lazy = telva.dask.star_places(catalog, TT, ephemeris_path=missing)
            with self.assertRaisesRegex(telva.EphemerisError, "every worker"):
                lazy.compute()

    def test_a_worker_killed_inside_a_partition_is_replaced(self):
        catalog = dd.from_pandas(self.stars, npartitions=8, sort=False)
        ra, dec = telva.star_places(TT, *self.columns(self.stars))
        with tempfile.TemporaryDirectory() as tmp:
            marker = os.path.join(tmp, "killed")
            pids = set(self.client.run(kill_first_caller, marker).values())
            try:
                got = telva.dask.star_places(catalog, TT).compute()
            finally:
                # Fresh worker processes, without the killing wrapper, for the other tests.
                self.client.wait_for_workers(2, timeout=60)
                now = set(self.client.run(os.getpid).values())
                self.client.restart()
            self.assertTrue(os.path.exists(marker), "no worker was killed")
            with open(marker) as f:
                victim = int(f.read())
        self.assertIn(victim, pids)
        self.check_frame(got, self.stars.index, {"ra": ra, "dec": dec})
        # The nanny had started a new worker process in place of the dead one.
        self.assertNotIn(victim, now)
        self.assertEqual(len(now), 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
