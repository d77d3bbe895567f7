"""Places of every star of a catalog file, on a Dask cluster.

    python3 -m telva.catalog INPUT OUTPUT --tt JD [--kind K] [--site LAT,LON,HEIGHT]
                             [--scheduler ADDRESS] [--workers N] [--blocksize SIZE] ...

INPUT is a CSV file with a header line and one star per line: columns ra (hours) and dec
(degrees), optionally pm_ra (seconds of time per century), pm_dec (arcseconds per century),
parallax (arcseconds), rv (km/s) and tt (a TT Julian date per star, instead of --tt); empty
optional fields count as 0.  Any other column (a name, a number) is copied to OUTPUT as it is.
OUTPUT gets those columns, then ra, dec of the places (and zd, az with --horizon), one line per
star in INPUT's order.  A line that cannot be computed (a missing or non-numeric field, a wrong
number of fields, a date outside the ephemeris) goes to OUTPUT.rejects.csv with its line number
in INPUT, the reason and the line itself: input lines = output lines + rejected lines.

Without --scheduler a cluster of worker processes on this machine does the work (one per core
unless --workers says otherwise); with one, the cluster at that address, whose workers must
import telva.  INPUT is split into blocks of --blocksize bytes, one partition each; the workers
read the blocks and write the output parts, so with a cluster elsewhere INPUT and OUTPUT must be
on a file system the workers see under the same paths.  On a terminal Dask's progress bar shows
the partitions done; at the end one line gives the stars, the seconds of the reduction (after
the cluster is up) and of the whole run (with the cluster's start and stop), stars per second
of the reduction, and the lines written and rejected.

Files: INPUT and the ephemeris are opened as regular files only (a FIFO, a directory or a
device is refused, never waited on).  OUTPUT and the rejects file are written to new files
made beside them and renamed into place when both are complete, so an existing OUTPUT is
replaced whole or stays as it was, and no link or earlier file at a temporary name is ever
written through; the parts the workers write live in a new folder beside OUTPUT that is
removed however the run ends (an error, Ctrl-C, SIGTERM).  A line holding a NUL byte is
rejected; numbers are ASCII decimal numbers (no "1_000", no digits of other scripts).

Exit status: 0 every star computed; 1 finished, with rejected lines; 2 usage error (options,
paths, header, a --tt outside the ephemeris); 3 the job failed (cluster, worker or I/O error),
OUTPUT not written.  An interrupt (Ctrl-C, SIGTERM) before OUTPUT and the rejects file are in
place exits 3 and leaves them as they were; one that comes while they are being renamed waits
for both renames; one after them (while the cluster shuts down) is said on standard error and
the status is the run's.

A negative value may follow its option as a separate word, as any other value
(--site -24.6,-70.4,2635, --deltat -2.5).
"""

import argparse
import contextlib
import csv
import errno
import io
import math
import os
import re
import signal
import sys
import time

from telva import _args, _files

EXIT_OK, EXIT_REJECTS, EXIT_USAGE, EXIT_FAILED = 0, 1, 2, 3

# The command's face (its stub: catalog.pyi); the rest is the work of its blocks.
__all__ = ["run", "main", "UsageError", "EXIT_OK", "EXIT_REJECTS", "EXIT_USAGE", "EXIT_FAILED"]

_PROG = "python3 -m telva.catalog"
_NUMERIC = ("ra", "dec", "pm_ra", "pm_dec", "parallax", "rv", "tt")
_OPTIONAL = ("pm_ra", "pm_dec", "parallax", "rv")

# A number of INPUT: ASCII decimal digits, an optional point and exponent, blanks around.
# Python's own float() also takes "1_000", digits of other scripts and "inf": none of them
# is a catalog number.
_DECIMAL = re.compile(r"[ \t]*[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?[ \t]*\Z")

# The longest header line read (bytes).
_HEADER_CAP = 1 << 20


class UsageError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Work of one block, on a worker.

def _read(data, names, **extra):
    import pandas as pd
    return pd.read_csv(io.BytesIO(data), header=None, names=names, keep_default_na=False,
                       skip_blank_lines=False, encoding="utf-8", encoding_errors="replace",
                       **extra)


def _fast_block(data, names):
    """A block in which every line is a star that can be computed, read in one go: the other
    columns as strings and the numbers as the nearest doubles; None for any other block."""
    import numpy as np
    import pandas as pd
    numeric = [c for c in names if c in _NUMERIC]
    dtypes = {c: (np.float64 if c in _NUMERIC else str) for c in names}
    try:
        # "round_trip" is the correctly rounded conversion (the default one can be a unit in
        # the last place off, and the places would differ from those of the same numbers in a
        # program).
        frame = _read(data, names, dtype=dtypes, float_precision="round_trip")
    except (ValueError, pd.errors.ParserError):
        return None
    values = frame[numeric].to_numpy(dtype=np.float64)
    if not np.isfinite(values).all():
        return None  # an empty or non-finite number: each line is looked at
    # The parser fills a short line with empty fields.  No line has too many (the parser
    # refuses those), so without quotes the commas of the block tell whether one is short.
    lines = _line_count(data)
    if b'"' in data:
        try:
            if (_field_counts(data) != len(names)).any():
                return None
        except ValueError:  # a quoted field across lines: the slow path says so
            return None
    elif data.count(b",") != lines * (len(names) - 1):
        return None
    return frame


def _parse_block(data, names):
    """The lines of a block as a DataFrame of strings, one row per line (the fields a short line
    lacks come empty or NaN: _field_counts tells those lines)."""
    import pandas as pd
    try:
        return _read(data, names, dtype=str)
    except pd.errors.ParserError:
        # Only the Python parser hands over the lines with too many fields (which keep their
        # rows, emptied, and are refused by their count of fields); it is slower, so it is
        # used for the blocks that have one.
        return _read(data, names, dtype=str, engine="python",
                     on_bad_lines=lambda fields: [""] * len(names))


def _field_counts(data):
    """The number of CSV fields on each line of the block (0 for an empty line)."""
    import numpy as np
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if b'"' not in data:
        return np.array([line.count(b",") + 1 if line not in (b"", b"\r") else 0
                         for line in lines], dtype=np.int64)
    text = (line.decode("utf-8", errors="replace") for line in lines)
    return np.fromiter((len(fields) for fields in csv.reader(text)), dtype=np.int64,
                       count=len(lines))


def _line_count(data):
    return data.count(b"\n") + (1 if data and not data.endswith(b"\n") else 0)


def _doubles(texts):
    """The doubles nearest to the decimal texts (an object array of str; NaN for what is no
    catalog number, see _DECIMAL), and where the texts are empty or blank.  Through Python's
    own conversion, which rounds correctly."""
    import numpy as np
    empty = np.fromiter((t.strip() == "" for t in texts), dtype=bool, count=len(texts))
    decimal = np.fromiter((_DECIMAL.match(t) is not None for t in texts), dtype=bool,
                          count=len(texts))
    values = np.full(len(texts), np.nan)
    values[decimal] = [float(t) for t in texts[decimal]]
    return values, empty


def _row_problems(frame, names, counts, nul_lines=()):
    """A reason for each row that cannot be computed (None for the others), and the numbers.
    counts is the number of fields on each line; nul_lines the lines that held a NUL byte
    (given to the parser as empty lines)."""
    import numpy as np
    import pandas as pd

    n = len(frame)
    reasons = np.full(n, None, dtype=object)

    def add(mask, reason):
        for i in np.flatnonzero(mask):
            text = reason(i)
            reasons[i] = text if reasons[i] is None else reasons[i] + "; " + text

    nul = np.zeros(n, dtype=bool)
    nul[list(nul_lines)] = True
    add(nul, lambda i: "a NUL byte in the line")
    add((counts == 0) & ~nul, lambda i: "empty line")
    bad_shape = (counts != len(names)) | nul
    add(bad_shape & (counts > 0) & ~nul, lambda i: "%d fields, the header has %d" % (counts[i], len(names)))

    numbers = {}
    for c in _NUMERIC:
        if c not in frame.columns:
            continue
        text = frame[c].fillna("").to_numpy(dtype=object)
        text[bad_shape] = "0"  # refused already; they need not slow the conversion down
        values, empty = _doubles(text)
        if c in _OPTIONAL:
            values[empty] = 0.0
        else:
            add(empty & ~bad_shape, lambda i, c=c: "%s is empty" % c)
        nonnum = ~empty & ~np.isfinite(values) & ~bad_shape
        add(nonnum, lambda i, c=c, text=text: "%s is not a finite number: %r"
            % (c, str(text[i]).strip()))
        numbers[c] = values
    return reasons, pd.DataFrame(numbers, index=frame.index)


def _quoted(text):
    return '"' + text.replace('"', '""') + '"'


def _places(numbers, good, reasons, tt, opts):
    """Places of the rows marked good.  The rows the library cannot place (its status says
    why: a date outside the ephemeris) are marked bad with the reason; a file the library
    cannot read fails the block (telva.EphemerisError)."""
    import numpy as np
    import telva
    from telva import _status
    from telva import dask as tdask

    places, status, eph = tdask.star_partition_statuses(numbers[good], tt, opts)
    failed = np.flatnonzero(status)
    if failed.size:
        if np.isin(status[failed], _status.STARS.file_failures).any():
            raise telva.EphemerisError(errno.EIO, "the ephemeris could not be read", eph.path)
        dates = numbers.loc[good, "tt"].to_numpy() if isinstance(tt, str) else None
        rows = np.flatnonzero(good)[failed]
        for row, k in zip(rows, failed):
            if status[k] == _status.STARS.out_of_range:
                date = float(dates[k]) if dates is not None else float(tt)
                reasons[row] = "no place: TT %r is outside the ephemeris (%r to %r)" % (
                    date, eph.start, eph.end)
            elif status[k] == _status.STAR_COLUMN_OUTSIDE:
                reasons[row] = "no place: " + _args.column_outside(float(numbers["ra"].iloc[row]),
                                                                   float(numbers["dec"].iloc[row]))
            else:
                reasons[row] = "no place: the library's status %d" % status[k]
        keep = np.ones(len(places), dtype=bool)
        keep[failed] = False
        places = places[keep]
        good[rows] = False
    return places


def _read_block(path, offset, length, size):
    """The bytes of INPUT from the first line that starts at or after offset to the end of
    the line that holds offset + length (a block of whole lines), opened as every input is."""
    from fsspec.utils import read_block
    with _files.open_regular(path, "INPUT", cap=None) as f:
        now = os.fstat(f.fileno()).st_size
        if now != size:
            raise _files.FileError(errno.EIO, "INPUT changed while it was read (%d bytes, %d before)"
                                   % (now, size), _files.shown(path))
        return read_block(f, offset, length, b"\n")


def reduce_block(path, offset, length, size, number, names, tt, opts, parts_dir):
    """Reads, checks and computes one block of INPUT and writes its part of OUTPUT.

    Returns (rows, written, rejects) where rejects is a list of (row in block, reason, line).
    """
    import numpy as np
    import pandas as pd

    data = _read_block(path, offset, length, size)
    if number == 0:
        data = data[data.index(b"\n") + 1:] if b"\n" in data else b""
    lines = _line_count(data)
    nul_lines = ()
    parsed = data
    if b"\0" in data:
        # The parser ends a field at a NUL byte: those lines go to the parser empty, and are
        # rejected whole.
        split = data.split(b"\n")
        nul_lines = [i for i, line in enumerate(split) if b"\0" in line]
        for i in nul_lines:
            split[i] = b""
        parsed = b"\n".join(split)
    frame = _fast_block(parsed, names) if lines and not nul_lines else None
    if lines == 0:
        frame = pd.DataFrame(columns=names, dtype=object)
    if frame is not None:
        reasons = np.full(len(frame), None, dtype=object)
        numbers = frame[[c for c in names if c in _NUMERIC]]
    else:
        frame = _parse_block(parsed, names)
        if len(frame) != lines:
            raise ValueError("block %d of INPUT has %d lines but %d CSV records: a quoted field "
                             "across lines is not supported" % (number, lines, len(frame)))
        reasons, numbers = _row_problems(frame, names, _field_counts(parsed), nul_lines)
    if len(frame) != lines:
        raise ValueError("block %d of INPUT has %d lines but %d CSV records: a quoted field "
                         "across lines is not supported" % (number, lines, len(frame)))
    good = np.array([r is None for r in reasons], dtype=bool)
    places = _places(numbers, good, reasons, "tt" if tt is None else tt, opts)
    # The other columns as they were read, then the places; Python's float repr (the shortest
    # text that reads back to the same double), through the csv module: quicker than pandas.
    columns = [frame.loc[good, c].tolist() for c in names if c not in _NUMERIC]
    columns += [places[c].to_numpy().tolist() for c in places.columns]
    # A part is written whole or not at all (the file writer's rename), so that a partition
    # Dask computes again (its worker was lost) replaces the part whole.
    part = os.path.join(parts_dir, "part-%08d.csv" % number)
    with _files.replacing(part, "a part of OUTPUT", text=True, newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(zip(*columns))
    raw = data.split(b"\n") if not good.all() else []
    rejects = [(int(i), reasons[i], raw[i].rstrip(b"\r").decode("utf-8", errors="replace"))
               for i in np.flatnonzero(~good)]
    return lines, int(good.sum()), rejects


# ---------------------------------------------------------------------------------------------
# The command, on the client.

def _parse_site(text):
    fields = text.split(",")
    values = [float(v) for v in fields if _DECIMAL.match(v)]
    if not 3 <= len(values) == len(fields) <= 5 or not all(math.isfinite(v) for v in values):
        raise UsageError("--site takes LAT,LON,HEIGHT[,TEMPERATURE,PRESSURE] (degrees, metres, "
                         "deg C, mbar), not %r" % text)
    import telva
    try:
        telva.Site(*values)
    except (ValueError, TypeError) as exc:
        raise UsageError("--site %s: %s" % (text, exc))
    return tuple(values)


def _parser():
    p = argparse.ArgumentParser(
        prog=_PROG,
        description="Places of every star of a CSV catalog, computed on a Dask cluster.  INPUT's "
                    "columns: ra (hours), dec (degrees), optionally pm_ra (s of time per century), "
                    "pm_dec (arcsec per century), parallax (arcsec), rv (km/s), tt (TT Julian date "
                    "per star, instead of --tt); other columns are copied to OUTPUT, whose last "
                    "columns are the places' ra, dec (and zd, az).  Lines that cannot be computed "
                    "go to the rejects file with their line number and the reason.",
        epilog="Exit status: 0 every star computed; 1 finished with rejected lines (see the "
               "rejects file); 2 usage error; 3 the job failed, OUTPUT not written.")
    p.add_argument("input", metavar="INPUT", help="CSV catalog with a header line")
    p.add_argument("output", metavar="OUTPUT", help="CSV file of the places")
    when = p.add_mutually_exclusive_group()
    when.add_argument("--tt", type=float, metavar="JD", help="TT Julian date of the places")
    when.add_argument("--utc", metavar="ISO-8601", help="UTC date of the places")
    p.add_argument("--kind", default="apparent",
                   choices=tuple(_args.KINDS))
    p.add_argument("--site", metavar="LAT,LON,HEIGHT", help="observer, for topocentric, local "
                   "and --horizon; optionally ,TEMPERATURE,PRESSURE")
    p.add_argument("--deltat", type=float, metavar="SECONDS", help="TT - UT1, with --site "
                   "(with --utc, the package's TT - UT1 model gives it when there is one)")
    p.add_argument("--horizon", action="store_true", help="add zd, az (degrees); needs --site")
    p.add_argument("--refraction", choices=tuple(r for r in _args.REFRACTION if r),
                   help="refraction for --horizon")
    p.add_argument("--ephemeris", metavar="PATH",
                   help="ephemeris file (default: the bundled one); must exist on every worker")
    p.add_argument("--scheduler", metavar="ADDRESS", help="Dask scheduler to connect to "
                   "(default: start worker processes on this machine)")
    p.add_argument("--workers", type=int, metavar="N", help="worker processes to start "
                   "(default: one per core); with --scheduler, wait until N workers are connected")
    p.add_argument("--blocksize", metavar="SIZE",
                   help="bytes of INPUT per partition, e.g. 64MiB (default: two partitions for "
                   "each worker thread, from 1MiB to 64MiB each)")
    p.add_argument("--rejects", metavar="PATH", help="rejects file (default OUTPUT.rejects.csv)")
    p.add_argument("--no-progress", action="store_true", help="no progress bar")
    return p


# A value that starts with a minus sign and then a digit or a point: a negative number, or a
# list of numbers whose first is negative ("-24.6,-70.4,2635").
_NEGATIVE = re.compile(r"-[0-9.]")


def _negative_values_joined(parser, argv):
    """argv with "--site -24.6,-70.4,2635" (an option that takes a value, then a value that
    starts with a minus sign) given as "--site=-24.6,-70.4,2635": argparse takes a word that
    starts with "-" for an option unless it is a plain negative number, so without this a
    southern latitude would need the "=" form.  Abbreviated options count as argparse counts
    them; a word after "--" is left alone."""
    takes_value = {}
    for action in parser._actions:
        if action.option_strings and action.nargs is None:
            for option in action.option_strings:
                takes_value[option] = action
    out, words = [], list(argv)
    while words:
        word = words.pop(0)
        if word == "--":
            out.append(word)
            out.extend(words)
            break
        if word in takes_value:
            action = takes_value[word]
        else:
            candidates = {a for o, a in takes_value.items() if word.startswith("--") and o.startswith(word)}
            action = candidates.pop() if len(candidates) == 1 and "=" not in word else None
            if action is not None and any(o.startswith(word) for o in parser._option_string_actions
                                          if parser._option_string_actions[o] is not action):
                action = None  # ambiguous: argparse says so
        if action is not None and words and _NEGATIVE.match(words[0]):
            out.append("%s=%s" % (word, words.pop(0)))
        else:
            out.append(word)
    return out


def _check_paths(args):
    """(INPUT, its size, OUTPUT, the rejects file) as absolute paths; UsageError for paths
    that cannot serve."""
    inp = os.path.abspath(args.input)
    try:
        _, size = _files.check_regular(inp, "INPUT", cap=None)
    except _files.FileError as exc:
        raise UsageError("INPUT %r is not a file that can be read: %s" % (args.input, exc.strerror))
    out = os.path.abspath(args.output)
    rej = os.path.abspath(args.rejects) if args.rejects else out + ".rejects.csv"
    for name, path in (("OUTPUT", out), ("the rejects file", rej)):
        parent = os.path.dirname(path)
        if os.path.isdir(path):
            raise UsageError("%s %r is a directory" % (name, path))
        if not os.path.isdir(parent) or not os.access(parent, os.W_OK):
            raise UsageError("cannot write %s %r: no writable directory %r" % (name, path, parent))
        if os.path.exists(path) and os.path.samefile(path, inp):
            raise UsageError("%s %r is INPUT" % (name, path))
    if out == rej:
        raise UsageError("OUTPUT and the rejects file are both %r" % out)
    return inp, size, out, rej


def _read_header(path):
    """The column names of INPUT's header line: UsageError for a header that cannot serve
    (undecodable, a NUL byte, a name twice, no ra or dec)."""
    try:
        with _files.open_regular(path, "INPUT", cap=None) as f:
            line = f.readline(_HEADER_CAP + 1)
    except _files.FileError as exc:
        raise UsageError("INPUT %r is not a file that can be read: %s" % (path, exc.strerror))
    if len(line) > _HEADER_CAP:
        raise UsageError("INPUT's header line is longer than %d bytes" % _HEADER_CAP)
    if b"\0" in line:
        raise UsageError("INPUT's header line holds a NUL byte")
    try:
        text = line.decode("utf-8-sig").rstrip("\r\n")
    except UnicodeDecodeError as exc:
        raise UsageError("INPUT's header line is not UTF-8: %s" % exc)
    if not text.strip():
        raise UsageError("INPUT has no usable header line: the first line is empty")
    try:
        fields = next(csv.reader([text]))
    except csv.Error as exc:
        raise UsageError("INPUT has no usable header line: %s" % exc)
    names = [n.strip() for n in fields]
    if "" in names:
        raise UsageError("INPUT's header has an empty column name: %s" % text)
    twice = sorted({n for n in names if names.count(n) > 1})
    if twice:
        raise UsageError("INPUT's header names a column twice (%s): %s"
                         % (", ".join(twice), ",".join(names)))
    missing = [c for c in ("ra", "dec") if c not in names]
    if missing:
        raise UsageError("INPUT's header has no column %s (it has %s)"
                         % (", ".join(missing), ",".join(names)))
    return names


def _tt_of(args, names):
    import telva
    if args.utc is not None:
        if not hasattr(telva, "utc_to_tt"):
            raise UsageError("--utc needs time scales (telva.utc_to_tt), which this telva "
                             "does not have; give --tt JD")
        try:
            return float(telva.utc_to_tt(args.utc))
        except (ValueError, TypeError) as exc:
            raise UsageError("--utc %r: %s" % (args.utc, exc))
    if args.tt is not None:
        if "tt" in names:
            raise UsageError("INPUT has a tt column: give no --tt (or --utc)")
        if not math.isfinite(args.tt):
            raise UsageError("--tt must be a finite Julian date")
        return args.tt
    if "tt" not in names:
        raise UsageError("give --tt JD (or --utc), or a tt column in INPUT")
    return None


def _check_span(tt, ephemeris_path):
    """Refuses a --tt outside the ephemeris, when this machine can open the same file."""
    import telva
    if tt is None:
        return
    try:
        eph = telva.Ephemeris(ephemeris_path)
    except telva.EphemerisError:
        return  # the workers say what is wrong with it
    if not eph.start <= tt <= eph.end:
        raise UsageError("--tt %r is outside the ephemeris (TT %r to %r)" % (tt, eph.start, eph.end))


def _deltat_of_utc(args):
    """TT - UT1 at --utc, from the package's model when it has one; else --deltat is needed."""
    import telva
    if args.utc is None or not hasattr(telva, "delta_t"):
        raise UsageError("--site needs --deltat (TT - UT1, seconds)")
    try:
        return float(telva.delta_t(args.utc))
    except (ValueError, TypeError) as exc:
        raise UsageError("TT - UT1 at --utc %r: %s; give --deltat" % (args.utc, exc))


def _options(args):
    if args.workers is not None and args.workers < 1:
        raise UsageError("--workers must be at least 1")
    site = _parse_site(args.site) if args.site is not None else None
    needs_site = args.kind in ("topocentric", "local") or args.horizon
    if needs_site and site is None:
        raise UsageError("--kind %s%s needs --site" % (args.kind, " --horizon" if args.horizon else ""))
    deltat = args.deltat
    if site is not None and deltat is None:
        deltat = _deltat_of_utc(args)
    if args.refraction and not args.horizon:
        raise UsageError("--refraction goes with --horizon")
    from dask.utils import parse_bytes
    blocksize = None
    if args.blocksize is not None:
        try:
            blocksize = parse_bytes(args.blocksize)
        except (ValueError, TypeError):
            raise UsageError("--blocksize %r is not a size (e.g. 64MiB)" % args.blocksize)
        if blocksize < 1:
            raise UsageError("--blocksize must be positive")
    ephemeris = os.path.abspath(args.ephemeris) if args.ephemeris else None
    try:
        opts = _args.dask_options(args.kind, site, deltat, horizon=args.horizon,
                                  refraction_value=args.refraction, errors_value="nan",
                                  threads_value=1, ephemeris_path=ephemeris)
    except (ValueError, TypeError) as exc:
        raise UsageError(str(exc))
    return opts, blocksize


def _client(args):
    from distributed import Client, LocalCluster
    import logging
    if args.scheduler:
        client = Client(args.scheduler, timeout="30s")
        if args.workers:
            client.wait_for_workers(args.workers, timeout="120s")
        return client, None
    # Reading and writing CSV holds the interpreter lock: by default one process per core,
    # one thread each.  With fewer workers, their threads share the cores.
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    workers = args.workers or cores
    threads = -(-cores // workers)
    cluster = LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True,
                           dashboard_address=None, silence_logs=logging.ERROR,
                           # The HTTP server of the scheduler (no dashboard) on a free port:
                           # another cluster on this machine may hold the usual one.
                           scheduler_kwargs={"dashboard_address": ":0"})
    return Client(cluster), cluster


# Loggers that report a worker or the client losing the scheduler: at shutdown that is the
# cluster going away as asked, not an error.
_SHUTDOWN_LOGGERS = ("distributed", "distributed.worker", "distributed.nanny",
                     "distributed.core", "distributed.client", "distributed.scheduler",
                     "distributed.comm", "distributed.batched", "tornado", "asyncio")


def _quiet_worker():
    """In a worker process of the command's own cluster, about to be closed: its loggers keep
    silent about the scheduler going away."""
    import logging
    for name in _SHUTDOWN_LOGGERS:
        logging.getLogger(name).setLevel(logging.CRITICAL)


def _close(client, cluster):
    """Closes the client, then the cluster it talks to, with their shutdown chatter silenced
    (workers of a closing cluster may miss a heartbeat and say so).  The workers of a cluster
    the command did not start (--scheduler) are left as they are."""
    import logging
    if client is not None and cluster is not None:
        try:
            client.run(_quiet_worker)
        except Exception:
            pass
    saved = []
    for name in _SHUTDOWN_LOGGERS:
        logger = logging.getLogger(name)
        saved.append((logger, logger.level))
        logger.setLevel(logging.CRITICAL)
    try:
        if client is not None:
            try:
                client.close(timeout=30)
            except Exception:
                pass
        if cluster is not None:
            try:
                cluster.close(timeout=30)
            except Exception:
                pass
    finally:
        for logger, level in saved:
            logger.setLevel(level)


class _HeldInterrupts:
    """SIGINT and SIGTERM held for the duration of a with block: one that arrives is noted
    (.arrived) instead of raising in the middle, and the handlers before are put back at the
    end.  For the two renames that put OUTPUT and the rejects file in place: either both or
    neither, whenever the interrupt comes."""

    def __enter__(self):
        self.arrived = None
        self._saved = {}
        for sig in (signal.SIGINT, signal.SIGTERM):
            self._saved[sig] = signal.signal(sig, self._note)
        return self

    def _note(self, signum, frame):
        self.arrived = signum

    def __exit__(self, *exc):
        for sig, handler in self._saved.items():
            signal.signal(sig, handler)
        return False


def _write_results(out_path, header_cols, parts_dir, nparts, rej_path, rejects, state):
    """Writes OUTPUT (the header, then the parts in order) and the rejects file, each to a new
    file beside it; both are renamed into place only when both are complete, with interrupts
    held across the two renames and the note state["in_place"] = True that follows them.
    Returns the signal that arrived meanwhile, or None: the files are in place either way."""
    header = ",".join(_quoted(c) if ("," in c or '"' in c) else c for c in header_cols)
    files = contextlib.ExitStack()
    try:
        f = files.enter_context(_files.replacing(out_path, "OUTPUT"))
        r = files.enter_context(_files.replacing(rej_path, "the rejects file", text=True, newline=""))
        f.write(header.encode("utf-8") + b"\n")
        for i in range(nparts):
            name = os.path.join(parts_dir, "part-%08d.csv" % i)
            with _files.open_regular(name, "a part of OUTPUT", cap=None) as part:
                while True:
                    chunk = part.read(1 << 20)
                    if not chunk:
                        break
                    f.write(chunk)
        w = csv.writer(r)
        w.writerow(["line", "reason", "input"])
        w.writerows(rejects)
    except BaseException:
        # The new files are removed; the names keep what they had.
        if not files.__exit__(*sys.exc_info()):
            raise
    with _HeldInterrupts() as held:
        files.close()  # the renames (the rejects file first, then OUTPUT)
        state["in_place"] = True
    return held.arrived


def _interrupt(signum, frame):
    raise KeyboardInterrupt


def run(argv=None):
    """Runs the command as ``python3 -m telva.catalog`` would, and gives its exit status.

    Parameters
    ----------
    argv : sequence of str, optional
        The command's words after its name (the module's docstring lists them); None reads
        sys.argv.

    Returns
    -------
    int
        EXIT_OK, EXIT_REJECTS, EXIT_USAGE or EXIT_FAILED.
    """
    parser = _parser()
    args = parser.parse_args(_negative_values_joined(parser, sys.argv[1:] if argv is None else argv))
    try:
        inp, size, out, rej = _check_paths(args)
        names = _read_header(inp)
        opts, blocksize = _options(args)
        tt = _tt_of(args, names)
        _check_span(tt, opts["ephemeris_path"])
    except UsageError as exc:
        print("%s: %s" % (_PROG, exc), file=sys.stderr)
        return EXIT_USAGE

    import dask
    # A termination request ends the run as an interruption does: nothing half-written stays.
    previous = signal.signal(signal.SIGTERM, _interrupt)
    client = cluster = None
    state = {"in_place": False}  # OUTPUT and the rejects file are in place
    wall = time.monotonic()
    start = wall
    try:
        with _files.made_directory(out) as parts_dir:
            try:
                client, cluster = _client(args)
                start = time.monotonic()  # the reduction, not the cluster's start
                if blocksize is None:
                    threads = sum(w["nthreads"] for w in client.scheduler_info()["workers"].values())
                    blocksize = min(64 << 20, max(1 << 20, size // (2 * max(1, threads))))
                offsets = list(range(0, size, blocksize)) or [0]
                tasks = [dask.delayed(reduce_block, pure=True)(
                             inp, offset, blocksize, size, i, names, tt, opts, parts_dir)
                         for i, offset in enumerate(offsets)]
                futures = client.compute(tasks)
                if sys.stdout.isatty() and not args.no_progress:
                    from distributed import progress
                    progress(futures)
                    print()
                results = client.gather(futures)
                seconds = time.monotonic() - start
                keep_cols = [c for c in names if c not in _NUMERIC]
                header = keep_cols + ["ra", "dec"] + (["zd", "az"] if opts["horizon"] else [])
                rejects, first = [], 2
                for lines, _, block_rejects in results:
                    rejects.extend((first + row, reason, text) for row, reason, text in block_rejects)
                    first += lines
                rows = sum(r[0] for r in results)
                written = sum(r[1] for r in results)
                if rows != written + len(rejects):
                    raise RuntimeError("%d input lines but %d written and %d rejected"
                                       % (rows, written, len(rejects)))
                arrived = _write_results(out, header, parts_dir, len(results), rej, rejects, state)
                if arrived is not None:
                    raise KeyboardInterrupt
            finally:
                _close(client, cluster)
    except KeyboardInterrupt:
        if not state["in_place"]:
            print("%s: interrupted, OUTPUT not written" % _PROG, file=sys.stderr)
            return EXIT_FAILED
        # The results were complete and in place: the interrupt cut short only the cluster's
        # shutdown.  The status is the run's.
        print("%s: interrupted after OUTPUT and the rejects file were written whole; the "
              "cluster's shutdown was cut short" % _PROG, file=sys.stderr)
    except Exception as exc:
        if not state["in_place"]:
            print("%s: the job failed, OUTPUT not written: %s: %s"
                  % (_PROG, type(exc).__name__, exc), file=sys.stderr)
            return EXIT_FAILED
        print("%s: OUTPUT and the rejects file were written whole, then closing the cluster "
              "failed: %s: %s" % (_PROG, type(exc).__name__, exc), file=sys.stderr)
    finally:
        signal.signal(signal.SIGTERM, previous)
    wall = time.monotonic() - wall
    rate = rows / seconds if seconds > 0 else float("inf")
    print("%d stars in %.2f s (%.2f s with the cluster's start and stop), %.0f stars/s; "
          "%d written to %s, %d rejected%s" % (
              rows, seconds, wall, rate, written, _files.printable(out), len(rejects),
              (" (see %s)" % _files.printable(rej)) if rejects else ""))
    return EXIT_REJECTS if rejects else EXIT_OK


def main():
    """Runs the command on sys.argv and exits with its status."""
    status = run()
    # The interpreter's shutdown (its exit handlers, the worker processes' ends) can take a
    # while after the run is over; an interrupt then would end the process by the signal,
    # hiding the status of a run whose files are all in place.  (Ignored signals stay ignored
    # through the shutdown; the handlers of Python would be reset to the default.)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    sys.exit(status)


if __name__ == "__main__":
    main()
