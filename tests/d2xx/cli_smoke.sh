#!/bin/sh
# vorlo.exe under Wine as a user meets it: no ftd2xx.dll installed, --sim
# without any DLL, and the fake ftd2xx.dll beside the program.
#   cli_smoke.sh WINE-RUN VORLO.EXE VORLO.EXE-BESIDE-FAKE SCENARIO.json
set -u
run=$1 bare=$2 fake=$3 scenario=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Missing DLL: exit 1 and exactly one line naming the DLL and its source.
for lang in de en; do
  for cmd in list identify "read --json" disconnect; do
    err=$("$run" "$bare" --lang "$lang" $cmd 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 1 ] || fail "$lang $cmd without ftd2xx.dll: exit $rc, expected 1"
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "$lang $cmd: expected one line, got: $err"
    case "$err" in
      *ftd2xx.dll*ftdichip.com*) ;;
      *) fail "$lang $cmd: line does not name ftd2xx.dll and its source: $err" ;;
    esac
    if [ "$lang" = en ]; then
      case "$err" in *nicht*) fail "en $cmd: German text: $err" ;; esac
    fi
  done
done

# The simulator needs no DLL.
out=$("$run" "$bare" --sim --virtual-time identify 2>&1) || fail "--sim identify without ftd2xx.dll: $out"

# The fake DLL lists the scenario's adapters (the FT2232H between them is
# skipped) and a device command goes all the way through it.
VORLO_FAKE_D2XX_SCENARIO=$(cat "$scenario")
export VORLO_FAKE_D2XX_SCENARIO
out=$("$run" "$fake" list 2>&1) || fail "list with the fake DLL: $out"
case "$out" in
  *"1. port-ID: 1001"*"2. port-ID: 1002"*) ;;
  *) fail "list with the fake DLL: $out" ;;
esac
out=$("$run" "$fake" --port 1002 identify 2>&1) || fail "identify with the fake DLL: $out"
case "$out" in
  *5000*) ;;
  *) fail "identify with the fake DLL shows the wrong device: $out" ;;
esac

# The station on the D2XX backend: the device list is a snapshot, so an
# adapter plugged in after the start is found by the rescan, and its unit
# runs beside the first one's.
settings=$(dirname "$scenario")/station-settings.ini
recipe=$(mktemp --suffix=.ini)
# Under Wine the Linux root is drive Z: (a bare /path would read as an option).
printf '[recipe]\nname=Wine\nhardwareId=5001\n[settings]\nfile=Z:%s\n' "$settings" >"$recipe"
unit='"device": {"firmwareVersion": 54, "hardwareId": 5001, "settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1]}'
VORLO_FAKE_D2XX_SCENARIO="{\"adapters\": [
  {\"chipType\": 5, \"portId\": 3001, \"units\": [{\"insertAtMs\": 300, $unit}]},
  {\"chipType\": 9, \"portId\": 3002, \"plugAtMs\": 2500, \"units\": [{\"insertAtMs\": 3000, $unit}]}]}"
export VORLO_FAKE_D2XX_SCENARIO
out=$("$run" "$fake" --history=off --json station "Z:$recipe" --units 2 2>/dev/null)
rc=$?
rm -f "$recipe"
[ "$rc" -eq 0 ] || fail "station with the fake DLL: exit $rc: $out"
case "$out" in
  *'"event":"slot-added"'*'"portId":3002'*) ;;
  *) fail "station with the fake DLL: the adapter plugged in later was never a slot: $out" ;;
esac
[ "$(printf '%s\n' "$out" | grep -c '"event":"unit-finished".*"result":"pass"')" -eq 2 ] ||
  fail "station with the fake DLL: expected two passed units: $out"

[ "$failures" -eq 0 ] && echo "all CLI checks passed"
exit "$failures"
