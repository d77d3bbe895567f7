"""telvac_now as an observer runs it: places at dates across the bundled span (1965, 1990,
2055) with no failures, rise/transit/set columns, the chart and night PNGs valid, and bad
arguments refused with a message and a non-zero exit status.

    /usr/bin/python3 check_telvac_now.py build/tools/telvac_now WORKDIR
"""
import os
import re
import subprocess
import sys

exe, work = sys.argv[1], sys.argv[2]
if not os.path.isdir(work):
    os.makedirs(work)
failures = []


def run(*args):
    p = subprocess.run([exe] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    return p.returncode, p.stdout, p.stderr


# Places at dates across the span.
for utc, site in (("1965-06-01T22:00:00Z", "48.85,2.35,35"), ("1990-01-01", "-33.87,151.21"),
                  ("2055-06-01T12:00Z", "69.65,18.96,10")):
    rc, out, err = run("--utc", utc, "--site", site)
    rows = [l for l in out.splitlines() if re.match(r"^[A-Z][a-z]+\s+\d\dh\d\dm", l)]
    if rc != 0 or "failed" in out or len(rows) < 55:
        failures.append("%s: exit %d, %d rows, stderr %r" % (utc, rc, len(rows), err))
    for name in ("Sun", "Moon", "Jupiter", "Sirius", "Polaris"):
        if not any(r.startswith(name + " ") for r in rows):
            failures.append("%s: no row for %s" % (utc, name))
    # Every row ends with rise, transit and set: times or what happens instead.
    for r in rows:
        if not re.search(r"(\d\d:\d\d:\d\d(\+1)?|always up|never up|-)\s+\d\d:\d\d:\d\d(\+1)?\s+"
                         r"(\d\d:\d\d:\d\d(\+1)?|always up|never up|-)\s*$", r):
            failures.append("%s: row without rise/transit/set: %s" % (utc, r))
    if "TT-UT1" not in out or " from the " not in out:
        failures.append("%s: no TT-UT1 line naming its source" % utc)
m = re.search(r"TT-UT1 ([\d.]+) s", run("--utc", "1990-01-01")[1])
if not m or abs(float(m.group(1)) - 56.86) > 0.05:
    failures.append("TT-UT1 on 1990-01-01 should be 56.86 s, got %s" % (m and m.group(1)))

# The pictures: valid PNG files that matplotlib reads back, of the sizes drawn, not blank.
import matplotlib  # noqa: E402
matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402

chart, night = os.path.join(work, "chart.png"), os.path.join(work, "night.png")
for f in (chart, night):
    if os.path.exists(f):
        os.remove(f)
rc, out, err = run("--utc", "2024-10-17T21:30:00Z", "--chart", chart, "--night", night)
if rc != 0:
    failures.append("chart run: exit %d, %s" % (rc, err))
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

# Bad arguments: a message naming the problem and exit status 2.
for args, message in ((["--site", "100,0"], "bad --site"), (["--site", "abc"], "bad --site"),
                      (["--site", "51.5"], "bad --site"), (["--site", "51.5,0,1,2"], "bad --site"),
                      (["--site", "51.5,0,99999"], "bad --site"), (["--site"], "needs a value"),
                      (["--utc", "2024-13-01"], "bad --utc"), (["--utc", "2023-02-29T00:00Z"], "bad --utc"),
                      (["--utc", "yesterday"], "bad --utc"), (["--utc", "2024-01-01T25:00Z"], "bad --utc"),
                      (["--utc", "2024-01-01T12:00+02:00"], "bad --utc"),
                      (["--utc", "2015-12-31T23:59:60Z"], "bad --utc"),
                      (["--objects", "Vulcan"], "unknown object"), (["--frobnicate"], "unknown argument")):
    rc, out, err = run(*args)
    if rc != 2 or message not in err:
        failures.append("%s: exit %d, stderr %r (wanted %r)" % (args, rc, err, message))
# A real leap second is a valid instant.
rc, out, err = run("--utc", "2016-12-31T23:59:60.5Z", "--objects", "sun")
if rc != 0 or "2016-12-31 23:59:60.5 UTC" not in out:
    failures.append("leap second instant: exit %d, %r" % (rc, out[:200] + err))

for f in failures:
    print("FAIL " + f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
