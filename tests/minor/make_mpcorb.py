#!/usr/bin/python3
"""Element files in the MPC's MPCORB columns for the tests.

    make_mpcorb.py kstars OUT NAME...      real orbits: the rows of Debian's kstars-data
                                           (/usr/share/kstars/asteroids.dat, JPL's elements)
                                           of the bodies named (or numbered), in MPCORB columns
    make_mpcorb.py synthetic OUT COUNT [SEED]
                                           COUNT synthetic orbits (random elements of main-belt
                                           shape, numbered 1..COUNT: not real bodies), for
                                           files larger than a fixture should be
    make_mpcorb.py shifted OUT COUNT [SEED]
                                           COUNT SYNTHETIC orbits made from the real rows of
                                           kstars-data's asteroids.dat: the real rows as they
                                           are, then copies of them in turn, each copy with its
                                           mean anomaly, node and argument of perihelion
                                           shifted by random angles (the same size, shape,
                                           inclination, epoch, H and G), numbered 1..COUNT
                                           and named "Synthetic N" (row N copies real row
                                           (N - 1) mod the real rows' count): the scale of
                                           the whole catalogue (1.4 million rows) with the
                                           real catalogue's mix of orbits; not real bodies

OUT ending in .gz is written gzip-compressed.  Each file opens with a header block ended by
a line of dashes, as MPCORB.DAT does.  Columns (1-based, inclusive): 1-7 packed designation,
9-13 H, 15-19 G, 21-25 packed epoch, 27-35 M, 38-46 argument of perihelion, 49-57 node,
60-68 inclination (degrees, J2000 ecliptic), 71-79 e, 81-91 mean motion (degrees/day), 93-103
a (AU), 167-194 readable designation.
"""
import datetime
import gzip
import json
import random
import sys

KSTARS = "/usr/share/kstars/asteroids.dat"
BASE62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
GAUSS_DEG = 0.9856076686  # the Gaussian constant in degrees a day


def packed_number(n):
    if n < 100000:
        return "%05d" % n
    if n < 620000:
        return BASE62[n // 10000] + "%04d" % (n % 10000)
    v, digits = n - 620000, ""
    for _ in range(4):
        v, d = divmod(v, 62)
        digits = BASE62[d] + digits
    return "~" + digits


def packed_provisional(desig):
    """'2021 GU122' -> 'K21GC2U'."""
    year, code = desig.split()
    half, second, cycle = code[0], code[1], int(code[2:] or 0)
    century = BASE62[int(year[:2])]
    return century + year[2:] + half + BASE62[cycle // 10] + str(cycle % 10) + second


def packed_epoch(jd):
    d = datetime.date(1858, 11, 17) + datetime.timedelta(days=round(jd - 2400000.5))
    return BASE62[d.year // 100] + "%02d" % (d.year % 100) + BASE62[d.month] + BASE62[d.day]


def line(packed, readable, H, G, epoch_jd, M, w, node, i, e, a):
    cols = [" "] * 202

    def put(first, text):
        cols[first - 1:first - 1 + len(text)] = text

    put(1, packed)
    if H is not None:
        put(9, "%5.2f" % H)
    if G is not None:
        put(15, "%5.2f" % G)
    put(21, packed_epoch(epoch_jd))
    put(27, "%9.5f" % M)
    put(38, "%9.5f" % w)
    put(49, "%9.5f" % node)
    put(60, "%9.5f" % i)
    put(71, "%9.7f" % e)
    put(81, "%11.8f" % (GAUSS_DEG / a ** 1.5))
    put(93, "%11.7f" % a)
    put(106, "0 MPO000000  1000  10 1990-2022 0.50 M-v 30h MPCW       0000")
    put(167, "%-28s" % readable)
    put(195, "20220801")
    return "".join(cols).rstrip() + "\n"


def header(what):
    return ("MINOR PLANET CENTER ORBIT DATABASE (MPCORB) COLUMNS\n"
            "\n"
            + what + "\n"
            "\n"
            "Des'n     H     G   Epoch     M        Peri.      Node       Incl.       e            n           a        Reference #Obs #Opp    Arc    rms  Perts   Computer\n"
            + "-" * 202 + "\n")


def kstars_lines(names):
    data = json.load(open(KSTARS, encoding="utf-8"))
    f = {name: k for k, name in enumerate(data["fields"])}
    out = {}
    for row in data["data"]:
        full = row[f["full_name"]].strip()
        if full.startswith("("):
            number, name = 0, full.strip("()")
        else:
            number, rest = full.split(None, 1)
            number = int(number)
            name = rest.strip("()") if rest.startswith("(") else rest.split(" (")[0]
        key = name if name in names else str(number) if str(number) in names else None
        if key is None:
            continue
        num = lambda key: None if row[f[key]] is None else float(row[f[key]])
        packed = packed_number(number) if number else packed_provisional(name)
        readable = "(%d) %s" % (number, name) if number else name
        out[key] = line(packed, readable, num("H"), num("G"), float(row[f["epoch_mjd"]]) + 2400000.5,
                         num("ma"), num("w"), num("om"), num("i"), num("e"), num("a"))
    missing = [n for n in names if n not in out]
    if missing:
        sys.exit("make_mpcorb: not in %s: %s" % (KSTARS, ", ".join(missing)))
    return header("Real orbits of kstars-data's asteroids.dat (JPL's elements) in MPCORB columns.") + \
        "".join(out[n] for n in names)


def synthetic_lines(count, seed):
    rng = random.Random(seed)
    yield header("SYNTHETIC ORBITS for tests: random main-belt elements, not real bodies.")
    for n in range(1, count + 1):
        yield line(packed_number(n), "(%d) Synthetic %d" % (n, n), rng.uniform(10, 18), 0.15, 2460000.5,
                   rng.uniform(0, 360), rng.uniform(0, 360), rng.uniform(0, 360), rng.uniform(0, 30),
                   rng.uniform(0, 0.3), rng.uniform(2.1, 3.3))


def shifted_lines(count, seed):
    data = json.load(open(KSTARS, encoding="utf-8"))
    f = {name: k for k, name in enumerate(data["fields"])}
    real = []
    for row in data["data"]:
        values = [row[f[k]] for k in ("epoch_mjd", "ma", "w", "om", "i", "e", "a")]
        if any(v is None for v in values):
            continue
        epoch, M, w, node, i, e, a = (float(v) for v in values)
        if not (0.0 <= e < 1.0 and a > 0.0):
            continue
        H = None if row[f["H"]] is None else float(row[f["H"]])
        G = None if row[f["G"]] is None else float(row[f["G"]])
        real.append((row[f["full_name"]].strip(), H, G, epoch + 2400000.5, M, w, node, i, e, a))
    rng = random.Random(seed)
    yield header("SYNTHETIC ORBITS for tests and benchmarks: the real rows of kstars-data's asteroids.dat, "
                 "then copies of them with the mean anomaly, node and perihelion shifted; not real bodies.")
    for n in range(1, count + 1):
        name, H, G, epoch, M, w, node, i, e, a = real[(n - 1) % len(real)]
        if n > len(real):
            M, w, node = ((x + rng.uniform(0.0, 360.0)) % 360.0 for x in (M, w, node))
        yield line(packed_number(n), "Synthetic %d" % n, H, G, epoch, M, w, node, i, e, a)


def main(argv):
    if len(argv) < 4 or argv[1] not in ("kstars", "synthetic", "shifted"):
        sys.exit(__doc__)
    out = argv[2]
    if argv[1] == "kstars":
        chunks = [kstars_lines(argv[3:])]
    elif argv[1] == "shifted":
        chunks = shifted_lines(int(argv[3]), int(argv[4]) if len(argv) > 4 else 1)
    else:
        chunks = synthetic_lines(int(argv[3]), int(argv[4]) if len(argv) > 4 else 1)
    opener = gzip.open if out.endswith(".gz") else open
    with opener(out, "wt", encoding="ascii", newline="") as f:
        for c in chunks:
            f.write(c)


if __name__ == "__main__":
    main(sys.argv)
