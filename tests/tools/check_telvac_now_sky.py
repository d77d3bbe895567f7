"""telvac_now's looks of the sky and the table that fits the terminal.

  - magnitudes, illuminated fractions, elongations and constellations of the Sun, the Moon
    and the planets against astronomy-engine (tools/js/node_modules) over a table of instants
    (Mercury and Venus near both conjunctions among them);
  - the constellation of every named star of the tool's catalog against the constellation of
    its designation in data/stars.tsv (Bayer, Flamsteed: an independent source);
  - the text at widths 80, 100 and 200 (COLUMNS) and without one: no line longer than the
    width, the columns under their headers, the new columns at 100, all of them at 200, and
    the fitted cells agreeing with the wide ones; --wide every column at any width.

    /usr/bin/python3 check_telvac_now_sky.py build/tools/telvac_now
Exit status 77 (a skip) when only the astronomy-engine part could not run and all else passed.
"""
import json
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
               con: A.Constellation(eq.ra, eq.dec).symbol};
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
            # Saturn: the Astronomical Almanac's ring term against astronomy-engine's (after
            # Schlyter), which differ by about 0.1 magnitude; the others share their formulas.
            tolerance = 0.2 if name == "Saturn" else 0.03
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

for f in failures:
    print("FAIL " + f)
for s in skipped:
    print("SKIP " + s)
print("%d failures" % len(failures))
sys.exit(1 if failures else 77 if skipped else 0)
