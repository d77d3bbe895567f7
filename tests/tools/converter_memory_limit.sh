#!/usr/bin/env bash
# The ASCII-to-binary converter under a memory limit (ulimit -v in a subshell):
#   converter_memory_limit.sh CONVERTER ASCII_DIR BUNDLED_BIN [LIMIT_KB]
# The bundled conversion (every ascp*.405 in time order) succeeds and gives the bundled file byte for byte; input that cannot
# be a JPL ASCII file (200 MB of blank lines from a pipe, /dev/zero, an endless line) is
# refused with exit status 1 and its message, in bounded time and without leaving a file.
set -u
conv=$(realpath "$1") ascii=$(realpath "$2") bundled=$(realpath "$3") limit_kb=${4:-65536}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME WANT_EXIT MESSAGE_PART COMMAND...: runs COMMAND (a shell text) under the limit.
check() {
  local name=$1 want=$2 part=$3 cmd=$4
  rm -rf "$work/out"; mkdir "$work/out"
  local err rc
  err=$( (ulimit -v "$limit_kb"; cd "$work/out" && timeout 60 bash -c "$cmd") 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL $name: exit $rc, want $want: $err"; failures=$((failures + 1)); return
  fi
  if [ -n "$part" ] && [[ "$err" != *"$part"* ]]; then
    echo "FAIL $name: message '$err' lacks '$part'"; failures=$((failures + 1)); return
  fi
  if [ "$want" -ne 0 ] && [ -n "$(ls -A "$work/out")" ]; then
    echo "FAIL $name: left behind: $(ls -A "$work/out")"; failures=$((failures + 1)); return
  fi
  echo "ok   $name (exit $rc) ${err:0:100}"
}

c=$(printf '%q' "$conv") h=$(printf '%q' "$ascii/header.405")
check "bundled files" 0 "" \
  "$c out.bin $h $(printf '%q ' "$ascii"/ascp*.405)"
if ! cmp -s "$work/out/out.bin" "$bundled"; then
  echo "FAIL bundled files: the output differs from $bundled"; failures=$((failures + 1))
fi
check "200 MB of blank lines from a pipe" 1 "blank lines in a row" \
  "head -c 200000000 /dev/zero | tr '\\0' '\\n' | $c out.bin $h /dev/stdin"
check "/dev/zero as data" 1 "binary data, not a JPL ASCII file" "$c out.bin $h /dev/zero"
check "/dev/zero as header" 1 "is a character device, not a regular file" "$c out.bin /dev/zero /dev/zero"
check "an endless line from a pipe" 1 "longer than 1024 characters" \
  "tr '\\0' 1 </dev/zero | $c out.bin $h /dev/stdin"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all cases passed under ulimit -v $limit_kb"
