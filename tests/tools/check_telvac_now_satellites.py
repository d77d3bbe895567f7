"""telvac_now --satellites: the next pass of each satellite of a TLE file, against Skyfield's
EarthSatellite (rise, culmination and set to the second shown, the highest altitude to 0.1
degree); the tool's own tables unchanged by the option; a damaged set named on standard
error with exit status 1; the satellites above the horizon marked and labeled on the chart.

    /usr/bin/python3 check_telvac_now_satellites.py build/tools/telvac_now WORKDIR
"""
import json
import os
import subprocess
import sys

exe, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
failures = []
try:
    from skyfield.api import EarthSatellite, load, wgs84
except ImportError:
    print("skyfield is not installed")
    sys.exit(77)


def checksum(line):
    return line[:68] + str(sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10)


ISS = ("1 25544U 98067A   26364.50000000  .00016717  00000-0  10270-3 0  900",
       "2 25544  51.6400 208.9163 0006317  69.9862 290.2136 15.49560532 1234")
GEO = ("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  160",
       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 3611")
iss = [checksum(l) for l in ISS]
geo = [checksum(l) for l in GEO]
good = os.path.join(work, "satellites.tle")
with open(good, "w") as f:
    f.write("ISS (ZARYA)\n%s\n%s\nGEO\n%s\n%s\n" % (iss[0], iss[1], geo[0], geo[1]))
damaged = os.path.join(work, "satellites-damaged.tle")
with open(damaged, "w") as f:
    f.write(open(good).read() + "BROKEN\n%s\n%s\n" % (iss[0][:68] + "0", iss[1]))

UTC, SITE = "2026-12-30T18:00:00Z", "45,10,300"


def run(*args, env=None):
    return subprocess.run([exe, "--utc", UTC, "--site", SITE, "--objects", "sun,moon", *args], capture_output=True,
                          text=True, timeout=180, env=env)


plain = run()
chart, layout = os.path.join(work, "satellites.png"), os.path.join(work, "satellites-layout.json")
r = run("--satellites", good, "--chart", chart, env=dict(os.environ, TELVAC_CHART_LAYOUT=layout))
if r.returncode != 0:
    failures.append("--satellites: exit %d\n%s" % (r.returncode, r.stderr))
# The objects' table and all before it as without the option.
if not r.stdout.startswith(plain.stdout.rstrip("\n")):
    failures.append("the output before the satellites differs from a run without --satellites")
lines = r.stdout.splitlines()
rows = {l.split("  ")[0]: l for l in lines if l.startswith(("ISS (ZARYA) ", "GEO "))}
if set(rows) != {"ISS (ZARYA)", "GEO"}:
    failures.append("the satellites' table lacks a row:\n" + r.stdout)
else:
    # Skyfield: the first rise after the instant, its culmination and set.
    ts = load.timescale(builtin=True)
    sat = EarthSatellite(iss[0], iss[1], "ISS", ts)
    topos = wgs84.latlon(45.0, 10.0, elevation_m=300.0)
    t0 = ts.utc(2026, 12, 30, 18, 0, 0)
    t, events = sat.find_events(topos, t0, t0 + 1.0, altitude_degrees=0.0)
    first = list(events).index(0)
    rise, culm, set_ = t[first], t[first + 1], t[first + 2]
    cells = rows["ISS (ZARYA)"].split()
    shown = [c.split("+")[0] for c in cells if ":" in c]

    def seconds(text):
        h, m, s = (int(x) for x in text.split(":"))
        return h * 3600 + m * 60 + s

    for name, ours, ref in zip(("rise", "culmination", "set"), shown, (rise, culm, set_)):
        u = ref.utc
        ref_s = u.hour * 3600 + u.minute * 60 + u.second
        if abs(seconds(ours) - ref_s) > 1.5:
            failures.append("ISS %s %s against Skyfield's %.1f s of the day" % (name, ours, ref_s))
    max_alt = float(cells[[i for i, c in enumerate(cells) if ":" in c][1] + 1])  # after the culmination
    ref_alt = (sat - topos).at(culm).altaz()[0].degrees
    if abs(max_alt - ref_alt) > 0.1:
        failures.append("ISS highest altitude %.1f against Skyfield's %.2f" % (max_alt, ref_alt))
    if cells[-2] not in ("sunlit", "penumbra", "shadow"):
        failures.append("ISS light column: " + rows["ISS (ZARYA)"])
    # The geostationary satellite stays up: its pass began before the window and ends after it.
    if "(up)" not in rows["GEO"] or "(later)" not in rows["GEO"]:
        failures.append("GEO row: " + rows["GEO"])
# The chart marks and labels the satellites above the horizon (the geostationary one here).
try:
    marks = json.load(open(layout))["chart"]
    names = {m["name"]: m["kind"] for m in marks["marks"]}
    if names.get("GEO") != "satellite" or "ISS (ZARYA)" in names:
        failures.append("chart marks: %r" % names)
    if "GEO" not in {l["name"] for l in marks["labels"]}:
        failures.append("GEO unlabeled on the chart")
except (OSError, ValueError, KeyError) as e:
    failures.append("chart layout: %r" % e)

# A damaged set: named on standard error with its line, the others still listed, exit 1.
d = run("--satellites", damaged)
if d.returncode != 1 or "line 7: a line's checksum digit disagrees" not in d.stderr or "ISS (ZARYA) " not in d.stdout:
    failures.append("damaged set: exit %d\n%s\n%s" % (d.returncode, d.stdout, d.stderr))
m = run("--satellites", os.path.join(work, "absent.tle"))
if m.returncode != 1 or "absent.tle" not in m.stderr:
    failures.append("missing file: exit %d %s" % (m.returncode, m.stderr))

for f in failures:
    print("FAIL", f)
print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
sys.exit(1 if failures else 0)
