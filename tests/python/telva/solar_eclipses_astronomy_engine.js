// The solar eclipses (global and local) and the transits of astronomy-engine (npm,
// tools/js/node_modules) between two TT Julian dates, for test_solar_eclipses.py.  Reads one
// JSON object on stdin:
//   {start, end (TT Julian dates), delta_t: [[UT days from J2000, TT - UT1 seconds], ...]
//    (the library's, interpolated linearly: astronomy-engine's own is set aside),
//    sites: [[lat, lon, height m], ...]}
// and writes {global: [...], local: [[...] per site], transits: {mercury: [...], venus: [...]}},
// dates as TT Julian dates.
const path = require("path");
const Astronomy = require(path.join(__dirname, "..", "..", "..", "tools", "js", "node_modules", "astronomy-engine"));

const J2000 = 2451545.0;
const input = JSON.parse(require("fs").readFileSync(0, "utf8"));
const table = input.delta_t;
Astronomy.SetDeltaTFunction((ut) => {
  let lo = 0, hi = table.length - 1;
  if (ut <= table[0][0]) return table[0][1];
  if (ut >= table[hi][0]) return table[hi][1];
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (table[mid][0] <= ut) lo = mid; else hi = mid;
  }
  const f = (ut - table[lo][0]) / (table[hi][0] - table[lo][0]);
  return table[lo][1] + f * (table[hi][1] - table[lo][1]);
});
// AstroTime counts UT days from J2000; its tt field the TT days.  A TT date to one:
const fromTT = (tt) => Astronomy.MakeTime(tt - J2000 - table[0][1] / 86400.0);  // a start, to a minute
const jd = (t) => (t ? t.tt + J2000 : null);
const event = (e) => (e ? {tt: jd(e.time), altitude: e.altitude} : null);

const out = {global: [], local: [], transits: {}};
let g = Astronomy.SearchGlobalSolarEclipse(fromTT(input.start - 1.0));
while (jd(g.peak) < input.end + 1.0) {
  out.global.push({kind: g.kind, peak: jd(g.peak), distance: g.distance, latitude: g.latitude ?? null,
                   longitude: g.longitude ?? null, obscuration: g.obscuration ?? null});
  g = Astronomy.NextGlobalSolarEclipse(g.peak);
}
for (const [lat, lon, height] of input.sites) {
  const observer = new Astronomy.Observer(lat, lon, height);
  const list = [];
  let e = Astronomy.SearchLocalSolarEclipse(fromTT(input.start - 1.0), observer);
  while (jd(e.peak.time) < input.end + 1.0) {
    list.push({kind: e.kind, obscuration: e.obscuration, c1: event(e.partial_begin), c2: event(e.total_begin),
               peak: event(e.peak), c3: event(e.total_end), c4: event(e.partial_end)});
    e = Astronomy.NextLocalSolarEclipse(e.peak.time, observer);
  }
  out.local.push(list);
}
for (const [name, body] of [["mercury", Astronomy.Body.Mercury], ["venus", Astronomy.Body.Venus]]) {
  const list = [];
  let t = Astronomy.SearchTransit(body, fromTT(input.start - 1.0));
  while (jd(t.peak) < input.end + 1.0) {
    list.push({start: jd(t.start), peak: jd(t.peak), finish: jd(t.finish), separation: t.separation});
    t = Astronomy.NextTransit(body, t.finish);
  }
  out.transits[name] = list;
}
process.stdout.write(JSON.stringify(out));
