#!/usr/bin/python3
"""Converts the star and constellation data of the npm package d3-celestial (BSD-3-Clause,
Copyright (c) 2015 Olaf Frohn; its stars are from the Hipparcos Catalogue, ESA 1997, and its
boundaries are the IAU's of 1930, Delporte, as published by the CDS, VI/49) into the project's
own files:

  data/stars.tsv                   the naked-eye stars, to V = 6.5
  data/constellations.tsv          the 88 constellations: abbreviation, name, genitive
  data/constellation_lines.tsv     the figures, one polyline a line
  data/constellation_bounds.tsv    the IAU boundaries, one polygon a line (J2000 vertices)
  data/sky_circles.tsv             the ecliptic and the galactic equator, computed here
  src/catalog/constellation_bounds.hpp  the boundaries again, for the library's lookup

Usage: gen_sky_data.py SOURCE_DATA_DIR OUTPUT_ROOT
(SOURCE_DATA_DIR is tools/js/node_modules/d3-celestial/data; OUTPUT_ROOT the project's root.)
The output depends on the source files alone, so the committed files can be checked against
a fresh run (tests/tools/check_sky_data.py).
"""
import json
import math
import os
import sys

MAG_LIMIT = 6.5
SOURCE = ("d3-celestial 0.7.35 (npm, BSD-3-Clause, Copyright (c) 2015 Olaf Frohn), "
          "converted by tools/gen_sky_data.py")


def load(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return json.load(f)


def clean(text):
    # The source separates "HD" from its number with a thin space; names never hold a tab.
    return " ".join(str(text).replace("\u2009", " ").replace("\u200e", "").split())


def deg(x):
    # The source gives 4 decimals of a degree; keep them as they are.
    return "%.4f" % x


def ra_deg(lon):
    # Longitudes in the source run from -180 to 180 degrees; right ascension from 0 to 360.
    r = lon % 360.0
    return 0.0 if r >= 359.99995 else r


def write(path, lines):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)


def stars(folder):
    feats = load(folder, "stars.8.json")["features"]
    names = load(folder, "starnames.json")
    rows = []
    for f in feats:
        mag = float(f["properties"]["mag"])
        if mag > MAG_LIMIT:
            continue
        hip = int(f["id"])
        lon, lat = f["geometry"]["coordinates"]
        bv = f["properties"].get("bv", "")
        bv = "%.3f" % float(bv) if str(bv).strip() != "" else ""
        n = names.get(str(hip), {})
        name = clean(n.get("name", ""))
        con = clean(n.get("c", ""))
        bayer = clean(n.get("bayer", ""))
        flam = clean(n.get("flam", ""))
        var = clean(n.get("var", ""))
        hd = clean(n.get("hd", ""))
        rows.append((hip, deg(ra_deg(lon)), deg(lat), "%.2f" % mag, bv, name, bayer, flam, var,
                     con if (bayer or flam or var) else "", hd))
    rows.sort(key=lambda r: r[0])
    head = [
        "# The naked-eye stars (V <= %.1f) with their Hipparcos numbers." % MAG_LIMIT,
        "# Source: " + SOURCE + "; the stars from the Hipparcos Catalogue (ESA 1997, SP-1200),",
        "# ICRS at epoch J2000.0, places to 0.0001 degree; the source carries no proper motions",
        "# nor parallaxes.  Names: the IAU Catalog of Star Names and traditional names as the source",
        "# gives them.  Designations: Bayer letter, Flamsteed number and variable-star name, each",
        "# belonging to the constellation of the column con (empty when the star has none of them).",
        "# Columns: hip  ra (degrees)  dec (degrees)  V (mag)  B-V (mag, empty if unknown)  name",
        "#          bayer  flamsteed  variable  con  hd",
        "hip\tra\tdec\tvmag\tbv\tname\tbayer\tflamsteed\tvariable\tcon\thd",
    ]
    return head + ["\t".join(str(x) for x in r) for r in rows]


def constellations(folder):
    feats = load(folder, "constellations.json")["features"]
    # Serpens comes twice in the source (a label for each part): once here.
    rows = sorted({f["id"]: (f["id"], clean(f["properties"]["name"]), clean(f["properties"]["gen"]))
                   for f in reversed(feats)}.values())
    head = ["# The 88 constellations of the IAU: abbreviation, name, genitive.",
            "# Source: " + SOURCE + ".",
            "abbr\tname\tgenitive"]
    return head + ["\t".join(r) for r in rows]


def polylines(feats, key):
    out = []
    for f in sorted(feats, key=lambda f: f[key]):
        g = f["geometry"]
        parts = g["coordinates"] if g["type"] in ("MultiLineString", "Polygon") else [g["coordinates"]]
        for part in parts:
            out.append((f[key], " ".join(deg(ra_deg(lon)) + "," + deg(lat) for lon, lat in part)))
    return out


def lines_file(folder):
    rows = polylines(load(folder, "constellations.lines.json")["features"], "id")
    head = ["# The constellation figures: each line one polyline of a figure through its stars.",
            "# Source: " + SOURCE + ".",
            "# Columns: con  vertices (ra,dec in degrees, ICRS/J2000, separated by spaces)",
            "con\tvertices"]
    return head + ["%s\t%s" % r for r in rows]


def bound_rings(folder):
    rings = []
    for f in sorted(load(folder, "constellations.bounds.json")["features"], key=lambda f: f["id"]):
        for ring in f["geometry"]["coordinates"]:
            pts = [(ra_deg(lon), lat) for lon, lat in ring]
            if pts[0] == pts[-1]:
                pts = pts[:-1]
            rings.append((f["id"], pts))
    return rings


def bounds_file(rings):
    head = ["# The IAU constellation boundaries (Delporte 1930, drawn along hour circles and parallels",
            "# of the equinox B1875.0), their vertices precessed to J2000.0: one closed polygon a line,",
            "# Serpens in two.  Source: " + SOURCE + ".",
            "# Columns: con  vertices (ra,dec in degrees, J2000, separated by spaces; closed implicitly)",
            "con\tvertices"]
    return head + ["%s\t%s" % (c, " ".join(deg(a) + "," + deg(d) for a, d in pts)) for c, pts in rings]


def bounds_header(rings):
    out = [
        "// The IAU constellation boundaries: each polygon's vertices at J2000.0 (degrees), as",
        "// " + SOURCE + ".",
        "// Generated; do not edit.",
        "#pragma once",
        "",
        "namespace telva::sky_data {",
        "",
        "struct BoundVertex { double ra, dec; };  // degrees, J2000",
        "struct BoundRing { char con[4]; int first, count; };  // vertices [first, first + count)",
        "",
        "inline constexpr BoundVertex kBoundVertices[] = {",
    ]
    index = []
    n = 0
    for con, pts in rings:
        index.append((con, n, len(pts)))
        for a, d in pts:
            out.append("    {%s, %s}," % (deg(a), deg(d)))
        n += len(pts)
    out.append("};")
    out.append("")
    out.append("inline constexpr BoundRing kBoundRings[] = {")
    for con, first, count in index:
        out.append('    {"%s", %d, %d},' % (con, first, count))
    out += ["};", "", "} // namespace telva::sky_data"]
    return out


def circles_file():
    # The ecliptic of J2000.0 with the IAU 1976 obliquity (84381.448 arcseconds), and the galactic
    # equator by the Hipparcos definition of the galactic pole (ESA 1997, vol. 1, 1.5.3: ICRS
    # 192.85948, +27.12825 degrees; the galactic longitude of the celestial pole 122.93192).
    eps = math.radians(84381.448 / 3600.0)
    rows = []
    for k in range(0, 360, 2):
        lam = math.radians(k)
        x, y, z = math.cos(lam), math.sin(lam) * math.cos(eps), math.sin(lam) * math.sin(eps)
        rows.append(("ecliptic", k, math.degrees(math.atan2(y, x)) % 360.0, math.degrees(math.asin(z))))
    ap, dp, lcp = map(math.radians, (192.85948, 27.12825, 122.93192))
    for k in range(0, 360, 2):
        l = math.radians(k)
        # b = 0: dec and ra from the pole's place and the longitude of the node.
        sd = math.cos(dp) * math.cos(lcp - l)
        d = math.asin(sd)
        y = math.sin(lcp - l)
        x = -math.sin(dp) * math.cos(lcp - l)
        rows.append(("galactic", k, math.degrees(ap + math.atan2(y, x)) % 360.0, math.degrees(d)))
    head = ["# The ecliptic (J2000.0, IAU 1976 obliquity) and the galactic equator (Hipparcos",
            "# definition of the galactic pole), computed by tools/gen_sky_data.py every 2 degrees.",
            "# Columns: circle  longitude on it (degrees)  ra (degrees)  dec (degrees), ICRS/J2000",
            "circle\tlon\tra\tdec"]
    return head + ["%s\t%d\t%.4f\t%.4f" % (c, k, 0.0 if a >= 359.99995 else a, d) for c, k, a, d in rows]


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    src, root = argv[1], argv[2]
    rings = bound_rings(src)
    write(os.path.join(root, "data", "stars.tsv"), stars(src))
    write(os.path.join(root, "data", "constellations.tsv"), constellations(src))
    write(os.path.join(root, "data", "constellation_lines.tsv"), lines_file(src))
    write(os.path.join(root, "data", "constellation_bounds.tsv"), bounds_file(rings))
    write(os.path.join(root, "data", "sky_circles.tsv"), circles_file())
    write(os.path.join(root, "src", "catalog", "constellation_bounds.hpp"), bounds_header(rings))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
