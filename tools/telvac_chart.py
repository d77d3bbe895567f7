#!/usr/bin/python3
"""Draws telvac_now's pictures with matplotlib: reads one JSON document on standard input
(written by telvac_now) and writes the PNG files it names.

  chart  an alt-azimuth polar plot of the sky: horizon, cardinal points, the Sun, the Moon
         with its phase, the planets, and the stars sized by magnitude
  night  the altitude of the chosen objects from sunset to sunrise, twilights shaded

Not meant to be run by hand; telvac_now --chart FILE.png / --night FILE.png runs it.
"""
import importlib.util
import json
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.patches import Circle, Ellipse, Wedge  # noqa: E402

PLANET_COLOURS = {"Mercury": "#b0a090", "Venus": "#f5e6b0", "Mars": "#e0603a", "Jupiter": "#e8c890",
                  "Saturn": "#d8c070", "Uranus": "#90d8e0", "Neptune": "#6080f0", "Pluto": "#a09080"}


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


def star_size(mag):
    return max(2.0, 60.0 * 10 ** (-0.32 * (mag + 1.5)))


def chart_xy(theta, r):
    """Polar-axes place (azimuth theta, zenith distance r) in the unit square of an overlay:
    north up, east to the left, the horizon on the unit circle."""
    return -r / 90.0 * math.sin(theta), r / 90.0 * math.cos(theta)


def draw_moon(ax, theta, r, phase, sun, size=0.04):
    """The Moon at (theta, r), lit fraction phase (0 new, 1 full), its lit side toward the Sun."""
    sub = ax.figure.add_axes(ax.get_position(), frameon=False)
    sub.set_xlim(-1, 1)
    sub.set_ylim(-1, 1)
    sub.set_aspect("equal")
    sub.axis("off")
    cx, cy = chart_xy(theta, r)
    sx, sy = chart_xy(*sun)
    toward = math.degrees(math.atan2(sy - cy, sx - cx))
    dark, light = "#383838", "#f4f0d0"
    sub.add_patch(Circle((cx, cy), size, color=dark, zorder=5))
    sub.add_patch(Wedge((cx, cy), size, toward - 90, toward + 90, color=light, zorder=6))
    # The terminator: half an ellipse, dark over the lit half before the quarter, lit over the
    # dark half after it.
    w = size * abs(1.0 - 2.0 * phase)
    sub.add_patch(Ellipse((cx, cy), 2 * w, 2 * size, angle=toward, color=light if phase > 0.5 else dark,
                          zorder=7))
    sub.add_patch(Circle((cx, cy), size, fill=False, color="#909090", lw=0.8, zorder=8))
    sub.text(cx + size * 1.4, cy - size * 0.3, "Moon %d%%" % round(100 * phase), color="white",
             fontsize=8, zorder=8)


def chart(doc, path):
    fig = plt.figure(figsize=(8, 8.6), facecolor="#0b1030")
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
    moon = None
    for o in doc["objects"]:
        if o["alt"] < 0 or o.get("hidden"):
            continue
        theta, r = math.radians(o["az"]), 90.0 - o["alt"]
        if o["kind"] == "star":
            ax.scatter([theta], [r], s=star_size(o["mag"]), c="white", edgecolors="none", zorder=3)
            if o["mag"] < 1.6:
                ax.annotate(o["name"], (theta, r), xytext=(4, 3), textcoords="offset points",
                            color="#c0c8ff", fontsize=7)
        elif o["kind"] == "sun":
            ax.scatter([theta], [r], s=260, c="#ffd020", edgecolors="#ff9000", zorder=4)
            ax.annotate("Sun", (theta, r), xytext=(8, 6), textcoords="offset points", color="#ffd020")
        elif o["kind"] == "moon":
            moon = (theta, r, o["phase"])
        else:
            ax.scatter([theta], [r], s=50, c=PLANET_COLOURS.get(o["name"], "orange"), marker="o",
                       edgecolors="black", zorder=4)
            ax.annotate(o["name"], (theta, r), xytext=(5, -9), textcoords="offset points",
                        color=PLANET_COLOURS.get(o["name"], "orange"), fontsize=8)
    fig.text(0.5, 0.955, "Sky over %s" % doc["site_label"], color="white", ha="center", fontsize=14)
    fig.text(0.5, 0.925, "%s UTC   (alt-azimuth, zenith at the centre, horizon at the rim)" % doc["utc"],
             color="#c0c8ff", ha="center", fontsize=9)
    if moon is not None:
        # Drawn last so that its own axes lie on top of the polar axes.
        sun = [o for o in doc["objects"] if o["kind"] == "sun"][0]
        draw_moon(ax, moon[0], moon[1], moon[2], (math.radians(sun["az"]), 90.0 - sun["alt"]))
    save(fig, path, dpi=100, facecolor=fig.get_facecolor())
    plt.close(fig)


def night(doc, path):
    n = doc["night"]
    fig, ax = plt.subplots(figsize=(10, 6))
    t0 = n["start"]
    hours = lambda jd: (jd - t0) * 24.0
    # Twilights: shade each band between the Sun's altitudes 0/-6/-12/-18 degrees.
    sun_t = [hours(t) for t in n["sun"]["t"]]
    sun_a = n["sun"]["alt"]
    bands = [(-0.8333, 90, "#dce8ff"), (-6, -0.8333, "#a8b8e0"), (-12, -6, "#7080b8"),
             (-18, -12, "#404c88"), (-90, -18, "#1c2250")]
    for i in range(len(sun_t) - 1):
        a = 0.5 * (sun_a[i] + sun_a[i + 1])
        colour = [c for lo, hi, c in bands if lo <= a < hi][0]
        ax.axvspan(sun_t[i], sun_t[i + 1], color=colour, lw=0)
    styles = ["-", "--", ":", "-."]
    colours = plt.get_cmap("tab10").colors
    # Objects that stay below the horizon all night are left out.
    for i, track in enumerate(t for t in n["tracks"] if t["alt"] and max(t["alt"]) > 0.0):
        ax.plot([hours(t) for t in track["t"]], track["alt"], lw=2.6 if track["name"] == "Moon" else 1.5,
                ls=styles[(i // len(colours)) % len(styles)], color=colours[i % len(colours)],
                label=track["name"])
    ax.axhline(0, color="black", lw=1.0)
    ax.set_ylim(-10, 90)
    ax.set_xlim(0, hours(n["end"]))
    ticks = [h for h in range(0, int(hours(n["end"])) + 1)]
    ax.set_xticks(ticks)
    ax.set_xticklabels(n["tick_labels"][: len(ticks)], fontsize=8)
    ax.set_xlabel("UTC")
    ax.set_ylabel("altitude (degrees)")
    ax.set_title("%s — night of %s (twilights shaded)" % (doc["site_label"], n["label"]))
    ax.legend(loc="upper right", fontsize=8, ncol=2, framealpha=0.85)
    fig.tight_layout()
    save(fig, path, dpi=100)
    plt.close(fig)


def main():
    doc = json.load(sys.stdin)
    try:
        if doc.get("chart"):
            chart(doc, doc["chart"])
        if doc.get("night_file"):
            night(doc, doc["night_file"])
    except OSError as exc:
        print("telvac_chart.py: %s" % exc, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
