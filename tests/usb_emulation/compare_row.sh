#!/usr/bin/env bash
# One row of matrix.txt: runs vorlo under --sim and under the USB emulation
# on the row's scenario and fails on any difference in output or exit status
# beyond the lines the row names as the real backend's own.
# usage: compare_row.sh VORLO EMULATOR SOURCE_DIR ROW
set -u
vorlo=$1 emulator=$2 src=$3 row=$4
here=$src/tests/usb_emulation
for b in "$vorlo" "$emulator"; do [ -x "$b" ] || { echo "not executable: $b"; exit 1; }; done

line=$(grep -E "^$row[[:space:]]*\|" "$here/matrix.txt") || { echo "no row $row in matrix.txt"; exit 1; }
IFS='|' read -r _ scenario only order args <<<"$line"
trim() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$1"; }
scenario=$src/$(trim "$scenario")
only=$(trim "$only")
order=$(trim "$order")
args=$(trim "$args")
args=${args//@DIR@/$here}
read -r -a argv <<<"$args"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

"$vorlo" --sim="$scenario" "${argv[@]}" >sim.out 2>sim.err </dev/null
sim_rc=$?
"$emulator" --scenario "$scenario" -- "$vorlo" "${argv[@]}" >usb.out 2>usb.err </dev/null
usb_rc=$?

fail=0
if [ "$only" != "-" ]; then
  if ! grep -q -E -- "$only" usb.out usb.err; then
    echo "FAIL $row: the real backend's line \"$only\" is missing"; fail=1
  fi
  for f in usb.out usb.err; do grep -v -E -- "$only" "$f" >"$f.kept"; mv "$f.kept" "$f"; done
fi
for stream in out err; do
  if [ "$order" = sorted ]; then
    for f in sim usb; do LC_ALL=C sort "$f.$stream" >"$f.$stream.sorted"; mv "$f.$stream.sorted" "$f.$stream"; done
  fi
  if ! diff -u "sim.$stream" "usb.$stream" >diff.$stream; then
    echo "FAIL $row: standard $stream differs (--- --sim, +++ emulated USB)"; cat diff.$stream; fail=1
  fi
done
if [ "$sim_rc" != "$usb_rc" ]; then
  echo "FAIL $row: exit status $sim_rc under --sim, $usb_rc through emulated USB"; fail=1
fi
[ $fail -eq 0 ] && echo "$row: same output and exit status $sim_rc"
exit $fail
