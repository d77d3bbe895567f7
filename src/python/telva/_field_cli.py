"""The command python3 -m telva.field: which known bodies are in each exposure of a list.

    python3 -m telva.field EXPOSURES OUTPUT --elements FILE --start TDB [--days N]
                           [--save-index PATH] [--site LAT,LON,HEIGHT] [--deltat SECONDS] ...
    python3 -m telva.field EXPOSURES OUTPUT --index PATH [--site ...] ...

The index is built from an element file (MPCORB, MPC comets, SBDB JSON or CSV; plain or
gzip-compressed) over --days from --start (TDB Julian date) on all cores of this machine, or
with --dask on a Dask cluster by partitions of bodies (a local cluster of --workers
processes, or the one at --scheduler), and optionally saved; or it is loaded from --index.

EXPOSURES is a CSV file with a header line and one exposure per line: columns tt (TT Julian
date of the exposure's middle), ra (hours), dec (degrees), radius (degrees), optionally
duration (seconds; empty counts as 0).  Any other column (an id, a filter) is copied to
OUTPUT.  OUTPUT gets, for each body found in an exposure, one line: the exposure's line number
in EXPOSURES ("line") and copied columns, then name, number, ra, dec (hours, degrees: the
astrometric place at the middle seen from --site, or from the Earth's centre without one),
distance (AU), magnitude, rate (arcseconds per hour), angle (of the motion, degrees from north
through east), separation and closest (from the centre, degrees).  An exposure line that
cannot be answered (a missing or non-numeric field, a wrong number of fields, a radius not in
(0, 90], a date outside the index's window) goes to OUTPUT.rejects.csv with its line number,
the reason and the line itself, so exposure lines = answered + rejected; the element file's
lines that give no orbit and the bodies left out of the index go there too (source
"elements").

On a terminal a progress line on standard error shows the exposures answered; at the end
one line gives the exposures, the seconds of the index (built or loaded) and of the queries,
exposures per second, the bodies written and the lines rejected.

Files: the element file, EXPOSURES and --index are opened as regular files only (never waited
on); OUTPUT, the rejects file and --save-index are written to new files beside them and
renamed into place when complete, so an existing one is replaced whole or stays as it was.

Exit status: 0 every exposure answered; 1 finished, with rejected lines; 2 usage error
(options, paths, header, a window outside the ephemeris, an index that cannot be read); 3 the
job failed (building the index, the cluster, I/O), OUTPUT not written.  An interrupt (Ctrl-C,
SIGTERM) before OUTPUT and the rejects file are in place exits 3 and leaves them as they were.
"""

import argparse
import csv
import io
import math
import os
import signal
import sys
import time

from . import _files
from ._field import read_element_set
from .catalog import (_DECIMAL, _HEADER_CAP, EXIT_FAILED, EXIT_OK, EXIT_REJECTS, EXIT_USAGE, UsageError,
                      _close, _negative_values_joined, _parse_site)

_PROG = "python3 -m telva.field"
_NUMERIC = ("tt", "ra", "dec", "radius", "duration")
_OUT = ("name", "number", "ra", "dec", "distance", "magnitude", "rate", "angle", "separation", "closest")


def _parser():
    p = argparse.ArgumentParser(
        prog=_PROG,
        description="The known minor bodies inside each exposure of a CSV list, from a field index "
                    "built from an element file (or loaded).  EXPOSURES' columns: tt (TT Julian date of "
                    "the middle), ra (hours), dec (degrees), radius (degrees), optionally duration "
                    "(seconds); other columns are copied to OUTPUT, one line per body found.  Lines "
                    "that cannot be answered go to the rejects file with their line number and the "
                    "reason.",
        epilog="Exit status: 0 every exposure answered; 1 finished with rejected lines (see the "
               "rejects file); 2 usage error; 3 the job failed, OUTPUT not written.")
    p.add_argument("exposures", metavar="EXPOSURES", help="CSV list of exposures with a header line")
    p.add_argument("output", metavar="OUTPUT", help="CSV file of the bodies found")
    src = p.add_mutually_exclusive_group(required=True)
    src.add_argument("--elements", metavar="FILE", help="element file to build the index from")
    src.add_argument("--index", metavar="PATH", help="a saved field index")
    p.add_argument("--format", default="auto", choices=("auto", "mpcorb", "mpc_comet", "sbdb_json", "sbdb_csv"))
    p.add_argument("--start", type=float, metavar="TDB", help="first date of the window (TDB Julian date)")
    p.add_argument("--days", type=float, default=30.0, metavar="N", help="length of the window (default 30)")
    p.add_argument("--save-index", metavar="PATH", help="save the index built")
    p.add_argument("--site", metavar="LAT,LON,HEIGHT", help="observer (default: the Earth's centre)")
    p.add_argument("--deltat", type=float, metavar="SECONDS", help="TT - UT1, with --site")
    p.add_argument("--mag-limit", type=float, metavar="MAG", help="leave out bodies fainter than this")
    p.add_argument("--model", default="iau1976", choices=("iau1976", "iau2006"))
    p.add_argument("--threads", type=int, default=0, metavar="N", help="threads (default: the batch's policy)")
    p.add_argument("--dask", action="store_true", help="build the index on a Dask cluster")
    p.add_argument("--scheduler", metavar="ADDRESS", help="with --dask: the scheduler to connect to "
                   "(default: start worker processes on this machine)")
    p.add_argument("--workers", type=int, default=4, metavar="N", help="with --dask: worker processes to "
                   "start (default 4)")
    p.add_argument("--rejects", metavar="PATH", help="rejects file (default OUTPUT.rejects.csv)")
    p.add_argument("--no-progress", action="store_true", help="no progress line")
    return p


def _check_args(args):
    if args.elements and args.start is None:
        raise UsageError("--elements needs --start (the window's first TDB date)")
    if args.index and (args.start is not None or args.save_index or args.dask):
        raise UsageError("--index takes no --start, --save-index nor --dask: the index has its window")
    if not (args.days > 0 and math.isfinite(args.days)):
        raise UsageError("--days must be a positive number of days, not %r" % args.days)
    if args.site and args.deltat is None:
        raise UsageError("--site needs --deltat (TT - UT1, seconds)")
    if args.threads < 0:
        raise UsageError("--threads must be 0 or more")
    if args.workers < 1:
        raise UsageError("--workers must be 1 or more")
    site = _parse_site(args.site) if args.site else None
    paths = {}
    for name, value in (("EXPOSURES", args.exposures), ("the element file", args.elements),
                        ("the index", args.index)):
        if value is None:
            continue
        try:
            _files.check_regular(value, name, cap=None)
        except _files.FileError as exc:
            raise UsageError("%s %r is not a file that can be read: %s" % (name, value, exc.strerror))
        paths[name] = os.path.abspath(value)
    out = os.path.abspath(args.output)
    rej = os.path.abspath(args.rejects) if args.rejects else out + ".rejects.csv"
    outputs = [("OUTPUT", out), ("the rejects file", rej)]
    if args.save_index:
        outputs.append(("--save-index", os.path.abspath(args.save_index)))
    for name, path in outputs:
        parent = os.path.dirname(path)
        if os.path.isdir(path):
            raise UsageError("%s %r is a directory" % (name, path))
        if not os.path.isdir(parent) or not os.access(parent, os.W_OK):
            raise UsageError("cannot write %s %r: no writable directory %r" % (name, path, parent))
        for what, src in paths.items():
            if os.path.exists(path) and os.path.samefile(path, src):
                raise UsageError("%s %r is %s" % (name, path, what))
    if len({p for _, p in outputs}) != len(outputs):
        raise UsageError("OUTPUT, the rejects file and --save-index must be three files")
    return site, paths, out, rej


def _read_exposures(path):
    """(header names, rows of numbers [(line, tt, ra, dec, radius, duration, copied fields)],
    rejects [(line, reason, text)]) of EXPOSURES; UsageError for a header that cannot serve."""
    with _files.open_regular(path, "EXPOSURES", cap=None) as f:
        raw = f.read()
    if b"\0" in raw.split(b"\n", 1)[0]:
        raise UsageError("EXPOSURES' header line holds a NUL byte")
    try:
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError as exc:
        raise UsageError("EXPOSURES is not UTF-8: %s" % exc)
    lines = text.splitlines()
    if not lines or not lines[0].strip():
        raise UsageError("EXPOSURES has no usable header line")
    if len(lines[0]) > _HEADER_CAP:
        raise UsageError("EXPOSURES' header line is longer than %d bytes" % _HEADER_CAP)
    names = [n.strip() for n in next(csv.reader([lines[0]]))]
    if "" in names or len(set(names)) != len(names):
        raise UsageError("EXPOSURES' header names an empty column or one twice: %s" % lines[0])
    missing = [c for c in ("tt", "ra", "dec", "radius") if c not in names]
    if missing:
        raise UsageError("EXPOSURES' header has no column %s (it has %s)" % (", ".join(missing), ",".join(names)))
    where = {n: k for k, n in enumerate(names)}
    copied = [n for n in names if n not in _NUMERIC]
    rows, rejects = [], []
    for number, line in enumerate(lines[1:], start=2):
        if "\0" in line:
            rejects.append((number, "the line holds a NUL byte", line.replace("\0", "")))
            continue
        try:
            fields = next(csv.reader([line]))
        except (csv.Error, StopIteration) as exc:
            rejects.append((number, "not a CSV line: %s" % exc, line))
            continue
        if len(fields) != len(names):
            rejects.append((number, "%d fields where the header has %d" % (len(fields), len(names)), line))
            continue
        values, bad = {}, None
        for c in _NUMERIC:
            if c not in where:
                values[c] = 0.0
                continue
            v = fields[where[c]]
            if c == "duration" and not v.strip():
                values[c] = 0.0
                continue
            if not _DECIMAL.match(v):
                bad = "%s is not a number: %r" % (c, v)
                break
            values[c] = float(v)
        if bad is None and not 0.0 < values["radius"] <= 90.0:
            bad = "radius must be in (0, 90] degrees, not %r" % values["radius"]
        if bad is None and not -90.0 <= values["dec"] <= 90.0:
            bad = "dec must be in [-90, 90] degrees, not %r" % values["dec"]
        if bad is None and values["duration"] < 0.0:
            bad = "duration must be 0 or more seconds, not %r" % values["duration"]
        if bad is not None:
            rejects.append((number, bad, line))
            continue
        rows.append((number, values["tt"], values["ra"], values["dec"], values["radius"], values["duration"],
                     [fields[where[c]] for c in copied]))
    return copied, rows, rejects


def _progress(done, total, start):
    elapsed = time.monotonic() - start
    sys.stderr.write("\r%s: %d of %d exposures (%.0f%%), %.1f s" % (_PROG, done, total, 100.0 * done / max(1, total),
                                                                 elapsed))
    sys.stderr.flush()


def _interrupt(signum, frame):
    raise KeyboardInterrupt


def _index(args, site):
    """(the index, its rejects as rows of the rejects file, seconds): built (in this process or
    on a cluster) or loaded."""
    import telva
    start = time.monotonic()
    if args.index:
        try:
            index = telva.FieldIndex.load(args.index, threads=args.threads)
        except (telva.FieldIndexError, OSError) as exc:
            raise UsageError("the index %r cannot be used: %s" % (args.index, exc))
        return index, [], time.monotonic() - start
    eph = telva.Ephemeris()
    if not (eph.start <= args.start - 1 and args.start + args.days + 1 <= eph.end):
        raise UsageError("the window TDB %r .. %r (and a day each side) lies outside the ephemeris, TDB %r .. %r"
                         % (args.start, args.start + args.days, eph.start, eph.end))
    try:
        rows, errors = read_element_set(args.elements, format=args.format)
    except (ValueError, OSError) as exc:
        raise UsageError("the element file %r cannot be used: %s" % (args.elements, exc))
    if args.dask:
        import logging
        from distributed import Client, LocalCluster
        client = cluster = None
        # The parts, and the workers' scratch space of a cluster of the command's own, in a new
        # folder beside OUTPUT that goes however the run ends.
        with _files.made_directory(args.output) as parts:
            try:
                if args.scheduler:
                    client = Client(args.scheduler, timeout="30s")
                else:
                    cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                           dashboard_address=None, silence_logs=logging.ERROR,
                                           scheduler_kwargs={"dashboard_address": ":0"},
                                           local_directory=os.path.join(parts, "scratch"))
                    client = Client(cluster)
                threads = args.threads or (0 if args.scheduler else max(1, len(os.sched_getaffinity(0)) // args.workers))
                index = telva.dask.field_index(rows, args.start, args.start + args.days, client=client,
                                               parts_dir=parts, threads=threads,
                                               progress=sys.stderr.isatty() and not args.no_progress)
            finally:
                _close(client, cluster)
    else:
        index = telva.FieldIndex.build(rows, args.start, args.start + args.days, threads=args.threads)
    index.errors = errors
    rejects = [("elements", line, reason, "") for line, reason in errors]
    rejects += [("elements", "row %d" % (row + 1), why, "") for row, _, why in index.rejects]
    if args.save_index:
        index.save(args.save_index)
    return index, rejects, time.monotonic() - start


def run(argv=None):
    parser = _parser()
    args = parser.parse_args(_negative_values_joined(parser, sys.argv[1:] if argv is None else argv))
    try:
        site_values, paths, out, rej = _check_args(args)
        copied, rows, rejects = _read_exposures(paths["EXPOSURES"])
    except UsageError as exc:
        print("%s: %s" % (_PROG, exc), file=sys.stderr)
        return EXIT_USAGE
    import numpy as np

    import telva
    import telva.dask  # noqa: F401 (the cluster's build)
    previous = signal.signal(signal.SIGTERM, _interrupt)
    tty = sys.stderr.isatty() and not args.no_progress
    in_place = False
    try:
        try:
            index, element_rejects, index_s = _index(args, site_values)
        except UsageError as exc:
            print("%s: %s" % (_PROG, exc), file=sys.stderr)
            return EXIT_USAGE
        site = telva.Site(*site_values) if site_values else None
        start = time.monotonic()
        found, statuses = [], np.zeros(len(rows), dtype=np.int64)
        chunk = 1000
        for a in range(0, len(rows), chunk):
            part = rows[a:a + chunk]
            cols = [np.array([r[k] for r in part], dtype=np.float64) for k in range(1, 6)]
            got = telva.in_field(cols[0], cols[1], cols[2], cols[3], site, index=index, duration=cols[4],
                                 deltat=args.deltat, mag_limit=args.mag_limit, threads=args.threads,
                                 model=args.model, errors="skip")
            got["exposure"] = got["exposure"] + a
            statuses[a:a + len(part)] = got["status"]
            found.append(got)
            if tty:
                _progress(a + len(part), len(rows), start)
        if tty:
            sys.stderr.write("\n")
        seconds = time.monotonic() - start
        window = "the exposure lies outside the index's window, TDB %r .. %r" % index.window
        for k in np.flatnonzero(statuses):
            code = int(statuses[k])
            reason = window if code == telva._telva.MINOR_FIELD_OUTSIDE else "failed with status %d" % code
            number = rows[k][0]
            rejects.append((number, reason, None))
        answered = len(rows) - int(np.count_nonzero(statuses))
        exposure_lines = None
        written = 0
        with _files.replacing(rej, "the rejects file", text=True, newline="") as rf:
            with _files.replacing(out, "OUTPUT", text=True, newline="") as of:
                w = csv.writer(of)
                w.writerow(["line"] + copied + list(_OUT))
                for got in found:
                    for k in range(len(got["body"])):
                        e = int(got["exposure"][k])
                        r = rows[e]
                        w.writerow([r[0]] + r[6] + [got["name"][k], int(got["number"][k])] +
                                   ["%.12g" % got[c][k] for c in ("ra", "dec", "distance", "magnitude", "rate",
                                                                  "angle", "separation", "closest")])
                        written += 1
                rw = csv.writer(rf)
                rw.writerow(["source", "line", "reason", "text"])
                if exposure_lines is None:
                    with _files.open_regular(paths["EXPOSURES"], "EXPOSURES", cap=None) as f:
                        exposure_lines = f.read().decode("utf-8-sig").splitlines()
                for number, reason, text in sorted(rejects, key=lambda x: x[0]):
                    rw.writerow(["exposures", number, reason, exposure_lines[number - 1] if text is None else text])
                rw.writerows(element_rejects)
            # OUTPUT is renamed into place when its block ends, then the rejects file with this one.
        in_place = True
    except KeyboardInterrupt:
        if not in_place:
            print("%s: interrupted, OUTPUT not written" % _PROG, file=sys.stderr)
            return EXIT_FAILED
    except Exception as exc:
        if not in_place:
            print("%s: the job failed, OUTPUT not written: %s: %s" % (_PROG, type(exc).__name__, exc),
                  file=sys.stderr)
            return EXIT_FAILED
    finally:
        signal.signal(signal.SIGTERM, previous)
    total = len(rows) + sum(1 for r in rejects if r[2] is not None)
    rejected = len(rejects) + len(element_rejects)
    rate = answered / seconds if seconds > 0 else float("inf")
    print("%d exposures (%d answered) in %.2f s after the index (%d bodies, %s in %.2f s), %.0f exposures/s; "
          "%d bodies written to %s, %d rejected%s" % (
              total, answered, seconds, len(index), "loaded" if args.index else "built", index_s, rate, written,
              _files.printable(out), rejected, (" (see %s)" % _files.printable(rej)) if rejected else ""))
    return EXIT_REJECTS if rejected else EXIT_OK


def main():
    status = run()
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    sys.exit(status)
