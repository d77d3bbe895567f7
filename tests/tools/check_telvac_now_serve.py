"""telvac_now --serve: the server's answers and refusals, in two parts (MODE):

places (needs the telva package, so not under the sanitizers):
  - the places of /api/sky at two instants against the library's through the telva package
    (serve_reference.py), the Sun, Moon, planets, catalog stars, a minor body and satellites;
requests (the server's own code, under the sanitizers too):
  - /api/object's events, /api/night, /api/track and the page's files;
  - a table of hostile requests (bad dates, instants outside the ephemeris, huge ranges, too
    many points, unknown objects and parameters, bad escapes, path traversal, an over-long
    target and head, other methods, a client that sends nothing): each a 4xx with a JSON
    error of that status, and after each the server still answers;
  - cmake --install puts the page's files in share/telvac/serve/;
  - the options: 127.0.0.1 by default, --bind, a bad port or address (status 2), a port in
    use (status 1), SIGTERM (status 0).

    /usr/bin/python3 check_telvac_now_serve.py build/tools/telvac_now BUILD_DIR WORKDIR places|requests
"""
import json
import math
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

exe, build_dir, work, mode = sys.argv[1:5]
here = os.path.dirname(os.path.abspath(__file__))
work = os.path.join(work, mode)
os.makedirs(work, exist_ok=True)
failures = []


def checksum(line):
    return line[:68] + str(sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10)


ISS = ("1 25544U 98067A   26364.50000000  .00016717  00000-0  10270-3 0  900",
       "2 25544  51.6400 208.9163 0006317  69.9862 290.2136 15.49560532 1234")
GEO = ("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  160",
       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 3611")
tle = os.path.join(work, "satellites.tle")
with open(tle, "w") as f:
    f.write("ISS (ZARYA)\n%s\n%s\nGEO\n%s\n%s\n" % tuple(checksum(l) for l in ISS + GEO))

SITE = "45,10,300"
START = "2026-12-30T18:00:00Z"


def start(*extra):
    p = subprocess.Popen([exe, "--site", SITE, "--utc", START, "--objects", "sun,moon,planets,stars,ceres,2P",
                          "--satellites", tle, *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    if "http://" not in line:
        p.kill()
        raise SystemExit("the server did not start: %r %s" % (line, p.stderr.read()))
    url = line.split("http://", 1)[1].split("/", 1)[0]
    host, port = url.rsplit(":", 1)
    return p, host.strip("[]"), int(port), line


def exchange(host, port, raw, timeout=15):
    """Sends raw bytes, returns (status, headers, body) of the answer."""
    with socket.create_connection((host, port), timeout=timeout) as s:
        if raw:
            s.sendall(raw)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = dict(l.split(": ", 1) for l in lines[1:] if ": " in l)
    return status, headers, body


def get(host, port, target):
    return exchange(host, port, ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % target).encode())


server, HOST, PORT, banner = start("--serve", "0")
try:
    if mode not in ("places", "requests"):
        raise SystemExit("MODE is places or requests, not %r" % mode)
    if HOST != "127.0.0.1":
        failures.append("bound to %s by default, not 127.0.0.1: %r" % (HOST, banner))

    if mode == "places":
        # The places against the library's (telva), at the first instant and three hours later.
        names, sky_at = [], {}
        for t in (START, "2026-12-30T21:00:00Z"):
            status, _, body = get(HOST, PORT, "/api/sky?t=" + t)
            sky_at[t] = json.loads(body)
            if status != 200:
                failures.append("/api/sky?t=%s: %d %s" % (t, status, body[:200]))
        first = sky_at[START]
        placed = [o for o in first["objects"] + first["satellites"] if "alt" in o]
        names = [o["name"] for o in placed]
        kinds = {o["kind"] for o in placed}
        if kinds != {"sun", "moon", "planet", "star", "minor", "satellite"}:
            failures.append("the kinds placed are %s" % sorted(kinds))
        ref = json.loads(subprocess.run(
            ["/usr/bin/python3", os.path.join(here, "serve_reference.py"), build_dir, SITE, ",".join(sky_at), ",".join(names), tle],
            capture_output=True, text=True, check=True).stdout)
        worst = 0.0
        for t, sky in sky_at.items():
            for o in sky["objects"] + sky["satellites"]:
                if "alt" not in o:
                    failures.append("%s at %s not placed: %s" % (o["name"], t, o.get("failed")))
                    continue
                alt, az = ref[t][o["name"]]
                d = max(abs(o["alt"] - alt), abs((o["az"] - az + 180) % 360 - 180) * max(0.0, math.cos(math.radians(alt))))
                worst = max(worst, d)
                if d > 1e-5:
                    failures.append("%s at %s: server %.6f %.6f, library %.6f %.6f" % (o["name"], t, o["alt"], o["az"], alt, az))
        moved = [n for n in names if any(abs(a["alt"] - b["alt"]) > 0.5 for a in first["objects"] + first["satellites"]
                                         for b in sky_at["2026-12-30T21:00:00Z"]["objects"] + sky_at["2026-12-30T21:00:00Z"]["satellites"]
                                         if a["name"] == n == b["name"])]
        if len(moved) < len(names) - 2:
            failures.append("three hours moved only %d of %d objects" % (len(moved), len(names)))
        bg = first.get("sky", {})
        if len(bg.get("stars", [])) < 1000 or not bg.get("figures") or set(bg.get("circles", {})) != {"ecliptic", "galactic"}:
            failures.append("the background lacks stars, figures or circles: %d stars" % len(bg.get("stars", [])))
        if any(s[1] < 0 for s in bg.get("stars", [])):
            failures.append("a background star below the horizon")
        print("server vs telva: %d objects at 2 instants, worst difference %.2g degrees; %d background stars"
              % (len(names), worst, len(bg.get("stars", []))))

    if mode == "requests":
        # Events, night, track, page.
        status, _, body = get(HOST, PORT, "/api/object?name=moon&t=" + START)
        moon = json.loads(body)
        kinds = sorted(e["kind"] for e in moon.get("events", []))
        if status != 200 or moon["name"] != "Moon" or kinds[:1] != ["rise"] or "transit" not in kinds or "mag" not in moon:
            failures.append("/api/object Moon: %d %s" % (status, body[:300]))
        for star, abbr in (("Sirius", "CMa"), ("Polaris", "UMi"), ("Betelgeuse", "Ori")):
            status, _, body = get(HOST, PORT, "/api/object?name=%s&t=%s" % (star, START))
            if status != 200 or json.loads(body).get("constellation") != abbr:
                failures.append("/api/object %s: %d %s (wanted the constellation %s)" % (star, status, body[:300], abbr))
        status, _, body = get(HOST, PORT, "/api/object?name=ISS%20(ZARYA)&t=" + START)
        iss = json.loads(body)
        if status != 200 or [e["kind"] for e in iss.get("events", [])] != ["rise", "culmination", "set"]:
            failures.append("/api/object ISS: %d %s" % (status, body[:300]))
        status, _, body = get(HOST, PORT, "/api/night?t=" + START)
        night = json.loads(body)
        if status != 200 or not night["start"]["jd"] < night["sunset"]["jd"] < night["sunrise"]["jd"] < night["end"]["jd"]:
            failures.append("/api/night: %d %s" % (status, body[:300]))
        status, _, body = get(HOST, PORT, "/api/track?name=Jupiter&from=2026-12-30T18:00Z&to=2026-12-31T06:00Z&step=60")
        track = json.loads(body)
        if status != 200 or len(track["points"]) != 13:
            failures.append("/api/track Jupiter: %d %s" % (status, body[:300]))
        for target, kind in (("/", "text/html"), ("/static/sky.js", "text/javascript"), ("/static/sky.css", "text/css")):
            status, headers, body = get(HOST, PORT, target)
            if status != 200 or not headers.get("Content-Type", "").startswith(kind) or \
                    "default-src 'self'" not in headers.get("Content-Security-Policy", ""):
                failures.append("%s: %d %s" % (target, status, headers))

        status, headers, body = exchange(HOST, PORT, b"HEAD /static/sky.js HTTP/1.1\r\n\r\n")
        if status != 200 or body or int(headers.get("Content-Length", 0)) < 1000:
            failures.append("HEAD /static/sky.js: %d %s, %d bytes of body" % (status, headers, len(body)))

        long_t = "2026-12-30T18:00:00" + "0" * 30
        HOSTILE = [
            # (what, raw request or target, status, code)
            ("a month 13", "/api/sky?t=2026-13-01", 400, "bad_time"),
            ("an hour 25", "/api/sky?t=2026-12-30T25:00Z", 400, "bad_time"),
            ("a word for a date", "/api/sky?t=yesterday", 400, "bad_time"),
            ("a local offset", "/api/sky?t=2026-12-30T18:00+02:00", 400, "bad_time"),
            ("an over-long instant", "/api/sky?t=" + long_t, 400, "bad_time"),
            ("the year 3000", "/api/sky?t=3000-01-01", 400, "outside_ephemeris"),
            ("the year 1900", "/api/object?name=Sun&t=1900-01-01T00:00Z", 400, "outside_ephemeris"),
            ("a track of ten days", "/api/track?name=Moon&from=2026-12-20&to=2026-12-30", 400, "range_too_long"),
            ("a track of a century", "/api/track?name=Moon&from=1960-01-01&to=2059-12-31&step=60", 400, "range_too_long"),
            ("too many points", "/api/track?name=Moon&from=2026-12-30&to=2026-12-31T12:00Z&step=1", 400, "too_many_points"),
            ("a track backwards", "/api/track?name=Moon&from=2026-12-31&to=2026-12-30", 400, "bad_range"),
            ("a zero step", "/api/track?name=Moon&from=2026-12-30&to=2026-12-31&step=0", 400, "bad_parameter"),
            ("a step of NaN", "/api/track?name=Moon&from=2026-12-30&to=2026-12-31&step=nan", 400, "bad_parameter"),
            ("an unknown object", "/api/object?name=Vulcan", 404, "unknown_object"),
            ("an unknown track", "/api/track?name=Vulcan&from=2026-12-30&to=2026-12-31", 404, "unknown_object"),
            ("an over-long name", "/api/object?name=" + "x" * 300, 400, "bad_name"),
            ("no name", "/api/object?t=2026-12-30", 400, "missing_parameter"),
            ("an unknown parameter", "/api/sky?objects=all", 400, "unknown_parameter"),
            ("background 2", "/api/sky?background=2", 400, "bad_parameter"),
            ("a parameter twice", "/api/sky?t=2026-12-30&t=2026-12-31", 400, "bad_query"),
            ("a bad escape", "/api/sky?t=%zz", 400, "bad_query"),
            ("a NUL", "/api/sky?t=2026-12-30%00", 400, "bad_query"),
            ("seventeen parameters", "/api/sky?" + "&".join("p%d=1" % i for i in range(17)), 400, "bad_query"),
            ("parameters to a file", "/static/sky.js?v=1", 400, "unknown_parameter"),
            ("dot-dot", "/static/../../../../etc/passwd", 404, "not_found"),
            ("escaped dot-dot", "/static/%2e%2e/%2e%2e/%2e%2e/etc/passwd", 404, "not_found"),
            ("escaped slashes", "/static/..%2f..%2f..%2fCMakeLists.txt", 404, "not_found"),
            ("dot-dot after a file", "/static/sky.js/../../http.hpp", 404, "not_found"),
            ("an absolute name", "/static//etc/passwd", 404, "not_found"),
            ("a dot file", "/static/.hidden", 404, "not_found"),
            ("the folder itself", "/static/", 404, "not_found"),
            ("a NUL in the path", "/static/sky.js%00.png", 400, "bad_target"),
            ("no such route", "/etc/passwd", 404, "no_route"),
            ("dot-dot past a route", "/api/../static/sky.js", 404, "no_route"),
            ("a POST", b"POST /api/sky HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 405, "method_not_allowed"),
            ("a DELETE", b"DELETE / HTTP/1.1\r\n\r\n", 405, "method_not_allowed"),
            ("an over-long target", "/api/sky?t=" + "9" * 3000, 414, "target_too_long"),
            ("an over-long head", b"GET / HTTP/1.1\r\nX-Filler: " + b"a" * 10000 + b"\r\n\r\n", 431, "header_too_large"),
            ("garbage", b"hello\r\n\r\n", 400, "bad_request"),
            ("HTTP/2", b"GET / HTTP/2.0\r\n\r\n", 400, "bad_request"),
            ("a relative target", b"GET api/sky HTTP/1.1\r\n\r\n", 400, "bad_target"),
            ("a client that says nothing", b"", 408, "timeout"),
            ("half a head, then silence", b"GET /api/sky HTTP/1.1\r\nHost: x\r\n", 408, "timeout"),
        ]
        for what, req, want_status, want_code in HOSTILE:
            raw = req if isinstance(req, bytes) else ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % req).encode()
            try:
                status, headers, body = exchange(HOST, PORT, raw)
                err = json.loads(body)["error"]
                if (status, err["code"], err["status"]) != (want_status, want_code, want_status) or not err["message"]:
                    failures.append("%s: %d %s, expected %d %s" % (what, status, body[:200], want_status, want_code))
            except (OSError, ValueError, KeyError) as e:
                failures.append("%s: no JSON refusal (%s)" % (what, e))
            if server.poll() is not None:
                failures.append("%s: the server ended (status %s)" % (what, server.returncode))
                break
            status, _, _ = get(HOST, PORT, "/api/night")
            if status != 200:
                failures.append("after %s the server answers %d" % (what, status))
        print("%d hostile requests refused, the server still running: %s" % (len(HOSTILE), server.poll() is None))

        # Idle connections hold up no other: ten that send nothing, then a request answered at once.
        idle = [socket.create_connection((HOST, PORT)) for _ in range(10)]
        t0 = time.monotonic()
        status, _, _ = get(HOST, PORT, "/api/night")
        waited = time.monotonic() - t0
        for s in idle:
            s.close()
        if status != 200 or waited > 2.0:
            failures.append("behind ten idle connections a request took %.1f s (status %d)" % (waited, status))
        print("a request behind ten idle connections: %.3f s" % waited)

        # Options: --help, the port in use, a bad port or address, a refused combination.
        p = subprocess.run([exe, "--help"], capture_output=True, text=True, timeout=60)
        if p.returncode != 0 or "--serve [PORT]" not in p.stdout or "--bind" not in p.stdout:
            failures.append("--help does not document --serve and --bind")
        p = subprocess.run([exe, "--serve", str(PORT)], capture_output=True, text=True, timeout=60)
        if p.returncode != 1 or "cannot listen" not in p.stderr:
            failures.append("a port in use: status %d, %r" % (p.returncode, p.stderr))
        for args in (["--serve", "70000"], ["--bind", "localhost", "--serve", "0"], ["--serve", "0", "--chart", os.path.join(work, "c.png")],
                     ["--serve", "0", "--almanac", "2026"], ["--bind", "::1"]):
            p = subprocess.run([exe, *args], capture_output=True, text=True, timeout=60)
            if p.returncode != 2 or not p.stderr.startswith("telvac_now: ") or len(p.stderr.splitlines()) != 1:
                failures.append("%s: status %d, %r" % (" ".join(args), p.returncode, p.stderr))
finally:
    server.send_signal(signal.SIGTERM)
    try:
        rc = server.wait(timeout=10)
    except subprocess.TimeoutExpired:
        server.kill()
        rc = "none (killed)"
    if rc != 0:
        failures.append("SIGTERM: status %s" % rc)

# --bind another loopback address (IPv6 when the machine has it).
if mode == "requests":
    try:
        socket.socket(socket.AF_INET6).bind(("::1", 0))
        other = "::1"
    except OSError:
        other = "127.0.0.2"
    server, host, port, banner = start("--bind", other, "--serve", "0")
    try:
        if host != other or get(host, port, "/api/night")[0] != 200:
            failures.append("--bind %s: %r" % (other, banner))
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=10)

# cmake --install puts the page's files beside the chart script (share/telvac/serve/), where
# an installed telvac_now looks for them.
if mode == "requests":
    dest = os.path.join(work, "destdir")
    shutil.rmtree(dest, ignore_errors=True)
    p = subprocess.run(["cmake", "--install", build_dir], env=dict(os.environ, DESTDIR=dest), capture_output=True, text=True)
    found = {os.path.relpath(os.path.join(d, f), dest) for d, _, fs in os.walk(dest) for f in fs}
    page = sorted(os.path.basename(f) for f in found if "/share/telvac/serve/" in f)
    if p.returncode != 0 or page != ["index.html", "sky.css", "sky.js"]:
        failures.append("cmake --install: exit %d, the page's files %s" % (p.returncode, page))
    shutil.rmtree(dest, ignore_errors=True)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
