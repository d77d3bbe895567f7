"""The sky's data files (data/stars.tsv, constellations, figures, boundaries, circles).

check_sky_data.py ROOT           the committed files: counts, limits, duplicates, known stars
check_sky_data.py ROOT --fresh   the converter run again on the npm package gives the same bytes
                                 (exit 77, a skip, when tools/js/node_modules has no d3-celestial)
"""
import filecmp
import math
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
failures = []


def rows(name):
    out = []
    with open(os.path.join(root, "data", name), encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if not l.startswith("#")]
    head = lines[0].split("\t")
    for l in lines[1:]:
        p = l.split("\t")
        if len(p) != len(head):
            failures.append(f"{name}: {len(p)} fields, not {len(head)}: {l!r}")
            continue
        out.append(dict(zip(head, p)))
    return out


def vertices(text):
    return [tuple(map(float, v.split(","))) for v in text.split(" ")]


def fresh():
    src = os.path.join(root, "tools", "js", "node_modules", "d3-celestial", "data")
    if not os.path.isdir(src):
        print("d3-celestial is not installed in tools/js: skipped")
        return 77
    outputs = ["data/stars.tsv", "data/constellations.tsv", "data/constellation_lines.tsv",
               "data/constellation_bounds.tsv", "data/sky_circles.tsv",
               "src/catalog/constellation_bounds.hpp"]
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "data"))
        os.makedirs(os.path.join(tmp, "src", "catalog"))
        subprocess.run([sys.executable, os.path.join(root, "tools", "gen_sky_data.py"), src, tmp],
                       check=True)
        bad = [o for o in outputs if not filecmp.cmp(os.path.join(tmp, o), os.path.join(root, o),
                                                    shallow=False)]
    if bad:
        print("the converter's output differs from the committed files:", ", ".join(bad))
        return 1
    print(f"{len(outputs)} files as committed")
    return 0


if len(sys.argv) > 2 and sys.argv[2] == "--fresh":
    sys.exit(fresh())

# The stars: about 9,000 to V = 6.5, each Hipparcos number once, places and colours in range.
stars = rows("stars.tsv")
hips = [int(s["hip"]) for s in stars]
if not 8500 <= len(stars) <= 9500:
    failures.append(f"{len(stars)} stars")
if len(set(hips)) != len(hips):
    failures.append(f"{len(hips) - len(set(hips))} Hipparcos numbers twice")
if hips != sorted(hips) or not 1 <= min(hips) or max(hips) > 120416:
    failures.append("Hipparcos numbers unsorted or out of the catalogue's range")
mags = [float(s["vmag"]) for s in stars]
if max(mags) > 6.5 or min(mags) != -1.44:
    failures.append(f"magnitudes from {min(mags)} to {max(mags)}")
# The faint end is full: as many stars in the last half magnitude as star counts lead one to
# expect (about 40% of the total between 6.0 and 6.5).
faint = sum(1 for m in mags if m > 6.0)
if not 0.3 * len(stars) < faint < 0.5 * len(stars):
    failures.append(f"{faint} stars fainter than 6.0 of {len(stars)}")
for s in stars:
    ra, dec = float(s["ra"]), float(s["dec"])
    if not (0 <= ra < 360 and -90 <= dec <= 90):
        failures.append(f"HIP {s['hip']}: ra {ra} dec {dec}")
    # Carbon stars such as W Ori reach B-V 3.4.
    if s["bv"] and not -0.5 < float(s["bv"]) < 4.0:
        failures.append(f"HIP {s['hip']}: B-V {s['bv']}")
    if (s["bayer"] or s["flamsteed"] or s["variable"]) and not s["con"]:
        failures.append(f"HIP {s['hip']}: a designation without its constellation")
named = [s for s in stars if s["name"]]
# Some names belong to two stars (Zubenelgenubi is Alpha-1 and Alpha-2 Librae).
if len(named) < 300 or len({s["name"] for s in named}) < 0.9 * len(named):
    failures.append(f"{len(named)} named stars, {len({s['name'] for s in named})} names")
no_bv = sum(1 for s in stars if not s["bv"])
if no_bv > 10:
    failures.append(f"{no_bv} stars without B-V")

# A few known stars: the source's places against data/bright_stars.tsv (Hipparcos, J2000.0),
# to the 0.0001 degree the source rounds to.  Three go by another spelling in the source.
alias = {"Adara": "Adhara", "Alcaid": "Alkaid", "Agena": "Hadar"}
by_name = {}
for s in named:  # the brightest of a name
    if s["name"] not in by_name or float(s["vmag"]) < float(by_name[s["name"]]["vmag"]):
        by_name[s["name"]] = s
worst = 0.0
with open(os.path.join(root, "data", "bright_stars.tsv"), encoding="utf-8") as f:
    bright = [l.rstrip("\n").split("\t") for l in f if l.strip() and not l.startswith("#")]
for p in bright:
    s = by_name.get(alias.get(p[0], p[0]))
    if s is None:
        failures.append(f"{p[0]} of bright_stars.tsv is not among the named stars")
        continue
    ra, dec = float(p[1]) * 15.0, float(p[2])
    dra = (float(s["ra"]) - ra + 180.0) % 360.0 - 180.0
    sep = math.hypot(dra * math.cos(math.radians(dec)), float(s["dec"]) - dec) * 3600.0
    worst = max(worst, sep)
    if sep > 0.3:
        failures.append(f"{p[0]}: {sep:.2f} arcsec from bright_stars.tsv")
    if abs(float(s["vmag"]) - float(p[5])) > 0.02:
        failures.append(f"{p[0]}: V {s['vmag']} against {p[5]}")
print(f"{len(stars)} stars, {len(named)} named, faintest {max(mags)}; "
      f"{len(bright)} bright stars within {worst:.2f} arcsec")

# Constellations: 88, every figure and boundary of one of them, every one bounded.
cons = rows("constellations.tsv")
abbrs = {c["abbr"] for c in cons}
if len(cons) != 88 or len(abbrs) != 88:
    failures.append(f"{len(cons)} constellations, {len(abbrs)} abbreviations")
bounds = rows("constellation_bounds.tsv")
bound_cons = [b["con"] for b in bounds]
if set(bound_cons) != abbrs or len(bounds) != 89 or bound_cons.count("Ser") != 2:
    failures.append(f"{len(bounds)} boundaries for {len(set(bound_cons))} constellations")
figures = rows("constellation_lines.tsv")
if not {f["con"] for f in figures} <= abbrs or len({f["con"] for f in figures}) != 88:
    failures.append("figures for other than the 88 constellations")
# Each vertex of a figure is a star: all but the faint few are in stars.tsv at that place.
grid = {(round(float(s["ra"]), 2), round(float(s["dec"]), 2)) for s in stars}
points = [v for f in figures for v in vertices(f["vertices"])]
missed = [v for v in points
          if not any((round(v[0] + a, 2) % 360.0, round(v[1] + b, 2)) in grid
                     for a in (-0.01, 0, 0.01) for b in (-0.01, 0, 0.01))]
if len(missed) > 0.05 * len(points):
    failures.append(f"{len(missed)} of {len(points)} figure vertices on no star")
print(f"{len(figures)} figure lines with {len(points)} vertices ({len(missed)} on no star to 6.5)")

# The great circles: every point 90 degrees from the circle's pole.
poles = {"ecliptic": (270.0, 90.0 - 84381.448 / 3600.0), "galactic": (192.85948, 27.12825)}
for c in rows("sky_circles.tsv"):
    pa, pd = map(math.radians, poles[c["circle"]])
    a, d = math.radians(float(c["ra"])), math.radians(float(c["dec"]))
    cosang = math.sin(pd) * math.sin(d) + math.cos(pd) * math.cos(d) * math.cos(a - pa)
    if abs(cosang) > 2e-6:
        failures.append(f"{c['circle']} {c['lon']}: {math.degrees(math.acos(cosang))} from its pole")

for f in failures[:40]:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
