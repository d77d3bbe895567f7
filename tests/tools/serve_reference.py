"""The library's own altitudes and azimuths of telvac_now --serve's objects, through the telva
package (an independent path from the server's: numpy batches, not telvac_now's C calls), for
the tests of the server and its page.

    /usr/bin/python3 serve_reference.py BUILD_DIR LAT,LON,HEIGHT ISO[,ISO...] NAME[,NAME...] [TLE_FILE]

prints {ISO: {NAME: [alt, az]}} as JSON: refracted for the site's weather as telvac_now (10 °C,
1010 mbar scaled by the height), satellites geometric as the tool's; NAME is a planet, the Sun,
the Moon, a star of the bundled catalog, a bundled minor body, or a satellite of TLE_FILE.
"""
import json
import math
import os
import re
import sys

sys.path.insert(0, os.path.join(sys.argv[1], "python3"))
import telva  # noqa: E402

lat, lon, height = (float(v) for v in sys.argv[2].split(","))
site = telva.Site(lat, lon, height, 10.0, 1010.0 * math.exp(-height / 9100.0))
instants = sys.argv[3].split(",")
names = sys.argv[4].split(",")
satellites = {}
if len(sys.argv) > 5:
    for s in telva.read_satellites(sys.argv[5]):
        satellites[s.name] = s
minor = {}
for b in telva.read_elements(telva.MINOR_BODIES):
    minor[b.name.lower()] = b


def time_of(iso):
    m = re.match(r"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d(?:\.\d*)?)Z$", iso)
    y, mo, d, h, mi = (int(v) for v in m.groups()[:5])
    return telva.Time.utc(y, mo, d, h, mi, float(m.group(6)))


out = {}
for iso in instants:
    t = time_of(iso)
    row = {}
    for name in names:
        if name in satellites:
            alt, az, _, _ = satellites[name].altaz((lat, lon, height), t)
        else:
            body = minor.get(name.lower(), name)
            alt, az = telva.altaz(t, site, body, refraction="site")
        row[name] = [float(alt), float(az)]
    out[iso] = row
print(json.dumps(out))
