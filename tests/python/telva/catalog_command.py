"""python3 -m telva.catalog on small CSV files: every input line is in the output or in the
rejects file, with the right reason and line number; the exit status and the summary line say
what happened.

Run as a script (ctest does): exits 77, which ctest counts as skipped, when Dask's distributed
scheduler is not installed.
"""

import csv
import os
import re
import subprocess
import sys
import tempfile
import unittest

try:
    import dask  # noqa: F401
    import distributed  # noqa: F401
except ImportError as exc:  # pragma: no cover - CI has them
    print("skipped: telva.catalog needs python3-dask and python3-distributed (%s)" % exc)
    sys.exit(77)

import numpy as np

import telva

TT = 2460390.25
DELTAT = 69.2
SITE = (52.38, 9.72, 60.0)

# (line of the file, text); a reason pattern for the lines that must be rejected.  The header
# is line 1.  Long enough that --blocksize 256 gives several partitions, so the line numbers
# cross blocks.
HEADER = "id,name,ra,dec,pm_ra,pm_dec,parallax,rv"
LINES = [
    ("1,Polaris,2.5303010278,89.2641094444,19.8770,-1.520,0.0070,-17.0", None),
    ("2,bad ra,abc,10.0,0,0,0,0", r"ra is not a finite number: 'abc'"),
    ("3,no motion,5.0,-20.0,,,,", None),
    ("4,short,6.0", r"3 fields, the header has 8"),
    ("", r"empty line"),
    ("5,too many,1,2,3,4,5,6,7", r"9 fields, the header has 8"),
    ('6,"quoted, name",7.0,30.0,0,0,0,0', None),
    ("7,infinite,inf,1,0,0,0,0", r"ra is not a finite number: 'inf'"),
    ("8,no dec,8.0,,0,0,0,0", r"dec is empty"),
    ("9,bad rv,9.0,45.0,1,1,0.1,fast", r"rv is not a finite number: 'fast'"),
    ("10,  spaced  , 10.5 , -5.25 ,0,0,0,0", None),
    # Degrees given as hours, and a declination beyond the pole: no place, not a wrapped one.
    ("11,degrees,200.0,10.0,0,0,0,0", r"ra 200.0 h lies outside \[-24, 24\] hours"),
    ("12,past the pole,1.0,100.0,0,0,0,0", r"dec 100.0 deg lies outside \[-90, 90\] degrees"),
]


def good_stars():
    rng = np.random.default_rng(5)
    return [("%d,s%d,%r,%r,%r,%r,%r,%r" % (100 + i, i, rng.uniform(0, 24), rng.uniform(-89, 89),
                                           rng.normal(0, 2), rng.normal(0, 20),
                                           rng.uniform(0, 0.1), rng.normal(0, 20)), None)
            for i in range(40)]


def write(path, header, lines):
    with open(path, "w") as f:
        f.write(header + "\n" + "".join(text + "\n" for text, _ in lines))


def read_csv_rows(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


def run(*args):
    return subprocess.run([sys.executable, "-m", "telva.catalog"] + [str(a) for a in args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=240)


def expected_places(lines, **kwargs):
    """The library's places of the accepted lines, called once on all of them."""
    fields = [list(csv.reader([text]))[0] for text, reason in lines if reason is None]
    cols = [np.array([float(r[k]) if r[k].strip() else 0.0 for r in fields]) for k in range(2, 8)]
    return telva.star_places(kwargs.pop("tt", TT), *cols, **kwargs), fields


class CatalogCommandTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def check_summary(self, stdout, stars, rejected):
        summary = stdout.strip().splitlines()[-1]
        m = re.fullmatch(r"(\d+) stars in ([0-9.]+) s \(([0-9.]+) s with the cluster's start and "
                         r"stop\), (\d+) stars/s; (\d+) written to (.+?), "
                         r"(\d+) rejected( \(see .+\))?", summary)
        self.assertIsNotNone(m, summary)
        self.assertEqual(int(m.group(1)), stars)
        self.assertEqual(int(m.group(5)), stars - rejected)
        self.assertEqual(int(m.group(7)), rejected)
        self.assertGreater(float(m.group(2)), 0.0)
        # The whole run includes the reduction and the cluster's start.
        self.assertGreater(float(m.group(3)), float(m.group(2)))

    def test_bad_lines_go_to_the_rejects_file_and_the_rest_is_computed(self):
        lines = LINES + good_stars()
        inp, out = self.path("cat.csv"), self.path("places.csv")
        write(inp, HEADER, lines)
        r = run(inp, out, "--tt", TT, "--workers", 2, "--blocksize", 256)
        self.assertEqual(r.returncode, 1, r.stderr)
        bad = [(n + 2, text, reason) for n, (text, reason) in enumerate(lines) if reason]
        self.check_summary(r.stdout, len(lines), len(bad))

        rejects = read_csv_rows(out + ".rejects.csv")
        self.assertEqual(rejects[0], ["line", "reason", "input"])
        self.assertEqual([(int(row[0]), row[2]) for row in rejects[1:]],
                         [(n, text) for n, text, _ in bad])
        for row, (_, _, reason) in zip(rejects[1:], bad):
            self.assertRegex(row[1], reason)

        rows = read_csv_rows(out)
        self.assertEqual(rows[0], ["id", "name", "ra", "dec"])
        (ra, dec), fields = expected_places(lines)
        self.assertEqual(len(rows) - 1 + len(rejects) - 1, len(lines))
        self.assertEqual([row[:2] for row in rows[1:]], [f[:2] for f in fields])
        # The printed numbers read back to the same doubles.
        self.assertEqual([float(row[2]) for row in rows[1:]], list(ra))
        self.assertEqual([float(row[3]) for row in rows[1:]], list(dec))

    def test_a_clean_catalog_with_horizon_coordinates(self):
        lines = good_stars()
        inp, out = self.path("cat.csv"), self.path("places.csv")
        write(inp, HEADER, lines)
        r = run(inp, out, "--tt", TT, "--kind", "topocentric", "--horizon",
                "--site", ",".join(map(str, SITE)), "--deltat", DELTAT, "--workers", 2,
                "--blocksize", "1KiB")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_summary(r.stdout, len(lines), 0)
        # The cluster starts and closes quietly: no worker missing a heartbeat at shutdown, no
        # port taken by another cluster.
        self.assertEqual(r.stderr, "")
        self.assertEqual(read_csv_rows(out + ".rejects.csv"), [["line", "reason", "input"]])
        rows = read_csv_rows(out)
        self.assertEqual(rows[0], ["id", "name", "ra", "dec", "zd", "az"])
        site = telva.Site(*SITE)
        (ra, dec), _ = expected_places(lines, kind="topocentric", site=site, deltat=DELTAT)
        zd, az, _, _ = telva.horizon(TT, DELTAT, site, ra, dec)
        for k, values in enumerate((ra, dec, zd, az)):
            self.assertEqual([float(row[2 + k]) for row in rows[1:]], list(values))
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["cat.csv", "places.csv", "places.csv.rejects.csv"])

    def test_a_southern_site_in_every_form_of_the_option(self):
        # A value that starts with a minus sign (a southern latitude, a negative TT - UT1)
        # follows its option as any value does; the "=" form and an abbreviated option give
        # the same file.
        lines = good_stars()[:8]
        inp = self.path("cat.csv")
        write(inp, HEADER, lines)
        south, deltat = (-24.6, -70.4, 2635.0), -0.5
        site = telva.Site(*south)
        (ra, dec), _ = expected_places(lines, kind="topocentric", site=site, deltat=deltat)
        forms = [("--site", "-24.6,-70.4,2635", "--deltat", "-0.5"),
                 ("--site=-24.6,-70.4,2635", "--deltat=-0.5"),
                 ("--si", "-24.6,-70.4,2635", "--delta", "-0.5")]
        for k, form in enumerate(forms):
            with self.subTest(form=form):
                out = self.path("places-%d.csv" % k)
                r = run(inp, out, "--tt", TT, "--kind", "topocentric", *form, "--workers", 1)
                self.assertEqual(r.returncode, 0, r.stderr)
                rows = read_csv_rows(out)
                self.assertEqual([float(row[2]) for row in rows[1:]], list(ra))
                self.assertEqual([float(row[3]) for row in rows[1:]], list(dec))

    def test_short_lines_are_rejected_whichever_field_they_lack(self):
        # One block, no line with too many fields: the fast reader sees the whole block.  A short
        # line lacking only the name (the numbers are all there) is refused too.
        cases = [
            ("1.5,20.0,first", None),
            ("2.5,30.0", "2 fields, the header has 3"),
            ("", "empty line"),
            ("3.5", "1 fields, the header has 3"),
            ('4.5,-10.0,"quoted, name"', None),
        ]
        for blocks in (cases, [c for c in cases if c[0] != ""]):
            with self.subTest(lines=len(blocks)):
                inp, out = self.path("cat.csv"), self.path("places.csv")
                write(inp, "ra,dec,name", blocks)
                r = run(inp, out, "--tt", TT, "--workers", 1)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.check_summary(r.stdout, len(blocks), 2 if len(blocks) == 4 else 3)
                rejects = read_csv_rows(out + ".rejects.csv")[1:]
                expected = [(n + 2, reason) for n, (_, reason) in enumerate(blocks) if reason]
                self.assertEqual([(int(row[0]), row[1]) for row in rejects], expected)
                rows = read_csv_rows(out)
                self.assertEqual([row[0] for row in rows[1:]], ["first", "quoted, name"])

    def test_nul_bytes_and_numbers_python_alone_reads_are_rejected(self):
        # A NUL byte ends a field in the CSV parser: the line is rejected whole, never cut.
        # float() takes "1_000" and digits of other scripts: no catalog number is written so.
        cases = [
            ("a\0b,1.5,20,0", "NUL byte"),
            ("c,3.5,1\0 0,1", "NUL byte"),
            ("d,1_000,20,0", "ra is not a finite number: '1_000'"),
            ("e,\u0661\u0662,20,0", "ra is not a finite number"),
            ("f,1.5,\uff12\uff10,0", "dec is not a finite number"),
            ("g,1.5,20,0x10", "rv is not a finite number: '0x10'"),
            ("h,2.5,-30.5,1e1", None),
        ]
        for blocks in (cases, cases[2:]):  # with and without NUL bytes in the block
            with self.subTest(lines=len(blocks)):
                inp, out = self.path("cat.csv"), self.path("places.csv")
                with open(inp, "w", encoding="utf-8") as f:
                    f.write("name,ra,dec,rv\n" + "".join(t + "\n" for t, _ in blocks))
                r = run(inp, out, "--tt", TT, "--workers", 1)
                self.assertEqual(r.returncode, 1, r.stderr)
                bad = [(n + 2, reason) for n, (_, reason) in enumerate(blocks) if reason]
                self.check_summary(r.stdout, len(blocks), len(bad))
                rejects = read_csv_rows(out + ".rejects.csv")[1:]
                self.assertEqual([int(row[0]) for row in rejects], [n for n, _ in bad])
                for row, (_, reason) in zip(rejects, bad):
                    self.assertIn(reason, row[1])
                rows = read_csv_rows(out)
                self.assertEqual([row[0] for row in rows[1:]], ["h"])
                ra, dec = telva.star_places(TT, 2.5, -30.5, rv=10.0)
                self.assertEqual([float(v) for v in rows[1][1:]], [ra, dec])
                self.assertEqual(r.stderr, "")

    def test_per_star_dates_outside_the_ephemeris_are_rejected(self):
        eph = telva.Ephemeris()
        inside, outside = eph.start + 400.0, eph.end + 400.0
        lines = [("%r,%r,%r" % (1.0 + k, 10.0 * k - 40.0, outside if k in (1, 4) else inside),
                  "outside the ephemeris" if k in (1, 4) else None) for k in range(9)]
        inp, out = self.path("cat.csv"), self.path("places.csv")
        write(inp, "ra,dec,tt", lines)
        r = run(inp, out, "--workers", 1)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.check_summary(r.stdout, 9, 2)
        rejects = read_csv_rows(out + ".rejects.csv")[1:]
        self.assertEqual([int(row[0]) for row in rejects], [3, 6])
        for row in rejects:
            self.assertIn("outside the ephemeris", row[1])
        rows = read_csv_rows(out)
        ra, dec = telva.star_places(inside, [1.0 + k for k in (0, 2, 3, 5, 6, 7, 8)],
                                    [10.0 * k - 40.0 for k in (0, 2, 3, 5, 6, 7, 8)])
        self.assertEqual(rows[0], ["ra", "dec"])
        self.assertEqual([float(row[0]) for row in rows[1:]], list(ra))
        self.assertEqual([float(row[1]) for row in rows[1:]], list(dec))

    def test_usage_errors_exit_2_and_write_nothing(self):
        inp = self.path("cat.csv")
        write(inp, HEADER, good_stars()[:3])
        nodec = self.path("nodec.csv")
        write(nodec, "id,ra", [("1,2.0", None)])
        twice = self.path("twice.csv")
        write(twice, "ra,dec,ra", [("1.0,2.0,3.0", None)])
        out = self.path("places.csv")
        eph = telva.Ephemeris()
        cases = [
            ((inp, out), r"give --tt"),
            ((self.path("none.csv"), out, "--tt", TT), r"INPUT .* is not a file"),
            ((inp, inp, "--tt", TT), r"OUTPUT .* is INPUT"),
            ((inp, self.dir, "--tt", TT), r"is a directory"),
            ((inp, self.path("no/such/dir.csv"), "--tt", TT), r"no writable directory"),
            ((nodec, out, "--tt", TT), r"no column dec"),
            ((twice, out, "--tt", TT), r"names a column twice \(ra\)"),
            ((inp, out, "--tt", eph.end + 1000.0), r"outside the ephemeris"),
            ((inp, out, "--tt", TT, "--kind", "local"), r"needs --site"),
            ((inp, out, "--tt", TT, "--site", "52,9"), r"--site takes"),
            ((inp, out, "--tt", TT, "--site", "52,9,60"), r"needs --deltat"),
            ((inp, out, "--tt", TT, "--kind", "local", "--site", "52,9,60", "--deltat", "nan"),
             r"deltat .* must be finite"),
            ((inp, out, "--tt", TT, "--site", "5_2,9,60", "--deltat", DELTAT), r"--site takes"),
            ((inp, out, "--tt", TT, "--site", "95,9,60", "--deltat", DELTAT), r"Site.lat"),
            ((inp, out, "--tt", TT, "--blocksize", "lots"), r"not a size"),
            ((inp, out, "--tt", TT, "--workers", 0), r"at least 1"),
            ((inp, out, "--tt", "soon"), r"invalid float value"),
        ]
        if not hasattr(telva, "utc_to_tt"):
            cases.append(((inp, out, "--utc", "2024-03-20T12:00:00"), r"--utc needs"))
        for args, message in cases:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertRegex(r.stderr, message)
                self.assertFalse(os.path.exists(out))

    def test_utc_goes_through_the_packages_time_scales(self):
        # In process, with the package's time-scale functions replaced by known values: the
        # command takes TT, and TT - UT1 for a site, from them.
        import telva.catalog as command
        names = ["ra", "dec"]
        saved = {k: getattr(telva, k) for k in ("utc_to_tt", "delta_t") if hasattr(telva, k)}
        try:
            def known(value):
                def convert(t):
                    if t != "2024-03-20T12:00:00":
                        raise ValueError("not a date: %r" % t)
                    return value
                return convert
            telva.utc_to_tt = known(2460390.0008)
            telva.delta_t = known(69.1)
            args = command._parser().parse_args(
                ["in.csv", "out.csv", "--utc", "2024-03-20T12:00:00", "--kind", "local",
                 "--site", "52,9,60"])
            self.assertEqual(command._tt_of(args, names), 2460390.0008)
            self.assertEqual(command._options(args)[0]["deltat"], 69.1)
            args.deltat = 70.0
            self.assertEqual(command._options(args)[0]["deltat"], 70.0)
            args = command._parser().parse_args(["in.csv", "out.csv", "--utc", "yesterday"])
            with self.assertRaisesRegex(command.UsageError, "not a date: 'yesterday'"):
                command._tt_of(args, names)
        finally:
            for k in ("utc_to_tt", "delta_t"):
                if k in saved:
                    setattr(telva, k, saved[k])
                else:
                    delattr(telva, k)

    def test_a_job_that_fails_exits_3_and_leaves_no_output(self):
        inp, out = self.path("cat.csv"), self.path("places.csv")
        write(inp, HEADER, good_stars()[:5])
        r = run(inp, out, "--tt", TT, "--workers", 1, "--ephemeris", self.path("nowhere.bin"))
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertRegex(r.stderr, r"job failed.*every worker")
        self.assertEqual(os.listdir(self.dir), ["cat.csv"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
