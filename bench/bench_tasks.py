#!/usr/bin/python3
"""Three everyday tasks, each as a user of telva, of Skyfield and of astropy writes it, timed in
one run: Jupiter tonight from a city with its rise time; the altitudes of a million catalog
stars (Gaia units, epoch J2016.0) at one instant; the Moon's altitude every minute of a year.

    PYTHONPATH=build/python3 /usr/bin/python3 bench/bench_tasks.py [--spk FILE.bsp] [--quick]

Skyfield needs a JPL SPK kernel: --spk names one (the test suite writes build/tests/spk/
de405-ltl.bsp from the bundled DE405); without one its rows are skipped.  astropy uses its
built-in ephemeris.  The Moon task runs Skyfield and astropy over the first month only (their
memory and time over a year are large), and says so; --quick makes the star task 100,000 stars.
Each row prints the seconds and the ratio telva / other (below 1: telva faster).
"""
import argparse
import os
import time
import warnings

import numpy as np

import telva

PARIS = (48.8566, 2.3522, 35.0)
PARANAL = (-24.6272, -70.4042, 2635.0)


def timed(fn):
    t0 = time.perf_counter()
    out = fn()
    return time.perf_counter() - t0, out


# --- telva ------------------------------------------------------------------------------------

def telva_jupiter():
    paris = telva.Site(*PARIS)
    t = telva.Time.utc("2025-03-01T19:00Z")
    ra, dec, _ = telva.body_places(t, "Jupiter", kind="topocentric", site=paris)
    alt, az = telva.altaz(t, paris, ra, dec, refraction="standard")
    rise = [e for e in telva.events("Jupiter", paris, t, t + 1) if e.kind == "rise"][0]
    return alt, rise.time.utc


def catalog(n):
    rng = np.random.default_rng(1)
    return (rng.uniform(0, 360, n), np.degrees(np.arcsin(rng.uniform(-1, 1, n))), rng.normal(0, 5, n),
            rng.normal(0, 5, n), rng.uniform(0.1, 10, n))


def telva_stars(cols):
    site = telva.Site(*PARANAL)
    t = telva.Time.utc("2025-03-01T03:00Z")
    ra, dec = telva.star_places(t, telva.Catalog(*cols, epoch=2016.0), kind="topocentric", site=site)
    alt, _ = telva.altaz(t, site, ra, dec)
    return alt


def telva_moon(minutes):
    paris = telva.Site(*PARIS)
    t = telva.Time.utc("2025-01-01T00:00Z") + np.arange(minutes) / 1440.0
    ra, dec, _ = telva.body_places(t, "moon", kind="topocentric", site=paris)
    alt, _ = telva.altaz(t, paris, ra, dec)
    return alt


# --- Skyfield ---------------------------------------------------------------------------------

def skyfield_tasks(spk):
    from skyfield import almanac
    from skyfield.api import Star, load, load_file, wgs84

    ts = load.timescale(builtin=True)
    eph = load_file(spk)
    earth = eph["earth"]

    def jupiter():
        paris = earth + wgs84.latlon(*PARIS[:2], elevation_m=PARIS[2])
        t = ts.utc(2025, 3, 1, 19)
        alt, az, _ = paris.at(t).observe(eph["jupiter barycenter"]).apparent().altaz("standard")
        f = almanac.risings_and_settings(eph, eph["jupiter barycenter"], wgs84.latlon(*PARIS[:2]))
        times, ups = almanac.find_discrete(t, ts.utc(2025, 3, 2, 19), f)
        return alt.degrees, times[list(ups).index(1)].tt

    def stars(cols):
        ra, dec, pmra, pmdec, plx = cols
        s = Star(ra_hours=ra / 15.0, dec_degrees=dec, ra_mas_per_year=pmra, dec_mas_per_year=pmdec,
                 parallax_mas=plx, epoch=2457389.0)  # J2016.0 (TT)
        site = earth + wgs84.latlon(*PARANAL[:2], elevation_m=PARANAL[2])
        alt, _, _ = site.at(ts.utc(2025, 3, 1, 3)).observe(s).apparent().altaz()
        return alt.degrees

    def moon(minutes):
        paris = earth + wgs84.latlon(*PARIS[:2], elevation_m=PARIS[2])
        out = []
        for start in range(0, minutes, 20000):  # chunks: a year at once needs ~12 GB
            t = ts.utc(2025, 1, 1, 0, np.arange(start, min(minutes, start + 20000)))
            alt, _, _ = paris.at(t).observe(eph["moon"]).apparent().altaz()
            out.append(alt.degrees)
        return np.concatenate(out)

    return jupiter, stars, moon


# --- astropy ----------------------------------------------------------------------------------

def astropy_tasks():
    import astropy.units as u
    from astropy.coordinates import AltAz, EarthLocation, SkyCoord, get_body
    from astropy.time import Time

    def jupiter():
        loc = EarthLocation(lat=PARIS[0] * u.deg, lon=PARIS[1] * u.deg, height=PARIS[2] * u.m)
        t = Time("2025-03-01T19:00:00", scale="utc")
        frame = AltAz(obstime=t, location=loc)
        alt = get_body("jupiter", t, loc).transform_to(frame).alt.deg
        # Rise: altitudes each minute over a day and the first upward crossing of -0.5667 deg.
        ts = t + np.arange(1441) * u.min
        a = get_body("jupiter", ts, loc).transform_to(AltAz(obstime=ts, location=loc)).alt.deg
        i = np.nonzero((a[:-1] < -0.5667) & (a[1:] >= -0.5667))[0][0]
        return alt, ts[i].tt.jd

    def stars(cols):
        ra, dec, pmra, pmdec, plx = cols
        loc = EarthLocation(lat=PARANAL[0] * u.deg, lon=PARANAL[1] * u.deg, height=PARANAL[2] * u.m)
        c = SkyCoord(ra=ra * u.deg, dec=dec * u.deg, pm_ra_cosdec=pmra * u.mas / u.yr, pm_dec=pmdec * u.mas / u.yr,
                     distance=(1000.0 / plx) * u.pc, obstime=Time(2016.0, format="jyear"))
        t = Time("2025-03-01T03:00:00", scale="utc")
        return c.apply_space_motion(new_obstime=t).transform_to(AltAz(obstime=t, location=loc)).alt.deg

    def moon(minutes):
        loc = EarthLocation(lat=PARIS[0] * u.deg, lon=PARIS[1] * u.deg, height=PARIS[2] * u.m)
        out = []
        for start in range(0, minutes, 20000):
            t = Time("2025-01-01T00:00:00", scale="utc") + np.arange(start, min(minutes, start + 20000)) * u.min
            out.append(get_body("moon", t, loc).transform_to(AltAz(obstime=t, location=loc)).alt.deg)
        return np.concatenate(out)

    return jupiter, stars, moon


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--spk", default=os.path.join("build", "tests", "spk", "de405-ltl.bsp"))
    p.add_argument("--quick", action="store_true")
    a = p.parse_args()
    warnings.simplefilter("ignore")
    n = 100_000 if a.quick else 1_000_000
    cols = catalog(n)
    year, month = 525600, 31 * 1440
    rows = [("Jupiter tonight and its rise", lambda: telva_jupiter(), None),
            (f"{n:,} stars' altitudes", lambda: telva_stars(cols), None),
            ("the Moon every minute of a year", lambda: telva_moon(year), None),
            ("the Moon every minute of January", lambda: telva_moon(month), None)]
    ours = {name: timed(fn)[0] for name, fn, _ in rows}
    peers = []
    if os.path.isfile(a.spk):
        j, s, m = skyfield_tasks(a.spk)
        peers.append(("Skyfield", j, s, m))
    else:
        print(f"(no SPK kernel at {a.spk}: Skyfield skipped)")
    peers.append(("astropy", *astropy_tasks()))
    print(f"{'task':36} {'telva s':>9}  " + "  ".join(f"{name + ' s':>12} {'ratio':>7}" for name, *_ in peers))
    for name, _, _ in rows:
        cells = []
        for pname, j, s, m in peers:
            if name.startswith("Jupiter"):
                sec = timed(j)[0]
            elif name.endswith("altitudes"):
                sec = timed(lambda: s(cols))[0]
            elif name.endswith("year"):
                cells.append(f"{'(month)':>12} {'':>7}")
                continue
            else:
                sec = timed(lambda: m(month))[0]
            cells.append(f"{sec:12.3f} {ours[name] / sec:7.3f}")
        print(f"{name:36} {ours[name]:9.3f}  " + "  ".join(cells))


if __name__ == "__main__":
    main()
