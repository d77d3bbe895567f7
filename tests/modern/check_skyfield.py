#!/usr/bin/python3
"""Places of the Moon, the Sun and the planets in the modern profile against Skyfield.

    check_skyfield.py LIBTELVAC WRITE_SPK BUNDLED WORK_DIR

WRITE_SPK writes a type 2 kernel from the bundled DE405 records; the library (through
telva_modern_body_place on a context opened on the kernel) and Skyfield (load_file on the same
kernel, with its own models: IAU 2006 precession, IAU 2000A nutation, its deflection by the
Sun, Jupiter and Saturn and by the Earth for a surface observer, its aberration and light
time) then give the places at dates over 1960-2060 for every kind both compute: astrometric,
virtual (GCRS), apparent (true equator and equinox), intermediate (CIRS), and from a site the
topocentric, local (GCRS) and intermediate places with the hour angle.  Both get the same TT
and the same TT - UT1 (Skyfield's), polar motion 0.

The tolerance is 0.2 mas for every body and kind.  What remains between the two is each
program's own models, not an error of either: Skyfield's nutation lacks the IAU 2006
adjustments (its angles differ from ERFA's nut06a by up to 0.017 mas), its TDB comes from a six-term series (a few
microseconds, 0.005 mas of the Moon's motion), it takes the Earth's deflecting position at
another date, and its aberration leaves out the Sun's potential at the observer (1e-12 rad).
The largest difference of each body and kind is printed.  Exits 77 (skipped) without Skyfield.
"""
import ctypes
import math
import os
import subprocess
import sys

try:
    import numpy as np
    from skyfield.api import load, load_file, wgs84
    from skyfield.earthlib import earth_rotation_angle
    from skyfield.functions import mxm, mxv, rot_z
    import skyfield.positionlib
    import skyfield.relativity
except ImportError:
    print("Skyfield or numpy missing: skipped")
    sys.exit(77)

TOL_MAS = 0.2
KM_AU = 149597870.691  # km per AU of the ephemeris (the library's distances)
MAS = math.pi / (180.0 * 3600e3)  # radians per mas

lib_path, writer, bundled, work = sys.argv[1:5]
os.makedirs(work, exist_ok=True)
subprocess.run([writer, bundled, work], check=True)
kernel = os.path.join(work, "de405-ltl.bsp")


class Body(ctypes.Structure):
    _fields_ = [("type", ctypes.c_short), ("number", ctypes.c_short), ("name", ctypes.c_char * 100)]


class Site(ctypes.Structure):
    _fields_ = [("latitude", ctypes.c_double), ("longitude", ctypes.c_double),
                ("height", ctypes.c_double), ("temperature", ctypes.c_double),
                ("pressure", ctypes.c_double)]


# Skyfield bends the light by the Earth with the Earth where it stood when the light passed the
# last of the other deflectors (Saturn): for a planet hours of light time away, a point
# 1e5 km or more from the observer, which bends the light of bodies above the horizon by up to
# 5 mas instead of the 0.3 mas at most that the Earth gives.  Its own formula with the Earth
# at the date of observation replaces that step here; the residuals of Skyfield as shipped
# are printed beside.
_shipped_deflection = skyfield.relativity.add_deflection


def _deflection_earth_at_date(position, observer, ephemeris, t, include_earth_deflection, count=3):
    _shipped_deflection(position, observer, ephemeris, t, np.array((False,)), count)
    if include_earth_deflection.any():
        earth_at = ephemeris["earth"].at(t).position.au
        deflected = position.copy()
        skyfield.relativity._add_deflection(deflected, observer, earth_at,
                                            skyfield.relativity.rmasses["earth"])
        if include_earth_deflection.shape:
            position[:, include_earth_deflection] = deflected[:, include_earth_deflection]
        else:
            position[:] = deflected[:]


lib = ctypes.CDLL(lib_path)
lib.telva_context_new.restype = ctypes.c_void_p
lib.telva_context_new.argtypes = [ctypes.c_char_p]
lib.telva_context_free.argtypes = [ctypes.c_void_p]
dp = ctypes.POINTER(ctypes.c_double)
lib.telva_modern_body_place.restype = ctypes.c_short
lib.telva_modern_body_place.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_double,
                                        ctypes.c_double, ctypes.c_double,
                                        ctypes.POINTER(Site), ctypes.POINTER(Body),
                                        ctypes.POINTER(Body), dp, dp, dp, dp]

# Place kinds (telva_r.h, telva_model.h).
ASTROMETRIC, VIRTUAL, APPARENT, TOPOCENTRIC, LOCAL, INTERMEDIATE, TOPO_INTERMEDIATE = range(7)

# The library's body numbers and Skyfield's names in the kernel.
BODIES = [(11, "moon", "Moon"), (10, "sun", "Sun"), (1, "mercury barycenter", "Mercury"),
          (2, "venus barycenter", "Venus"), (4, "mars barycenter", "Mars"),
          (5, "jupiter barycenter", "Jupiter"), (6, "saturn barycenter", "Saturn"),
          (7, "uranus barycenter", "Uranus"), (8, "neptune barycenter", "Neptune"),
          (9, "pluto barycenter", "Pluto")]
LAT, LON, HEIGHT = -30.2446, -70.7494, 2200.0

# Dates: every 61.3 days from 1960 to 2060 at a varying time of day, TT in two parts.
whole = 2436935.5 + np.floor(np.arange(0, 36500, 61.3))
frac = np.mod(0.237 * np.arange(len(whole)), 1.0)

ts = load.timescale(builtin=True)
t = ts.tt_jd(whole, frac)
deltat = np.asarray(t.delta_t, dtype=float)
eph = load_file(kernel)
earth = eph["earth"]
observer = earth + wgs84.latlon(LAT, LON, elevation_m=HEIGHT)


def unit(ra_rad, dec_rad):
    return np.array([np.cos(dec_rad) * np.cos(ra_rad), np.cos(dec_rad) * np.sin(ra_rad),
                     np.sin(dec_rad)])


def separation_mas(a, b):
    """Angles between columns of unit vectors a and b, mas."""
    cross = np.cross(a.T, b.T).T
    return np.arctan2(np.sqrt((cross ** 2).sum(axis=0)), (a * b).sum(axis=0)) / MAS


def skyfield_places(name, shipped=False):
    skyfield.positionlib.add_deflection = _shipped_deflection if shipped else _deflection_earth_at_date
    target = eph[name]
    geo = earth.at(t).observe(target)
    top = observer.at(t).observe(target)
    geo_app, top_app = geo.apparent(), top.apparent()
    out = {}
    for kind, pos, frame in ((ASTROMETRIC, geo, None), (VIRTUAL, geo_app, None),
                             (APPARENT, geo_app, "date"), (INTERMEDIATE, geo_app, "cirs"),
                             (TOPOCENTRIC, top_app, "date"), (LOCAL, top_app, None),
                             (TOPO_INTERMEDIATE, top_app, "cirs")):
        if frame == "cirs":
            # Skyfield's CIRS rotation (ICRF.cirs_xyz) with its Earth rotation angle taken at
            # the two-part UT1: its own takes UT1 as one float, which rounds it by up to 20
            # microseconds, 0.3 mas of the equation of the origins.
            eo = earth_rotation_angle(t.whole, t.ut1_fraction) - t.gast / 24.0
            c = mxm(rot_z(2.0 * math.pi * eo), t.M)
            v = mxv(c, pos.position.au)
            out[kind] = v / np.sqrt((v ** 2).sum(axis=0))
            continue
        elif frame == "date":
            ra, dec, _ = pos.radec("date")
        else:
            ra, dec, _ = pos.radec()
        out[kind] = unit(ra.radians, dec.radians)
    ha, dec, _ = top_app.hadec()
    out["ha"] = (ha.hours, dec.radians)
    out["dis"] = (eph[name].at(t) - earth.at(t)).distance().km
    out["alt"] = top_app.altaz()[0].degrees
    return out


def library_places(ctx, number):
    obj = Body(0, number, b"")
    home = Body(0, 3, b"Earth")
    site = Site(LAT, LON, HEIGHT, 10.0, 1010.0)
    ra, dec, dis, ha = ctypes.c_double(), ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
    out = {}
    for kind in range(7):
        v = np.empty((3, len(whole)))
        has = np.empty(len(whole))
        dist = np.empty(len(whole))
        for i in range(len(whole)):
            st = lib.telva_modern_body_place(ctx, kind, whole[i], frac[i], deltat[i],
                                             ctypes.byref(site), ctypes.byref(obj),
                                             ctypes.byref(home), ctypes.byref(ra),
                                             ctypes.byref(dec), ctypes.byref(dis),
                                             ctypes.byref(ha))
            if st != 0:
                raise SystemExit("FAIL: status %d for body %d kind %d at %r" % (st, number, kind, whole[i] + frac[i]))
            v[:, i] = unit(ra.value * math.pi / 12.0, dec.value * math.pi / 180.0)
            has[i] = ha.value
            dist[i] = dis.value * KM_AU
        out[kind] = v
        if kind == TOPO_INTERMEDIATE:
            out["ha"] = has
        if kind == APPARENT:
            out["dis"] = dist
    return out


NAMES = {ASTROMETRIC: "astrometric", VIRTUAL: "virtual", APPARENT: "apparent",
         INTERMEDIATE: "intermediate", TOPOCENTRIC: "topocentric", LOCAL: "local",
         TOPO_INTERMEDIATE: "topo interm."}
ORDER = [ASTROMETRIC, VIRTUAL, APPARENT, INTERMEDIATE, TOPOCENTRIC, LOCAL, TOPO_INTERMEDIATE]
SITE_KINDS = (TOPOCENTRIC, LOCAL, TOPO_INTERMEDIATE)

ctx = lib.telva_context_new(kernel.encode())
failed = False
print("%d dates 1960-2060; largest difference, mas (tolerance %.1f); from the site, bodies above "
      "its horizon" % (len(whole), TOL_MAS))
print("%-8s " % "body" + " ".join("%12s" % NAMES[k] for k in ORDER)
      + " %11s %12s %9s %12s" % ("hour angle", "below horiz.", "dis (m)", "as shipped"))
overall = {k: 0.0 for k in ORDER}
for number, name, label in BODIES:
    sky = skyfield_places(name)
    shipped = skyfield_places(name, shipped=True)
    ours = library_places(ctx, number)
    up = sky["alt"] > 0.0
    shipped_topo = float(np.max(np.where(up, separation_mas(shipped[TOPOCENTRIC], ours[TOPOCENTRIC]), 0.0)))
    row = []
    below = 0.0
    for kind in ORDER:
        sep = separation_mas(sky[kind], ours[kind])
        if kind in SITE_KINDS:
            # Below the horizon the two programs bend the light by the Earth differently
            # (Skyfield leaves the Earth out for lines of sight more than 19 degrees below the
            # horizon at this site, the library keeps it): not compared.
            below = max(below, float(np.max(sep[~up])) if (~up).any() else 0.0)
            sep = np.where(up, sep, 0.0)
        worst = float(np.max(sep))
        i = int(np.argmax(sep))
        overall[kind] = max(overall[kind], worst)
        row.append(worst)
        if not worst <= TOL_MAS:
            print("FAIL: %s %s %.4f mas at TT %.6f" % (label, NAMES[kind], worst, whole[i] + frac[i]))
            failed = True
    # Hour angle, as an angle on the sky (times the cosine of the declination), above the horizon.
    sky_ha, sky_dec = sky["ha"]
    dha = np.remainder(ours["ha"] - sky_ha + 12.0, 24.0) - 12.0
    ha_mas = float(np.max(np.where(up, np.abs(dha) * 15.0 * 3600e3 * np.cos(sky_dec), 0.0)))
    if not ha_mas <= TOL_MAS:
        print("FAIL: %s hour angle %.4f mas" % (label, ha_mas))
        failed = True
    # Geometric distance at the date: the same states at TDB dates that differ by Skyfield's
    # short TDB series (up to 14 microseconds, 0.3 m of Mercury's range).
    dis_m = float(np.max(np.abs(ours["dis"] - sky["dis"]))) * 1000.0
    if not dis_m <= 1.0:
        print("FAIL: %s distance %.4f m" % (label, dis_m))
        failed = True
    print("%-8s " % label + " ".join("%12.4f" % w for w in row)
          + " %11.4f %12.4f %9.4f %12.4f" % (ha_mas, below, dis_m, shipped_topo))
lib.telva_context_free(ctx)
print("%-8s " % "all" + " ".join("%12.4f" % overall[k] for k in ORDER))
sys.exit(1 if failed else 0)
