"""The almanac beside Skyfield, in one run: a century of the Moon's phases, of the seasons and of
the Moon's nodes (1960-2060), telva.almanac.moon_phases, seasons and moon_nodes in both model
profiles against Skyfield's almanac.find_discrete with moon_phases, seasons and moon_nodes (and
the phases and seasons together), and a century of lunar eclipses
(telva.almanac.lunar_eclipses, with all their contacts) against Skyfield's
eclipselib.lunar_eclipses (greatest phases and magnitudes only), all on one DE405 kernel written
from the bundled ephemeris (as bench_arrays.py does), on one thread.  The events of both are
counted to show they are the same searches.

Each timing is the best of --repeat runs; the ratios (ours / Skyfield, below 1 = faster) are
what to read, the machine being shared.

    PYTHONPATH=build/python3 /usr/bin/python3 bench/bench_almanac.py
"""
import argparse
import os
import sys
import tempfile
import time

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
    parser.add_argument("--kernel", help="a DE405 SPK kernel (default: written from the bundled file)")
    args = parser.parse_args()
    from skyfield import almanac
    from skyfield.api import load, load_file

    made = None
    kernel = args.kernel
    if kernel is None:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        from bench_arrays import write_spk

        made = tempfile.NamedTemporaryFile(suffix=".bsp", delete=False)
        made.close()
        write_spk(telva.Ephemeris().path, made.name)
        kernel = made.name
    try:
        ts = load.timescale(builtin=True)
        eph = load_file(kernel)
        ours_eph = telva.Ephemeris(kernel)
        a, b = ours_eph.start + 1.0, ours_eph.end - 1.0
        t0, t1 = ts.tt_jd(a), ts.tt_jd(b)
        print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores (a shared machine: "
              f"indicative numbers); TT {a} to {b}, best of {args.repeat}")
        together = {"skyfield": 0.0, "iau1976": 0.0, "iau2006": 0.0}
        for name, sky, ours in (("phases", almanac.moon_phases, telva.almanac.moon_phases),
                                ("seasons", almanac.seasons, telva.almanac.seasons),
                                ("nodes", almanac.moon_nodes, telva.almanac.moon_nodes)):
            anchor, (t, _) = best(lambda: almanac.find_discrete(t0, t1, sky(eph)), args.repeat)
            print(f"  {name:<8} Skyfield find_discrete            {anchor:8.3f} s  {len(t):5d} events  1.000")
            if name != "nodes":
                together["skyfield"] += anchor
            for model in ("iau1976", "iau2006"):
                s, found = best(lambda: ours(a, b, ephemeris=ours_eph, model=model), args.repeat)
                print(f"  {name:<8} telva.almanac model={model:<8}  {s:8.3f} s  {len(found):5d} events  "
                      f"{s / anchor:.3f}")
                if name != "nodes":
                    together[model] += s
        for model in ("iau1976", "iau2006"):
            print(f"  phases and seasons together, model={model}: {together[model]:.3f} s against "
                  f"{together['skyfield']:.3f} s, {together[model] / together['skyfield']:.3f}")
        from skyfield import eclipselib

        ea, eb = a + 19.0, b - 19.0  # Skyfield's search looks past both ends
        anchor, (t, _, _) = best(lambda: eclipselib.lunar_eclipses(ts.tt_jd(ea), ts.tt_jd(eb), eph), args.repeat)
        print(f"  {'eclipses':<8} Skyfield eclipselib               {anchor:8.3f} s  {len(t):5d} events  1.000")
        for model in ("iau1976", "iau2006"):
            s, found = best(lambda: telva.almanac.lunar_eclipses(ea, eb, ephemeris=ours_eph, model=model), args.repeat)
            print(f"  {'eclipses':<8} telva.almanac model={model:<8}  {s:8.3f} s  {len(found):5d} events  "
                  f"{s / anchor:.3f}")
    finally:
        if made is not None:
            os.unlink(made.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
