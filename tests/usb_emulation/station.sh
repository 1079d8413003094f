#!/usr/bin/env bash
# vorlo station through emulated USB, in real time: an adapter plugged in
# after the start is found through libusb's hot-plug path and its unit
# passes; an adapter pulled out during a flash ends its unit as aborted in
# the firmware step and its slot as removed, and nothing else fails.
# usage: station.sh VORLO EMULATOR SOURCE_DIR
set -u
vorlo=$1 emulator=$2 src=$3
here=$src/tests/usb_emulation
scenarios=$src/sim/scenarios

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
. "$here/station_recipe.sh"
write_station_recipe "$scenarios"
"$emulator" --scenario "$here/scenarios/station-hotplug.json" -- \
  "$vorlo" --history=off --json station recipe.ini --for 9s >events 2>err </dev/null
status=$?
fail=0
expect() { # what, jq-free pattern
  grep -q -- "$2" events || { echo "FAIL: $1"; fail=1; }
}
expect "slot of 3002 added (plugged in after the start)" '"event":"slot-added".*"portId":3002'
expect "unit in 3002 passed" '"event":"unit-finished".*"portId":3002.*"result":"pass"'
expect "unit in 3001 aborted in its flash" '"event":"unit-finished".*"portId":3001.*"step":"firmware","result":"aborted"'
expect "slot of 3001 removed" '"event":"slot-removed".*"portId":3001'
if grep -q '"result":"fail"\|"hub-reset"' events; then echo "FAIL: a failure or hub event where none belongs"; fail=1; fi
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status, expected 1 (one unit aborted)"; fail=1; }
if [ $fail -ne 0 ]; then cat events err; fi
exit $fail
