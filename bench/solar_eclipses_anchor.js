// The anchor of bench_solar_eclipses.py: astronomy-engine's searches over a window of TT
// Julian dates, timed inside node (its start-up left out), best of REPEAT.
//   node solar_eclipses_anchor.js START_TT END_TT LAT LON REPEAT
// Prints one JSON object {name: [count, seconds]}.
const path = require("path");
const A = require(path.join(__dirname, "..", "tools", "js", "node_modules", "astronomy-engine"));

const J2000 = 2451545.0;
const [start, end, lat, lon, repeat] = process.argv.slice(2).map(Number);
const t0 = A.MakeTime(start - J2000);
const stop = end - J2000;
const observer = new A.Observer(lat, lon, 0.0);
const searches = {
  global: () => {
    let n = 0;
    for (let e = A.SearchGlobalSolarEclipse(t0); e.peak.tt < stop; e = A.NextGlobalSolarEclipse(e.peak)) ++n;
    return n;
  },
  local: () => {
    let n = 0;
    for (let e = A.SearchLocalSolarEclipse(t0, observer); e.peak.time.tt < stop;
         e = A.NextLocalSolarEclipse(e.peak.time, observer)) ++n;
    return n;
  },
  transits: () => {
    let n = 0;
    for (const body of [A.Body.Mercury, A.Body.Venus])
      for (let t = A.SearchTransit(body, t0); t.peak.tt < stop; t = A.NextTransit(body, t.finish)) ++n;
    return n;
  },
};
const out = {};
for (const [name, fn] of Object.entries(searches)) {
  let best = Infinity, count = 0;
  for (let k = 0; k < repeat; ++k) {
    const s = process.hrtime.bigint();
    count = fn();
    best = Math.min(best, Number(process.hrtime.bigint() - s) / 1e9);
  }
  out[name] = [count, best];
}
process.stdout.write(JSON.stringify(out));
