"""Solar eclipses and transits beside astronomy-engine, in one run: a century (1960-2060) of
global solar eclipses (telva.almanac.solar_eclipses), of the local ones at one site with all
their contacts (local_solar_eclipses; astronomy-engine's visible ones only) and of the
transits of Mercury and Venus (transits, geocentric) against astronomy-engine's
SearchGlobalSolarEclipse, SearchLocalSolarEclipse and SearchTransit under node
(bench/solar_eclipses_anchor.js, timed inside node), on one thread.  The counts show they
are the same searches (the library's local count holds the eclipses below the horizon too).

Each timing is the best of --repeat runs; the ratios (ours / astronomy-engine, below 1 =
faster) are what to read, the machine being shared.

    PYTHONPATH=build/python3 /usr/bin/python3 bench/bench_solar_eclipses.py
"""
import argparse
import json
import os
import subprocess
import time
import warnings

import telva


def best(fn, repeat):
    times, out = [], None
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--site", default="32.78,-96.80", help="LAT,LON of the local eclipses")
    args = parser.parse_args()
    lat, lon = (float(v) for v in args.site.split(","))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        a, b = float(telva.Time("1960-01-01").tt), float(telva.Time("2060-01-01").tt)
    here = os.path.dirname(os.path.abspath(__file__))
    found = subprocess.run(["node", os.path.join(here, "solar_eclipses_anchor.js"), repr(a), repr(b), repr(lat),
                            repr(lon), str(args.repeat)], capture_output=True, text=True, check=True)
    anchor = json.loads(found.stdout)
    site = telva.Site(lat, lon)
    ours = {
        "global": lambda: len(telva.almanac.solar_eclipses(a, b)),
        "local": lambda: len(telva.almanac.local_solar_eclipses(site, a, b)),
        "transits": lambda: len(telva.almanac.transits("mercury", a, b)) + len(telva.almanac.transits("venus", a, b)),
    }
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores (a shared machine: indicative "
          f"numbers); 1960-2060, site {lat}, {lon}; best of {args.repeat}")
    print(f"{'search':10s} {'ours s':>9s} {'events':>7s} {'anchor s':>9s} {'events':>7s} {'ratio':>7s}")
    for name, fn in ours.items():
        seconds, count = best(fn, args.repeat)
        n, theirs = anchor[name]
        print(f"{name:10s} {seconds:9.3f} {count:7d} {theirs:9.3f} {n:7d} {seconds / theirs:7.3f}")


if __name__ == "__main__":
    main()
