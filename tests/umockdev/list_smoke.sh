#!/usr/bin/env bash
# The real libftdi1 + libusb path against USB adapters emulated by umockdev:
# an FT232R, an FT-X and an FT2232H, one at a time and all together. vorlo
# list must not crash, must name each chip type right and end with its count
# line.
set -u
vorlo=$1
here=$(dirname "$0")
command -v umockdev-run >/dev/null || { echo "umockdev-run missing (Debian package umockdev)"; exit 1; }
# The preload library comes before the ASan runtime in the link order.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

fail=0
check() { # name, expected text, output
  if ! grep -q -- "$2" <<<"$3"; then
    echo "FAIL $1: expected \"$2\" in:"; echo "$3"; fail=1
  fi
}

run() { # devices...
  local args=()
  for d in "$@"; do args+=(--device "$here/$d.umockdev"); done
  out=$(umockdev-run "${args[@]}" -- "$vorlo" --lang en list --all 2>&1)
  rc=$?
  # umockdev answers no USB control request, so no port ID can be read and
  # list truthfully ends with 1 (no usable adapter); anything else, a crash
  # above all, is a failure.
  if [ $rc -ne 1 ]; then echo "FAIL $*: exit status $rc"; echo "$out"; fail=1; fi
}

run ft232r
check ft232r "device 0: FT232R" "$out"
check ft232r "1 FTDI devices on USB" "$out"
check ft232r "port(s) found:" "$out"
check ft232r "usable adapters: 0 of 1" "$out"
# What to check names the rule the package installs.
rule=$(cd "$here/../../packaging" && ls ./*.rules)
check ft232r "Is the udev rule ${rule#./} installed" "$out"

run ftx
check ftx "device 0: FT-X" "$out"

run ft2232h
check ft2232h "device 0: FT2232H, skipped" "$out"

run ft232r ftx ft2232h
check all "3 FTDI devices on USB" "$out"
for chip in FT232R FT-X FT2232H; do check all ": $chip," "$out"; done
check all "port(s) found:" "$out"

[ $fail -eq 0 ] && echo "umockdev smoke test passed"
exit $fail
