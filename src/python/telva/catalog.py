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
the cluster is up), stars per second, and the lines written and rejected.

Exit status: 0 every star computed; 1 finished, with rejected lines; 2 usage error (options,
paths, header, a --tt outside the ephemeris); 3 the job failed (cluster, worker or I/O error),
OUTPUT not written.
"""

import argparse
import csv
import io
import math
import os
import shutil
import socket
import sys
import time

EXIT_OK, EXIT_REJECTS, EXIT_USAGE, EXIT_FAILED = 0, 1, 2, 3

_PROG = "python3 -m telva.catalog"
_NUMERIC = ("ra", "dec", "pm_ra", "pm_dec", "parallax", "rv", "tt")
_OPTIONAL = ("pm_ra", "pm_dec", "parallax", "rv")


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


def _float_or_nan(text):
    try:
        return float(text)
    except ValueError:
        return math.nan


def _doubles(texts):
    """The doubles nearest to the decimal texts (an object array of str; NaN for what is no
    number), and where the texts are empty or blank.  Through Python's own conversion, which
    rounds correctly; pandas' quick one only finds the texts that are numbers."""
    import numpy as np
    import pandas as pd
    try:
        return texts.astype(np.float64), np.zeros(len(texts), dtype=bool)
    except ValueError:
        pass
    numbers = pd.notna(pd.to_numeric(texts, errors="coerce"))
    values = np.full(len(texts), np.nan)
    try:
        values[numbers] = texts[numbers].astype(np.float64)
    except ValueError:
        values[numbers] = [_float_or_nan(t) for t in texts[numbers]]
    empty = np.zeros(len(texts), dtype=bool)
    for i in np.flatnonzero(~numbers):
        text = texts[i].strip()
        empty[i] = text == ""
        if not empty[i]:
            values[i] = _float_or_nan(text)
    return values, empty


def _row_problems(frame, names, counts):
    """A reason for each row that cannot be computed (None for the others), and the numbers.
    counts is the number of fields on each line."""
    import numpy as np
    import pandas as pd

    n = len(frame)
    reasons = np.full(n, None, dtype=object)

    def add(mask, reason):
        for i in np.flatnonzero(mask):
            text = reason(i)
            reasons[i] = text if reasons[i] is None else reasons[i] + "; " + text

    add(counts == 0, lambda i: "empty line")
    bad_shape = counts != len(names)
    add(bad_shape & (counts > 0), lambda i: "%d fields, the header has %d" % (counts[i], len(names)))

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
    """Places of the rows marked good, NaN where the library has none (a date outside the
    ephemeris).  Should the batch refuse its input, each row is tried alone and the rows it
    refuses are marked bad with the library's message."""
    import numpy as np
    from telva import dask as tdask

    opts = dict(opts, errors="nan")
    try:
        return tdask.star_partition(numbers[good], tt, opts)
    except (ValueError, TypeError):
        pass
    for row in np.flatnonzero(good):
        try:
            tdask.star_partition(numbers.iloc[row:row + 1], tt, opts)
        except (ValueError, TypeError) as exc:
            reasons[row] = "no place: %s" % exc
            good[row] = False
    return tdask.star_partition(numbers[good], tt, opts)


def reduce_block(data, number, names, header_in_block, tt, opts, parts_dir):
    """Reads, checks and computes one block of INPUT and writes its part of OUTPUT.

    Returns (rows, written, rejects) where rejects is a list of (row in block, reason, line).
    """
    import numpy as np
    import pandas as pd
    from telva import dask as tdask

    if header_in_block:
        data = data[data.index(b"\n") + 1:] if b"\n" in data else b""
    lines = _line_count(data)
    frame = _fast_block(data, names) if lines else pd.DataFrame(columns=names, dtype=object)
    if frame is not None:
        reasons = np.full(len(frame), None, dtype=object)
        numbers = frame[[c for c in names if c in _NUMERIC]]
    else:
        frame = _parse_block(data, names)
        if len(frame) != lines:
            raise ValueError("block %d of INPUT has %d lines but %d CSV records: a quoted field "
                             "across lines is not supported" % (number, lines, len(frame)))
        reasons, numbers = _row_problems(frame, names, _field_counts(data))
    if len(frame) != lines:
        raise ValueError("block %d of INPUT has %d lines but %d CSV records: a quoted field "
                         "across lines is not supported" % (number, lines, len(frame)))
    good = np.array([r is None for r in reasons], dtype=bool)
    places = _places(numbers, good, reasons, "tt" if tt is None else tt, opts)
    failed = ~(np.isfinite(places["ra"].to_numpy()) & np.isfinite(places["dec"].to_numpy()))
    if failed.any():
        eph = tdask._ephemeris(opts["ephemeris_path"])
        dates = numbers["tt"].to_numpy()[good] if tt is None else np.full(good.sum(), tt)
        rows = np.flatnonzero(good)[failed]
        for row, date in zip(rows, dates[failed]):
            if not eph.start <= date <= eph.end:
                reasons[row] = "no place: TT %r is outside the ephemeris (%r to %r)" % (
                    float(date), eph.start, eph.end)
            else:
                reasons[row] = "no place could be computed"
        keep = ~failed
        places = places[keep]
        good[rows] = False
    # The other columns as they were read, then the places; Python's float repr (the shortest
    # text that reads back to the same double), through the csv module: quicker than pandas.
    columns = [frame.loc[good, c].tolist() for c in names if c not in _NUMERIC]
    columns += [places[c].to_numpy().tolist() for c in places.columns]
    # A part is written under a name of its own and renamed, so that a partition Dask computes
    # again (its worker was lost) replaces the part whole.
    path = os.path.join(parts_dir, "part-%08d.csv" % number)
    tmp = "%s.%s-%d" % (path, socket.gethostname(), os.getpid())
    with open(tmp, "w", encoding="utf-8", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(zip(*columns))
    os.replace(tmp, path)
    raw = data.split(b"\n") if not good.all() else []
    rejects = [(int(i), reasons[i], raw[i].rstrip(b"\r").decode("utf-8", errors="replace"))
               for i in np.flatnonzero(~good)]
    return lines, int(good.sum()), rejects


# ---------------------------------------------------------------------------------------------
# The command, on the client.

def _parse_site(text):
    try:
        values = [float(v) for v in text.split(",")]
    except ValueError:
        values = []
    if not 3 <= len(values) <= 5 or not all(math.isfinite(v) for v in values):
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
                   choices=("astrometric", "virtual", "apparent", "topocentric", "local"))
    p.add_argument("--site", metavar="LAT,LON,HEIGHT", help="observer, for topocentric, local "
                   "and --horizon; optionally ,TEMPERATURE,PRESSURE")
    p.add_argument("--deltat", type=float, metavar="SECONDS", help="TT - UT1, with --site "
                   "(with --utc, the package's TT - UT1 model gives it when there is one)")
    p.add_argument("--horizon", action="store_true", help="add zd, az (degrees); needs --site")
    p.add_argument("--refraction", choices=("standard", "site"), help="refraction for --horizon")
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


def _check_paths(args):
    inp = os.path.abspath(args.input)
    if not os.path.isfile(inp):
        raise UsageError("INPUT %r is not a file" % args.input)
    if not os.access(inp, os.R_OK):
        raise UsageError("INPUT %r is not readable" % args.input)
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
    return inp, out, rej


def _read_header(path):
    with open(path, "rb") as f:
        line = f.readline()
    import pandas as pd
    try:
        names = list(pd.read_csv(io.BytesIO(line), nrows=0, encoding="utf-8-sig").columns)
    except Exception as exc:
        raise UsageError("INPUT has no usable header line: %s" % exc)
    names = [str(n).strip() for n in names]
    if len(set(names)) != len(names):
        raise UsageError("INPUT's header names a column twice: %s" % ",".join(names))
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
    if tt is None or (ephemeris_path is not None and not os.path.isfile(ephemeris_path)):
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
    opts = {"kind": args.kind, "site": site, "deltat": deltat,
            "ephemeris_path": ephemeris, "horizon": args.horizon,
            "refraction": args.refraction, "errors": "nan", "threads": 1}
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
                           dashboard_address=None, silence_logs=logging.ERROR)
    return Client(cluster), cluster


def _write_output(out_path, header_cols, parts_dir, nparts):
    tmp = out_path + ".part"
    header = ",".join(_quoted(c) if ("," in c or '"' in c) else c for c in header_cols)
    with open(tmp, "wb") as f:
        f.write(header.encode("utf-8") + b"\n")
        for i in range(nparts):
            with open(os.path.join(parts_dir, "part-%08d.csv" % i), "rb") as part:
                shutil.copyfileobj(part, f, 1 << 20)
    os.replace(tmp, out_path)


def _write_rejects(path, rejects):
    tmp = path + ".part"
    with open(tmp, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(["line", "reason", "input"])
        w.writerows(rejects)
    os.replace(tmp, path)


def run(argv=None):
    args = _parser().parse_args(argv)
    try:
        inp, out, rej = _check_paths(args)
        names = _read_header(inp)
        opts, blocksize = _options(args)
        tt = _tt_of(args, names)
        _check_span(tt, opts["ephemeris_path"])
    except UsageError as exc:
        print("%s: %s" % (_PROG, exc), file=sys.stderr)
        return EXIT_USAGE

    import dask
    from dask.bytes import read_bytes
    parts_dir = "%s.parts-%d" % (out, os.getpid())
    client = cluster = None
    start = time.monotonic()
    try:
        os.mkdir(parts_dir)
        client, cluster = _client(args)
        start = time.monotonic()  # the reduction, not the cluster's start
        if blocksize is None:
            threads = sum(w["nthreads"] for w in client.scheduler_info()["workers"].values())
            blocksize = min(64 << 20, max(1 << 20, os.path.getsize(inp) // (2 * max(1, threads))))
        _, blocks = read_bytes(inp, delimiter=b"\n", blocksize=blocksize, sample=False)
        blocks = blocks[0]
        tasks = [dask.delayed(reduce_block, pure=True)(b, i, names, i == 0, tt, opts, parts_dir)
                 for i, b in enumerate(blocks)]
        futures = client.compute(tasks)
        if sys.stdout.isatty() and not args.no_progress:
            from distributed import progress
            progress(futures)
            print()
        results = client.gather(futures)
        seconds = time.monotonic() - start
        keep_cols = [c for c in names if c not in _NUMERIC]
        header = keep_cols + ["ra", "dec"] + (["zd", "az"] if opts["horizon"] else [])
        _write_output(out, header, parts_dir, len(results))
        rejects, first = [], 2
        for lines, _, block_rejects in results:
            rejects.extend((first + row, reason, text) for row, reason, text in block_rejects)
            first += lines
        _write_rejects(rej, rejects)
    except KeyboardInterrupt:
        print("%s: interrupted, OUTPUT not written" % _PROG, file=sys.stderr)
        return EXIT_FAILED
    except Exception as exc:
        print("%s: the job failed, OUTPUT not written: %s: %s"
              % (_PROG, type(exc).__name__, exc), file=sys.stderr)
        return EXIT_FAILED
    finally:
        shutil.rmtree(parts_dir, ignore_errors=True)
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()

    rows = sum(r[0] for r in results)
    written = sum(r[1] for r in results)
    if rows != written + len(rejects):
        print("%s: %d input lines but %d written and %d rejected" % (_PROG, rows, written,
              len(rejects)), file=sys.stderr)
        return EXIT_FAILED
    rate = rows / seconds if seconds > 0 else float("inf")
    print("%d stars in %.2f s, %.0f stars/s; %d written to %s, %d rejected%s" % (
        rows, seconds, rate, written, out, len(rejects),
        (" (see %s)" % rej) if rejects else ""))
    return EXIT_REJECTS if rejects else EXIT_OK


def main():
    sys.exit(run())


if __name__ == "__main__":
    main()
