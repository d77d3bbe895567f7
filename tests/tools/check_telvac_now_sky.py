"""telvac_now's looks of the sky and the table that fits the terminal.

  - magnitudes, illuminated fractions, elongations and constellations of the Sun, the Moon
    and the planets against astronomy-engine (tools/js/node_modules) over a table of instants
    (Mercury and Venus near both conjunctions among them; Saturn by the Almanac's formula on
    astronomy-engine's geometry, its rings' tilt included);
  - the constellation of every named star of the tool's catalog against the constellation of
    its designation in data/stars.tsv (Bayer, Flamsteed: an independent source);
  - the text at widths 80, 100 and 200 (COLUMNS) and without one: no line longer than the
    width, the columns under their headers, the new columns at 100, all of them at 200, and
    the fitted cells agreeing with the wide ones; --wide every column at any width.

    /usr/bin/python3 check_telvac_now_sky.py build/tools/telvac_now
Exit status 77 (a skip) when only the astronomy-engine part could not run and all else passed.
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

exe = sys.argv[1]
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
failures = []
skipped = []
PLANETS = ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"]
RIGHT = {"alt °", "az °", "distance AU", "mag", "lit %", "elong °"}


def run(*args, columns=None):
    env = dict(os.environ)
    env.pop("COLUMNS", None)
    if columns is not None:
        env["COLUMNS"] = str(columns)
    p = subprocess.run([exe] + list(args), capture_output=True, text=True, timeout=180, env=env)
    return p.returncode, p.stdout, p.stderr


def table(out):
    """(columns, rows) of the object table: columns as (start, end, header); each row a dict
    header -> cell, the cells matched to columns by where they start (text) or end (numbers).
    Cells under no header are reported."""
    lines = out.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("object "))
    header = lines[start]
    columns = [(m.start(), m.end(), m.group()) for m in re.finditer(r"\S+(?: \S+)*", header)]
    rows = []
    for l in lines[start + 1:]:
        if not l.strip():
            break
        if l.startswith("("):  # the note of the columns left out
            break
        row = {}
        for m in re.finditer(r"\S+(?: \S+)*", l):
            col = [c for c in columns if (c[0] == m.start() if c[2] not in RIGHT else c[1] == m.end())]
            if not col:
                failures.append("cell %r under no header in %r" % (m.group(), l))
                continue
            key = col[0][2]
            if key in row:  # the second "Dec" of the wide table
                key += " 2"
            row[key] = m.group()
        rows.append(row)
    return columns, rows


# --- Against astronomy-engine ---------------------------------------------------------------
INSTANTS = ["1975-03-14T12:00:00Z", "1990-08-01T00:00:00Z", "2004-06-08T08:20:00Z",  # Venus transit
            "2012-06-06T01:30:00Z", "2016-05-09T14:57:00Z",  # Venus and Mercury in transit
            "2020-12-21T17:00:00Z", "2023-08-13T12:00:00Z", "2025-03-23T12:00:00Z", "2041-11-02T06:00:00Z"]
engine = os.path.join(root, "tools", "js", "node_modules", "astronomy-engine")
node = shutil.which("node")
if not (node and os.path.isdir(engine)):
    skipped.append("astronomy-engine or node missing: the reference comparison was not run")
else:
    script = """
const A = require(%s);
const out = {};
for (const iso of %s) {
  const t = new Date(iso), rows = {};
  for (const b of %s) {
    const il = A.Illumination(b, t);
    const eq = A.Equator(b, t, new A.Observer(0, 0, 0), false, true);  // J2000, geocentric
    rows[b] = {mag: il.mag, lit: 100 * il.phase_fraction, elong: b === 'Sun' ? null : A.AngleFromSun(b, t),
               con: A.Constellation(eq.ra, eq.dec).symbol, phase: il.phase_angle, r: il.helio_dist,
               delta: il.geo_dist, ring_tilt: il.ring_tilt === undefined ? null : il.ring_tilt};
  }
  out[iso] = rows;
}
console.log(JSON.stringify(out));
""" % (json.dumps(engine), json.dumps(INSTANTS), json.dumps(PLANETS))
    ref = json.loads(subprocess.run([node, "-e", script], capture_output=True, text=True, check=True).stdout)
    worst = {}
    for iso in INSTANTS:
        rc, out, err = run("--wide", "--utc", iso, "--objects", "sun,moon,planets")
        if rc != 0:
            failures.append("%s: exit %d %s" % (iso, rc, err))
            continue
        _, rows = table(out)
        got = {r["object"]: r for r in rows}
        for name in PLANETS:
            g, w = got.get(name), ref[iso][name]
            if g is None:
                failures.append("%s: no row for %s" % (iso, name))
                continue
            # Saturn: astronomy-engine's ring term (after Schlyter) differs from the
            # Astronomical Almanac's by about 0.1 magnitude, so the Almanac's is taken with
            # astronomy-engine's geometry (phase angle, distances, the rings' tilt): that
            # checks the tool's tilt from Saturn's pole.  The others share their formulas.
            tolerance = 0.03
            if name == "Saturn":
                sb = abs(math.sin(math.radians(w["ring_tilt"])))
                w = dict(w, mag=5 * math.log10(w["r"] * w["delta"]) - 8.88 + 0.044 * w["phase"] - 2.60 * sb + 1.25 * sb * sb)
            d = abs(float(g["mag"]) - w["mag"])
            worst[name] = max(worst.get(name, 0.0), d)
            if d > tolerance:
                failures.append("%s %s: magnitude %s, astronomy-engine %.3f" % (iso, name, g["mag"], w["mag"]))
            if name != "Sun":
                if abs(float(g["lit %"]) - w["lit"]) > 0.15:
                    failures.append("%s %s: lit %s %%, astronomy-engine %.2f" % (iso, name, g["lit %"], w["lit"]))
                if abs(float(g["elong °"]) - w["elong"]) > 0.1:
                    failures.append("%s %s: elongation %s, astronomy-engine %.2f" % (iso, name, g["elong °"], w["elong"]))
            elif "lit %" in g or "elong °" in g:
                failures.append("%s: the Sun has an illuminated fraction or elongation: %s" % (iso, g))
            if g.get("con") != w["con"]:
                failures.append("%s %s: constellation %s, astronomy-engine %s" % (iso, name, g.get("con"), w["con"]))
    print("largest magnitude differences from astronomy-engine: " +
          ", ".join("%s %.3f" % (k, v) for k, v in sorted(worst.items(), key=lambda kv: -kv[1])))

# --- Constellations of the named stars --------------------------------------------------------
designated = {}
with open(os.path.join(root, "data", "stars.tsv")) as f:
    cols = None
    for line in f:
        if line.startswith("#"):
            continue
        cells = line.rstrip("\n").split("\t")
        if cols is None:
            cols = cells
            continue
        s = dict(zip(cols, cells))
        if s.get("name") and s.get("con"):
            designated[s["name"]] = s["con"]
rc, out, err = run("--wide", "--utc", "2024-01-01", "--objects", "stars")
_, rows = table(out)
checked = 0
for r in rows:
    want = designated.get(r["object"])
    if want is None:
        continue
    checked += 1
    if r.get("con") != want:
        failures.append("%s: constellation %s, its designation says %s" % (r["object"], r.get("con"), want))
if checked < 40:
    failures.append("only %d named stars matched to stars.tsv" % checked)
print("named stars' constellations checked: %d of %d" % (checked, len(rows)))

# --- Widths ----------------------------------------------------------------------------------
ARGS = ["--utc", "2025-03-01T20:00:00Z", "--site", "-33.87,151.21,40", "--tz", "Australia/Sydney",
        "--objects", "sun,moon,planets,Rigil Kentaurus,Sirius,ceres,2P,12P"]
_, wide_out, _ = run("--wide", *ARGS)
wide_cols, wide_rows = table(wide_out)
wide = {r["object"]: r for r in wide_rows}
WIDE_HEADERS = ["object", "apparent RA", "Dec", "topocentric RA", "alt °", "az °", "distance AU", "mag", "lit %",
                "elong °", "con", "rise local", "transit local", "set local"]
for columns in (80, 100, 200, None, 30):
    rc, out, err = run(*ARGS, columns=columns)
    limit = max(columns or 100, 64)  # 100 without COLUMNS (not a terminal); never below 64
    if rc != 0:
        failures.append("COLUMNS=%s: exit %d %s" % (columns, rc, err))
        continue
    long_lines = [l for l in out.splitlines() if len(l) > limit]
    if long_lines:
        failures.append("COLUMNS=%s: %d lines over %d, e.g. %r" % (columns, len(long_lines), limit, long_lines[0]))
    cols, rows = table(out)
    headers = [c[2] for c in cols]
    if len(rows) != len(wide_rows):
        failures.append("COLUMNS=%s: %d rows, the wide table %d" % (columns, len(rows), len(wide_rows)))
    if columns == 200 and headers != ["object", "RA", "Dec", "alt °", "az °", "mag", "lit %", "elong °", "con", "rise",
                                      "transit", "set"]:
        failures.append("COLUMNS=200: columns %s" % headers)
    if (columns in (100, None)) and not all(h in headers for h in ("mag", "lit %", "elong °", "con", "rise", "set")):
        failures.append("COLUMNS=%s: the new columns are not all there: %s" % (columns, headers))
    left = "left out at %d columns" % limit in out
    if left != (len(headers) < 12):
        failures.append("COLUMNS=%s: columns %s, the note of those left out %s" % (columns, headers, left))
    # The fitted cells say what the wide ones say, rounded.
    for r in rows:
        name = r["object"]
        w = next((v for k, v in wide.items() if k == name or (name.endswith("…") and k.startswith(name[:-1]))), None)
        if w is None:
            failures.append("COLUMNS=%s: row %r not in the wide table" % (columns, name))
            continue
        for key in ("alt °", "mag", "elong °"):
            if key in r and abs(float(r[key]) - float(w[key])) > (0.051 if key != "elong °" else 0.51):
                failures.append("COLUMNS=%s %s: %s %s, wide %s" % (columns, name, key, r[key], w[key]))
        if "con" in r and r["con"] != w["con"]:
            failures.append("COLUMNS=%s %s: con %s, wide %s" % (columns, name, r["con"], w["con"]))
        if "rise" in r and w["rise local"][:2] != r["rise"][:2] and ":" in r["rise"]:
            failures.append("COLUMNS=%s %s: rise %s, wide %s" % (columns, name, r["rise"], w["rise local"]))
for columns in (80, 200):
    rc, out, _ = run("--wide", *ARGS, columns=columns)
    cols, _ = table(out)
    if rc != 0 or not all(h in [c[2] for c in cols] for h in WIDE_HEADERS) or "left out" in out:
        failures.append("--wide at COLUMNS=%s: columns %s" % (columns, [c[2] for c in cols]))
# A failure's words wrap under themselves within the width, none lost.
with tempfile.TemporaryDirectory() as d:
    grazer = os.path.join(d, "grazer.txt")
    with open(grazer, "w") as f:
        f.write("    CK99Z010  2020 03 10.0367  0.000100  0.999900  186.5473  334.5678   11.7814  20200301"
                "  15.4  4.0  C/1999 Z1 (Grazer)\n")
    _, wide_text, _ = run("--wide", "--utc", "2025-03-01T20:00:00Z", "--objects", "sun,mars", "--elements", grazer)
    said = next((l.split("failed: ", 1)[1] for l in wide_text.splitlines() if "failed: " in l), None)
    for columns in (64, 80):
        rc, out, err = run("--utc", "2025-03-01T20:00:00Z", "--objects", "sun,mars", "--elements", grazer,
                           columns=columns)
        lines = out.splitlines()
        at = next((i for i, l in enumerate(lines) if "failed: " in l), None)
        if said is None or at is None:
            failures.append("failing body at %d columns: no failure row %r" % (columns, out[-300:] + err))
            continue
        indent = lines[at].index("failed: ")
        words = lines[at][indent + len("failed: "):].split()
        block = [lines[at]]
        for l in lines[at + 1:]:
            if not l.startswith(" " * indent) or not l.strip():
                break
            words += l.split()
            block.append(l)
        # Each line as full as the width allows: the next line's first word would not fit.
        loose = [a for a, b in zip(block, block[1:]) if len(a) + 1 + len(b.split()[0]) <= columns]
        if rc != 1 or any(len(l) > columns for l in lines) or " ".join(words) != said or loose or len(block) < 2:
            failures.append("failing body at %d columns: exit %d, %r against %r" % (columns, rc, words, said))

# The satellites' table fits as well, a long name shortened.
def checksum(line):
    return line[:68] + str(sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10)


with tempfile.TemporaryDirectory() as d:
    tle = os.path.join(d, "iss.tle")
    with open(tle, "w") as f:
        f.write("INTERNATIONAL SPACE STATION (ZARYA MODULE AND ALL)\n%s\n%s\n" % (
            checksum("1 25544U 98067A   26364.50000000  .00016717  00000-0  10270-3 0  900"),
            checksum("2 25544  51.6400 208.9163 0006317  69.9862 290.2136 15.49560532 1234")))
    for columns in (80, 100):
        rc, out, err = run("--utc", "2026-12-30T18:00:00Z", "--site", "45,10,300", "--objects", "sun",
                           "--satellites", tle, columns=columns)
        if rc != 0 or "INTERNATIONAL SPACE" not in out or any(len(l) > columns for l in out.splitlines()):
            failures.append("--satellites at %d columns: exit %d, %s" % (columns, rc, out[-400:] + err))

# --- The chart and the night plot --------------------------------------------------------------
work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp()
os.makedirs(work, exist_ok=True)
chart_script = os.path.join(root, "tools", "telvac_chart.py")


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def chart_run(name, *args):
    layout, chart = os.path.join(work, name + "-layout.json"), os.path.join(work, name + ".png")
    if os.path.exists(layout):
        os.remove(layout)
    env = dict(os.environ, TELVAC_CHART_LAYOUT=layout)
    p = subprocess.run([exe] + list(args) + ["--chart", chart], capture_output=True, text=True, timeout=180, env=env)
    if p.returncode != 0 or not os.path.exists(layout):
        failures.append("%s: exit %d %s" % (name, p.returncode, p.stderr))
        return None
    with open(layout) as f:
        return json.load(f)["chart"]


# Ceres (9.2) and 2P/Encke (22) above Paris: a binocular and a faint mark, both labeled; the
# objects below the horizon listed, the brightest first.
PARIS = ["--site", "48.8566,2.3522,35", "--utc", "2020-12-21T17:00:00Z"]
c = chart_run("minor", *PARIS, "--objects", "sun,mercury,venus,mars,ceres,2P,Sirius")
if c:
    symbols = {m["name"]: m.get("symbol") for m in c["marks"] if m["kind"] == "minor"}
    if symbols != {"Ceres": "binocular", "2P/Encke": "faint"}:
        failures.append("minor bodies' marks: %s (Ceres binocular, 2P/Encke faint)" % symbols)
    labeled = {l["name"] for l in c["labels"]}
    boxes = [l["box"] for l in c["labels"]]
    if not {"Ceres", "2P/Encke", "Mars"} <= labeled or any(overlap(a, b) for i, a in enumerate(boxes)
                                                           for b in boxes[i + 1:]):
        failures.append("minor: labels %s" % c["labels"])
    if c["below"] != ["Sun", "Venus", "Mercury", "Sirius"] or not c["below_text"].startswith("Below the horizon: "):
        failures.append("minor: below the horizon %s, %r" % (c["below"], c["below_text"]))
# Everything below: the chart says so.
c = chart_run("below", *PARIS, "--objects", "sun,mercury,venus")
if c and (c["marks"] or c["below"] != ["Sun", "Venus", "Mercury"]
          or not c["below_text"].startswith("Every object asked for is below the horizon: Sun, Venus, Mercury")):
    failures.append("all below: marks %s, %s, %r" % (c["marks"], c["below"], c["below_text"]))
# Many below: the brightest named, the rest counted.
c = chart_run("many", *PARIS, "--objects", "sun,stars")
if c and (len(c["below"]) > 8 or c["below"][0] != "Sun" or "more" not in c["below_text"]
          or len(c["below_text"]) > 130):
    failures.append("many below: %s, %r" % (c["below"], c["below_text"]))


def lab(colour):
    """CIELAB of an sRGB colour "#rrggbb" (D65), for colour distances."""
    rgb = [int(colour[i:i + 2], 16) / 255.0 for i in (1, 3, 5)]
    r, g, b = [((v + 0.055) / 1.055) ** 2.4 if v > 0.04045 else v / 12.92 for v in rgb]
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883
    f = [v ** (1.0 / 3.0) if v > 0.008856 else 7.787 * v + 16.0 / 116.0 for v in (x, y, z)]
    return 116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])


# The night plot with twenty curves (the Moon, seven planets, twelve others): every two of one
# line style at least 20 CIELAB units apart, the legend and the key to the shading beside the
# curves (not over them, nor over each other), all twenty named, the five bands in the key.
ts = [2460000.0 + k / 96.0 for k in range(97)]
tracks = [{"name": n, "t": ts, "alt": [40.0 + 30.0 * math.sin(k / 15.0 + i) for k in range(97)]}
          for i, n in enumerate(["Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"]
                                + ["Star %02d" % k for k in range(12)])]
doc = {"site_label": "Test", "utc": "2023-02-24 12:00:00.0", "objects": [],
       "night": {"start": ts[0], "end": ts[-1], "label": "2023-02-24", "tick_labels": ["%02d:00" % h for h in range(25)],
                 "sun": {"name": "Sun", "t": ts, "alt": [60.0 * math.cos(math.pi * k / 48.0) for k in range(97)]},
                 "tracks": tracks}}
layout = os.path.join(work, "night20-layout.json")
p = subprocess.run(["/usr/bin/python3", chart_script, "--night", os.path.join(work, "night20.png")],
                   input=json.dumps(doc), capture_output=True, text=True, env=dict(os.environ, TELVAC_CHART_LAYOUT=layout))
if p.returncode != 0:
    failures.append("night plot of 20 curves: exit %d %s" % (p.returncode, p.stderr))
else:
    with open(layout) as f:
        n = json.load(f)["night"]
    got = n["tracks"]
    for i, a in enumerate(got):
        for b in got[i + 1:]:
            d = sum((p - q) ** 2 for p, q in zip(lab(a["colour"]), lab(b["colour"]))) ** 0.5
            if a["style"] == b["style"] and d < 20.0:
                failures.append("night: %s and %s alike (%s, %s, %s: %.1f)" % (a["name"], b["name"], a["colour"],
                                                                            b["colour"], a["style"], d))
    w, h = n["size"]
    for what in ("legend", "key"):
        box = n[what]
        if not box or overlap(box, n["axes"]) or not (0 <= box[0] and box[2] <= w and 0 <= box[1] and box[3] <= h):
            failures.append("night: the %s %s against the axes %s in %s" % (what, box, n["axes"], n["size"]))
    if n["legend"] and overlap(n["legend"], n["key"]):
        failures.append("night: the legend %s over the key %s" % (n["legend"], n["key"]))
    # The hour labels under the axes: none runs into the next.
    hours_shown = n["tick_labels"]
    for a, b in zip(hours_shown, hours_shown[1:]):
        if a[2] > b[0]:
            failures.append("night: hour labels %s and %s overlap" % (a, b))
    if len(hours_shown) < 6:
        failures.append("night: only %d hour labels over 24 hours" % len(hours_shown))
    if n["legend_entries"] != [t["name"] for t in tracks] or len(n["key_entries"]) != 5:
        failures.append("night: legend %s, key %s" % (n["legend_entries"], n["key_entries"]))

# The README's pictures come from tools/gen_docs_pictures.py: it still draws them, at the size
# of the ones in docs/.
import matplotlib  # noqa: E402
matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
pictures = os.path.join(work, "docs-pictures")
os.makedirs(pictures, exist_ok=True)
pictures_layout = os.path.join(pictures, "layout.json")
p = subprocess.run(["/usr/bin/python3", os.path.join(root, "tools", "gen_docs_pictures.py"), exe, pictures],
                   capture_output=True, text=True, timeout=300,
                   env=dict(os.environ, TELVAC_CHART_LAYOUT=pictures_layout))
# Its night plot (the Moon and five planets): the legend and the key beside the curves.
if os.path.exists(pictures_layout):
    with open(pictures_layout) as f:
        n = json.load(f)["night"]
    if not n["legend"] or overlap(n["legend"], n["axes"]) or overlap(n["key"], n["axes"]) \
            or overlap(n["legend"], n["key"]) or len(n["legend_entries"]) < 5:
        failures.append("the README's night plot: legend %s, key %s, axes %s, %s" % (n["legend"], n["key"], n["axes"],
                                                                                 n["legend_entries"]))
else:
    failures.append("gen_docs_pictures.py: no layout written")
for name in ("sky-chart.png", "night-plot.png"):
    made, kept = os.path.join(pictures, name), os.path.join(root, "docs", name)
    if p.returncode != 0 or not os.path.exists(made) or not os.path.exists(kept) \
            or mpimg.imread(made).shape != mpimg.imread(kept).shape:
        failures.append("gen_docs_pictures.py: exit %d, %s %s" % (p.returncode, name, p.stderr))

for f in failures:
    print("FAIL " + f)
for s in skipped:
    print("SKIP " + s)
print("%d failures" % len(failures))
sys.exit(1 if failures else 77 if skipped else 0)
