// The anchor of bench_satellite: satellite.js (npm) propagating the same two element sets,
// one satellite per propagation, over the same minutes.  Prints nanoseconds per propagation.
//   node bench/satellite_js_anchor.js   (from the repository, after scripts/setup.sh)
const path = require("path");
const sat = require(path.join(__dirname, "..", "tools", "js", "node_modules", "satellite.js"));

const sets = {
  NearEarth: ["1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
              "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"],
  Resonant: ["1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
             "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"],
};
for (const [name, [l1, l2]] of Object.entries(sets)) {
  const rec = sat.twoline2satrec(l1, l2);
  let sink = 0;
  const n = 2000000;
  for (let k = 0; k < 200000; ++k) sink += sat.sgp4(rec, k % 1441).position.x;  // warm-up
  const t0 = process.hrtime.bigint();
  for (let k = 0; k < n; ++k) sink += sat.sgp4(rec, k % 1441).position.x;
  const ns = Number(process.hrtime.bigint() - t0) / n;
  console.log(`satellite.js ${name} ${ns.toFixed(1)} ns per propagation (checksum ${sink.toExponential(3)})`);
}
