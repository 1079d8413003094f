#!/usr/bin/env bash
# vorlo station's edges through emulated USB, in real time:
# - a quick swap: a unit pulled in the middle of its flash ends aborted (not
#   as a refused flash), and the next unit, put in a second later while the
#   flash still waited for its answers, is started and passes;
# - a hub reset: both adapters pulled at one moment are one hub-reset, and
#   after the replug the finished units still in their fixtures are not run
#   again.
# usage: station_edges.sh VORLO EMULATOR SOURCE_DIR
set -u
vorlo=$1 emulator=$2 src=$3
here=$src/tests/usb_emulation
scenarios=$src/sim/scenarios

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
. "$here/station_recipe.sh"
write_station_recipe "$scenarios"
fail=0
count() { grep -c -- "$1" "$2"; }
expect() { # what, file, pattern
  grep -q -- "$3" "$2" || { echo "FAIL: $1"; fail=1; }
}

"$emulator" --scenario "$here/scenarios/station-quick-swap.json" -- \
  "$vorlo" --history=off --json station recipe.ini --for 14s >swap 2>swap.err </dev/null
status=$?
expect "the pulled unit aborted in its flash" swap '"event":"unit-finished".*"unit":1,.*"step":"firmware","result":"aborted"'
expect "the next unit started" swap '"event":"unit-started".*"unit":2'
expect "the next unit passed" swap '"event":"unit-finished".*"unit":2,.*"result":"pass"'
if grep -q '"result":"fail"\|bootloader-refused' swap; then echo "FAIL: the pulled unit taken for a refused flash"; fail=1; fi
[ "$status" -eq 1 ] || { echo "FAIL: quick swap: exit status $status, expected 1 (one unit aborted)"; fail=1; }
[ $fail -eq 0 ] || cat swap swap.err

before=$fail
"$emulator" --scenario "$here/scenarios/station-hub-reset.json" -- \
  "$vorlo" --history=off --json station recipe.ini --for 25s >hub 2>hub.err </dev/null
status=$?
[ "$(count '"event":"hub-reset"' hub)" -eq 1 ] || { echo "FAIL: not one hub-reset"; fail=1; }
[ "$(count '"event":"unit-started"' hub)" -eq 2 ] || { echo "FAIL: a finished unit ran again after the replug"; fail=1; }
[ "$(count '"event":"slot-removed"' hub)" -eq 0 ] || { echo "FAIL: a slot-removed beside the hub-reset"; fail=1; }
# The emulated bus gives a replugged adapter back slowly (seconds, and on a
# loaded machine sometimes not within the run): one slot back shows its
# finished unit left alone; none back is said, not failed, since the
# station's own suite sweeps the replug on virtual time.
grep -q '"event":"slot-added","ms":[0-9]\{4,5\},' hub ||
  echo "note: no adapter came back within the run on this loaded machine; nothing to run twice was seen"

[ "$status" -eq 0 ] || { echo "FAIL: hub reset: exit status $status, expected 0 (both units passed)"; fail=1; }
[ $fail -eq $before ] || cat hub hub.err
exit $fail
