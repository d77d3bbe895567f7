// The page of telvac_now --serve: draws the sky of the site from the server's JSON (/api/sky)
// in the projection of telvac_now's chart (alt-azimuth, zenith at the centre, the horizon the
// rim, north up and east to the left, as one looks up; the distance from the centre linear in
// the zenith distance), with a time control over the night and the details of a clicked object.
// Every place drawn is the library's: the page converts no coordinates but this projection.
// What it drew is kept in window.telvacSky (the objects' places and marks, the number of
// draws), for the tests.
"use strict";

(function () {
  const SIZE = 800, CX = 400, CY = 400, R = 370;  // the chart's box and horizon, SVG units
  const UNIX_EPOCH_JD = 2440587.5;
  const STEP_MINUTES = 5;      // play: one step of the slider
  const PLAY_INTERVAL_MS = 400;
  const SVG = "http://www.w3.org/2000/svg";
  const PLANET_COLOURS = {Mercury: "#c8b8a8", Venus: "#fff0b0", Mars: "#ff6a40", Jupiter: "#f0c878",
                          Saturn: "#e0d060", Uranus: "#80f0e8", Neptune: "#80a0ff", Pluto: "#c0a090"};

  const chart = document.getElementById("chart");
  const slider = document.getElementById("slider");
  const playButton = document.getElementById("play");
  const status = document.getElementById("status");
  const state = {night: null, jd: null, sky: null, selected: null, pending: null, busy: false, timer: null};
  const shown = {ready: false, draws: 0, jd: null, utc: null, objects: [], project, unproject};
  window.telvacSky = shown;

  // The chart's projection: [x, y] in SVG units of an altitude and azimuth (degrees).
  function project(alt, az) {
    const r = (90 - alt) / 90 * R, a = az * Math.PI / 180;
    return [CX - r * Math.sin(a), CY - r * Math.cos(a)];
  }
  // Its inverse: [alt, az] of a point of the chart.
  function unproject(x, y) {
    const dx = CX - x, dy = CY - y;
    const az = (Math.atan2(dx, dy) * 180 / Math.PI + 360) % 360;
    return [90 - Math.hypot(dx, dy) / R * 90, az];
  }

  function isoOf(jd) {
    return new Date(Math.round((jd - UNIX_EPOCH_JD) * 86400) * 1000).toISOString().replace(".000Z", "Z");
  }

  async function getJSON(url) {
    const r = await fetch(url);
    const body = await r.json();
    if (!r.ok) throw new Error(body.error ? body.error.message : r.status + " " + r.statusText);
    return body;
  }

  function el(name, attrs, parent) {
    const e = document.createElementNS(SVG, name);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    if (parent) parent.appendChild(e);
    return e;
  }

  function starRadius(mag) {
    return Math.max(0.6, Math.min(4.5, 2.6 - 0.38 * mag));
  }
  function starColour(bv) {
    if (bv === null || bv === undefined) return "#ffffff";
    const t = Math.min(Math.max((bv + 0.3) / 2.0, 0), 1);
    const stops = [[0, [158, 184, 255]], [0.25, [224, 235, 255]], [0.45, [255, 255, 242]], [0.7, [255, 217, 153]], [1, [255, 153, 102]]];
    for (let i = 1; i < stops.length; ++i) {
      if (t <= stops[i][0]) {
        const [t0, c0] = stops[i - 1], [t1, c1] = stops[i], w = (t - t0) / (t1 - t0);
        return "rgb(" + c0.map((c, k) => Math.round(c + w * (c1[k] - c))).join(",") + ")";
      }
    }
    return "rgb(255,153,102)";
  }

  // A polyline of [az, alt] points (null: no place) as SVG path data: straight pieces on the
  // chart's plane, cut at the horizon.
  function pathOf(points, closed) {
    const pts = closed && points.length ? points.concat([points[0]]) : points;
    let d = "", open = false;
    for (let i = 1; i < pts.length; ++i) {
      const a = pts[i - 1], b = pts[i];
      if (!a || !b || (a[1] < 0 && b[1] < 0)) { open = false; continue; }
      let pa = a, pb = b;
      if (a[1] < 0 || b[1] < 0) {
        // The piece up to the horizon, on the straight line of the plane.
        const [xa, ya] = project(a[1], a[0]), [xb, yb] = project(b[1], b[0]);
        const ra = Math.hypot(xa - CX, ya - CY), rb = Math.hypot(xb - CX, yb - CY);
        const w = (R - ra) / (rb - ra);
        const x = xa + w * (xb - xa), y = ya + w * (yb - ya);
        const [alt, az] = unproject(x, y);
        if (a[1] < 0) { pa = [az, alt]; open = false; } else { pb = [az, alt]; }
      }
      const [x0, y0] = project(pa[1], pa[0]), [x1, y1] = project(pb[1], pb[0]);
      if (!open) d += "M" + x0.toFixed(2) + " " + y0.toFixed(2);
      d += "L" + x1.toFixed(2) + " " + y1.toFixed(2);
      open = b[1] >= 0;
    }
    return d;
  }

  function drawFrame(g) {
    el("circle", {cx: CX, cy: CY, r: R, class: "horizon"}, g);
    for (const alt of [30, 60]) el("circle", {cx: CX, cy: CY, r: (90 - alt) / 90 * R, class: "grid"}, g);
    for (const [text, az] of [["N", 0], ["E", 90], ["S", 180], ["W", 270]]) {
      const [x, y] = project(-3.5, az);
      const t = el("text", {x: x.toFixed(1), y: y.toFixed(1), class: "cardinal"}, g);
      t.textContent = text;
    }
  }

  function drawBackground(g, sky) {
    if (!sky) return;
    for (const line of sky.figures || []) el("path", {d: pathOf(line, false), class: "figure"}, g);
    for (const name in sky.circles || {}) el("path", {d: pathOf(sky.circles[name], true), class: "circle-" + name}, g);
    for (const [az, alt, mag, bv] of sky.stars || []) {
      const [x, y] = project(alt, az);
      el("circle", {cx: x.toFixed(2), cy: y.toFixed(2), r: starRadius(mag).toFixed(2), fill: starColour(bv), class: "bg-star"}, g);
    }
  }

  // An object's mark: size by kind and magnitude.
  function mark(o, sun) {
    const [x, y] = project(o.alt, o.az);
    const g = el("g", {class: "object", "data-name": o.name, "data-kind": o.kind, "data-alt": o.alt, "data-az": o.az,
                       tabindex: 0});
    let r;
    if (o.kind === "sun") {
      r = 10;
      el("circle", {cx: x, cy: y, r, fill: "#ffd020", stroke: "#ff9000"}, g);
    } else if (o.kind === "moon") {
      r = 9;
      el("circle", {cx: x, cy: y, r, fill: "#383838", stroke: "#909090"}, g);
      // The lit part, toward the Sun: the limb's half on the Sun's side, closed by the
      // terminator, half an ellipse of half-width r |2k - 1| (k the lit fraction).
      const k = o.phase === undefined ? 1 : o.phase;
      let toward = 0;
      if (sun && sun.alt !== undefined) {
        const [sx, sy] = project(sun.alt, sun.az);
        toward = Math.atan2(sy - y, sx - x) * 180 / Math.PI;
      }
      const w = Math.abs(2 * k - 1) * r;
      el("path", {d: `M0 ${-r}A${r} ${r} 0 0 1 0 ${r}A${w.toFixed(3)} ${r} 0 0 ${k > 0.5 ? 1 : 0} 0 ${-r}Z`,
                  fill: "#f4f0d0", transform: `translate(${x} ${y}) rotate(${toward.toFixed(2)})`}, g);
    } else if (o.kind === "planet") {
      r = o.mag < 1 ? 6 : o.mag < 6 ? 4.5 : 3;
      el("circle", {cx: x, cy: y, r, fill: PLANET_COLOURS[o.name] || "#ffffff", stroke: "#000"}, g);
    } else if (o.kind === "satellite") {
      r = 4;
      el("rect", {x: x - r, y: y - r, width: 2 * r, height: 2 * r, fill: "#60e0ff", transform: `rotate(45 ${x} ${y})`}, g);
    } else if (o.kind === "minor") {
      // Brighter than 10th magnitude larger; an open mark for the faint ones.
      const m = o.mag === null ? 15 : o.mag;
      r = Math.max(2.5, Math.min(5, 6 - 0.3 * m));
      el("circle", {cx: x, cy: y, r, fill: m < 10 ? "#a0ffa0" : "none", stroke: "#a0ffa0", "stroke-width": 1.2}, g);
    } else {
      r = starRadius(o.mag) + 0.8;
      el("circle", {cx: x, cy: y, r, fill: "#ffffff"}, g);
    }
    g.setAttribute("data-x", x.toFixed(3));
    g.setAttribute("data-y", y.toFixed(3));
    return {g, x, y, r};
  }

  // Labels beside their marks, at the first of eight places inside the chart that overlaps no
  // label drawn yet and no other object's mark; a label with no such place is left out.
  function placeLabel(g, taken, marks, text, x, y, r) {
    const w = 6.6 * text.length + 2, h = 13;
    const places = [[1, 0], [1, -1], [0, -1], [-1, -1], [-1, 0], [-1, 1], [0, 1], [1, 1]];
    for (const [dx, dy] of places) {
      const bx = dx > 0 ? x + r + 3 : dx < 0 ? x - r - 3 - w : x - w / 2;
      const by = dy < 0 ? y - r - 2 - h : dy > 0 ? y + r + 2 : y - h / 2;
      const box = [bx, by, bx + w, by + h];
      const hits = b => box[0] < b[2] && b[0] < box[2] && box[1] < b[3] && b[1] < box[3];
      if (box[0] < 0 || box[1] < 0 || box[2] > SIZE || box[3] > SIZE || taken.some(hits)) continue;
      if (marks.some(m => (m.x !== x || m.y !== y) && hits([m.x - m.r, m.y - m.r, m.x + m.r, m.y + m.r]))) continue;
      taken.push(box);
      const t = el("text", {x: bx.toFixed(1), y: (by + h - 3).toFixed(1), class: "label"}, g);
      t.textContent = text;
      return;
    }
  }

  function draw() {
    const sky = state.sky;
    chart.textContent = "";
    chart.setAttribute("viewBox", `0 0 ${SIZE} ${SIZE}`);
    const frame = el("g", {}, chart), back = el("g", {class: "background"}, chart);
    const tracks = el("g", {}, chart), marks = el("g", {}, chart), labels = el("g", {}, chart);
    drawFrame(frame);
    drawBackground(back, sky.sky);
    const sun = sky.objects.find(o => o.kind === "sun") || sky.sun;
    const all = sky.objects.concat(sky.satellites);
    const up = all.filter(o => o.alt !== undefined && o.alt >= 0);
    // Fainter first, so that the bright ones are drawn on top and labelled first.
    const order = up.slice().sort((a, b) => (b.mag === undefined || b.mag === null ? 1 : b.mag) - (a.mag === undefined || a.mag === null ? 1 : a.mag));
    const drawn = [], taken = [];
    for (const o of order) {
      const m = mark(o, sun);
      marks.appendChild(m.g);
      m.g.addEventListener("click", () => select(o.name));
      m.g.addEventListener("keydown", e => { if (e.key === "Enter") select(o.name); });
      if (o.name === state.selected) el("circle", {cx: m.x, cy: m.y, r: m.r + 4, class: "selection"}, m.g);
      drawn.push({name: o.name, kind: o.kind, alt: o.alt, az: o.az, x: m.x, y: m.y, r: m.r});
    }
    for (const d of drawn.slice().reverse()) {
      if (d.kind !== "star" || d.r > 2.5) placeLabel(labels, taken, drawn, d.name, d.x, d.y, d.r);
    }
    if (state.track) el("path", {d: pathOf(state.track.map(p => p[1] === null ? null : [p[2], p[1]]), false), class: "track"}, tracks);
    const below = all.filter(o => o.alt !== undefined && o.alt < 0).map(o => o.name);
    const failed = all.filter(o => o.failed).map(o => o.name + " (" + o.failed + ")");
    document.getElementById("below").textContent =
      (below.length ? "Below the horizon: " + below.join(", ") + "." : "Every object is above the horizon.") +
      (failed.length ? " Not placed: " + failed.join("; ") + "." : "");
    const t = sky.time;
    document.getElementById("clock").textContent = t.utc.replace("T", " ").replace("Z", " UTC") + (t.local ? " = " + t.local : "");
    shown.jd = t.jd;
    shown.utc = t.utc;
    shown.objects = drawn;
    shown.draws += 1;
    shown.ready = true;
  }

  // Fetches the sky at jd and draws it; while a request is out, only the latest instant asked
  // for waits for it.
  async function showAt(jd) {
    state.jd = jd;
    if (state.busy) { state.pending = jd; return; }
    state.busy = true;
    try {
      state.sky = await getJSON("/api/sky?t=" + encodeURIComponent(isoOf(jd)));
      document.getElementById("site").textContent = state.sky.site.label;
      draw();
      status.textContent = "";
      if (state.selected) await showInfo(state.selected);
    } catch (e) {
      status.textContent = "The sky could not be fetched: " + e.message;
    } finally {
      state.busy = false;
    }
    if (state.pending !== null) {
      const next = state.pending;
      state.pending = null;
      await showAt(next);
    }
  }

  function sliderJD() {
    const n = state.night;
    return n.start.jd + (n.end.jd - n.start.jd) * Number(slider.value) / Number(slider.max);
  }
  function setSlider(jd) {
    const n = state.night, w = (jd - n.start.jd) / (n.end.jd - n.start.jd);
    slider.value = String(Math.round(Math.min(Math.max(w, 0), 1) * Number(slider.max)));
  }

  async function loadNight(t) {
    state.night = await getJSON("/api/night" + (t ? "?t=" + t : ""));
    const n = state.night;
    const text = x => x.utc.slice(11, 16) + " UTC" + (x.local ? " (" + x.local.slice(11, 16) + ")" : "");
    document.getElementById("night").textContent = "Night of " + n.label + ": " + text(n.start) + " to " + text(n.end) +
      (n.sunset ? "; sunset " + text(n.sunset) + ", sunrise " + text(n.sunrise) : "");
    return n;
  }

  function row(table, name, value) {
    const tr = document.createElement("tr");
    const a = document.createElement("td"), b = document.createElement("td");
    a.textContent = name;
    b.textContent = value;
    tr.append(a, b);
    table.appendChild(tr);
  }

  async function showInfo(name) {
    const o = await getJSON("/api/object?name=" + encodeURIComponent(name) + "&t=" + isoOf(state.jd));
    const info = document.getElementById("info");
    info.textContent = "";
    const h = document.createElement("h2");
    h.textContent = o.name;
    const table = document.createElement("table");
    info.append(h, table);
    row(table, "kind", o.kind);
    if (o.failed) { row(table, "place", o.failed); return; }
    row(table, "altitude", o.alt.toFixed(3) + "°");
    row(table, "azimuth", o.az.toFixed(3) + "°");
    if (o.ra_text) row(table, "RA, Dec", o.ra_text + " " + o.dec_text + " (topocentric)");
    if (o.constellation) row(table, "constellation", o.constellation);
    if (o.mag !== undefined) row(table, "magnitude", o.mag === null ? "unknown" : o.mag.toFixed(1));
    if (o.phase !== undefined) row(table, "illuminated", (100 * o.phase).toFixed(0) + "%");
    if (o.distance_au !== undefined) row(table, "distance", o.distance_au.toFixed(6) + " AU");
    if (o.range_km !== undefined) row(table, "range", o.range_km.toFixed(0) + " km");
    if (o.up) row(table, "within " + (24 * o.window_days).toFixed(0) + " h", o.up);
    for (const e of o.events) {
      row(table, e.kind, e.utc.replace("T", " ").replace("Z", " UTC") + (e.local ? " = " + e.local : "") +
        (e.alt !== undefined ? ", alt " + e.alt.toFixed(1) + "°, az " + e.az.toFixed(0) + "°" : ""));
    }
    if (!o.events.length && !o.up) row(table, "events", "none within " + (24 * o.window_days).toFixed(0) + " h");
  }

  async function select(name) {
    state.selected = name;
    try {
      const n = state.night;
      const track = await getJSON("/api/track?name=" + encodeURIComponent(name) + "&from=" + isoOf(n.start.jd) +
                                  "&to=" + isoOf(n.end.jd) + "&step=10");
      state.track = track.points;
      draw();
      await showInfo(name);
    } catch (e) {
      status.textContent = "No details of " + name + ": " + e.message;
    }
  }

  function stop() {
    if (state.timer) clearInterval(state.timer);
    state.timer = null;
    playButton.textContent = "Play";
  }

  slider.addEventListener("input", () => { stop(); showAt(sliderJD()); });
  document.getElementById("now").addEventListener("click", async () => {
    stop();
    const n = await loadNight("now");
    setSlider(n.time.jd);
    await showAt(n.time.jd);
  });
  playButton.addEventListener("click", () => {
    if (state.timer) { stop(); return; }
    playButton.textContent = "Pause";
    state.timer = setInterval(() => {
      const next = Number(slider.value) + Math.max(1, Math.round(Number(slider.max) * STEP_MINUTES / 1440 /
                                                                (state.night.end.jd - state.night.start.jd)));
      if (next > Number(slider.max)) { stop(); return; }
      slider.value = String(next);
      showAt(sliderJD());
    }, PLAY_INTERVAL_MS);
  });

  (async function start() {
    try {
      const n = await loadNight("");
      setSlider(n.time.jd);
      await showAt(n.time.jd);
    } catch (e) {
      status.textContent = "The sky could not be fetched: " + e.message;
    }
  })();
})();
