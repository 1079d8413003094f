#!/usr/bin/env bash
# vorlo read and flash through the emulated chip, whose latency timer the
# backend sets to 2 ms: no exchange may take more than 15 bulk IN transfers,
# and no answer's last byte may wait in the chip longer than one latency
# period plus 2 ms (so no exchange outlasts its line time by more), plus a
# margin for a busy machine (the emulator counts on the
# wall clock; the same bounds on virtual time are in tests/libftdi).
# usage: pacing.sh VORLO EMULATOR SOURCE_DIR
set -u
vorlo=$1 emulator=$2 src=$3
here=$src/tests/usb_emulation
max_transfers=15
max_wait_ms=$((2 + 2 + 25))

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
for args in "read" "flash $here/four-blocks.hex --yes"; do
  read -r -a argv <<<"$args"
  if ! "$emulator" --stats --scenario "$here/scenarios/quiet.json" -- "$vorlo" "${argv[@]}" >out 2>err </dev/null; then
    echo "FAIL vorlo $args through emulated USB:"; cat out err; fail=1; continue
  fi
  line=$(grep -E "^vorlo-usb-emulator: bulk-in" err | head -1)
  [ -n "$line" ] || { echo "FAIL vorlo $args: no bulk IN figures from the emulator"; cat err; fail=1; continue; }
  transfers=$(sed -E 's/.*most-in-one-exchange ([0-9]+).*/\1/' <<<"$line")
  wait_ms=$(sed -E 's/.*longest-lag-ms ([0-9.]+).*/\1/' <<<"$line")
  echo "vorlo $args: $line"
  if [ "$transfers" -gt "$max_transfers" ]; then
    echo "FAIL vorlo $args: $transfers bulk IN transfers in one exchange (at most $max_transfers)"; fail=1
  fi
  if ! awk -v w="$wait_ms" -v m="$max_wait_ms" 'BEGIN { exit !(w <= m) }'; then
    echo "FAIL vorlo $args: a byte waited $wait_ms ms in the chip (at most $max_wait_ms)"; fail=1
  fi
done
exit $fail
