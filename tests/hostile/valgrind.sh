#!/usr/bin/env bash
# Runs the C++ test programs of a build tree under valgrind: any memory error or any
# definitely or indirectly lost block fails the run.  (Blocks still reachable at exit are
# the process-wide state that lives until the process ends: the open ephemeris file, the
# type registry.)
#   tests/hostile/valgrind.sh <build-dir> [--quick]
# Every test program of the tree is run (test_<subsystem>).  --quick runs a representative
# subset that takes a few minutes: the ephemeris, time and record-slot tests leave out their
# long sweeps and their ERFA cross-checks; the others run whole.  Use a build without the
# sanitizers (valgrind and AddressSanitizer do not mix).
set -euo pipefail
build="$(cd "${1:?usage: valgrind.sh <build-dir> [--quick]}" && pwd)"
quick="${2:-}"
tests="$build/tests"
vg=(valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect
    --errors-for-leak-kinds=definite,indirect --track-origins=yes --quiet)

# Long sweeps (every day number, every date of 40 years, a day at 20 Hz, ten million record
# slots, every asteroid of the kstars file integrated, every record of the bundled file through
# the SPK and re-packed DE layouts; their damaged-file rows stay) left out in the quick run.
sweeps='*Every*:*Erfa*:Erfa.*:*RoundTrip*:*AllDates*:*Sweep*:*TwentyHertz*:*TenMillion*'
sweeps+=':*KernelsOfBothByteOrders*:*RepackedFiles*'
# ... and the minor bodies' long runs: a body integrated over the whole kernel twice (on the DE
# file and on the kernel written from it), and a file of half a million element lines.
sweeps+=':*AnSpkKernelServes*:*BoundedMemory*'

status=0
for exe in "$tests"/test_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  t="$(basename "$exe")"
  filter='*'
  if [ "$quick" = "--quick" ] && { [ "$t" = test_time ] || [ "$t" = test_ephemeris ] || [ "$t" = test_minor ] ||
                                   [ "$t" = test_python ]; }; then
    filter="-$sweeps"
  fi
  # The math kernel's sweeps and its ten million arguments per width: the table of hard and
  # special arguments stays.
  if [ "$quick" = "--quick" ] && [ "$t" = test_numeric ]; then
    filter='-*Everywhere*:*NumericLanes*:*SincosOne*'
  fi
  # Many satellites at many instants on every worker (the threads run one at a time under
  # valgrind: three minutes), the field query against brute force at 10 ms, and the texts of
  # megabytes read in linear time: the plain and sanitizer runs keep them.
  if [ "$quick" = "--quick" ] && [ "$t" = test_satellite ]; then
    filter='-*ManyAtOnce*:*EveryCrossingThatBruteForceSees*:*LargeHostileTexts*'
  fi
  start=$(date +%s)
  if (cd "$tests" && "${vg[@]}" "./$t" --gtest_filter="$filter" >"$build/valgrind-$t.log" 2>&1); then
    echo "== $t: clean ($(( $(date +%s) - start )) s)"
  else
    echo "== $t: FAILED ($(( $(date +%s) - start )) s), see $build/valgrind-$t.log"
    grep -E '^==[0-9]+==|FAILED' "$build/valgrind-$t.log" | head -n 20 || true
    status=1
  fi
done
exit $status
