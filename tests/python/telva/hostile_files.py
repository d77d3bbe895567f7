"""Hostile files against every reader and writer of the telva package and its tools.

Readers (telva.Ephemeris, use_leap_table, eop_load, read_elements, the catalog command's INPUT and
--ephemeris): a FIFO, a directory, /dev/zero, a symbolic-link loop, a missing file and names
that are not UTF-8.  Each case runs in a child process with a time limit, so a reader that
hangs (a FIFO opened for reading waits for a writer) fails its row instead of the run.

Writers (the catalog command's OUTPUT, its rejects file and its parts folder; the chart
script's PNG): symbolic links and earlier files at the names a careless writer would use
(OUTPUT.part, OUTPUT.rejects.csv.part, OUTPUT itself), a failing run and an interrupted one.
The input and any file a link points to stay as they were; an existing output is replaced
whole or kept; nothing temporary stays behind.

Run as a script (ctest does) with PYTHONPATH naming the build tree's python3 folder and
TELVAC_SOURCE_DIR the source tree.  The catalog rows are skipped without dask.distributed.
"""

import errno
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

import numpy as np

import telva
from telva import _files

SOURCE = os.environ.get("TELVAC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
LEAP_TABLE = os.path.join(SOURCE, "data", "leap-seconds.list")
CHART_SCRIPT = os.path.join(SOURCE, "tools", "telvac_chart.py")
C04 = "/usr/lib/python3/dist-packages/astropy/utils/iers/data/eopc04_IAU2000.62-now"
TT = 2460390.25
LIMIT = 30  # seconds for a reader in a child process

try:
    import distributed  # noqa: F401
    HAVE_CLUSTER = True
except ImportError:  # pragma: no cover - CI has it
    HAVE_CLUSTER = False


def child(code, *args, timeout=LIMIT):
    """Runs code in a child interpreter with args as sys.argv[1:] (bytes passed through);
    (returncode, stdout, stderr), or a failure of the test when it outlives the limit."""
    try:
        r = subprocess.run([sys.executable, "-c", code] + list(args), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("still running after %d s: %s %r" % (timeout, code, args)) from None
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


# Prints "OK" on success, else "ERR <exception class> <errno> <message>"; argv[1] is the path
# as file-system bytes.
READER = textwrap.dedent("""
    import os, sys
    import telva
    path = os.fsencode(sys.argv[1])
    form = sys.argv[2]
    if form == "str":
        path = os.fsdecode(path)
    try:
        {call}
    except OSError as e:
        print("ERR", type(e).__name__, e.errno, isinstance(e, telva.FileError), str(e))
    except Exception as e:
        print("ERR", type(e).__name__, None, False, str(e))
    else:
        print("OK")
""")

READERS = {
    "Ephemeris": "telva.Ephemeris(path)",
    "use_leap_table": "telva.use_leap_table(path)",
    "eop_load": "telva.eop_load(path)",
    "read_elements": "telva.read_elements(path)",
}


def write_c04(path, days=30):
    """A short EOP C04 series: the file's own header and first days."""
    with open(C04, "rb") as f:
        lines = f.read().split(b"\n")
    first = next(i for i, line in enumerate(lines) if line.startswith(b"1962   1   1"))
    with open(path, "wb") as f:
        f.write(b"\n".join(lines[:first + days]) + b"\n")


class SpecialFiles(unittest.TestCase):
    """Every reader, on every kind of file that is not a regular one: an OSError (the
    package's FileError) naming the file, within the time limit."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        d = self.dir = self.tmp.name
        self.fifo = os.path.join(d, "fifo")
        os.mkfifo(self.fifo)
        self.folder = os.path.join(d, "folder")
        os.mkdir(self.folder)
        self.loop = os.path.join(d, "loop")
        os.symlink(self.loop, self.loop)
        self.missing = os.path.join(d, "missing")

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_reader_refuses_special_files_without_waiting(self):
        cases = [
            ("FIFO", self.fifo, errno.EINVAL, "FIFO"),
            ("directory", self.folder, errno.EISDIR, "directory"),
            ("/dev/zero", "/dev/zero", errno.EINVAL, "device"),
            ("symlink loop", self.loop, errno.ELOOP, ""),
            ("missing", self.missing, errno.ENOENT, ""),
            ("missing, not UTF-8", os.path.join(self.dir, "nowhere-\udcff"), errno.ENOENT, ""),
        ]
        for reader, call in READERS.items():
            for what, path, code, word in cases:
                for form in ("bytes", "str"):
                    with self.subTest(reader=reader, file=what, form=form):
                        rc, out, err = child(READER.format(call=call), os.fsencode(path), form)
                        self.assertEqual(rc, 0, err)
                        fields = out.split(" ", 4)
                        self.assertEqual(fields[0], "ERR", out)
                        self.assertEqual(fields[3], "True", "not a telva.FileError: " + out)
                        self.assertEqual(int(fields[2]), code, out)
                        self.assertIn(os.path.basename(os.fsdecode(os.fsencode(path)))[:7],
                                      fields[4], out)
                        self.assertIn(word, fields[4], out)

    def test_the_package_opener_itself(self):
        with self.assertRaises(TypeError):
            _files.open_regular(3)
        with self.assertRaises(_files.FileError) as caught:
            _files.open_regular(self.fifo)
        self.assertEqual(caught.exception.filename, self.fifo)
        with self.assertRaises(_files.FileError) as caught:
            _files.open_regular(LEAP_TABLE, cap=100)
        self.assertEqual(caught.exception.errno, errno.EFBIG)
        with self.assertRaises(_files.FileError):
            _files.open_regular(self.dir + "/a\0b")
        with _files.open_regular(LEAP_TABLE) as f:
            self.assertTrue(os.get_inheritable(f.fileno()) is False)
            self.assertTrue(f.read(1))


class NonUtf8Names(unittest.TestCase):
    """Files whose names are not UTF-8 are read: given as bytes, as str with surrogate
    escapes, or as a path object."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.fsencode(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def test_each_reader_opens_a_file_named_with_undecodable_bytes(self):
        import pathlib
        eph = os.path.join(self.dir, b"de405-\xff.bin")
        shutil.copyfile(telva.Ephemeris().path, eph)
        leap = os.path.join(self.dir, b"leap-\xfe.list")
        shutil.copyfile(LEAP_TABLE, leap)
        elements = os.path.join(self.dir, b"comets-\xfc.txt")
        with open(elements, "wb") as f:
            f.write(b"0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001"
                    b"  15.4  4.0  2P/Encke\n")
        files = {"Ephemeris": eph, "use_leap_table": leap, "read_elements": elements}
        if os.path.exists(C04):
            files["eop_load"] = os.path.join(self.dir, b"eop-\xfd.c04")
            write_c04(files["eop_load"])
        for reader, path in files.items():
            for form in ("bytes", "str"):
                with self.subTest(reader=reader, form=form):
                    rc, out, err = child(READER.format(call=READERS[reader]), path, form)
                    self.assertEqual((rc, out.strip()), (0, "OK"), err)
        e = telva.Ephemeris(pathlib.Path(os.fsdecode(eph)))
        self.assertEqual(os.fsencode(e.path), eph)
        self.assertEqual((e.start, e.end), (telva.Ephemeris().start, telva.Ephemeris().end))
        ra, dec = telva.star_places(TT, 6.75, -16.7, ephemeris=e)
        self.assertEqual((ra, dec), telva.star_places(TT, 6.75, -16.7))


def catalog(*args, timeout=180, **popen):
    return subprocess.run([sys.executable, "-m", "telva.catalog"] + [os.fsencode(a) if isinstance(a, bytes) else str(a) for a in args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, **popen)


STARS = "id,ra,dec\n" + "".join("%d,%r,%r\n" % (k, 0.5 * k, 3.0 * k - 40.0) for k in range(30))


def leftovers(directory, keep):
    """Names in directory other than keep: temporary files and part folders left behind."""
    return sorted(set(os.listdir(directory)) - set(keep))


@unittest.skipUnless(HAVE_CLUSTER, "telva.catalog needs dask.distributed")
class CatalogFiles(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.inp = self.path("in.csv")
        with open(self.inp, "w") as f:
            f.write(STARS)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_special_inputs_are_usage_errors(self):
        fifo, folder, loop = self.path("fifo.csv"), self.path("folder.csv"), self.path("loop.csv")
        os.mkfifo(fifo)
        os.mkdir(folder)
        os.symlink(loop, loop)
        for what, path in (("FIFO", fifo), ("directory", folder), ("/dev/zero", "/dev/zero"),
                           ("symlink loop", loop)):
            with self.subTest(file=what):
                r = catalog(path, self.path("out.csv"), "--tt", TT, timeout=LIMIT)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(b"INPUT", r.stderr)
        # --ephemeris: a FIFO is refused on the client and on the workers alike, not waited on.
        r = catalog(self.inp, self.path("out.csv"), "--tt", TT, "--workers", 1,
                    "--ephemeris", fifo, timeout=120)
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"FIFO", r.stderr)
        self.assertEqual(leftovers(self.dir, ["in.csv", "fifo.csv", "folder.csv", "loop.csv"]), [])

    def test_links_and_earlier_files_at_the_writers_names_are_never_written_through(self):
        victim = self.path("victim.txt")
        with open(victim, "wb") as f:
            f.write(b"keep me\n")
        source = self.read("in.csv")
        # Links to the input at the names a writer might use for its temporary files, and
        # OUTPUT itself a link to another file.
        os.symlink(self.inp, self.path("out.csv.part"))
        os.symlink(self.inp, self.path("out.csv.rejects.csv.part"))
        os.symlink(victim, self.path("out.csv"))
        r = catalog(self.inp, self.path("out.csv"), "--tt", TT, "--workers", 1)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("in.csv"), source)
        self.assertEqual(self.read("victim.txt"), b"keep me\n")
        self.assertFalse(os.path.islink(self.path("out.csv")))
        self.assertEqual(self.read("out.csv").count(b"\n"), 31)
        for name in ("out.csv.part", "out.csv.rejects.csv.part"):
            self.assertEqual(os.readlink(self.path(name)), self.inp)
        self.assertEqual(leftovers(self.dir, ["in.csv", "victim.txt", "out.csv", "out.csv.part",
                                              "out.csv.rejects.csv", "out.csv.rejects.csv.part"]),
                         [])
        # A user's own files at those names stay as they were.
        for name in ("out.csv.part", "out.csv.rejects.csv.part"):
            os.unlink(self.path(name))
            with open(self.path(name), "wb") as f:
                f.write(b"mine\n")
        r = catalog(self.inp, self.path("out.csv"), "--tt", TT, "--workers", 1)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("out.csv.part", "out.csv.rejects.csv.part"):
            self.assertEqual(self.read(name), b"mine\n")
        # The outputs get the permissions of a new file, not those of a temporary one.
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual(os.stat(self.path("out.csv")).st_mode & 0o777, 0o666 & ~mask)

    def test_a_failed_run_keeps_the_existing_outputs_and_leaves_nothing(self):
        for name in ("out.csv", "out.csv.rejects.csv"):
            with open(self.path(name), "wb") as f:
                f.write(b"earlier\n")
        r = catalog(self.inp, self.path("out.csv"), "--tt", TT, "--workers", 1,
                    "--ephemeris", self.path("nowhere.bin"))
        self.assertEqual(r.returncode, 3, r.stderr)
        for name in ("out.csv", "out.csv.rejects.csv"):
            self.assertEqual(self.read(name), b"earlier\n")
        self.assertEqual(leftovers(self.dir, ["in.csv", "out.csv", "out.csv.rejects.csv"]), [])

    def test_an_interrupted_run_leaves_no_parts_folder(self):
        # Enough stars in small blocks that the run is still going when it is interrupted.
        rng = np.random.default_rng(3)
        with open(self.inp, "w") as f:
            f.write("ra,dec\n")
            for ra, dec in zip(rng.uniform(0, 24, 300000), rng.uniform(-89, 89, 300000)):
                f.write("%r,%r\n" % (ra, dec))
        with open(self.path("out.csv"), "wb") as f:
            f.write(b"earlier\n")
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig):
                p = subprocess.Popen([sys.executable, "-m", "telva.catalog", self.inp,
                                      self.path("out.csv"), "--tt", str(TT), "--workers", "1",
                                      "--blocksize", "4KiB"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    deadline = time.monotonic() + 120
                    while time.monotonic() < deadline:
                        parts = [n for n in os.listdir(self.dir) if ".parts-" in n]
                        if parts and os.listdir(os.path.join(self.dir, parts[0])):
                            break  # the workers are writing parts
                        if p.poll() is not None:
                            break
                        time.sleep(0.05)
                    self.assertIsNone(p.poll(), "the run ended before it could be interrupted")
                    p.send_signal(sig)
                    _, err = p.communicate(timeout=120)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                self.assertEqual(p.returncode, 3, err)
                self.assertIn(b"interrupted", err)
                self.assertEqual(self.read("out.csv"), b"earlier\n")
                self.assertEqual(leftovers(self.dir, ["in.csv", "out.csv"]), [])

    def test_an_input_named_with_undecodable_bytes(self):
        inp = os.path.join(os.fsencode(self.dir), b"stars-\xff.csv")
        out = os.path.join(os.fsencode(self.dir), b"places-\xfe.csv")
        shutil.copyfile(self.inp, inp)
        r = catalog(inp, out, "--tt", TT, "--workers", 1)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read().count(b"\n"), 31)
        self.assertIn(b"places-\\xfe.csv", r.stdout)

    def test_a_late_interrupt_is_reported_as_what_happened(self):
        # Interrupts near the end of a run: at fractions of a whole run's time, and right after
        # OUTPUT is renamed into place (while the cluster shuts down).  Whenever one lands, the
        # status and the message agree with the files: OUTPUT and the rejects file both new
        # and whole with status 0, or both as they were with status 3.
        n = 20000
        rng = np.random.default_rng(4)
        with open(self.inp, "w") as f:
            f.write("ra,dec\n")
            for ra, dec in zip(rng.uniform(0, 24, n), rng.uniform(-89, 89, n)):
                f.write("%r,%r\n" % (ra, dec))
        out, rej = self.path("out.csv"), self.path("out.csv.rejects.csv")
        command = [sys.executable, "-m", "telva.catalog", self.inp, out, "--tt", str(TT),
                   "--workers", "1", "--blocksize", "64KiB"]
        began = time.monotonic()
        r = catalog(*command[3:])
        whole = time.monotonic() - began
        self.assertEqual(r.returncode, 0, r.stderr)
        for when in (0.8, 0.85, 0.9, 0.95, 1.0, "renamed"):
            with self.subTest(interrupt=when):
                for name in (out, rej):
                    with open(name, "wb") as f:
                        f.write(b"earlier\n")
                earlier = os.stat(out).st_ino
                p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    began = time.monotonic()
                    while p.poll() is None and time.monotonic() - began < 120:
                        if when == "renamed" and os.stat(out).st_ino != earlier:
                            break
                        if when != "renamed" and time.monotonic() - began >= when * whole:
                            break
                        time.sleep(0.002)
                    if p.poll() is None:
                        p.send_signal(signal.SIGINT)
                    _, err = p.communicate(timeout=120)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                new = [self.read(name) != b"earlier\n" for name in ("out.csv", "out.csv.rejects.csv")]
                self.assertEqual(new[0], new[1], "only one of OUTPUT and its rejects file replaced")
                if new[0]:
                    self.assertEqual(p.returncode, 0, err)
                    self.assertNotIn(b"not written", err)
                    self.assertEqual(self.read("out.csv").count(b"\n"), n + 1)
                else:
                    self.assertEqual(p.returncode, 3, err)
                    self.assertIn(b"interrupted, OUTPUT not written", err)
                self.assertEqual(leftovers(self.dir, ["in.csv", "out.csv", "out.csv.rejects.csv"]), [])


CHART_DOC = json.dumps({"objects": [], "site_label": "here", "utc": "now"})


class ChartFiles(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def run_chart(self, path):
        return subprocess.run([sys.executable, CHART_SCRIPT, "--chart", path], input=CHART_DOC.encode(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def test_the_chart_is_written_to_the_name_given_never_through_a_link(self):
        victim = os.path.join(self.dir, "victim.png")
        with open(victim, "wb") as f:
            f.write(b"keep me")
        link = os.path.join(self.dir, "sky.png")
        os.symlink(victim, link)
        plain = os.path.join(self.dir, "d")  # no suffix: the file written is d itself
        for target in (link, plain):
            with self.subTest(target=target):
                r = self.run_chart(target)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertFalse(os.path.islink(target))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        self.assertEqual(sorted(os.listdir(self.dir)), ["d", "sky.png", "victim.png"])
        # A directory that cannot take the file: a message and exit 1, nothing left.
        r = self.run_chart(os.path.join(self.dir, "no", "such.png"))
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"cannot write the chart", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["d", "sky.png", "victim.png"])


class Writer(unittest.TestCase):
    """The writer itself: the target is replaced only when its block completes."""

    def test_failures_and_interruptions_keep_the_target(self):
        with tempfile.TemporaryDirectory() as d:
            target = os.path.join(d, "out")
            with open(target, "wb") as f:
                f.write(b"old")
            for exc in (ValueError("disk on fire"), KeyboardInterrupt()):
                with self.subTest(exc=type(exc).__name__):
                    with self.assertRaises(type(exc)):
                        with _files.replacing(target) as f:
                            f.write(b"half")
                            raise exc
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), b"old")
                    self.assertEqual(os.listdir(d), ["out"])
            with _files.replacing(target, text=True) as f:
                f.write("new")
            with open(target) as f:
                self.assertEqual(f.read(), "new")
            with self.assertRaises(_files.FileError) as caught:
                with _files.replacing(d) as f:  # a directory is not replaced
                    f.write(b"x")
            self.assertIn(d, str(caught.exception))
            self.assertEqual(os.listdir(d), ["out"])
            with _files.made_directory(target) as parts:
                self.assertTrue(os.path.isdir(parts))
                open(os.path.join(parts, "p"), "w").close()
            self.assertEqual(os.listdir(d), ["out"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
