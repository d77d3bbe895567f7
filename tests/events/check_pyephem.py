"""Rise, transit and set times of rise_transit_set against PyEphem (Debian python3-ephem), an
independent program, at a table of sites and dates with the same altitude conventions:
PyEphem without its own refraction (pressure 0), its horizon at the standard altitude, the
centre of the Sun, planets and stars and the upper limb of the Moon.  Every event of either
program must have a partner of the other within 2 s; the largest difference per event kind
is printed.  Also: above the Arctic Circle, a day with no sunset and one with no sunrise.

    /usr/bin/python3 check_pyephem.py build/libtelvac.so
"""
import ctypes
import math
import sys

try:
    import ephem
except ImportError:
    print("python3-ephem is not installed: skipped")
    sys.exit(77)

lib = ctypes.CDLL(sys.argv[1])


class Body(ctypes.Structure):
    _fields_ = [("type", ctypes.c_short), ("number", ctypes.c_short), ("name", ctypes.c_char * 100)]


class Site(ctypes.Structure):
    _fields_ = [(n, ctypes.c_double) for n in ("latitude", "longitude", "height", "temperature", "pressure")]


class Cat(ctypes.Structure):
    _fields_ = [("catalog", ctypes.c_char * 4), ("starname", ctypes.c_char * 51), ("starnumber", ctypes.c_long)] + \
               [(n, ctypes.c_double) for n in ("ra", "dec", "promora", "promodec", "parallax", "radialvelocity")]


class Event(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_short), ("jd_utc", ctypes.c_double), ("altitude", ctypes.c_double),
                ("azimuth", ctypes.c_double)]


lib.rise_transit_set.restype = ctypes.c_short
lib.rise_transit_set.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_double,
                                 ctypes.c_double, ctypes.c_short, ctypes.c_void_p, ctypes.c_int,
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_short)]
lib.utc_from_calendar.restype = ctypes.c_short
lib.utc_from_calendar.argtypes = [ctypes.c_short] * 5 + [ctypes.c_double, ctypes.POINTER(ctypes.c_double)]

RISE, TRANSIT, SET = 1, 2, 3
NAMES = {RISE: "rise", TRANSIT: "transit", SET: "set", 4: "civil dawn", 5: "civil dusk",
         6: "nautical dawn", 7: "nautical dusk", 8: "astronomical dawn", 9: "astronomical dusk"}
TWILIGHTS = ((4, 5, "-6"), (6, 7, "-12"), (8, 9, "-18"))  # dawn, dusk, PyEphem horizon
DJD = 2415020.0  # ephem.Date counts days from 1899 December 31 12h (JD 2415020.0)

SITES = [  # name, latitude, longitude (degrees), height (m)
    ("Greenwich", 51.4769, -0.0005, 46.0),
    ("Sydney", -33.8688, 151.2093, 58.0),
    ("Quito", -0.1807, -78.4678, 2850.0),
    ("Tromso", 69.6492, 18.9553, 10.0),
]
DATES = [(1965, 3, 10), (1990, 7, 4), (2024, 10, 17), (2055, 1, 25)]
# Above the Arctic Circle, the days around the first and last midnight sun and the end of
# the polar night: the Sun grazes the horizon, up or down for a few minutes only.
EXTRA = [("Tromso", (2024, 5, 17)), ("Tromso", (2024, 7, 24)), ("Tromso", (2024, 1, 13)),
         ("Tromso", (2024, 11, 25))]
BODIES = [("Sun", 10), ("Moon", 11), ("Mars", 4), ("Jupiter", 5)]
# Stars with small proper motions, from PyEphem's own catalog (Hipparcos places at J2000.0,
# proper motions in mas/yr, RA times cos dec); telvac gets the same numbers.
STAR_NAMES = ["Rigel", "Deneb", "Canopus", "Vega"]
STARS = []
for _name in STAR_NAMES:
    _s = ephem.star(_name)
    STARS.append((_name, math.degrees(float(_s._ra)) / 15.0, math.degrees(float(_s._dec)), _s._pmra, _s._pmdec))

lib.utc_to_tt.restype = lib.delta_t.restype = ctypes.c_short
lib.utc_to_tt.argtypes = [ctypes.c_double, ctypes.POINTER(ctypes.c_double)]
lib.delta_t.argtypes = [ctypes.c_double, ctypes.POINTER(ctypes.c_double), ctypes.c_void_p, ctypes.c_void_p]


def ut1_of(jd_utc):
    """UT1 of a UTC date by telvac's TT - UTC and TT - UT1.  PyEphem takes and gives UT1 (its
    dates are Universal Time; it has no UTC), so the comparison is made in UT1."""
    tt, dt = ctypes.c_double(), ctypes.c_double()
    lib.utc_to_tt(jd_utc, ctypes.byref(tt))
    lib.delta_t(jd_utc, ctypes.byref(dt), None, None)
    return tt.value - dt.value / 86400.0


def ephem_body(name):
    if name in STAR_NAMES:
        return ephem.star(name)
    return getattr(ephem, name)()


def our_events(name, number, site, jd0, jd1, options=3):
    s = Site(site[1], site[2], site[3], 10.0, 1010.0)
    events = (Event * 64)()
    count = ctypes.c_int()
    always = ctypes.c_short()
    if number:
        b = Body(0, number, name.encode())
        st = lib.rise_transit_set(ctypes.byref(b), None, ctypes.byref(s), jd0, jd1, options, events, 64,
                                  ctypes.byref(count), ctypes.byref(always))
    else:
        star = [x for x in STARS if x[0] == name][0]
        dec = star[2]
        c = Cat(b"HIP", name.encode(), 0, star[1], dec,
                star[3] / math.cos(math.radians(dec)) / 15.0 / 1000.0 * 100.0, star[4] / 10.0, 0.0, 0.0)
        st = lib.rise_transit_set(None, ctypes.byref(c), ctypes.byref(s), jd0, jd1, 3, events, 64,
                                  ctypes.byref(count), ctypes.byref(always))
    assert st in (0, 1), (name, site[0], st)
    return [(events[i].kind, ut1_of(events[i].jd_utc)) for i in range(count.value)], always.value


def pyephem_events(name, site, jd0, jd1, twilight=False):
    obs = ephem.Observer()
    obs.lat, obs.lon, obs.elevation = str(site[1]), str(site[2]), site[3]
    obs.pressure = 0.0
    is_moon, is_sun = name == "Moon", name == "Sun"
    obs.horizon = "-0:50" if is_sun else "-0:34"
    b = ephem_body(name)
    out = []
    searches = [(RISE, obs.next_rising, True), (SET, obs.next_setting, True), (TRANSIT, obs.next_transit, False)]
    if twilight:
        out = []
        for dawn, dusk, horizon in TWILIGHTS:
            obs.horizon = horizon
            for kind, fn in ((dawn, obs.next_rising), (dusk, obs.next_setting)):
                obs.date = jd0 - DJD
                for _ in range(10):
                    try:
                        t = fn(b, use_center=True)
                    except (ephem.AlwaysUpError, ephem.NeverUpError):
                        # PyEphem judges one day at a time: look at the next one.
                        obs.date = obs.date + 1.0
                        if float(obs.date) + DJD > jd1:
                            break
                        continue
                    if float(t) + DJD > jd1:
                        break
                    out.append((kind, float(t) + DJD))
                    obs.date = t + 1.0 / 86400.0
        return sorted(out, key=lambda e: e[1])
    for kind, fn, kw in searches:
        obs.date = jd0 - DJD
        for _ in range(10):
            try:
                if kw:
                    t = fn(b, use_center=not is_moon)
                else:
                    t = fn(b)
            except (ephem.AlwaysUpError, ephem.NeverUpError):
                # PyEphem judges one day at a time: look at the next one.
                obs.date = obs.date + 1.0
                if float(obs.date) + DJD > jd1:
                    break
                continue
            jd = float(t) + DJD
            if jd > jd1:
                break
            out.append((kind, jd))
            obs.date = t + 1.0 / 86400.0
    return sorted(out, key=lambda e: e[1])


def main():
    worst = dict((k, 0.0) for k in NAMES)
    worst_case = {}
    failures = []
    compared = 0
    by_group = {}
    cases = [(site, date) for site in SITES for date in DATES]
    cases += [([s for s in SITES if s[0] == name][0], date) for name, date in EXTRA]
    for site, (y, m, d) in cases:
        if True:
            jd0 = ctypes.c_double()
            lib.utc_from_calendar(y, m, d, 0, 0, 0.0, ctypes.byref(jd0))
            jd0 = jd0.value
            jd1 = jd0 + 2.0
            # PyEphem's own TT - UT1 moves its Moon: 0.55" per second of difference.
            dt = ctypes.c_double()
            lib.delta_t(jd0, ctypes.byref(dt), None, None)
            their_dt = ephem.delta_t(ephem.Date(jd0 - DJD))
            for name, number, twilight in [(n, k, False) for n, k in BODIES] + [("Sun", 10, True)] + \
                    [(s[0], 0, False) for s in STARS]:
                if name == "Moon" and abs(their_dt - dt.value) > 10.0:
                    if site == SITES[0]:
                        print("Moon %04d: not compared, TT - UT1 %.1f s here, %.1f s in PyEphem" % (y, dt.value, their_dt))
                    continue
                ours, _ = our_events(name, number, site, jd0, jd1, 4 if twilight else 3)
                u0, u1 = ut1_of(jd0), ut1_of(jd1)
                theirs = pyephem_events(name, site, u0, u1, twilight)
                # Events within 30 s of the interval's ends may fall on either side of it.
                inner = lambda evs: [e for e in evs if u0 + 30 / 86400.0 < e[1] < u1 - 30 / 86400.0]
                for mine, other, who in ((inner(ours), theirs, "PyEphem"), (inner(theirs), ours, "telvac")):
                    for kind, jd in mine:
                        near = [abs(jd - j) * 86400.0 for k, j in other if k == kind]
                        diff = min(near) if near else float("inf")
                        label = "%s %s %04d-%02d-%02d %s" % (name, site[0], y, m, d, NAMES[kind])
                        if diff > 2.0:
                            failures.append("%s: no %s event within 2 s (nearest %.2f s)" % (label, who, diff))
                        elif who == "PyEphem":
                            compared += 1
                            if diff > worst[kind]:
                                worst[kind], worst_case[kind] = diff, label
                            group = name if name in ("Sun", "Moon") else ("star" if number == 0 else "planet")
                            key = (group, NAMES[kind] if kind <= SET else "twilight")
                            by_group[key] = max(by_group.get(key, 0.0), diff)
    for kind in sorted(NAMES):
        print("largest difference, %-17s %.3f s  (%s)" % (NAMES[kind], worst[kind], worst_case.get(kind, "")))
    print("%d events compared; largest difference by object and kind:" % compared)
    for group in ("Sun", "Moon", "planet", "star"):
        print("  %-7s " % group + "  ".join("%s %.3f s" % (k, by_group[(group, k)])
                                            for k in ("rise", "transit", "set", "twilight") if (group, k) in by_group))
    # Above the Arctic Circle: midsummer with no sunset, midwinter with no sunrise, for both.
    tromso = SITES[3]
    for (y, m, d), flag, err in (((2024, 6, 21), 1, ephem.AlwaysUpError), ((2024, 12, 21), 2, ephem.NeverUpError)):
        jd0 = ctypes.c_double()
        lib.utc_from_calendar(y, m, d, 0, 0, 0.0, ctypes.byref(jd0))
        evs, always = our_events("Sun", 10, tromso, jd0.value, jd0.value + 1.0)
        if always != flag or any(k != TRANSIT for k, _ in evs):
            failures.append("Sun at Tromso %04d-%02d-%02d: always %d, events %s" % (y, m, d, always, evs))
        obs = ephem.Observer()
        obs.lat, obs.lon, obs.pressure, obs.horizon = str(tromso[1]), str(tromso[2]), 0.0, "-0:50"
        obs.date = jd0.value - DJD
        try:
            obs.next_setting(ephem.Sun(), use_center=True)
            failures.append("PyEphem finds a sunset at Tromso %04d-%02d-%02d" % (y, m, d))
        except err:
            pass
        print("Sun at Tromso %04d-%02d-%02d: %s" % (y, m, d, "always up" if flag == 1 else "never up"))
    for f in failures:
        print("FAIL " + f)
    if failures or compared < 200:
        sys.exit(1)


main()
