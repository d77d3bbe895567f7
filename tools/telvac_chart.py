#!/usr/bin/python3
"""Draws telvac_now's pictures with matplotlib: reads one JSON document on standard input
(written by telvac_now) and writes the PNG files it names.

  chart  an alt-azimuth polar plot of the sky: horizon, cardinal points, the Sun, the Moon
         with its phase, the planets, the minor bodies (their mark by magnitude: naked-eye,
         binocular or fainter), and the stars sized by magnitude; behind them the naked-eye
         stars (sized by magnitude, coloured by B-V), the constellation figures, the ecliptic
         and the galactic equator; above the chart, the objects asked for that are below the
         horizon (the brightest first, the Sun, Moon, planets and minor bodies before stars)
  night  the altitude of the chosen objects from sunset to sunrise, twilights shaded with a
         key, the legend beside the plot, a colour and line style per curve

Not meant to be run by hand; telvac_now --chart FILE.png / --night FILE.png runs it as

  telvac_chart.py [--chart FILE] [--night FILE]  < document

The files come as arguments, never inside the document, and each is written under exactly
the name given (any bytes but NUL, a leading "-" included).  A picture that cannot be written, or a missing
matplotlib, is one line on standard error and exit status 1.

The chart's labels are laid out here (place_labels): each goes to the first free place around
its object, so that no two overlap and none covers another object's mark; when none is free
the label is left out, the brighter objects having chosen first.  With TELVAC_CHART_LAYOUT set
to a file name, the layout (marks, label boxes in pixels, labels left out, the night plot's
colours) is written there as JSON, for the tests.
"""
import importlib.util
import json
import math
import os
import sys

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib import patheffects
    from matplotlib.patches import Circle, Ellipse, Patch, Wedge
    from matplotlib.transforms import ScaledTranslation
except ImportError as e:  # said in one line by main(), where the reason can be named
    plt = None
    IMPORT_ERROR = e

PLANET_COLOURS = {"Mercury": "#c8b8a8", "Venus": "#fff0b0", "Mars": "#ff6a40", "Jupiter": "#f0c878",
                  "Saturn": "#e0d060", "Uranus": "#80f0e8", "Neptune": "#80a0ff", "Pluto": "#c0a090"}
STAR_LABEL = "#c0c8ff"
DPI = 100
MOON_RADIUS_IN = 0.14  # inches: the Moon's disc on the chart


class ChartError(Exception):
    """A picture that cannot be written: one line for the user."""


def _file_writer():
    """The telva package's file writer (telva/_files.py, standard library only): installed
    beside this script as telvac_files.py, or in the source tree this script is part of, else
    the telva package on the interpreter's path."""
    here = os.path.dirname(os.path.abspath(__file__))
    for source in (os.path.join(here, "telvac_files.py"),
                   os.path.join(here, "..", "src", "python", "telva", "_files.py")):
        if os.path.isfile(source):
            spec = importlib.util.spec_from_file_location("telvac_files", source)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            return module.replacing
    from telva._files import replacing
    return replacing


def save(fig, path, **options):
    """Saves the figure as PNG into a new file beside path, renamed onto path when complete:
    the name given is the file written (no suffix added), an existing file or link there is
    replaced, never written through, and a failure leaves nothing behind."""
    with _file_writer()(path, "the chart") as f:
        fig.savefig(f, format="png", **options)


SATELLITE_COLOUR = "#60e0ff"


def star_size(mag):
    """Marker area in points squared, from the magnitude."""
    return max(2.0, 60.0 * 10 ** (-0.32 * (mag + 1.5)))


MINOR_COLOUR = "#ffb060"


def minor_symbol(mag):
    """A minor body's mark by its visual magnitude (None: unknown): to 6.5 (the naked eye) a
    large filled diamond, to 10 (binoculars) a smaller filled one, fainter or unknown a small
    hollow one.  Returns (class, area in points squared, filled)."""
    if mag is not None and mag <= 6.5:
        return "naked-eye", 46.0, True
    if mag is not None and mag <= 10.0:
        return "binocular", 26.0, True
    return "faint", 16.0, False


def marker_radius_px(o):
    """Radius in pixels of an object's mark, as drawn."""
    if o["kind"] == "moon":
        return MOON_RADIUS_IN * DPI
    if o["kind"] == "minor":
        return 0.5 * math.sqrt(minor_symbol(o.get("mag"))[1]) * 1.42 * DPI / 72.0 + 1.0
    area = {"sun": 260.0, "planet": 50.0}.get(o["kind"]) or star_size(o["mag"])
    return 0.5 * math.sqrt(area) * DPI / 72.0 + (1.0 if o["kind"] != "star" else 0.0)


def overlaps(a, b):
    """Boxes (x0, y0, x1, y1) that share some area."""
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


# Places tried around a point, in order: right, upper right, above, ... (unit directions).
DIRECTIONS = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]


def label_box(px, py, radius, size, direction, gap):
    """The box of a label of size (w, h) pixels put beside a point in a direction."""
    w, h = size
    dx, dy = direction
    d = radius + gap
    # The box touches the circle of radius d around the point on the side facing it.
    cx = px + dx * (d + w / 2.0) / (math.sqrt(2) if dx and dy else 1.0)
    cy = py + dy * (d + h / 2.0) / (math.sqrt(2) if dx and dy else 1.0)
    return (cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0)


def place_labels(items, obstacles, frame):
    """Places labels without overlaps.  items: dicts with name, x, y (pixels), radius, size
    (w, h) and rank (smaller first: brighter); obstacles: boxes no label may cover (the
    marks, the cardinal letters); frame: the box labels must stay inside.  Each label takes
    the first free place around its point, near before far; a label with no free place is
    dropped (it is the fainter one, the brighter ones having chosen first).  Returns
    (placed, dropped): placed maps a name to its box."""
    placed, dropped, taken = {}, [], []
    for it in sorted(items, key=lambda i: i["rank"]):
        own = it.get("own_obstacle")
        for gap in (2.0, 9.0, 18.0):
            for direction in DIRECTIONS:
                box = label_box(it["x"], it["y"], it["radius"], it["size"], direction, gap)
                if not (frame[0] <= box[0] and box[2] <= frame[2] and frame[1] <= box[1] and box[3] <= frame[3]):
                    continue
                if any(overlaps(box, b) for b in taken):
                    continue
                if any(overlaps(box, b) for i, b in enumerate(obstacles) if i != own):
                    continue
                placed[it["name"]] = box
                taken.append(box)
                break
            if it["name"] in placed:
                break
        else:
            dropped.append(it["name"])
    return placed, dropped


def draw_moon(ax, theta, r, phase, sun):
    """The Moon at (theta, r), lit fraction phase (0 new, 1 full), its lit side toward the Sun;
    drawn in the chart's own axes (under the planets and stars, which stay visible on it),
    sized in inches around its place."""
    fig = ax.figure
    at = fig.dpi_scale_trans + ScaledTranslation(theta, r, ax.transData)
    cx, cy = ax.transData.transform((theta, r))
    sx, sy = ax.transData.transform(sun)
    toward = math.degrees(math.atan2(sy - cy, sx - cx))
    size = MOON_RADIUS_IN
    dark, light = "#383838", "#f4f0d0"
    ax.add_patch(Circle((0, 0), size, color=dark, zorder=2, transform=at))
    ax.add_patch(Wedge((0, 0), size, toward - 90, toward + 90, color=light, zorder=2.1, transform=at))
    # The terminator: half an ellipse, dark over the lit half before the quarter, lit over the
    # dark half after it.
    w = size * abs(1.0 - 2.0 * phase)
    ax.add_patch(Ellipse((0, 0), 2 * w, 2 * size, angle=toward, color=light if phase > 0.5 else dark,
                         zorder=2.2, transform=at))
    ax.add_patch(Circle((0, 0), size, fill=False, color="#909090", lw=0.8, zorder=2.3, transform=at))


def background_star_size(mag):
    """Marker area in points squared of a background star: from a dot at V 6.5 up to the
    foreground's own size at the brightest (star_size)."""
    return min(star_size(mag), max(0.8, 30.0 * 10 ** (-0.28 * (mag + 0.5))))


def star_colour(bv):
    """A star's colour from its B-V (None: white): blue-white through white to orange-red."""
    if bv is None:
        return (1.0, 1.0, 1.0)
    t = min(max((bv + 0.3) / 2.0, 0.0), 1.0)  # -0.3 .. 1.7
    stops = [(0.0, (0.62, 0.72, 1.0)), (0.25, (0.88, 0.92, 1.0)), (0.45, (1.0, 1.0, 0.95)),
             (0.7, (1.0, 0.85, 0.6)), (1.0, (1.0, 0.6, 0.4))]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            w = (t - t0) / (t1 - t0)
            return tuple(a + w * (b - a) for a, b in zip(c0, c1))
    return stops[-1][1]


def sky_polyline(points, closed=False, steps=8):
    """(theta, r) arrays of a polyline of [az, alt] points (None: no place) for the polar axes:
    each segment cut into steps straight pieces on the chart's plane (so that segments near the
    zenith are drawn straight, not as spirals), azimuths unwrapped (so that none goes the long
    way round), NaN below the horizon and at a gap (matplotlib leaves those out)."""
    pts = list(points) + ([points[0]] if closed and points else [])
    xs, ys = [], []
    for a, b in zip(pts, pts[1:]):
        if a is None or b is None:
            xs.append(float("nan"))
            ys.append(float("nan"))
            continue
        (xa, ya), (xb, yb) = [((90.0 - p[1]) * math.sin(math.radians(p[0])),
                               (90.0 - p[1]) * math.cos(math.radians(p[0]))) for p in (a, b)]
        for k in range(steps + 1):
            w = k / steps
            xs.append(xa + w * (xb - xa))
            ys.append(ya + w * (yb - ya))
        xs.append(float("nan"))  # segments join at their shared vertex; the break costs nothing
        ys.append(float("nan"))
    theta, r, prev = [], [], None
    for x, y in zip(xs, ys):
        rr = math.hypot(x, y)
        if math.isnan(rr) or rr > 90.0:
            theta.append(float("nan"))
            r.append(float("nan"))
            prev = None
            continue
        t = math.atan2(x, y)
        if prev is not None:
            t += 2.0 * math.pi * round((prev - t) / (2.0 * math.pi))
        theta.append(t)
        r.append(rr)
        prev = t
    return theta, r


def draw_sky(ax, sky):
    """The background of the chart: the naked-eye stars by magnitude and colour, the
    constellation figures, the ecliptic and the galactic equator (telvac_now's "sky").
    Returns what was drawn, for the layout."""
    drawn = {"stars": 0, "figure_segments": 0, "circles": {}}
    for name, colour, style in (("galactic", "#5a5aa0", ":"), ("ecliptic", "#c0a040", "--")):
        pts = sky.get("circles", {}).get(name)
        if pts:
            theta, r = sky_polyline(pts, closed=True, steps=2)
            ax.plot(theta, r, color=colour, lw=0.8, ls=style, zorder=1)
            drawn["circles"][name] = sum(1 for v in r if not math.isnan(v))
    for line in sky.get("figures", []):
        theta, r = sky_polyline(line)
        ax.plot(theta, r, color="#3a5498", lw=0.6, zorder=1.5)
        drawn["figure_segments"] += sum(1 for a, b in zip(line, line[1:])
                                        if a is not None and b is not None and a[1] >= 0 and b[1] >= 0)
    stars = [s for s in sky.get("stars", []) if s[1] >= 0]
    if stars:
        ax.scatter([math.radians(s[0]) for s in stars], [90.0 - s[1] for s in stars],
                   s=[background_star_size(s[2]) for s in stars], c=[star_colour(s[3]) for s in stars],
                   edgecolors="none", zorder=2)
    drawn["stars"] = len(stars)
    return drawn


def chart(doc, path):
    """Draws the sky chart into path; returns the layout: every mark's pixel place and radius,
    every label's box (pixels, origin at the lower left), the labels dropped."""
    fig = plt.figure(figsize=(8, 8.6), facecolor="#0b1030", dpi=DPI)
    ax = fig.add_axes([0.06, 0.04, 0.88, 0.82], projection="polar", facecolor="#111a48")
    ax.set_theta_zero_location("N")
    ax.set_theta_direction(1)  # looking up at the sky: east to the left of north
    ax.set_rlim(0, 90)
    ax.set_rgrids([30, 60], labels=["60°", "30°"], color="#8090c0", fontsize=7)
    ax.set_thetagrids([0, 90, 180, 270], labels=["N", "E", "S", "W"], color="white", fontsize=13,
                      fontweight="bold")
    ax.grid(color="#405090", lw=0.5)
    ax.spines["polar"].set_color("#a0b0ff")
    ax.spines["polar"].set_linewidth(2.0)  # the horizon
    fig.text(0.5, 0.955, "Sky over %s" % doc["site_label"], color="white", ha="center", fontsize=14)
    when = "%s UTC" % doc["utc"]
    if doc.get("local"):
        when += "  =  %s" % doc["local"]
    fig.text(0.5, 0.925, "%s   (alt-azimuth, zenith at the centre, horizon at the rim)" % when,
             color="#c0c8ff", ha="center", fontsize=9)
    # The objects asked for that are below the horizon, named (the brightest first; the Sun,
    # the Moon, planets and minor bodies before the stars), so that a bare chart says why.
    below = [o for o in doc["objects"] if o["alt"] < 0 and not o.get("hidden") and o["kind"] != "satellite"]
    below.sort(key=lambda o: (o["kind"] == "star", o["mag"] if o.get("mag") is not None else 99.0))
    below_names = [o["name"] for o in below]
    note_top, below_text = 0.915, ""
    if below:
        visible = [o for o in doc["objects"] if o["alt"] >= 0 and not o.get("hidden")]
        head = "Below the horizon: " if visible else "Every object asked for is below the horizon: "
        shown_names, text = [], head
        for n in below_names:
            rest = len(below_names) - len(shown_names) - 1
            more = ", and %d more" % rest if rest else ""
            if len(shown_names) >= 8 or len(text) + len(n) + len(more) > 110:
                break
            shown_names.append(n)
            text = head + ", ".join(shown_names)
        if len(shown_names) < len(below_names):
            text += " and %d more" % (len(below_names) - len(shown_names))
        fig.text(0.5, 0.897, text, color="#e0c080", ha="center", fontsize=8)
        below_text = text
        below_names = shown_names
        note_top = 0.89
    fig.canvas.draw()  # fixes the transforms and the tick labels' boxes
    renderer = fig.canvas.get_renderer()

    sky = draw_sky(ax, doc["sky"]) if doc.get("sky") else None
    sun = next((o for o in doc["objects"] if o["kind"] == "sun"), None)
    shown = [o for o in doc["objects"] if o["alt"] >= 0 and not o.get("hidden")]
    marks, items, obstacles = [], [], []
    for o in shown:
        theta, r = math.radians(o["az"]), 90.0 - o["alt"]
        x, y = (float(v) for v in ax.transData.transform((theta, r)))
        radius = marker_radius_px(o)
        if o["kind"] == "star":
            ax.scatter([theta], [r], s=star_size(o["mag"]), c="white", edgecolors="none", zorder=3)
            colour, text, rank = STAR_LABEL, o["name"], (3, o["mag"])
        elif o["kind"] == "sun":
            ax.scatter([theta], [r], s=260, c="#ffd020", edgecolors="#ff9000", zorder=4)
            colour, text, rank = "#ffd020", "Sun", (0, 0)
        elif o["kind"] == "moon":
            draw_moon(ax, theta, r, o["phase"], (math.radians(sun["az"]), 90.0 - sun["alt"]))
            colour, text, rank = "white", "Moon %d%%" % round(100 * o["phase"]), (1, 0)
        elif o["kind"] == "minor":
            cls, area, filled = minor_symbol(o.get("mag"))
            ax.scatter([theta], [r], s=area, marker="D", c=MINOR_COLOUR if filled else "none",
                       edgecolors=MINOR_COLOUR, linewidths=1.2, zorder=4)
            mag = o.get("mag")
            colour, text, rank = MINOR_COLOUR, o["name"], (2.2, mag if mag is not None else 99.0)
        elif o["kind"] == "satellite":
            ax.scatter([theta], [r], s=star_size(o["mag"]), c=SATELLITE_COLOUR, marker="D", edgecolors="none", zorder=4)
            colour, text, rank = SATELLITE_COLOUR, o["name"], (2.5, o["mag"])
        else:
            colour = PLANET_COLOURS.get(o["name"], "orange")
            ax.scatter([theta], [r], s=50, c=colour, marker="o", edgecolors="black", zorder=4)
            text, rank = o["name"], (2, o["mag"])
        marks.append({"name": o["name"], "kind": o["kind"], "x": x, "y": y, "radius": radius})
        if o["kind"] == "minor":
            marks[-1]["symbol"] = minor_symbol(o.get("mag"))[0]
        obstacles.append((x - radius, y - radius, x + radius, y + radius))
        probe = fig.text(0, 0, text, fontsize=8 if o["kind"] != "star" else 7)
        bb = probe.get_window_extent(renderer)
        probe.remove()
        items.append({"name": o["name"], "text": text, "colour": colour, "x": x, "y": y, "radius": radius,
                      "size": (bb.width + 2.0, bb.height + 2.0), "rank": rank,
                      "fontsize": 8 if o["kind"] != "star" else 7, "own_obstacle": len(obstacles) - 1})
    for t in ax.get_xticklabels() + ax.get_yticklabels():  # N E S W and the altitude circles'
        bb = t.get_window_extent(renderer)
        obstacles.append((bb.x0 - 2.0, bb.y0 - 2.0, bb.x1 + 2.0, bb.y1 + 2.0))
    # Labels stay between the chart's frame and the subtitle.
    ab = ax.get_window_extent(renderer)
    frame = (ab.x0 - 20.0, 2.0, ab.x1 + 20.0, fig.bbox.height * note_top)
    placed, dropped = place_labels(items, obstacles, frame)
    labels = []
    for it in items:
        if it["name"] not in placed:
            continue
        x0, y0, x1, y1 = placed[it["name"]]
        # The text inside its box (one pixel of margin on each side), in figure pixels.
        t = fig.text((x0 + 1.0) / fig.bbox.width, (y0 + 1.0) / fig.bbox.height, it["text"], color=it["colour"],
                     fontsize=it["fontsize"], ha="left", va="bottom", zorder=9)
        bb = t.get_window_extent(renderer)
        labels.append({"name": it["name"], "text": it["text"], "box": [bb.x0, bb.y0, bb.x1, bb.y1]})
    save(fig, path, dpi=DPI, facecolor=fig.get_facecolor())
    plt.close(fig)
    return {"size": [fig.bbox.width, fig.bbox.height], "marks": marks, "labels": labels, "dropped": dropped,
            "sky": sky, "below": below_names, "below_count": len(below), "below_text": below_text}


# Colours of the night plot's tracks, far apart (at least 24 units of CIELAB distance between
# any two) and readable, with their dark edge, on the daylight and the night shading alike.
# The Moon and the planets keep theirs; stars take the others in order.
NIGHT_PLANET_COLOURS = {"Moon": "#ffffff", "Venus": "#ffe119", "Mars": "#ff3b30", "Jupiter": "#ff9f1c",
                        "Saturn": "#c8a46e", "Mercury": "#a0a0a0", "Uranus": "#00e5e5", "Neptune": "#4d7cff"}
NIGHT_COLOURS = ["#3cb44b", "#f032e6", "#bfef45", "#ff9ec7", "#008080", "#b48cff", "#9a6324", "#aaffc3",
                 "#808000", "#00a0ff"]
NIGHT_STYLES = ["-", "--", ":", "-."]
NIGHT_LEAST_DISTANCE = 20.0  # CIELAB units between two curves of one line style
TWILIGHTS = [(-0.8333, 90, "#dce8ff", "day (Sun up)"), (-6, -0.8333, "#a8b8e0", "civil twilight (0 to -6°)"),
             (-12, -6, "#7080b8", "nautical twilight (-6 to -12°)"),
             (-18, -12, "#404c88", "astronomical twilight (-12 to -18°)"), (-90, -18, "#1c2250", "night (below -18°)")]


def lab(colour):
    """CIELAB of an sRGB colour "#rrggbb" (D65)."""
    rgb = [int(colour[i:i + 2], 16) / 255.0 for i in (1, 3, 5)]
    r, g, b = [((c + 0.055) / 1.055) ** 2.4 if c > 0.04045 else c / 12.92 for c in rgb]
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883
    f = [v ** (1.0 / 3.0) if v > 0.008856 else 7.787 * v + 16.0 / 116.0 for v in (x, y, z)]
    return 116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])


def night_styles(names):
    """A (colour, line style) for each curve: the Moon's and the planets' own colours, solid;
    the others the first pair of the palette (colours in order, then the next line style)
    at least NIGHT_LEAST_DISTANCE from every curve already drawn in that style."""
    used, out = [], []
    for name in names:
        if name in NIGHT_PLANET_COLOURS:
            pair = (NIGHT_PLANET_COLOURS[name], "-")
        else:
            pair = next(((c, st) for st in NIGHT_STYLES for c in NIGHT_COLOURS
                         if all(s2 != st or math.dist(lab(c), lab(c2)) >= NIGHT_LEAST_DISTANCE for c2, s2 in used)),
                        None) or (NIGHT_COLOURS[len(out) % len(NIGHT_COLOURS)], NIGHT_STYLES[-1])
        used.append(pair)
        out.append(pair)
    return out


def night(doc, path):
    """Draws the night plot into path; returns its layout: each track's name, colour, style."""
    n = doc["night"]
    fig, ax = plt.subplots(figsize=(10, 6), dpi=DPI)
    t0 = n["start"]
    hours = lambda jd: (jd - t0) * 24.0
    # Twilights: shade each band between the Sun's altitudes 0/-6/-12/-18 degrees.
    sun_t = [hours(t) for t in n["sun"]["t"]]
    sun_a = n["sun"]["alt"]
    for i in range(len(sun_t) - 1):
        a = 0.5 * (sun_a[i] + sun_a[i + 1])
        colour = [c for lo, hi, c, _ in TWILIGHTS if lo <= a < hi][0]
        ax.axvspan(sun_t[i], sun_t[i + 1], color=colour, lw=0)
    # A colour and line style per track (night_styles); a dark edge keeps every colour
    # readable on the light and the dark shading alike.
    tracks = [t for t in n["tracks"] if t["alt"] and max(t["alt"]) > 0.0]  # ever above the horizon
    layout = []
    for track, (colour, style) in zip(tracks, night_styles([t["name"] for t in tracks])):
        lw = 2.6 if track["name"] == "Moon" else 1.8
        ax.plot([hours(t) for t in track["t"]], track["alt"], lw=lw, ls=style, color=colour, label=track["name"],
                path_effects=[patheffects.Stroke(linewidth=lw + 1.6, foreground="#101010"), patheffects.Normal()])
        layout.append({"name": track["name"], "colour": colour, "style": style})
    ax.axhline(0, color="black", lw=1.0)
    ax.set_ylim(-10, 90)
    ax.set_xlim(0, hours(n["end"]))
    ticks = [h for h in range(0, int(hours(n["end"])) + 1)]
    # A label every hour fits up to ten hours beside the legend; a longer night is labelled
    # every other hour (the ticks stay hourly) so that no two labels run together.
    every = 1 if len(ticks) <= 10 else 2

    def labels(texts):
        return [t if i % every == 0 else "" for i, t in enumerate(texts[: len(ticks)])]

    ax.set_xticks(ticks)
    ax.set_xticklabels(labels(n["tick_labels"]), fontsize=8)
    ax.set_xlabel("UTC")
    if n.get("local_tick_labels"):
        top = ax.secondary_xaxis("top")
        top.set_xticks(ticks)
        top.set_xticklabels(labels(n["local_tick_labels"]), fontsize=8)
        top.set_xlabel("local time, %s" % n["zone"], fontsize=9)
    ax.set_ylabel("altitude (degrees)")
    ax.set_title("%s — night of %s (twilights shaded)" % (doc["site_label"], n["label"]))
    # The legend and the key to the shading beside the plot, outside the curves: one column
    # of names, two past a dozen.
    ncol = 1 if len(tracks) <= 12 else 2
    fig.tight_layout(rect=(0.0, 0.0, 0.80 if ncol == 1 else 0.66, 1.0))
    boxes = {}
    if tracks:
        legend = ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0.0, fontsize=8, ncol=ncol,
                           handlelength=3.0, framealpha=1.0)
        ax.add_artist(legend)
        boxes["legend"] = legend
    key = ax.legend(handles=[Patch(facecolor=c, edgecolor="#606060", label=text) for _, _, c, text in TWILIGHTS],
                    loc="lower left", bbox_to_anchor=(1.01, 0.0), borderaxespad=0.0, fontsize=7,
                    title="shading: the Sun's altitude", title_fontsize=7, framealpha=1.0)
    boxes["key"] = key
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    extent = lambda artist: list(artist.get_window_extent(renderer).extents)
    save(fig, path, dpi=DPI)
    plt.close(fig)
    ticks_shown = [extent(t) for t in ax.get_xticklabels() if t.get_text()]
    return {"tracks": layout, "local_axis": bool(n.get("local_tick_labels")), "axes": extent(ax),
            "tick_labels": ticks_shown,
            "size": [fig.bbox.width, fig.bbox.height], "legend": extent(boxes["legend"]) if "legend" in boxes else None,
            "key": extent(key), "key_entries": [t.get_text() for t in key.get_texts()],
            "legend_entries": [t.get_text() for t in boxes["legend"].get_texts()] if "legend" in boxes else []}


def _files_of(argv):
    """{"--chart": name, "--night": name} from the arguments, by position: a name is taken
    as it is, whatever it starts with."""
    files, words = {}, list(argv)
    while words:
        option = words.pop(0)
        if option not in ("--chart", "--night") or not words or option in files:
            raise ChartError("usage: telvac_chart.py [--chart FILE] [--night FILE] < document")
        files[option] = words.pop(0)
    return files


def main(argv=None):
    try:
        files = _files_of(sys.argv[1:] if argv is None else argv)
    except ChartError as e:
        sys.stderr.write("telvac_chart: %s\n" % e)
        return 2
    if plt is None:
        sys.stderr.write("telvac_now: cannot draw: matplotlib does not import (%s); "
                         "it is Debian's python3-matplotlib\n" % IMPORT_ERROR)
        return 1
    try:
        doc = json.load(sys.stdin)
    except ValueError as e:
        sys.stderr.write("telvac_chart: the data on standard input is not JSON (%s)\n" % e)
        return 1
    layout = {}
    try:
        if files.get("--chart") is not None:
            layout["chart"] = chart(doc, files["--chart"])
        if files.get("--night") is not None:
            layout["night"] = night(doc, files["--night"])
    except (ChartError, OSError) as e:
        sys.stderr.write("telvac_now: %s\n" % e)
        return 1
    # For the tests: the layout computed, as JSON, in the file this variable names.
    if os.environ.get("TELVAC_CHART_LAYOUT"):
        with _file_writer()(os.environ["TELVAC_CHART_LAYOUT"], "the layout", text=True) as f:
            json.dump(layout, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
