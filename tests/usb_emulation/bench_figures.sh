#!/usr/bin/env bash
# The benchmark of the emulated USB path, once with few repeats: identify,
# read-all, send and a four-block flash must succeed and stay within half
# their line time (plus a latency period per turnaround) above it, and
# twenty adapters must poll without a failed read-all. The margin only
# catches a gross regression (a read that waits out its time-out, a pacing
# that adds a latency period per byte) on a loaded machine under the
# sanitizers; the figures themselves are measured in bench/.
# usage: bench_figures.sh BENCH EMULATOR SOURCE_DIR
set -u
bench=$1 emulator=$2 src=$3
scenarios=$src/tests/usb_emulation/scenarios
max_ratio=1.5

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
if ! "$emulator" --scenario "$scenarios/quiet.json" -- "$bench" --line="$scenarios/quiet.json" 2 >out 2>err </dev/null; then
  echo "FAIL the benchmark's operations through emulated USB:"; cat out err; fail=1
fi
cat out
for op in identify read-all send flash; do
  ratio=$(grep -E "^emulated USB +$op " out | sed -E 's/.*ratio ([0-9.]+);.*/\1/')
  if [ -z "$ratio" ]; then
    echo "FAIL $op: no figures from the benchmark"; fail=1; continue
  fi
  if ! awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { exit !(r <= m) }'; then
    echo "FAIL $op: wall time $ratio times its line time (at most $max_ratio)"; fail=1
  fi
done
if ! "$emulator" --scenario "$scenarios/twenty-adapters.json" -- "$bench" --poll=2 >out 2>err </dev/null; then
  echo "FAIL twenty adapters polling through emulated USB:"; cat out err; fail=1
fi
cat out
exit $fail
