// The lunar eclipses of astronomy-engine (npm, tools/js/node_modules) between two TT Julian
// dates, for test_almanac.py: one JSON array of {kind, peak (TT Julian date), sd_penum,
// sd_partial, sd_total (semi-durations, minutes)}.
//   node lunar_eclipses_astronomy_engine.js START_TT END_TT
const path = require("path");
const Astronomy = require(path.join(__dirname, "..", "..", "..", "tools", "js", "node_modules", "astronomy-engine"));

const J2000 = 2451545.0;
const [start, end] = process.argv.slice(2).map(Number);
const out = [];
// AstroTime counts UT days from J2000; its tt field the TT days.
let e = Astronomy.SearchLunarEclipse(Astronomy.MakeTime(start - J2000));
while (e.peak.tt + J2000 < end) {
  out.push({kind: e.kind, peak: e.peak.tt + J2000, sd_penum: e.sd_penum, sd_partial: e.sd_partial,
            sd_total: e.sd_total});
  e = Astronomy.NextLunarEclipse(e.peak);
}
process.stdout.write(JSON.stringify(out));
