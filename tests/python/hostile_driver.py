#!/usr/bin/env python
"""Seeded random driver that tries to break the telvac module.

It calls every entry point of telvac a bounded number of times with random arguments:
live, forged, stale, freed, swapped and "NULL" handles, huge and non-ASCII texts, NaN,
infinities, huge and negative numbers, out-of-range integers, wrong kinds and wrong counts
of arguments.  The hostile values come from tests/hostile/hostile_values.txt, the table the
C tests read too.  Every call must either return a result of the documented shape or raise
TypeError, ValueError or OverflowError; a call whose arguments are all acceptable must not
raise at all; records read back what was stored; a failing place computation gives zeros
beside its status.  A crash or a hang (a call that does not return within --call-seconds)
ends the process, which is the failure the driver exists to find.

    hostile_driver.py [--seed N] [--calls-per-entry N] [--trace]

Runs under Python 2.7 and Python 3; PYTHONPATH must name the module's build directory.
"""
from __future__ import print_function

import math
import os
import random
import signal
import sys

import telvac

PY3 = sys.version_info[0] >= 3
if PY3:
    INT_TYPES = (int,)
    TEXT_TYPE = str
else:
    INT_TYPES = (int, long)  # noqa: F821 (Python 2)
    TEXT_TYPE = str

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "hostile", "hostile_values.txt")
ALLOWED = (TypeError, ValueError, OverflowError)


# --- the shared table of hostile values -------------------------------------------------

def decode_chunk(chunk):
    out = bytearray()
    i = 0
    while i < len(chunk):
        c = chunk[i]
        if c == "\\" and i + 1 < len(chunk):
            n = chunk[i + 1]
            if n == "s":
                out.append(32)
                i += 2
                continue
            if n == "\\":
                out.append(92)
                i += 2
                continue
            if n == "x":
                out.append(int(chunk[i + 2:i + 4], 16))
                i += 4
                continue
            raise ValueError("bad escape in hostile text chunk: " + chunk)
        out.append(ord(c))
        i += 1
    return bytes(out)


def read_table(path):
    doubles, ints, texts = [], [], []
    with open(path) as f:
        for line in f:
            fields = line.split(None, 3)
            if not fields or fields[0].startswith("#"):
                continue
            kind, name = fields[0], fields[1]
            if kind == "double":
                doubles.append((name, float(fields[2])))
            elif kind == "int":
                ints.append((name, int(fields[2])))
            elif kind == "text":
                count = int(fields[2])
                chunk = fields[3].rstrip("\n") if len(fields) > 3 else ""
                texts.append((name, decode_chunk(chunk) * count))
            else:
                raise ValueError("unknown kind in hostile table: " + kind)
    return doubles, ints, texts


HOSTILE_DOUBLES, HOSTILE_INTS, HOSTILE_TEXTS = read_table(TABLE)

# --- the module's entry points ------------------------------------------------------------

RECORDS = {
    "Body": ("_body_p", [("type", "h"), ("number", "h"), ("name", "s")]),
    "Location": ("_site_info_p", [("lat", "d"), ("lon", "d"), ("h", "d"), ("temp", "d"),
                                   ("pres", "d")]),
    "Cat": ("_cat_entry_p", [("catalog", "s"), ("starname", "s"), ("starnumber", "l"),
                              ("ra", "d"), ("dec", "d"), ("promora", "d"), ("promodec", "d"),
                              ("parallax", "d"), ("radialvelocity", "d")]),
}
TEXT_LIMIT = {("Body", "name"): 99, ("Cat", "catalog"): 3, ("Cat", "starname"): 50}
B, L, C = ("p", "Body"), ("p", "Location"), ("p", "Cat")

# name -> (argument kinds, result shape).  Shapes: a string of i (integer) and f (float) for
# a tuple, "f" alone for a bare float, None for None, or a tag handled in check_result.
ENTRIES = {
    "Cal2JD": (["h", "h", "h", "d"], "f"),
    "JD2Cal": (["d"], "iiif"),
    "SiderealTime": (["d", "d", "d"], "f"),
    "EarthTilt": (["d"], "fffff"),
    "EphemerisSet": (["path"], None),
    "MeanStar": (["d", B, "d", "d"], "iff"),
    "Equ2Hor": (["d", "d", "d", "d", L, "d", "d", "h"], "ffff"),
    "TransformHip": ([C, C], None),
    "TransformCat": (["h", "d", C, "d", "s", C], None),
}
for _n in ("AppStar", "VirtualStar", "AstroStar"):
    ENTRIES[_n] = (["d", B, C], "iff")
for _n in ("TopoStar", "LocalStar"):
    ENTRIES[_n] = (["d", B, "d", C, L], "iff")
for _n in ("AppPlanet", "VirtualPlanet", "AstroPlanet"):
    ENTRIES[_n] = (["d", B, B], "ifff")
for _n in ("TopoPlanet", "LocalPlanet"):
    ENTRIES[_n] = (["d", B, B, "d", L], "ifff")
# Entry points whose first result is a status: on failure the outputs beside it are 0.
STATUS_ENTRIES = set(n for n, (_, shape) in ENTRIES.items() if shape in ("iff", "ifff"))
for _rec, (_type, _fields) in RECORDS.items():
    ENTRIES["new_" + _rec] = ([], ("new", _rec))
    ENTRIES["delete_" + _rec] = ([("p", _rec)], ("delete", _rec))
    for _f, _code in _fields:
        ENTRIES["%s_%s_set" % (_rec, _f)] = ([("p", _rec), _code], ("set", _rec, _f, _code))
        ENTRIES["%s_%s_get" % (_rec, _f)] = ([("p", _rec)], ("get", _rec, _f, _code))


# --- a model of the records the driver made ---------------------------------------------

class Records(object):
    """Live and freed handles per record type, and the field values the driver stored."""

    MAX_LIVE = 48
    MAX_FREED = 200

    def __init__(self):
        self.live = dict((r, []) for r in RECORDS)
        self.freed = dict((r, []) for r in RECORDS)
        self.fields = {}  # handle -> {field: value}; a field missing from it is unknown

    def made(self, rec, handle):
        self.live[rec].append(handle)
        self.fields[handle] = dict((f, 0.0 if c == "d" else (0 if c in "hl" else ""))
                                   for f, c in RECORDS[rec][1])

    def released(self, rec, handle):
        self.live[rec].remove(handle)
        self.fields.pop(handle, None)
        self.freed[rec].append(handle)
        del self.freed[rec][:-self.MAX_FREED]


# --- argument generation ------------------------------------------------------------------
# Each generator returns (value, verdict): "ok" when the argument must be accepted, "bad"
# when the call must raise, "any" when either is right.

def as_text(raw, rng):
    """A hostile byte string as the interpreter's text type."""
    if not PY3:
        return raw
    if rng.random() < 0.8:
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return raw.decode("latin-1")
    # Undecodable bytes kept as lone surrogates: the module cannot encode them.
    return raw.decode("utf-8", "surrogateescape")


def text_verdict(value):
    if "\0" in value:
        return "bad"
    if PY3:
        try:
            value.encode("utf-8")
        except UnicodeEncodeError:
            return "bad"
    return "ok"


def gen_double(rng):
    r = rng.random()
    if r < 0.45:
        return rng.choice(HOSTILE_DOUBLES)[1], "ok"
    if r < 0.75:
        return rng.choice([rng.uniform(-1e3, 1e3), rng.uniform(2.4e6, 2.5e6),
                           rng.uniform(2451545.0, 2466154.0), math.ldexp(rng.random(),
                           rng.randint(-1074, 1023)) * rng.choice([1, -1])]), "ok"
    if r < 0.85:
        return rng.choice([0, 1, -7, 2451545, True, 2 ** 62]), "ok"
    if r < 0.9:
        return 10 ** 400 * rng.choice([1, -1]), "bad"
    return rng.choice(["1.5", None, [1.0], (), 1j, b"2"]), "bad"


def gen_int(rng, bits):
    lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    r = rng.random()
    if r < 0.5:
        v = rng.choice(HOSTILE_INTS)[1]
    elif r < 0.65:
        v = rng.randint(lo, hi)
    elif r < 0.8:
        v = rng.randint(-2, 13)  # body numbers, types, origins and options
    elif r < 0.9:
        v = rng.choice([hi + 1, lo - 1, 10 ** 30, -(10 ** 30)])
    else:
        return rng.choice([1.0, float("nan"), "3", None, [1]]), "bad"
    return v, "ok" if lo <= v <= hi else "bad"


def gen_text(rng):
    r = rng.random()
    if r < 0.6:
        v = as_text(rng.choice(HOSTILE_TEXTS)[1], rng)
    elif r < 0.8:
        v = "".join(rng.choice("abcXYZ019 _-%\\") for _ in range(rng.randint(0, 120)))
    elif r < 0.9:
        v = "Mars\0Venus"
    else:
        return rng.choice([None, 42, 1.5, ["a"], b"bytes" if PY3 else u"\u20ac"]), "bad" if PY3 else "any"
    return v, text_verdict(v)


class PathLike(object):
    """An object with __fspath__, returning whatever it was given (a str, bytes or not)."""

    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value

    def __repr__(self):
        return "PathLike(%r)" % (self.value,)


def path_verdict(value):
    """What open() would make of value as a file name: "ok" or "bad"."""
    if value is None:
        return "ok"
    if PY3:
        try:
            raw = os.fsencode(value)
        except (TypeError, UnicodeError):
            return "bad"
        return "bad" if b"\0" in raw else "ok"
    if isinstance(value, unicode):  # noqa: F821 (Python 2)
        try:
            value = value.encode(sys.getfilesystemencoding() or "utf-8")
        except UnicodeError:
            return "bad"
    if not isinstance(value, str):
        return "bad"
    return "bad" if "\0" in value else "ok"


def gen_path(rng):
    """A file name for EphemerisSet: the texts of gen_text, bytes that are not UTF-8,
    path-like objects (good and bad), None."""
    r = rng.random()
    if r < 0.5:
        v, _ = gen_text(rng)
    elif r < 0.65:
        v = rng.choice(HOSTILE_TEXTS)[1]  # raw bytes (a str under 2.7)
    elif r < 0.7:
        v = None
    elif PY3 and r < 0.85:
        inner, _ = gen_path(rng)
        v = PathLike(inner if rng.random() < 0.8 else rng.choice([3, 1.5, PathLike("x")]))
    else:
        v = rng.choice([42, 1.5, ["a"], b"a\0b", u"\u20ac", u"/tmp/\u00e9"])
    return v, path_verdict(v)


def forge(rng, rec, records):
    """A handle of record type rec that names no live record of that type."""
    while True:
        h = forge_once(rng, rec, records)
        if canonical(h, rec) not in records.fields:
            return h


def forge_once(rng, rec, records):
    t = RECORDS[rec][0]
    r = rng.random()
    if r < 0.35 and records.freed[rec]:
        return rng.choice(records.freed[rec])
    if r < 0.6 and records.live[rec]:
        live = rng.choice(records.live[rec])
        return "_%x%s" % (int(live[1:live.index("_", 1)], 16) + rng.choice([1, 8, -8, 4096]), t)
    return "_%x%s" % (rng.choice([0x10, 0xdeadbeef0, 2 ** 64 - 16, rng.getrandbits(48) << 4]), t)


def gen_handle(rng, rec, records, deleting=False):
    t = RECORDS[rec][0]
    others = [o for o in RECORDS if o != rec]
    r = rng.random()
    live = records.live[rec]
    if r < 0.7:
        if not live:
            return forge(rng, rec, records), "bad"
        h = rng.choice(live)
        if rng.random() < 0.1:
            digits = h[1:h.index("_", 1)]
            if rng.random() < 0.5:  # leading zeros, still the same address
                h = "_000" + digits + t
            else:  # more than 16 digits wrap to the same address
                h = "_ff" + digits.rjust(16, "0") + t
        return h, "ok"
    if r < 0.8:
        return forge(rng, rec, records), "bad"
    if r < 0.85:
        return rng.choice(["NULL", "_" + t]), "ok" if deleting else "bad"
    if r < 0.91:
        o = rng.choice(others)
        if records.live[o]:
            return rng.choice(records.live[o]), "bad"  # swapped: a live record of another type
        return "_1a2b" + RECORDS[o][0], "bad"
    if live and r < 0.96:
        h = rng.choice(live)
        return rng.choice([h.upper(), h + "x", h[:-1], " " + h, "null", "0"]), "bad"
    v, verdict = gen_text(rng)
    if deleting and canonical(v, rec) == "NULL":
        return v, verdict  # "NULL" frees nothing and is no error
    return v, "bad" if verdict != "any" else "any"


def gen_args(rng, name, records):
    kinds = ENTRIES[name][0]
    args, verdicts = [], []
    for k in kinds:
        if k == "d":
            v, ok = gen_double(rng)
        elif k == "h":
            v, ok = gen_int(rng, 16)
        elif k == "l":
            v, ok = gen_int(rng, 64)
        elif k == "s":
            v, ok = gen_text(rng)
        elif k == "path":
            v, ok = gen_path(rng)
        else:
            v, ok = gen_handle(rng, k[1], records, deleting=name.startswith("delete_"))
        args.append(v)
        verdicts.append(ok)
    r = rng.random()
    if r < 0.02:
        args.append(1.0)
        verdicts.append("bad")
    elif r < 0.04 and args:
        args.pop()
        verdicts.append("bad")
    # One refused argument decides; an argument that may be refused leaves it open.
    if "bad" in verdicts:
        return args, "bad"
    if "any" in verdicts:
        return args, "any"
    return args, "ok"


# --- result checks ------------------------------------------------------------------------

def same_number(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or a == b
    return a == b


def cut_text(rec, field, value):
    limit = TEXT_LIMIT[(rec, field)]
    if not PY3:
        return value[:limit]
    raw = value.encode("utf-8")[:limit]
    return raw.decode("utf-8", "ignore")


def shape_ok(result, shape):
    kinds = {"i": INT_TYPES, "f": (float,)}
    if shape is None:
        return result is None
    if len(shape) == 1:
        return isinstance(result, kinds[shape])
    return (isinstance(result, tuple) and len(result) == len(shape) and
            all(isinstance(x, kinds[k]) for x, k in zip(result, shape)))


def handle_ok(text, rec):
    t = RECORDS[rec][0]
    if text == "NULL":
        return True
    if not isinstance(text, TEXT_TYPE) or not text.startswith("_") or not text.endswith(t):
        return False
    digits = text[1:len(text) - len(t)]
    return 1 <= len(digits) <= 16 and digits[0] != "0" and all(c in "0123456789abcdef" for c in digits)


def calendar_problem(result):
    """None when JD2Cal's (year, month, day, hour) is a real proleptic Gregorian date, or the
    documented (0, 0, 0, NaN) of a date without one, else what is wrong."""
    y, m, d, hour = result
    if math.isnan(hour):
        return None if (y, m, d) == (0, 0, 0) else "a NaN hour beside the date %d-%d-%d" % (y, m, d)
    if not 1 <= m <= 12:
        return "month %d" % m
    leap = (y % 4 == 0 and y % 100 != 0) or y % 400 == 0
    length = [31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]
    if not 1 <= d <= length:
        return "day %d of %d-%02d" % (d, y, m)
    return None


def check_result(name, args, result, records):
    """None when the result is right, else what is wrong; updates the model."""
    shape = ENTRIES[name][1]
    if not isinstance(shape, tuple):
        if not shape_ok(result, shape):
            return "result %r is not of shape %s" % (result, shape)
        if name == "JD2Cal" and calendar_problem(result):
            return "%r is no calendar date: %s" % (result, calendar_problem(result))
        if name in STATUS_ENTRIES and result[0] != 0:
            if any(x != 0.0 for x in result[1:]):
                return "status %d with non-zero outputs %r" % (result[0], result)
        if name in ("TransformHip", "TransformCat"):
            out = canonical(args[-1], "Cat")
            records.fields[out] = {}  # written by the library: unknown from now on
        return None
    tag, rec = shape[0], shape[1]
    if tag == "new":
        if not handle_ok(result, rec):
            return "constructor gave %r" % (result,)
        if result in records.fields:
            return "constructor gave the handle of a live record %r" % (result,)
        if result != "NULL":
            records.made(rec, result)
        return None
    if tag == "delete":
        if result is not None:
            return "destructor gave %r" % (result,)
        h = canonical(args[0], rec)
        if h in records.fields:
            records.released(rec, h)
        return None
    field, code = shape[2], shape[3]
    h = canonical(args[0], rec)
    known = records.fields.get(h, {})
    if tag == "set":
        value = args[1]
        if code == "s":
            if result != value:
                return "setter returned %r for %r" % (result, value)
            known[field] = cut_text(rec, field, value)
        elif code == "d":
            if not isinstance(result, float) or not same_number(result, float(value)):
                return "setter returned %r for %r" % (result, value)
            known[field] = float(value)
        else:
            if not isinstance(result, INT_TYPES) or result != value:
                return "setter returned %r for %r" % (result, value)
            known[field] = int(value)
        return None
    # getter
    if code == "s" and not isinstance(result, TEXT_TYPE):
        return "getter returned %r" % (result,)
    if code == "d" and not isinstance(result, float):
        return "getter returned %r" % (result,)
    if code in "hl" and not isinstance(result, INT_TYPES):
        return "getter returned %r" % (result,)
    if field in known and not same_number(result, known[field]):
        return "getter returned %r, %r was stored" % (result, known[field])
    return None


def canonical(handle, rec):
    """The handle as the constructor wrote it, for one that names the same address."""
    t = RECORDS[rec][0]
    if not isinstance(handle, TEXT_TYPE) or not handle.startswith("_") or not handle.endswith(t):
        return handle
    digits = handle[1:len(handle) - len(t)]
    try:
        value = int(digits, 16) & (2 ** 64 - 1) if digits else 0
    except ValueError:
        return handle
    return "_%x%s" % (value, t) if value else "NULL"


# --- the run ------------------------------------------------------------------------------

def main(argv):
    seed, per_entry, trace, call_seconds = 20261220, 3000, False, 60
    i = 1
    while i < len(argv):
        if argv[i] == "--seed":
            seed = int(argv[i + 1])
            i += 1
        elif argv[i] == "--calls-per-entry":
            per_entry = int(argv[i + 1])
            i += 1
        elif argv[i] == "--call-seconds":
            call_seconds = int(argv[i + 1])
            i += 1
        elif argv[i] == "--trace":
            trace = True
        else:
            sys.exit(__doc__)
        i += 1

    functions = set(n for n in dir(telvac) if callable(getattr(telvac, n)))
    if functions != set(ENTRIES):
        print("module functions differ from the driver's table:",
              sorted(functions ^ set(ENTRIES)))
        return 1

    rng = random.Random(seed)
    records = Records()
    # A hang ends the process: SIGALRM's default action, re-armed before every call.
    signal.signal(signal.SIGALRM, signal.SIG_DFL)
    # The bundled ephemeris opens on the first request; later EphemerisSet calls must not
    # disturb it.
    mars, earth = telvac.new_Body(), telvac.new_Body()
    telvac.Body_number_set(mars, 4)
    telvac.Body_number_set(earth, 3)
    status = telvac.AppPlanet(2455000.5, mars, earth)[0]
    if status != 0:
        print("the ephemeris does not load: AppPlanet gives status", status)
        return 1
    telvac.delete_Body(mars)
    telvac.delete_Body(earth)
    for rec in RECORDS:
        for _ in range(4):
            records.made(rec, getattr(telvac, "new_" + rec)())

    names = sorted(ENTRIES)
    total = per_entry * len(names)
    calls = dict((n, 0) for n in names)
    accepted = dict((n, 0) for n in names)
    failures = []
    for k in range(total):
        for rec in RECORDS:  # keep the number of live records bounded
            while len(records.live[rec]) > Records.MAX_LIVE:
                h = records.live[rec][0]
                if trace:
                    print("   bound: delete", h)
                getattr(telvac, "delete_" + rec)(h)
                records.released(rec, h)
        name = rng.choice(names)
        args, verdict = gen_args(rng, name, records)
        if trace:
            print(k, name, repr(args)[:300])
            sys.stdout.flush()
        calls[name] += 1
        signal.alarm(call_seconds)
        try:
            result = getattr(telvac, name)(*args)
        except ALLOWED as e:
            signal.alarm(0)
            if verdict == "ok":
                failures.append("call %d: %s%r raised %s: %s" % (k, name, tuple(args), type(e).__name__, e))
            continue
        except Exception as e:  # any other exception is a failure of the module
            signal.alarm(0)
            failures.append("call %d: %s%r raised %s: %s" % (k, name, tuple(args), type(e).__name__, e))
            continue
        signal.alarm(0)
        if trace:
            print("   ->", repr(result)[:200])
        accepted[name] += 1
        if verdict == "bad":
            failures.append("call %d: %s%r was accepted: %r" % (k, name, tuple(args), result))
            continue
        problem = check_result(name, args, result, records)
        if problem:
            failures.append("call %d: %s%r: %s" % (k, name, tuple(args), problem))

    print("hostile driver: seed %d, %d calls over %d entry points, %s" %
          (seed, total, len(names), "Python %d.%d" % sys.version_info[:2]))
    print("fewest calls of one entry point: %d (%s); fewest accepted: %d (%s)" %
          (min(calls.values()), min(calls, key=calls.get), min(accepted.values()),
           min(accepted, key=accepted.get)))
    for f in failures[:30]:
        print("FAIL", f[:600])
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("no failures")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
