"""telvac_now as an observer runs it.

  - golden tables: the whole output for fixed sites and instants, in UTC and with --tz;
  - every table's columns sit under their headers, whatever the names (checked on all runs);
  - places at dates across the bundled span (1965, 1990, 2055) with no failures;
  - an instant outside the ephemeris: one line on standard error, exit status 3;
  - bad arguments refused with a message and exit status 2;
  - the pictures: valid PNG files written under the name reported, and the chart's layout (the
    script writes it where TELVAC_CHART_LAYOUT says): no two labels overlap, no label covers
    another object's mark, every object above the horizon labeled, a mark on the Moon visible;
    the night plot's colours far apart, with a local time axis under --tz;
  - a picture in a missing folder: one line, no traceback;
  - cmake --install puts telvac_now in bin/ and it runs from there.

    /usr/bin/python3 check_telvac_now.py build/tools/telvac_now WORKDIR [BUILD_DIR]
"""
import importlib.util
import itertools
import json
import math
import os
import re
import shutil
import subprocess
import sys

exe, work = sys.argv[1], sys.argv[2]
build_dir = sys.argv[3] if len(sys.argv) > 3 else None
here = os.path.dirname(os.path.abspath(__file__))
chart_script = os.path.join(here, "..", "..", "tools", "telvac_chart.py")
if not os.path.isdir(work):
    os.makedirs(work)
failures = []


def run(*args, env=None):
    # The wide table, whose cells have all their digits (check_telvac_now_sky.py tries the
    # table fitted to a width).  A generous limit: a run that hangs fails instead of stopping
    # the suite.
    p = subprocess.run([exe, "--wide"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                       env=env, timeout=180)
    return p.returncode, p.stdout, p.stderr


def table_of(out):
    """The header line and the rows of the object table (the lines after the header)."""
    lines = out.splitlines()
    start = next((i for i, l in enumerate(lines) if l.startswith("object ")), None)
    if start is None:
        return None, []
    rows = []
    for l in lines[start + 1:]:
        if not l.strip():
            break
        rows.append(l)
    return lines[start], rows


def check_alignment(what, out):
    """Each column's cells start under its header (text) or end under it (numbers), and the
    header's words are the columns: the names of any length, the degree signs, are no excuse."""
    header, rows = table_of(out)
    if header is None:
        failures.append("%s: no table" % what)
        return
    # Column starts: the header's words, two or more spaces apart ("apparent RA" is one).
    columns = [(m.start(), m.end(), m.group()) for m in re.finditer(r"\S+(?: \S+)*", header)]
    right = {"alt °", "az °", "distance AU", "mag", "lit %", "elong °"}
    for r in rows:
        if re.match(r"\S+(?: \S+)*  failed: ", r):
            continue
        cells = [(m.start(), m.end(), m.group()) for m in re.finditer(r"\S+(?: \S+)*", r)]
        # Empty distance cells of stars: match the cells to columns by position.
        for start, end, text in cells:
            col = [c for c in columns if (c[0] == start if c[2] not in right else c[1] == end)]
            if not col:
                failures.append("%s: cell %r at %d..%d under no header in %r" % (what, text, start, end, r))
                break


# Golden tables: the output for a fixed site and instant, every line but the leap-second
# file's path (the system's or the bundled one).  The first is Paris at the great conjunction
# of Jupiter and Saturn (UTC); the second Sydney at the same instant in its local time (the
# local date is a day on: events of that day carry no +1).
PARIS = ["--site", "48.8566,2.3522,35", "--utc", "2020-12-21T17:00:00Z",
         "--objects", "sun,moon,planets,Polaris,Rigil Kentaurus,Kaus Australis,Vega,Sirius"]
SYDNEY = ["--site", "-33.87,151.21,40", "--utc", "2020-12-21T17:00:00Z",
          "--objects", "sun,moon,Jupiter,Saturn,Polaris,Rigil Kentaurus,Kaus Australis", "--tz", "Australia/Sydney"]
GOLDEN = [
    (PARIS, """\
Site: 48.8566N 2.3522E, latitude +48.8566°, longitude +2.3522°, height 35 m, 10 °C, 1006 mbar
Date: 2020-12-21 17:00:00.0 UTC
      JD 2459205.208333 UTC, 2459205.209134 TT; TT-UTC 69.184 s
TT-UT1 69.361 s ± 0.010 s from the bundled monthly table (IERS C04)
Greenwich mean sidereal time 23h02m53.78s, apparent 23h02m52.75s; local apparent 23h12m17.28s
Altitude and azimuth (north 0°, east 90°) refracted for the site's weather; rise, transit and set
within 36 hours in UTC, +1 on the next day
Visual magnitude, illuminated fraction (lit %) and elongation from the Sun geocentric;
con the constellation (IAU) of the astrometric place

object           apparent RA   Dec           topocentric RA  Dec             alt °     az °  distance AU     mag  lit %  elong °  con  rise UTC    transit UTC  set UTC
Sun              18h01m17.27s  -23°26'12.5"  18h01m16.86s    -23°26'19.2"   -9.874  245.517   0.98370280  -26.78                  Sgr  07:41:59+1  11:49:23+1   15:56:49+1
Moon             23h58m05.43s  -05°55'21.2"  23h58m34.63s    -06°40'19.5"   33.578  166.168   0.00264687   -9.97   47.4     86.9  Psc  12:27:17+1  17:47:08     23:35:21
Mercury          18h05m12.63s  -25°00'20.3"  18h05m12.35s    -25°00'24.9"  -10.480  243.789   1.44449366   -1.29   99.9      1.8  Sgr  07:59:40+1  11:55:21+1   15:50:56+1
Venus            16h23m41.37s  -20°31'02.3"  16h23m41.10s    -20°31'06.1"  -23.182  264.872   1.52121326   -3.87   92.5     22.8  Sco  05:50:14+1  10:12:20+1   14:33:58+1
Mars             01h24m52.38s  +09°36'20.3"  01h24m52.65s    +09°36'13.2"   41.992  133.517   0.80754417   -0.51   89.8    112.9  Psc  12:21:40+1  19:12:21     02:00:09+1
Jupiter          20h11m08.12s  -20°30'58.7"  20h11m08.08s    -20°31'00.0"    9.855  222.482   5.92548539   -1.97   99.8     30.2  Cap  09:33:58+1  13:56:13+1   18:21:18
Saturn           20h11m04.07s  -20°24'56.1"  20h11m04.05s    -20°24'56.8"    9.936  222.545  10.82665374    0.64   99.9     30.2  Cap  09:33:06+1  13:55:44+1   18:21:46
Uranus           02h19m05.78s  +13°24'20.7"  02h19m05.80s    +13°24'20.3"   37.865  116.296  19.17045456    5.71  100.0    126.7  Ari  12:56:29+1  20:06:17     03:12:06+1
Neptune          23h18m42.75s  -05°37'16.8"  23h18m42.77s    -05°37'17.0"   35.527  178.036  30.11592068    7.90  100.0     78.0  Aqr  11:25:48+1  17:06:24     22:43:07
Pluto            19h43m50.08s  -22°29'40.5"  19h43m50.08s    -22°29'40.8"    5.049  227.041  35.08408693   14.41  100.0     23.6  Sgr  09:17:54+1  13:28:18+1   17:42:29
Polaris          02h59m22.17s  +89°21'17.9"  02h59m22.85s    +89°21'17.8"   49.221    0.826                 1.97           113.9  UMi  always up   20:46:29     always up
Rigil Kentaurus  14h40m59.32s  -60°54'55.7"  14h40m59.31s    -60°54'55.8"  -58.676  227.609                -0.01            50.7  Cen  never up    08:26:10+1   never up
Kaus Australis   18h25m30.81s  -34°22'25.0"  18h25m30.82s    -34°22'25.1"  -14.750  234.126                 1.79            12.1  Sgr  09:30:03+1  12:10:05+1   14:50:07+1
Vega             18h37m36.52s  +38°48'15.0"  18h37m36.53s    +38°48'15.1"   41.198  285.319                 0.03            62.8  Lyr  01:43:54+1  12:22:08+1   23:04:19
Sirius           06h46m04.88s  -16°44'43.1"  06h46m04.88s    -16°44'43.0"  -27.884   83.674                -1.44           138.4  CMa  19:50:05    00:32:33+1   05:15:02+1"""),
    (SYDNEY, """\
Site: 33.8700S 151.2100E, latitude -33.8700°, longitude +151.2100°, height 40 m, 10 °C, 1006 mbar
Date: 2020-12-21 17:00:00.0 UTC = 2020-12-22 04:00:00.0 AEDT (Australia/Sydney, UTC+11:00)
      JD 2459205.208333 UTC, 2459205.209134 TT; TT-UTC 69.184 s
TT-UT1 69.361 s ± 0.010 s from the bundled monthly table (IERS C04)
Greenwich mean sidereal time 23h02m53.78s, apparent 23h02m52.75s; local apparent 09h07m43.15s
Altitude and azimuth (north 0°, east 90°) refracted for the site's weather; rise, transit and set
within 36 hours in the local time of Australia/Sydney, +1 on the next day of the zone
Visual magnitude, illuminated fraction (lit %) and elongation from the Sun geocentric;
con the constellation (IAU) of the astrometric place

object           apparent RA   Dec           topocentric RA  Dec             alt °     az °  distance AU     mag  lit %  elong °  con  rise local  transit local  set local
Sun              18h01m17.27s  -23°26'12.5"  18h01m17.65s    -23°26'05.8"  -17.561  135.629   0.98370851  -26.78                  Sgr  05:41:22    12:53:45       20:06:08
Moon             23h58m05.43s  -05°55'21.2"  23h56m02.48s    -05°21'55.3"  -34.156  233.737   0.00269448   -9.97   47.4     86.9  Psc  12:54:49    19:15:49       01:29:30+1
Jupiter          20h11m08.12s  -20°30'58.7"  20h11m08.12s    -20°30'57.5"  -33.969  163.979   5.92551662   -1.97   99.8     30.2  Cap  08:01:44    15:02:02       22:02:14
Saturn           20h11m04.07s  -20°24'56.1"  20h11m04.06s    -20°24'55.4"  -34.062  163.931  10.82668509    0.64   99.9     30.2  Cap  08:01:54    15:01:45       22:01:33
Polaris          02h59m22.17s  +89°21'17.9"  02h59m22.11s    +89°21'18.2"  -33.891  359.224                 1.97           113.9  UMi  never up    21:48:44       never up
Rigil Kentaurus  14h40m59.32s  -60°54'55.7"  14h40m59.33s    -60°54'55.5"   32.302  145.178                -0.01            50.7  Cen  always up   09:32:22       always up
Kaus Australis   18h25m30.81s  -34°22'25.0"  18h25m30.80s    -34°22'24.9"  -11.892  146.745                 1.79            12.1  Sgr  05:24:30    13:16:16       21:08:03"""),
]
for args, expected in GOLDEN:
    rc, out, err = run(*args)
    got = [re.sub(r"; leap seconds from .*", "", l) for l in out.splitlines()]
    if rc != 0:
        failures.append("golden %s: exit %d, %s" % (args, rc, err))
    for i, (g, w) in enumerate(itertools.zip_longest(got, expected.splitlines(), fillvalue="<missing>")):
        if g != w:
            failures.append("golden %s line %d:\n  got  %r\n  want %r" % (args[-1], i, g, w))
    check_alignment("golden " + args[-1], out)

# Without --tz the header says UTC; with it, local time and the zone.
rc, out, _ = run(*PARIS)
if "rise UTC" not in out or "in UTC" not in out:
    failures.append("no UTC in the header without --tz")
rc, out, _ = run(*SYDNEY)
if "rise local" not in out or "Australia/Sydney" not in out or "UTC+11:00" not in out:
    failures.append("--tz Australia/Sydney: the header does not name the zone")

# Places at dates across the span, all objects, and their columns.
for utc, site in (("1965-06-01T22:00:00Z", "48.85,2.35,35"), ("1990-01-01", "-33.87,151.21"),
                  ("2055-06-01T12:00Z", "69.65,18.96,10")):
    rc, out, err = run("--utc", utc, "--site", site)
    header, rows = table_of(out)
    if rc != 0 or "failed" in out or len(rows) != 60:
        failures.append("%s: exit %d, %d rows, stderr %r" % (utc, rc, len(rows), err))
    for name in ("Sun", "Moon", "Jupiter", "Sirius", "Polaris", "Rigil Kentaurus", "Kaus Australis"):
        if not any(r.startswith(name + "  ") for r in rows):
            failures.append("%s: no row for %s" % (utc, name))
    # Every row ends with rise, transit and set: times or what happens instead.
    for r in rows:
        if not re.search(r"(\d\d:\d\d:\d\d(\+\d)?|always up|never up|-)\s+(\d\d:\d\d:\d\d(\+\d)?|-)\s+"
                         r"(\d\d:\d\d:\d\d(\+\d)?|always up|never up|-)$", r):
            failures.append("%s: row without rise/transit/set: %s" % (utc, r))
    check_alignment(utc, out)
    if "TT-UT1" not in out or " from the " not in out:
        failures.append("%s: no TT-UT1 line naming its source" % utc)
m = re.search(r"TT-UT1 ([\d.]+) s", run("--utc", "1990-01-01")[1])
if not m or abs(float(m.group(1)) - 56.86) > 0.05:
    failures.append("TT-UT1 on 1990-01-01 should be 56.86 s, got %s" % (m and m.group(1)))

# Altitudes: the table's alt column is 90 degrees less the zenith distance, so the Sun stands
# higher at noon than at midnight, and Polaris at Paris near the latitude.
rc, out, _ = run("--site", "48.8566,2.3522", "--utc", "2021-06-21T11:50Z", "--objects", "sun,Polaris")
header, rows = table_of(out)
col = header.index("alt °") + len("alt °")
alts = {r.split("  ")[0]: float(r[:col].split()[-1]) for r in rows}
if not (64.0 < alts.get("Sun", 0) < 65.5 and 47.5 < alts.get("Polaris", 0) < 50.0):
    failures.append("altitudes at Paris, June noon: %s (Sun about 64.9, Polaris about 48.5-49.5)" % alts)

# Out of the ephemeris: nothing on standard output, one line naming the span, exit status 3.
for utc in ("2070-01-01", "1959-12-09T12:00Z", "1900-01-01"):
    rc, out, err = run("--utc", utc)
    if rc != 3 or out or len(err.splitlines()) != 1 or "1959-12-10 to 2060-01-30" not in err:
        failures.append("out of span %s: exit %d, stdout %r, stderr %r" % (utc, rc, out[:80], err))
# Near the end of the span the places are given and the events past it are just not there.
rc, out, err = run("--utc", "2060-01-29T23:30Z", "--objects", "sun,Vega")
if rc != 0 or "failed" in out:
    failures.append("last hour of the span: exit %d, %r" % (rc, out[-300:] + err))

# Bad arguments: a message naming the problem and exit status 2.
missing = os.path.join(work, "no-such-folder", "sky.png")
for args, message in ((["--site", "100,0"], "bad --site"), (["--site", "abc"], "bad --site"),
                      (["--site", "51.5"], "bad --site"), (["--site", "51.5,0,1,2"], "bad --site"),
                      (["--site", "51.5,0,99999"], "bad --site"), (["--site"], "needs a value"),
                      (["--utc", "2024-13-01"], "bad --utc"), (["--utc", "2023-02-29T00:00Z"], "bad --utc"),
                      (["--utc", "yesterday"], "bad --utc"), (["--utc", "2024-01-01T25:00Z"], "bad --utc"),
                      (["--utc", "2024-01-01T12:00+02:00"], "bad --utc"),
                      (["--utc", "2015-12-31T23:59:60Z"], "bad --utc"),
                      (["--tz", "Mars/Olympus_Mons"], "bad --tz"), (["--tz", "../../etc/passwd"], "bad --tz"),
                      (["--tz", ""], "bad --tz"), (["--tz"], "needs a value"),
                      # Files of the zone database that are not zones (tzset takes them for UTC),
                      # and a zone whose clock counts leap seconds.
                      (["--tz", "leapseconds"], "bad --tz"), (["--tz", "zone.tab"], "bad --tz"),
                      (["--tz", "tzdata.zi"], "bad --tz"), (["--tz", "right/Europe/Paris"], "use Europe/Paris"),
                      (["--elements", ""], "--elements needs a file name"),
                      (["--chart", os.path.join(work, "same.png"), "--night", os.path.join(work, "same.png")],
                       "name the same file"),
                      (["--chart", missing], "folder " + os.path.dirname(missing) + " does not exist"),
                      (["--night", missing], "folder " + os.path.dirname(missing) + " does not exist"),
                      (["--objects", "Vulcan"], "unknown object"), (["--frobnicate"], "unknown argument")):
    rc, out, err = run(*args)
    if rc != 2 or message not in err or len(err.splitlines()) != 1:
        failures.append("%s: exit %d, stderr %r (wanted %r)" % (args, rc, err, message))
# Element files that cannot be read: exit status 1 and the reason in words, not a number.
fifo = os.path.join(work, "elements-fifo")
if not os.path.exists(fifo):
    os.mkfifo(fifo)
for path, reason in ((fifo, "FIFO"), (work, "directory"), (os.path.join(work, "no-such-elements"), "o such file")):
    rc, out, err = run("--objects", "sun", "--elements", path)
    if rc != 1 or reason not in err or "status" in err or len(err.splitlines()) != 1:
        failures.append("--elements %s: exit %d, stderr %r (wanted %r)" % (path, rc, err, reason))

# A body whose place fails (a comet grazing inside the Sun): exit status 1, its row says why in
# words and runs across the columns without widening them (the apparent RA column is as wide
# as its places: 12 characters and the two blanks).  The body may also be refused when read;
# then stderr says so.
grazer = os.path.join(work, "grazer.txt")
with open(grazer, "w") as f:
    f.write("    CK99Z010  2020 03 10.0367  0.000100  0.999900  186.5473  334.5678   11.7814  20200301"
            "  15.4  4.0  C/1999 Z1 (Grazer)\n")
rc, out, err = run("--utc", "2025-03-01T20:00:00Z", "--objects", "sun,mars", "--elements", grazer)
header, rows = table_of(out)
row = [r for r in rows if r.startswith("C/1999 Z1 (Grazer)")]
if rc != 1 or not header or header.index("Dec") - header.index("apparent RA") != 14:
    failures.append("failing body: exit %d, header %r" % (rc, header))
elif row and not re.match(r"C/1999 Z1 \(Grazer\)  failed: [a-z][A-Za-z0-9 ,.()'/-]+ \(status \d+\)$", row[0]):
    failures.append("failing body: the row does not say why: %r" % row[0])
elif not row and "Grazer" not in err:
    failures.append("failing body: neither a row nor a message: %r" % err)
check_alignment("failing body", out)

# The Date line in a zone: a leap second stays the 60th second of its minute (offsets of
# whole and half hours), an old offset with seconds moves the seconds too, and the next day.
for utc, zone, want in (("2016-12-31T23:59:60.5Z", "Europe/Paris",
                         "Date: 2016-12-31 23:59:60.5 UTC = 2017-01-01 00:59:60.5 CET (Europe/Paris, UTC+01:00)"),
                        ("2016-12-31T23:59:60.5Z", "Asia/Kolkata",
                         "Date: 2016-12-31 23:59:60.5 UTC = 2017-01-01 05:29:60.5 IST (Asia/Kolkata, UTC+05:30)"),
                        ("1965-06-01T12:00:00Z", "Africa/Monrovia",
                         "Date: 1965-06-01 12:00:00.0 UTC = 1965-06-01 11:15:30.0 MMT (Africa/Monrovia, UTC-00:44:30)"),
                        ("2024-10-17T21:30:00Z", "America/Los_Angeles",
                         "Date: 2024-10-17 21:30:00.0 UTC = 2024-10-17 14:30:00.0 PDT (America/Los_Angeles, UTC-07:00)"),
                        ("2024-10-17T21:30:00Z", "UTC",
                         "Date: 2024-10-17 21:30:00.0 UTC = 2024-10-17 21:30:00.0 UTC (UTC, UTC+00:00)")):
    rc, out, err = run("--utc", utc, "--objects", "sun", "--tz", zone)
    if rc != 0 or want not in out.splitlines():
        failures.append("--utc %s --tz %s: exit %d, %r (wanted %r)" % (utc, zone, rc, out.splitlines()[1:2] or err, want))
# --help documents the exit statuses.
rc, out, _ = run("--help")
if rc != 0 or not all(s in out for s in ("--tz", "exit status", "3 the instant is outside the ephemeris")):
    failures.append("--help does not document --tz and the exit statuses")

# The pictures.
import matplotlib  # noqa: E402
matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402


def layout_run(args, name):
    """Runs telvac_now with a chart and a night plot; returns (stdout, layout, chart, night)."""
    chart, night = os.path.join(work, name + "-chart.png"), os.path.join(work, name + "-night.png")
    layout = os.path.join(work, name + "-layout.json")
    for f in (chart, night, layout):
        if os.path.exists(f):
            os.remove(f)
    env = dict(os.environ, TELVAC_CHART_LAYOUT=layout)
    rc, out, err = run(*(args + ["--chart", chart, "--night", night]), env=env)
    if rc != 0:
        failures.append("%s: exit %d, %s" % (name, rc, err))
        return out, None, chart, night
    with open(layout) as f:
        return out, json.load(f), chart, night


def lab(colour):
    """CIELAB of an sRGB colour "#rrggbb" (D65), for colour distances."""
    rgb = [int(colour[i:i + 2], 16) / 255.0 for i in (1, 3, 5)]
    r, g, b = [((c + 0.055) / 1.055) ** 2.4 if c > 0.04045 else c / 12.92 for c in rgb]
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883
    f = [v ** (1.0 / 3.0) if v > 0.008856 else 7.787 * v + 16.0 / 116.0 for v in (x, y, z)]
    return 116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


# Crowded skies: Jupiter on Saturn (2020-12-21), Jupiter by Aldebaran with the Moon near
# (2024-10-17), Mars between Castor and Pollux (2025-05-01), Neptune behind the Moon's disc
# (2025-01-05); with --tz for the night plot's local axis.
SKIES = [("conjunction", ["--site", "48.8566,2.3522,35", "--utc", "2020-12-21T17:00:00Z", "--tz", "Europe/Paris"]),
         ("aldebaran", ["--utc", "2024-10-17T21:30:00Z"]),
         ("gemini", ["--utc", "2025-05-01T21:00:00Z", "--tz", "Europe/London"]),
         ("neptune", ["--utc", "2025-01-05T18:30:00Z"])]
for name, args in SKIES:
    out, layout, chart, night = layout_run(args, name)
    if layout is None:
        continue
    if "chart written to %s\n" % chart not in out or "night plot written to %s\n" % night not in out:
        failures.append("%s: the files written are not the ones named: %r" % (name, out[-200:]))
    for f, size in ((chart, (860, 800)), (night, (600, 1000))):
        try:
            with open(f, "rb") as fh:
                if fh.read(8) != b"\x89PNG\r\n\x1a\n":
                    failures.append("%s is not a PNG file" % f)
            img = mpimg.imread(f)
            if img.shape[:2] != size:
                failures.append("%s: %s pixels, expected %s" % (f, img.shape[:2], size))
            if img.std() < 0.05:
                failures.append("%s looks blank" % f)
        except (IOError, OSError, ValueError) as e:
            failures.append("%s: %s" % (f, e))
    c = layout["chart"]
    boxes = [(l["name"], l["box"]) for l in c["labels"]]
    for (na, a), (nb, b) in itertools.combinations(boxes, 2):
        if overlap(a, b):
            failures.append("%s: labels of %s and %s overlap: %s %s" % (name, na, nb, a, b))
    for n, box in boxes:
        if not (0 <= box[0] and box[2] <= c["size"][0] and 0 <= box[1] and box[3] <= c["size"][1]):
            failures.append("%s: label of %s outside the picture: %s" % (name, n, box))
        for m in c["marks"]:
            r = m["radius"]
            if m["name"] != n and overlap(box, (m["x"] - r, m["y"] - r, m["x"] + r, m["y"] + r)):
                failures.append("%s: label of %s covers the mark of %s" % (name, n, m["name"]))
    labeled = set(n for n, _ in boxes)
    unlabeled = [m["name"] for m in c["marks"] if m["name"] not in labeled]
    if unlabeled or c["dropped"]:
        failures.append("%s: objects above the horizon without a label: %s (dropped %s)"
                        % (name, unlabeled, c["dropped"]))
    # The background: about half of the 8,874 naked-eye stars are above any horizon, the
    # figures of the constellations up, the ecliptic and the galactic equator half up (two
    # great circles, each sampled every degree once drawn).
    sky = c.get("sky") or {}
    if not 0.4 * 8874 < sky.get("stars", 0) < 0.6 * 8874 or sky.get("figure_segments", 0) < 100 \
            or not all(40 < sky.get("circles", {}).get(k, 0) < 320 for k in ("ecliptic", "galactic")):
        failures.append("%s: the chart's background: %s" % (name, sky))
    if name in ("aldebaran", "conjunction") and "Polaris" not in labeled:
        failures.append("%s: Polaris is not labeled" % name)
    # Every mark of a planet shows its own colour at its centre, the Moon's disc or not.
    img = mpimg.imread(chart)
    for m in c["marks"]:
        if m["kind"] != "planet":
            continue
        px = img[int(round(c["size"][1] - m["y"])), int(round(m["x"]))][:3]
        lum = float(px.max())
        if lum < 0.3:
            failures.append("%s: the mark of %s is hidden (pixel %s at its centre)" % (name, m["name"], px))
    n = layout["night"]
    colours = [t["colour"] for t in n["tracks"]]
    for (ta, a), (tb, b) in itertools.combinations(zip(n["tracks"], colours), 2):
        d = sum((p - q) ** 2 for p, q in zip(lab(a), lab(b))) ** 0.5
        if d < 20.0 and ta["style"] == tb["style"]:
            failures.append("%s: night colours of %s and %s too close (%s, %s: %.1f)"
                            % (name, ta["name"], tb["name"], a, b, d))
    if n["local_axis"] != ("--tz" in args):
        failures.append("%s: local time axis %s with args %s" % (name, n["local_axis"], args))

# Neptune on the Moon (2025-01-05 18:30 UTC): its mark inside the Moon's disc, and drawn on it.
_, layout, chart, _ = layout_run(SKIES[3][1], "neptune-disc")
if layout:
    marks = {m["name"]: m for m in layout["chart"]["marks"]}
    moon, nep = marks.get("Moon"), marks.get("Neptune")
    if not moon or not nep or (moon["x"] - nep["x"]) ** 2 + (moon["y"] - nep["y"]) ** 2 > moon["radius"] ** 2:
        failures.append("2025-01-05: Neptune is expected on the Moon's disc: %s %s" % (moon, nep))
    else:
        img = mpimg.imread(chart)
        r, g, b = img[int(round(layout["chart"]["size"][1] - nep["y"])), int(round(nep["x"]))][:3]
        if not (b > 0.8 and b > r + 0.2):  # Neptune's blue, not the Moon's grey or cream
            failures.append("2025-01-05: Neptune's mark is hidden by the Moon (pixel %s)" % ((r, g, b),))

# A name without .png: the file written is name.png, and that is the name reported.
bare = os.path.join(work, "bare-chart")
for f in (bare, bare + ".png"):
    if os.path.exists(f):
        os.remove(f)
rc, out, err = run("--utc", "2024-10-17T21:30:00Z", "--objects", "moon,Vega", "--chart", bare)
if rc != 0 or not os.path.exists(bare + ".png") or os.path.exists(bare) or "chart written to %s.png\n" % bare not in out:
    failures.append("--chart %s: exit %d, %r, files %s" % (bare, rc, out[-100:] + err, os.listdir(work)))

# Names holding control characters, a backslash or a leading dash: the file written is exactly
# the name given (never the name with those characters dropped, which is left as it was), and
# the report shows the name with its control characters escaped.
for name, shown in (("a\tb.png", "a\\tb.png"), ("a\nb.png", "a\\nb.png"), ("c\x1bd.png", "c\\x1bd.png"),
                    ("-dash.png", "-dash.png"), ("e\\f.png", "e\\\\f.png")):
    target = os.path.join(work, name)
    decoy = os.path.join(work, re.sub(r"[\x00-\x1f]", "", name))
    for f in (target, decoy):
        if os.path.exists(f):
            os.remove(f)
    if decoy != target:
        with open(decoy, "w") as f:
            f.write("keep")
    rc, out, err = run("--utc", "2024-10-17T21:30:00Z", "--objects", "moon,Vega", "--chart", target)
    with open(target, "rb") if os.path.exists(target) else open(os.devnull, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    kept = decoy == target or open(decoy).read() == "keep"
    if rc != 0 or not png or not kept or "chart written to %s\n" % os.path.join(work, shown) not in out:
        failures.append("--chart %r: exit %d, PNG %s, %r kept %s, %r" % (name, rc, png, decoy, kept, out[-120:] + err))

# The chart script itself, on a folder that disappears after telvac_now looked: one line.
doc = {"site_label": "Greenwich", "utc": "2024-10-17 21:30:00.0",
       "objects": [{"name": "Sun", "kind": "sun", "alt": -30.0, "az": 300.0, "mag": -26.7},
                   {"name": "Vega", "kind": "star", "alt": 50.0, "az": 270.0, "mag": 0.0}]}
p = subprocess.run(["/usr/bin/python3", chart_script, "--chart", missing], input=json.dumps(doc), stdout=subprocess.PIPE,
                   stderr=subprocess.PIPE, universal_newlines=True)
if p.returncode != 1 or len(p.stderr.splitlines()) != 1 or missing not in p.stderr or "Traceback" in p.stderr:
    failures.append("chart script, missing folder: exit %d, stderr %r" % (p.returncode, p.stderr))

# The layout itself on a crowd: thirty labels on one point.  None overlap, and those left out
# are the faintest (the brighter ones chose first).
spec = importlib.util.spec_from_file_location("telvac_chart", chart_script)
telvac_chart = importlib.util.module_from_spec(spec)
spec.loader.exec_module(telvac_chart)
items = [{"name": "s%02d" % i, "x": 400.0 + (i % 3), "y": 400.0, "radius": 2.0, "size": (40.0, 12.0),
          "rank": (3, i * 0.1)} for i in range(30)]
placed, dropped = telvac_chart.place_labels(items, [], (0.0, 0.0, 800.0, 800.0))
if not dropped or len(placed) + len(dropped) != 30:
    failures.append("crowd: %d placed, %d dropped" % (len(placed), len(dropped)))
for (a, ba), (b, bb) in itertools.combinations(placed.items(), 2):
    if overlap(ba, bb):
        failures.append("crowd: %s and %s overlap" % (a, b))
if dropped and min(int(d[1:]) for d in dropped) < max(int(p[1:]) for p in placed):
    failures.append("crowd: a brighter label was dropped for a fainter one: %s" % sorted(dropped))

# The background's polylines: across azimuth 0 the short way, and straight across the zenith
# (not round it in a spiral), and broken below the horizon.
theta, r = telvac_chart.sky_polyline([[359.0, 30.0], [1.0, 30.0]])
steps = [abs(b - a) for a, b in zip(theta, theta[1:]) if not (math.isnan(a) or math.isnan(b))]
if not steps or max(steps) > 0.01:
    failures.append("sky_polyline across north: steps of %s radians" % max(steps or [None]))
theta, r = telvac_chart.sky_polyline([[0.0, 89.0], [180.0, 89.0]])
if min(v for v in r if not math.isnan(v)) > 0.01:
    failures.append("sky_polyline across the zenith: no nearer than %s degrees" % min(r))
theta, r = telvac_chart.sky_polyline([[90.0, 10.0], [90.0, -10.0]])
if max(v for v in r if not math.isnan(v)) > 90.0 or not any(math.isnan(v) for v in r):
    failures.append("sky_polyline below the horizon: r %s" % r)

# Installed by cmake --install (into a scratch DESTDIR): the tool in bin/, its chart script
# in share/telvac/, and the installed tool runs.
if build_dir:
    dest = os.path.join(work, "destdir")
    shutil.rmtree(dest, ignore_errors=True)
    p = subprocess.run(["cmake", "--install", build_dir], env=dict(os.environ, DESTDIR=dest),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    found = {os.path.relpath(os.path.join(d, f), dest) for d, _, fs in os.walk(dest) for f in fs}
    tool = [f for f in found if f.endswith("bin/telvac_now")]
    script = [f for f in found if f.endswith("share/telvac/telvac_chart.py")]
    if p.returncode != 0 or not tool or not script:
        failures.append("cmake --install: exit %d, telvac_now %s, chart script %s" % (p.returncode, tool, script))
    else:
        q = subprocess.run([os.path.join(dest, tool[0]), "--utc", "2024-10-17", "--objects", "sun"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        if q.returncode != 0 or not q.stdout.startswith("Site: Greenwich"):
            failures.append("installed telvac_now: exit %d, %r" % (q.returncode, q.stderr))
    shutil.rmtree(dest, ignore_errors=True)

for f in failures:
    print("FAIL " + f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
