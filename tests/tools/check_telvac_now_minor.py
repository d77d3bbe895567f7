"""telvac_now with asteroids and comets: the bundled set by name, number and designation,
an element file of its own, and the refusal of a name it does not know."""
import os
import subprocess
import sys
import tempfile

exe = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([exe, "--wide", "--utc", "2025-03-01T20:00:00Z", "--site", "52,5", *args],
                          capture_output=True, text=True, timeout=120)


def rows(out, names):
    got = {}
    for line in out.splitlines():
        for n in names:
            if line.startswith(n + " ") and n not in got:
                got[n] = line
    return got


r = run("--objects", "ceres,vesta,2P")
found = rows(r.stdout, ["Ceres", "Vesta", "2P/Encke"])
if r.returncode != 0 or len(found) != 3 or any("failed" in v for v in found.values()):
    failures.append(f"--objects ceres,vesta,2P: rc {r.returncode}\n{r.stdout}\n{r.stderr}")
else:
    # The place column parses as an RA and the distance is that of an asteroid or comet.
    for name, line in found.items():
        dist = float(line.split()[7])
        if not 0.2 < dist < 10.0:
            failures.append(f"{name}: distance {dist} AU")

# By number and by the comet's name after the slash: the same lines.
r2 = run("--objects", "1,encke")
f2 = rows(r2.stdout, ["Ceres", "2P/Encke"])
if f2.get("Ceres") != found.get("Ceres") or f2.get("2P/Encke") != found.get("2P/Encke"):
    failures.append(f"--objects 1,encke differs:\n{r2.stdout}")

# An element file of one's own (an MPC comet line), shown beside the planets asked.
with tempfile.TemporaryDirectory() as d:
    path = os.path.join(d, "mine.txt")
    with open(path, "w") as f:
        f.write("0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke\n"
                "this line is not an orbit\n")
    r3 = run("--objects", "mars", "--elements", path)
    f3 = rows(r3.stdout, ["Mars", "2P/Encke"])
    # The line that is no orbit is reported and the tool exits 1; the rest is shown.
    if r3.returncode != 1 or len(f3) != 2 or "line 2 skipped" not in r3.stderr or "not shown" not in r3.stderr:
        failures.append(f"--elements: rc {r3.returncode}\n{r3.stdout}\n{r3.stderr}")
    else:
        # Rounded elements of the file against the full-precision bundled ones: the same
        # hours and minutes of right ascension.
        ra_mine = f3["2P/Encke"].split()[1]
        ra_bundled = found["2P/Encke"].split()[1]
        if ra_mine[:6] != ra_bundled[:6]:
            failures.append(f"2P from the file {ra_mine} against the bundled set {ra_bundled}")

# Element files against the registry's keys: rows that share a name and number keep their
# own orbits, a file's Ceres is shown beside the bundled one under a name of its own, and a
# row whose elements give no state (q = 1e-300) is reported with its line, exit 1.
header = "full_name,epoch,e,a,i,om,w,ma,H,G\n"
ceres = "1 Ceres (A801 AA),2460000.5,0.0785,2.7666,10.587,80.266,73.532,{ma},3.34,0.12\n"
cases = [
    # (name, file text, --objects, expected rc, names shown, text expected on stderr)
    ("same name and number", header + ceres.format(ma=10.0) + ceres.format(ma=200.0), "mars", 0,
     ["Ceres ", "Ceres (two.csv #2)"], ""),
    ("the file's Ceres beside the bundled one", header + ceres.format(ma=200.0), "ceres", 0,
     ["Ceres ", "Ceres (two.csv #1)"], ""),
    ("q of 1e-300", "full_name,epoch,e,q,i,om,w,tp,H,G\n"
     "1 Ceres,2460000.5,0.0785,2.5494,10.587,80.266,73.532,2459800.5,3.34,0.12\n"
     "2 Pallas,2460000.5,0.23,1e-300,34.8,173.0,310.0,2459900.5,4.1,0.11\n",
     "mars", 1, ["Ceres "], "line 3 skipped: the elements give no finite state"),
]
with tempfile.TemporaryDirectory() as d:
    for name, text, objects, rc, shown, err in cases:
        path = os.path.join(d, "two.csv")
        with open(path, "w") as f:
            f.write(text)
        r = run("--objects", objects, "--elements", path)
        places = {}
        for line in r.stdout.splitlines():
            for n in shown:
                if line.startswith(n) and n not in places:
                    places[n] = line[len(n):].split()[0:2]
        if r.returncode != rc or len(places) != len(shown) or err not in r.stderr:
            failures.append(f"{name}: rc {r.returncode}\n{r.stdout}\n{r.stderr}")
        elif len(shown) == 2 and places[shown[0]] == places[shown[1]]:
            failures.append(f"{name}: both rows at one place {places}")

r4 = run("--objects", "nosuchrock")
if r4.returncode != 2 or "unknown object 'nosuchrock'" not in r4.stderr:
    failures.append(f"unknown name: rc {r4.returncode} {r4.stderr}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("telvac_now minor bodies: ok")
