"""telvac_now --almanac YEAR: the year's events against the published times of 2025 (the
equinoxes and solstices, the full moons, the two total lunar eclipses, the planets'
oppositions, Mercury's and Venus's greatest elongations), one event a line of at most 100
characters in date order, the times in the zone of --tz with the Moon up or down at the site
at greatest eclipse; a YEAR that is not an integer (status 2) and one outside the ephemeris
(status 3), each with one line on standard error.

    /usr/bin/python3 check_telvac_now_almanac.py build/tools/telvac_now
"""
import re
import subprocess
import sys
from datetime import datetime, timedelta

exe = sys.argv[1]
failures = []
LINE = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d) (\S+) +(\S.*)$")


def run(*args):
    r = subprocess.run([exe, *args], capture_output=True, text=True, timeout=120)
    return r.returncode, r.stdout, r.stderr


def events(out):
    """The event lines as (datetime, zone, text)."""
    found = []
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            found.append((datetime.strptime(m.group(1), "%Y-%m-%d %H:%M"), m.group(2), m.group(3)))
    return found


def near(ev, text, when, minutes):
    """The events named text within minutes of when ("YYYY-MM-DD HH:MM")."""
    t = datetime.strptime(when, "%Y-%m-%d %H:%M")
    return [e for e in ev if e[2].startswith(text) and abs(e[0] - t) <= timedelta(minutes=minutes)]


rc, out, err = run("--almanac", "2025")
ev = events(out)
if rc != 0 or not ev:
    failures.append("--almanac 2025: exit %d, %d events\n%s%s" % (rc, len(ev), out, err))
for line in out.splitlines():
    if len(line) > 100:
        failures.append("a line of %d characters: %s" % (len(line), line))
if [e[0] for e in ev] != sorted(e[0] for e in ev):
    failures.append("the events are not in date order")
if {e[1] for e in ev} != {"UTC"}:
    failures.append("without --tz the times are not all UTC: %s" % sorted({e[1] for e in ev}))
# Every line that is not the header is an event.
body = [l for l in out.splitlines()[3:] if l]
if len(body) != len(ev):
    failures.append("%d lines after the header, %d of them events" % (len(body), len(ev)))

# The seasons (the Astronomical Almanac's times, UTC): all four, each within a minute.
seasons = [e for e in ev if e[2].endswith(("equinox", "solstice"))]
if len(seasons) != 4:
    failures.append("%d equinoxes and solstices: %s" % (len(seasons), seasons))
for name, when in (("March equinox", "2025-03-20 09:01"), ("June solstice", "2025-06-21 02:42"),
                   ("September equinox", "2025-09-22 18:19"), ("December solstice", "2025-12-21 15:03")):
    if len(near(ev, name, when, 1)) != 1:
        failures.append("no %s within a minute of %s UTC" % (name, when))

# The phases: 49 or 50 in a year, and the twelve full moons on their dates.
phases = [e for e in ev if e[2] in ("new moon", "first quarter", "full moon", "last quarter")]
if not 49 <= len(phases) <= 50:
    failures.append("%d phases of the Moon" % len(phases))
full = [e[0].strftime("%Y-%m-%d") for e in phases if e[2] == "full moon"]
want_full = ["2025-01-13", "2025-02-12", "2025-03-14", "2025-04-13", "2025-05-12", "2025-06-11",
             "2025-07-10", "2025-08-09", "2025-09-07", "2025-10-07", "2025-11-05", "2025-12-04"]
if full != want_full:
    failures.append("full moons on %s, wanted %s" % (full, want_full))
# The phases follow one another in their order.
order = ["new moon", "first quarter", "full moon", "last quarter"]
for a, b in zip(phases, phases[1:]):
    if order.index(b[2]) != (order.index(a[2]) + 1) % 4:
        failures.append("%s on %s followed by %s" % (a[2], a[0], b[2]))

# The lunar eclipses: the two total ones of 2025, greatest within the published minute,
# the umbral magnitudes (1.178 and 1.362, Danjon's rule) to 0.01, both with the Moon below
# Greenwich's horizon.
eclipses = [e for e in ev if "lunar eclipse" in e[2]]
if len(eclipses) != 2:
    failures.append("%d lunar eclipses: %s" % (len(eclipses), eclipses))
for first, last, magnitude in (("2025-03-14 06:58", "2025-03-14 06:59", 1.178),
                               ("2025-09-07 18:11", "2025-09-07 18:12", 1.362)):
    lo, hi = (datetime.strptime(t, "%Y-%m-%d %H:%M") for t in (first, last))
    match = [e for e in eclipses if lo <= e[0] <= hi]
    m = match and re.match(r"total lunar eclipse, umbral magnitude (-?[\d.]+), Moon (up|down) "
                           r"\(altitude (-?[\d.]+)°\)$", match[0][2])
    if not m:
        failures.append("no total lunar eclipse greatest %s to %s UTC: %s" % (first, last, eclipses))
    elif abs(float(m.group(1)) - magnitude) > 0.01 or m.group(2) != "down" or float(m.group(3)) >= 0:
        failures.append("the eclipse of %s: %s" % (first[:10], match[0][2]))

# The planets: oppositions on their dates (none of Jupiter's falls in 2025), Venus at inferior
# conjunction, and the greatest elongations of Mercury (six) and Venus (two) on theirs.
for text, date in (("Mars opposition", "2025-01-16"), ("Pluto opposition", "2025-07-25"),
                   ("Saturn opposition", "2025-09-21"), ("Neptune opposition", "2025-09-23"),
                   ("Uranus opposition", "2025-11-21"), ("Venus inferior conjunction", "2025-03-23"),
                   ("Mercury greatest eastern elongation", "2025-03-08"),
                   ("Mercury greatest western elongation", "2025-04-21"),
                   ("Mercury greatest eastern elongation", "2025-07-04"),
                   ("Mercury greatest western elongation", "2025-08-19"),
                   ("Mercury greatest eastern elongation", "2025-10-29"),
                   ("Mercury greatest western elongation", "2025-12-07"),
                   ("Venus greatest eastern elongation", "2025-01-10"),
                   ("Venus greatest western elongation", "2025-06-01")):
    if not [e for e in ev if e[2].startswith(text) and e[0].strftime("%Y-%m-%d") == date]:
        failures.append("no %s on %s" % (text, date))
for planet, n in (("Mercury", 6), ("Venus", 2)):
    got = [e for e in ev if e[2].startswith(planet + " greatest")]
    if len(got) != n:
        failures.append("%d greatest elongations of %s" % (len(got), planet))
if [e for e in ev if e[2].startswith(("Jupiter opposition", "Mercury opposition", "Venus opposition"))]:
    failures.append("an opposition that 2025 does not have")

# --tz and --site: the year and the times of the zone, the Moon up at Sydney for the eclipse
# of September (the morning of the 8th there).
rc, out, err = run("--almanac", "2025", "--tz", "Australia/Sydney", "--site", "-33.87,151.21")
local = events(out)
if rc != 0 or len(local) != len(ev):
    failures.append("--tz Australia/Sydney: exit %d, %d events against %d\n%s" % (rc, len(local), len(ev), err))
if not near(local, "March equinox", "2025-03-20 20:01", 1) or not near(local, "September equinox", "2025-09-23 04:19", 1):
    failures.append("the equinoxes in Sydney's time:\n%s" % out)
september = [e for e in local if "lunar eclipse" in e[2] and e[0].strftime("%Y-%m-%d") == "2025-09-08"]
if not september or september[0][1] != "AEST" or ", Moon up (altitude " not in september[0][2]:
    failures.append("the eclipse of September at Sydney: %s" % september)
if local and (local[0][0] < datetime(2025, 1, 1) or local[-1][0] >= datetime(2026, 1, 1)):
    failures.append("Sydney's year runs from %s to %s" % (local[0][0], local[-1][0]))

# The first and last years of the bundled ephemeris give a full year.
for year in ("1960", "2059"):
    rc, out, err = run("--almanac", year)
    n = len([e for e in events(out) if e[2].endswith(("equinox", "solstice"))])
    if rc != 0 or n != 4 or not all(e[0].year == int(year) for e in events(out)):
        failures.append("--almanac %s: exit %d, %d seasons\n%s" % (year, rc, n, err))

# Bad years: not an integer is a usage error, outside the ephemeris status 3; one line on
# standard error, nothing on standard output.  The almanac takes no instant nor objects.
for args, status in ((["--almanac", "abc"], 2), (["--almanac", "2025.5"], 2), (["--almanac", ""], 2),
                     (["--almanac", "2025x"], 2), (["--almanac"], 2),
                     (["--almanac", "2025", "--objects", "sun"], 2), (["--utc", "2025-01-01", "--almanac", "2025"], 2),
                     (["--almanac", "1959"], 3), (["--almanac", "2060"], 3), (["--almanac", "-3000"], 3),
                     (["--almanac", "99999999999999999999999"], 3)):
    rc, out, err = run(*args)
    if rc != status or out or len(err.splitlines()) != 1:
        failures.append("%s: exit %d (wanted %d), stdout %r, stderr %r" % (args, rc, status, out[:80], err))

# The solar eclipses seen from the site: at Greenwich in 2025 the partial one of March 29
# (maximum 11:03 UT, magnitude 0.41 in the canons), not the one of September 21 (night there,
# and south); at Dallas in 2024 the total one of April 8 and the annular one of October 14,
# 2023, is not in 2024.
for args, want in ((["--almanac", "2025"], [("2025-03-29 11:03", "partial solar eclipse, magnitude 0.41")]),
                   (["--almanac", "2024", "--site", "32.78,-96.80"],
                    [("2024-04-08 18:43", "total solar eclipse, magnitude 1.05")])):
    rc, out, err = run(*args)
    solar = [e for e in events(out) if "solar eclipse" in e[2]]
    if rc != 0 or len(solar) != len(want) or not all(near(solar, text, when, 2) for when, text in want):
        failures.append("%s: solar eclipses %s, wanted %s\n%s" % (args, solar, want, err))

rc, out, _ = run("--help")
if rc != 0 or "--almanac" not in out:
    failures.append("--help does not document --almanac")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("telvac_now --almanac: all checks passed")
