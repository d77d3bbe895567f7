// telvac_now --serve's page in headless Chromium (Debian's chromium, driven by playwright-core
// from tools/js):
//   - the page loads with no console error, no failed request and no request to another origin;
//   - every object above the horizon is drawn, none below, each mark's centre (read from the
//     DOM, inverted through the chart's projection) within 0.1 degree of the library's
//     altitude and azimuth (telva, serve_reference.py), at the first instant, after the slider
//     moved and after a few steps of play;
//   - the time control moves them; "Now" goes to the present;
//   - a click on an object shows its places, magnitude and rise, transit and set, and its track;
//   - a screenshot (WORKDIR/serve.png; with --screenshot PATH, also there).
// Skipped (status 77, saying so) only when no chromium is installed.
//
//   node check_telvac_now_serve_page.mjs build/tools/telvac_now BUILD_DIR WORKDIR [--screenshot PATH]
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const [exe, buildDir, work] = process.argv.slice(2, 5);
const shotArg = process.argv.indexOf("--screenshot");
const extraShot = shotArg > 0 ? process.argv[shotArg + 1] : null;
const here = path.dirname(fileURLToPath(import.meta.url));
fs.mkdirSync(work, { recursive: true });
const failures = [];

// The browser: TELVAC_CHROMIUM, else chromium on PATH.
function findChromium() {
  if (process.env.TELVAC_CHROMIUM) return process.env.TELVAC_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  return null;
}
const browserPath = findChromium();
if (!browserPath) {
  console.log("SKIPPED: no chromium on PATH (Debian's package chromium, which scripts/setup.sh installs)");
  process.exit(77);
}
const require = createRequire(path.join(here, "..", "..", "tools", "js", "package.json"));
let chromium;
try {
  ({ chromium } = require("playwright-core"));
} catch (e) {
  console.log("FAIL: playwright-core is not installed in tools/js (npm ci there, as scripts/setup.sh does): " + e.message);
  process.exit(1);
}

function checksum(line) {
  let s = 0;
  for (const c of line.slice(0, 68)) s += c >= "0" && c <= "9" ? Number(c) : c === "-" ? 1 : 0;
  return line.slice(0, 68) + String(s % 10);
}
const tle = path.join(work, "satellites.tle");
fs.writeFileSync(tle, "ISS (ZARYA)\n" +
  checksum("1 25544U 98067A   26364.50000000  .00016717  00000-0  10270-3 0  900") + "\n" +
  checksum("2 25544  51.6400 208.9163 0006317  69.9862 290.2136 15.49560532 1234") + "\n");

const SITE = "45,10,300", START = "2026-12-31T02:00:00Z";  // the Moon, Venus, Mars and Jupiter up
let horizon = null;  // the chart's horizon circle as drawn: {cx, cy, r} in SVG units

// Altitude and azimuth of a point of the chart: zenith at the centre of the horizon circle,
// the distance from it linear in the zenith distance, north up, east left.
function unproject(x, y) {
  const dx = horizon.cx - x, dy = horizon.cy - y;
  return [90 - Math.hypot(dx, dy) / horizon.r * 90, ((Math.atan2(dx, dy) * 180) / Math.PI + 360) % 360];
}

function reference(instants, names) {
  const p = spawnSync("/usr/bin/python3", [path.join(here, "serve_reference.py"), buildDir, SITE, instants.join(","),
    names.join(","), tle], { encoding: "utf8" });
  if (p.status !== 0) throw new Error("serve_reference.py: " + p.stderr);
  return JSON.parse(p.stdout);
}

const server = spawn(exe, ["--site", SITE, "--utc", START, "--objects", "sun,moon,planets,stars,ceres,2P",
  "--satellites", tle, "--serve", "0"], { stdio: ["ignore", "pipe", "pipe"] });
let serverErr = "";
server.stderr.on("data", d => { serverErr += d; });
const url = await new Promise((resolve, reject) => {
  let out = "";
  server.stdout.on("data", d => {
    out += d;
    const m = out.match(/http:\/\/[^/\s]+\//);
    if (m) resolve(m[0]);
  });
  server.on("exit", code => reject(new Error("the server ended with " + code + ": " + serverErr)));
  setTimeout(() => reject(new Error("the server did not start")), 60000);
});
const origin = new URL(url).origin;

const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync"];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "telvac-chromium-"));
let context;
try {
  context = await chromium.launchPersistentContext(profile, { executablePath: browserPath, headless: true, args,
    viewport: { width: 1220, height: 860 } });
  const page = context.pages()[0] || await context.newPage();
  const problems = [];
  page.on("console", m => { if (m.type() === "error") problems.push("console error: " + m.text()); });
  page.on("pageerror", e => problems.push("page error: " + e.message));
  page.on("requestfailed", r => problems.push("request failed: " + r.url()));
  page.on("request", r => { if (!r.url().startsWith(origin + "/")) problems.push("request elsewhere: " + r.url()); });
  page.on("response", r => { if (r.status() >= 400) problems.push("HTTP " + r.status() + " for " + r.url()); });

  await page.goto(url);
  await page.waitForFunction(() => window.telvacSky && window.telvacSky.ready, null, { timeout: 30000 });

  // What the page drew: each object's name and the centre of its mark, from the DOM.
  const drawn = () => page.evaluate(() => {
    const svg = document.getElementById("chart"), m = svg.getScreenCTM().inverse();
    return {
      utc: window.telvacSky.utc, draws: window.telvacSky.draws,
      marks: [...svg.querySelectorAll("g.object")].map(g => {
        const b = g.firstElementChild.getBoundingClientRect();
        const p = new DOMPoint(b.x + b.width / 2, b.y + b.height / 2).matrixTransform(m);
        return { name: g.dataset.name, kind: g.dataset.kind, x: p.x, y: p.y, alt: Number(g.dataset.alt), az: Number(g.dataset.az) };
      }),
    };
  });
  let worst = 0, compared = 0;
  const check = (what, view, allNames) => {
    const ref = reference([view.utc], allNames)[view.utc];
    const byName = new Map(view.marks.map(m => [m.name, m]));
    for (const name of allNames) {
      const [alt, az] = ref[name], m = byName.get(name);
      if (!m) {
        if (alt > 0.01) failures.push(`${what}: ${name} is above the horizon (${alt.toFixed(3)}°) but not drawn`);
        continue;
      }
      if (alt < -0.01) failures.push(`${what}: ${name} is drawn but below the horizon (${alt.toFixed(3)}°)`);
      for (const [source, a, z] of [["mark", ...unproject(m.x, m.y)], ["data", m.alt, m.az]]) {
        const dAlt = Math.abs(a - alt), dAz = Math.abs(((z - az + 540) % 360) - 180) * Math.cos(alt * Math.PI / 180);
        worst = Math.max(worst, dAlt, dAz);
        ++compared;
        if (dAlt > 0.1 || dAz > 0.1)
          failures.push(`${what}: ${name}'s ${source} at alt ${a.toFixed(3)} az ${z.toFixed(3)}, the library's ${alt.toFixed(3)} ${az.toFixed(3)}`);
      }
    }
    return ref;
  };
  horizon = await page.$eval("circle.horizon", c => ({ cx: c.cx.baseVal.value, cy: c.cy.baseVal.value, r: c.r.baseVal.value }));
  const names = await page.evaluate(async () => {
    const sky = await (await fetch("/api/sky?background=0")).json();
    return sky.objects.concat(sky.satellites).filter(o => o.alt !== undefined).map(o => o.name);
  });
  const first = await drawn();
  if (first.utc !== START) failures.push("the first instant shown is " + first.utc + ", not " + START);
  const kinds = new Set(first.marks.map(m => m.kind));
  for (const k of ["moon", "planet", "star"]) if (!kinds.has(k)) failures.push("no " + k + " drawn at " + START);
  check("at " + START, first, names);
  const stars = await page.$$eval("circle.bg-star", c => c.length);
  if (stars < 1000) failures.push("only " + stars + " background stars drawn");

  // The slider: to 80% of the night.
  await page.$eval("#slider", s => { s.value = String(Math.round(0.8 * Number(s.max))); s.dispatchEvent(new Event("input")); });
  await page.waitForFunction(n => window.telvacSky.draws > n && !document.querySelector("#status").textContent,
    first.draws, { timeout: 30000 });
  const later = await drawn();
  if (later.utc === first.utc) failures.push("the slider did not change the instant");
  check("after the slider (" + later.utc + ")", later, names);
  const before = new Map(first.marks.map(m => [m.name, m]));
  const moved = later.marks.filter(m => before.has(m.name) && Math.hypot(m.x - before.get(m.name).x, m.y - before.get(m.name).y) > 5);
  if (moved.length < 5) failures.push("the slider moved only " + moved.length + " marks");

  // Play: a few steps forward, then pause.
  await page.click("#play");
  await page.waitForFunction(n => window.telvacSky.draws >= n + 3, later.draws, { timeout: 30000 });
  await page.click("#play");
  await page.waitForTimeout(800);  // a request still out is drawn
  const played = await drawn();
  if (!(Date.parse(played.utc) > Date.parse(later.utc))) failures.push("play did not move forward: " + later.utc + " -> " + played.utc);
  check("after play (" + played.utc + ")", played, names);

  // A click on the Moon (or the first object drawn): its details and its track.
  const target = played.marks.find(m => m.kind === "moon") || played.marks.find(m => m.kind === "planet") || played.marks[0];
  await page.click(`g.object[data-name="${target.name}"]`);
  await page.waitForFunction(n => document.querySelector("#info h2")?.textContent === n, target.name, { timeout: 30000 });
  const info = await page.$eval("#info", e => e.textContent);
  for (const word of ["altitude", "azimuth", "magnitude", "RA, Dec", "constellation"])
    if (!info.includes(word)) failures.push(`the details of ${target.name} lack ${word}: ${info}`);
  if (!/rise|transit|set|always up|never up/.test(info)) failures.push(`no rise, transit or set for ${target.name}: ${info}`);
  if (!await page.$("path.track")) failures.push("no track drawn for " + target.name);

  const shot = path.join(work, "serve.png");
  await page.screenshot({ path: shot });
  if (extraShot) fs.copyFileSync(shot, extraShot);

  // Now: the present.
  const beforeNow = (await drawn()).draws;
  await page.click("#now");
  await page.waitForFunction(n => window.telvacSky.draws > n, beforeNow, { timeout: 30000 });
  const now = await drawn();
  if (Math.abs(Date.parse(now.utc) - Date.now()) > 120000) failures.push("Now shows " + now.utc);

  failures.push(...problems);
  console.log(`${names.length} objects; ${compared} places compared with the library, worst ${worst.toFixed(4)}°; ` +
    `${stars} background stars; slider moved ${moved.length} marks; played to ${played.utc}; screenshot ${shot}`);
} catch (e) {
  failures.push("the browser run failed: " + (e.stack || e));
} finally {
  if (context) await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
  server.kill("SIGTERM");
}
for (const f of failures) console.log("FAIL: " + f);
process.exit(failures.length ? 1 : 0);
