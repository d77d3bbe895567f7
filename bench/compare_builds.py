"""Compares the C functions of two builds of the library on the same random inputs.

    /usr/bin/python3 bench/compare_builds.py BEFORE.so AFTER.so [--cases N] [--seed S]
                                             [--ephemeris FILE] [--identical]

BEFORE and AFTER are shared objects that export the C interface (libtelvac.so or the telvac
Python module of each build).  Both are loaded into this process with ctypes, both read the
same ephemeris file, and every case is run through each.  For each function the table gives
the cases run, how many gave identical bits and statuses, and the largest differences: angles
in arcseconds (hours and degrees converted), distances and other magnitudes relative.

Exit status 0 when every status agrees and every value is within the cross-version bound
(1e-9 arcsec for angles, 1e-12 relative for distances), or, with --identical, when every bit
agrees; 1 otherwise.
"""
import argparse
import ctypes
import math
import os
import random
import struct
import sys

ANGLE_BOUND = 1e-9   # arcseconds
REL_BOUND = 1e-12    # relative


class Body(ctypes.Structure):
    _fields_ = [("type", ctypes.c_short), ("number", ctypes.c_short), ("name", ctypes.c_char * 100)]


class Site(ctypes.Structure):
    _fields_ = [("latitude", ctypes.c_double), ("longitude", ctypes.c_double),
                ("height", ctypes.c_double), ("temperature", ctypes.c_double),
                ("pressure", ctypes.c_double)]


class Star(ctypes.Structure):
    _fields_ = [("catalog", ctypes.c_char * 4), ("starname", ctypes.c_char * 51),
                ("starnumber", ctypes.c_long), ("ra", ctypes.c_double), ("dec", ctypes.c_double),
                ("promora", ctypes.c_double), ("promodec", ctypes.c_double),
                ("parallax", ctypes.c_double), ("radialvelocity", ctypes.c_double)]


D, S, PD, PS = ctypes.c_double, ctypes.c_short, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_short)
PB, PSITE, PSTAR = ctypes.POINTER(Body), ctypes.POINTER(Site), ctypes.POINTER(Star)

SIGNATURES = {
    "setEphemeris": (None, [ctypes.c_char_p]),
    "app_star": (S, [D, PB, PSTAR, PD, PD]),
    "virtual_star": (S, [D, PB, PSTAR, PD, PD]),
    "astro_star": (S, [D, PB, PSTAR, PD, PD]),
    "topo_star": (S, [D, PB, D, PSTAR, PSITE, PD, PD]),
    "local_star": (S, [D, PB, D, PSTAR, PSITE, PD, PD]),
    "mean_star": (S, [D, PB, D, D, PD, PD]),
    "app_planet": (S, [D, PB, PB, PD, PD, PD]),
    "virtual_planet": (S, [D, PB, PB, PD, PD, PD]),
    "astro_planet": (S, [D, PB, PB, PD, PD, PD]),
    "topo_planet": (S, [D, PB, PB, D, PSITE, PD, PD, PD]),
    "local_planet": (S, [D, PB, PB, D, PSITE, PD, PD, PD]),
    "equ2hor": (None, [D, D, D, D, PSITE, D, D, S, PD, PD, PD, PD]),
    "sidereal_time": (None, [D, D, D, PD]),
    "earthtilt": (None, [D, PD, PD, PD, PD, PD]),
    "cal_date": (None, [D, PS, PS, PS, PD]),
    "set_body": (S, [S, S, ctypes.c_char_p, PB]),
}


def load(path):
    lib = ctypes.CDLL(os.path.abspath(path), mode=ctypes.RTLD_LOCAL)
    for name, (res, args) in SIGNATURES.items():
        f = getattr(lib, name)
        f.restype, f.argtypes = res, args
    return lib


def bits(x):
    return struct.pack("<d", x)


# Each output of a function: its kind, for the size of a difference.
#   'h': hours, 'd': degrees, 'a': arcseconds, 'r': relative, 'i': exact (status or integer)
KINDS = {
    "app_star": "ihd", "virtual_star": "ihd", "astro_star": "ihd", "topo_star": "ihd",
    "local_star": "ihd", "mean_star": "ihd",
    "app_planet": "ihdr", "virtual_planet": "ihdr", "astro_planet": "ihdr",
    "topo_planet": "ihdr", "local_planet": "ihdr",
    "equ2hor": "ddhd", "sidereal_time": "h", "earthtilt": "ddaaa", "cal_date": "iiih",
}


def make_cases(rng, n, first, last):
    """n random inputs per function, the same for both builds."""
    def tjd():
        return rng.uniform(first + 2.0, last - 2.0)

    def star():
        return dict(ra=rng.uniform(0.0, 24.0), dec=math.degrees(math.asin(rng.uniform(-1.0, 1.0))),
                    promora=rng.gauss(0.0, 5.0), promodec=rng.gauss(0.0, 50.0),
                    parallax=rng.choice([0.0, rng.uniform(0.0, 0.8)]),
                    radialvelocity=rng.uniform(-300.0, 300.0))

    def site():
        return dict(latitude=rng.uniform(-89.9, 89.9), longitude=rng.uniform(-180.0, 180.0),
                    height=rng.uniform(-100.0, 5000.0), temperature=rng.uniform(-40.0, 40.0),
                    pressure=rng.uniform(500.0, 1050.0))

    cases = {}
    for name in ("app_star", "virtual_star", "astro_star"):
        cases[name] = [(tjd(), star()) for _ in range(n)]
    for name in ("topo_star", "local_star"):
        cases[name] = [(tjd(), rng.uniform(30.0, 90.0), star(), site()) for _ in range(n)]
    cases["mean_star"] = [(tjd(), rng.uniform(0.0, 24.0), rng.uniform(-89.0, 89.0)) for _ in range(n)]
    for name in ("app_planet", "virtual_planet", "astro_planet"):
        cases[name] = [(tjd(), rng.choice([1, 2, 4, 5, 6, 7, 8, 9, 10, 11])) for _ in range(n)]
    for name in ("topo_planet", "local_planet"):
        cases[name] = [(tjd(), rng.choice([1, 2, 4, 5, 6, 7, 8, 9, 10, 11]), rng.uniform(30.0, 90.0),
                        site()) for _ in range(n)]
    cases["equ2hor"] = [(tjd(), rng.uniform(30.0, 90.0), rng.gauss(0.0, 0.3), rng.gauss(0.0, 0.3), site(),
                         rng.uniform(0.0, 24.0), math.degrees(math.asin(rng.uniform(-1.0, 1.0))),
                         rng.choice([0, 1, 2])) for _ in range(n)]
    cases["sidereal_time"] = [(math.floor(tjd()) + 0.5, rng.uniform(0.0, 1.0), rng.gauss(0.0, 1.0))
                              for _ in range(n)]
    cases["earthtilt"] = [(tjd(),) for _ in range(n)]
    cases["cal_date"] = [(rng.uniform(-68569.5, 5e6),) for _ in range(n)]
    return cases


def run(lib, name, case):
    """One call: the tuple of its outputs, status first where there is one."""
    d = [ctypes.c_double(0.0) for _ in range(6)]
    ref = [ctypes.byref(x) for x in d]
    earth = Body()
    lib.set_body(0, 3, b"Earth", ctypes.byref(earth))
    if name in ("app_star", "virtual_star", "astro_star"):
        t, s = case
        st = getattr(lib, name)(t, ctypes.byref(earth), ctypes.byref(Star(b"FK5", b"x", 1, **s)), ref[0], ref[1])
        return (st, d[0].value, d[1].value)
    if name in ("topo_star", "local_star"):
        t, dt, s, loc = case
        st = getattr(lib, name)(t, ctypes.byref(earth), dt, ctypes.byref(Star(b"FK5", b"x", 1, **s)),
                                ctypes.byref(Site(**loc)), ref[0], ref[1])
        return (st, d[0].value, d[1].value)
    if name == "mean_star":
        t, ra, dec = case
        st = lib.mean_star(t, ctypes.byref(earth), ra, dec, ref[0], ref[1])
        return (st, d[0].value, d[1].value)
    if name.endswith("_planet"):
        obj = Body()
        lib.set_body(0, case[1], b"x", ctypes.byref(obj))
        if name in ("topo_planet", "local_planet"):
            t, _, dt, loc = case
            st = getattr(lib, name)(t, ctypes.byref(obj), ctypes.byref(earth), dt, ctypes.byref(Site(**loc)),
                                    ref[0], ref[1], ref[2])
        else:
            st = getattr(lib, name)(case[0], ctypes.byref(obj), ctypes.byref(earth), ref[0], ref[1], ref[2])
        return (st, d[0].value, d[1].value, d[2].value)
    if name == "equ2hor":
        t, dt, x, y, loc, ra, dec, opt = case
        d[1].value = -1.0  # az as the caller set it, for the zenith
        lib.equ2hor(t, dt, x, y, ctypes.byref(Site(**loc)), ra, dec, opt, ref[0], ref[1], ref[2], ref[3])
        return tuple(v.value for v in d[:4])
    if name == "sidereal_time":
        lib.sidereal_time(case[0], case[1], case[2], ref[0])
        return (d[0].value,)
    if name == "earthtilt":
        lib.earthtilt(case[0], *ref[:5])
        return tuple(v.value for v in d[:5])
    if name == "cal_date":
        y, m, dd = ctypes.c_short(), ctypes.c_short(), ctypes.c_short()
        lib.cal_date(case[0], ctypes.byref(y), ctypes.byref(m), ctypes.byref(dd), ref[0])
        return (y.value, m.value, dd.value, d[0].value)
    raise KeyError(name)


def difference(kind, a, b):
    """(size, is_angle) of the difference of two outputs of one kind; inf where they disagree
    in kind (a status, or NaN against a number)."""
    if kind == "i":
        return (0.0 if a == b else math.inf), False
    if bits(a) == bits(b):
        return 0.0, kind != "r"
    if math.isnan(a) or math.isnan(b) or math.isinf(a) or math.isinf(b):
        return math.inf, kind != "r"
    if kind == "r":
        return abs(a - b) / max(abs(a), abs(b)), False
    scale = {"h": 54000.0, "d": 3600.0, "a": 1.0}[kind]
    diff = abs(a - b)
    if kind == "h":
        diff = min(diff, abs(diff - 24.0))
    elif kind == "d":
        diff = min(diff, abs(diff - 360.0))
    return diff * scale, True


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--cases", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=20261231)
    ap.add_argument("--ephemeris", help="the file both builds read (default: the build's bundled one)")
    ap.add_argument("--identical", action="store_true", help="require identical bits")
    args = ap.parse_args()

    ephemeris = args.ephemeris
    if ephemeris is None:
        for d in (os.path.dirname(os.path.abspath(args.after)), os.path.abspath(os.path.join(
                os.path.dirname(os.path.abspath(args.after)), "..")), os.path.join(os.path.dirname(__file__), "..", "build")):
            candidate = os.path.join(d, "data", "de405-1960-2060.bin")
            if os.path.exists(candidate):
                ephemeris = candidate
                break
    if ephemeris is None:
        sys.exit("no ephemeris file found: give --ephemeris")
    libs = [load(args.before), load(args.after)]
    for lib in libs:
        lib.setEphemeris(os.path.abspath(ephemeris).encode())

    cases = make_cases(random.Random(args.seed), args.cases, 2436934.5, 2473459.5)
    failed = False
    print("%-15s %6s %9s %14s %14s" % ("function", "cases", "identical", "max angle (\")", "max relative"))
    for name in KINDS:
        same = 0
        worst_angle = worst_rel = 0.0
        first_bad = None
        for case in cases[name]:
            a, b = run(libs[0], name, case), run(libs[1], name, case)
            if all(bits(x) == bits(y) if isinstance(x, float) else x == y for x, y in zip(a, b)):
                same += 1
                continue
            for kind, x, y in zip(KINDS[name], a, b):
                size, is_angle = difference(kind, x, y)
                if is_angle:
                    worst_angle = max(worst_angle, size)
                else:
                    worst_rel = max(worst_rel, size)
            if first_bad is None:
                first_bad = (case, a, b)
        bad = (same != len(cases[name])) if args.identical else (worst_angle > ANGLE_BOUND or worst_rel > REL_BOUND)
        failed = failed or bad
        print("%-15s %6d %9d %14.3g %14.3g%s" % (name, len(cases[name]), same, worst_angle, worst_rel,
                                                 "   <-- beyond the bound" if bad else ""))
        if bad and first_bad is not None:
            print("    first differing case: %r\n      before %r\n      after  %r" % first_bad)
    print("all within the bound" if not failed else "DIFFERENCES beyond the bound")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
