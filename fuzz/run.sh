#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each over its seed corpus for a given time.
#   fuzz/run.sh [seconds] [target ...]
# seconds defaults to 30; the targets default to all that were built.  Environment:
#   BUILD_DIR   the clang build tree (default: build-fuzz beside this folder)
#   PARALLEL    how many targets to run at once (default 1)
#   NO_BUILD=1  skip configuring and building
# New inputs go to $BUILD_DIR/fuzz-work/<target>/ (the committed corpus in fuzz/corpus/ is only
# read); a crash, leak, timeout or sanitizer report is written to $BUILD_DIR/fuzz-artifacts/
# and makes the script exit non-zero.  The last lines of each run (executions, cov:, ft:)
# are printed at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-30}"
shift || true
build="${BUILD_DIR:-$root/build-fuzz}"
parallel="${PARALLEL:-1}"

if [ -z "${NO_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTELVAC_BUILD_FUZZ=ON -DTELVAC_BUILD_TESTS=OFF -DTELVAC_BUILD_BENCH=OFF \
    -DTELVAC_BUILD_PYTHON=OFF >/dev/null
  cmake --build "$build" --target telvac_fuzz -j"${JOBS:-2}"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in fuzz_ephemeris fuzz_spk fuzz_de405_convert fuzz_pointer_string fuzz_civil_tables fuzz_minor_elements fuzz_satellite_elements; do
    [ -x "$build/fuzz/$t" ] && targets+=("$t")
  done
fi

# Per-target options: the ephemeris inputs are whole files of a few 8144-byte records.
options() {
  case "$1" in
    fuzz_ephemeris) echo "-max_len=50000" ;;
    fuzz_spk) echo "-max_len=32768" ;;
    fuzz_de405_convert) echo "-max_len=65536" ;;
    *) echo "-max_len=4096" ;;
  esac
}

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
run_one() {
  local t="$1" work="$build/fuzz-work/$1" log="$build/fuzz-logs/$1.log"
  mkdir -p "$work"
  # shellcheck disable=SC2046
  if "$build/fuzz/$t" "$work" "$here/corpus/$t" $(options "$t") \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t-" >"$log" 2>&1; then
    echo "== $t: clean"
  else
    echo "== $t: FAILED (see $log and $build/fuzz-artifacts/)"
    return 1
  fi
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done

for t in "${targets[@]}"; do
  log="$build/fuzz-logs/$t.log"
  echo "-- $t"
  grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -n 1 || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
  grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -n 5 || true
done
exit $status
