#!/usr/bin/env bash
# The orbit model beside its anchor in one run: satellite.js in node, then the library's
# benchmark, and the ratios.   bench/bench_satellite.sh [BUILD_DIR] [ROUNDS]
# The two take turns ROUNDS times (default 3), so that a change of the machine's load falls on
# both; each side's least time is taken, the one least disturbed by other work.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
js_all=""
ours_all=""
for ((k = 1; k <= rounds; ++k)); do
  js=$(node bench/satellite_js_anchor.js)
  ours=$("$build"/bench/telvac_bench --benchmark_filter='BM_Sgp4NearEarth|BM_Sdp4Resonant' --benchmark_format=csv 2>/dev/null | grep '^"BM_')
  echo "$js"
  echo "$ours"
  js_all+="$js"$'\n'
  ours_all+="$ours"$'\n'
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for pair in "NearEarth BM_Sgp4NearEarth" "Resonant BM_Sdp4Resonant"; do
  set -- $pair
  a=$(echo "$js_all" | awk -v n="$1" '$2==n {print $3}' | sort -g | head -1)
  b=$(echo "$ours_all" | awk -F, -v n="\"$2\"" '$1==n {print $3}' | sort -g | head -1)
  awk -v a="$a" -v b="$b" -v n="$1" -v r="$rounds" \
    'BEGIN { printf "%s: %.1f ns against %.1f ns (least of %d rounds each), ratio %.2f\n", n, b, a, r, b / a }'
done
