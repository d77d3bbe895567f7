#!/usr/bin/env bash
# The orbit model beside its anchor in one run: satellite.js in node, then the library's
# benchmark, and the ratios.   bench/bench_satellite.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
js=$(node bench/satellite_js_anchor.js)
echo "$js"
ours=$("$build"/bench/telvac_bench --benchmark_filter='BM_Sgp4NearEarth|BM_Sdp4Resonant' --benchmark_format=csv 2>/dev/null)
echo "$ours" | grep BM_
for pair in "NearEarth BM_Sgp4NearEarth" "Resonant BM_Sdp4Resonant"; do
  set -- $pair
  a=$(echo "$js" | awk -v n="$1" '$2==n {print $3}')
  b=$(echo "$ours" | awk -F, -v n="\"$2\"" '$1==n {print $3}')
  awk -v a="$a" -v b="$b" -v n="$1" 'BEGIN { printf "%s: %.1f ns against %.1f ns, ratio %.2f\n", n, b, a, b / a }'
done
