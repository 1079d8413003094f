#!/bin/bash
# vorlo-manager.exe under Wine as a technician meets it, beside the fake
# ftd2xx.dll (the simulator behind it), in German and in English:
#   - preferences written beforehand with `reg add` in their registry types
#     are what the window starts with (the tester mark comes back at close,
#     service mode shows);
#   - the window opens with its caption; a picture of it is kept;
#   - Alt+V (the accelerator of "&Verbinden"; Alt+C of "&Connect" in English)
#     connects without a mouse: the
#     wire trace shows the identify and the read-all on the adapter the search
#     chose; a picture of the connected window is kept;
#   - closed like any window (WM_CLOSE), it stores its preferences as 32-bit
#     integers (REG_DWORD) and the tester marks as strings (REG_SZ).
# Needs an X display (scripts/test-windows starts Xvfb), xdotool and import.
#   window_under_wine.sh WINE-RUN VORLO-MANAGER.EXE PICTURE-DIR
set -u
run=$1 exe=$2 pictures=$3
mkdir -p "$pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ -z "${DISPLAY:-}" ]; then
  echo "window_under_wine: no X display" >&2
  exit 1
fi

# Two adapters; the start-up search selects the first one found, whatever
# port ID was saved.
VORLO_FAKE_D2XX_SCENARIO='{"adapters":[{"chipType":5,"portId":1001,"device":{"hardwareId":5001,
   "firmwareVersion":53,"requiredManagerVersion":53,"settings":[1,0,150,4,8,16,20,40,1,2,3,4,50,3,0,1],
   "references":[15000,15200,15400]}},{"chipType":5,"portId":1002}]}'
export VORLO_FAKE_D2XX_SCENARIO

key='HKCU\Software\Halvenor\Vorlo5'
reg_add() { "$run" reg add "$key" /v "$1" /t "$2" /d "$3" /f >/dev/null 2>&1 || fail "reg add $1"; }
# One value as `reg query` shows it: "TYPE DATA".
reg_value() {
  "$run" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { $1 = ""; sub(/^ +/, ""); print; exit }'
}

window_of() { # pid -> X window of its top-level "Vorlo-Manager V…" window
  xdotool search --sync --onlyvisible --name '^Vorlo-Manager V' 2>/dev/null | head -n 1
}

for lang in de en; do
  "$run" reg delete "$key" /f >/dev/null 2>&1
  reg_add ComPort REG_DWORD 1002
  reg_add ComPortIndex REG_DWORD 1
  reg_add Warning REG_DWORD 0
  reg_add Admin REG_DWORD 1
  reg_add 3 REG_DWORD 200
  reg_add edP1 REG_SZ K

  trace="$work/trace-$lang.txt"
  "$run" "$exe" --lang "$lang" --trace "$trace" >"$work/out-$lang.txt" 2>&1 &
  app=$!
  win=$(timeout 60 bash -c "$(declare -f window_of); window_of")
  if [ -z "$win" ]; then
    fail "$lang: no window within 60 s: $(cat "$work/out-$lang.txt")"
    kill "$app" 2>/dev/null
    continue
  fi
  title=$(xdotool getwindowname "$win")
  case "$lang:$title" in
    de:"Vorlo-Manager V5.32" | en:"Vorlo-Manager V5.32") ;;
    *) fail "$lang: window caption \"$title\"" ;;
  esac
  sleep 2 # the adapter search runs after the first picture
  import -window root "$pictures/vorlo-manager-wine-$lang.png" 2>/dev/null ||
    fail "$lang: no picture of the window"

  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win" >/dev/null 2>&1
  if [ "$lang" = de ]; then accel=alt+v; else accel=alt+c; fi
  xdotool key --clearmodifiers "$accel"
  # Connect: power cycle, identify (F0 FF EF), then the quiet read-all (FE FF FD).
  for _ in $(seq 1 60); do
    grep -q ' tx FE FF FD' "$trace" 2>/dev/null && break
    sleep 0.5
  done
  grep -q '^[0-9.]* 1001 tx F0 FF EF' "$trace" 2>/dev/null || fail "$lang: $accel sent no identify to adapter 1001"
  grep -q '^[0-9.]* 1001 tx FE FF FD' "$trace" 2>/dev/null || fail "$lang: no read-all after the connect"
  sleep 2
  import -window root "$pictures/vorlo-manager-wine-$lang-connected.png" 2>/dev/null

  # Closed as the user closes it: WM_CLOSE, not a kill.
  "$run" taskkill /im vorlo-manager.exe >/dev/null 2>&1
  for _ in $(seq 1 40); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$app" 2>/dev/null; then
    fail "$lang: window did not close on WM_CLOSE"
    kill "$app" 2>/dev/null
  fi
  wait "$app" 2>/dev/null

  # The device's block (byte 2 = 150) replaced the saved one at connect.
  check() { # name expected
    got=$(reg_value "$1")
    [ "$got" = "$2" ] || fail "$lang: registry \"$1\" is \"$got\", expected \"$2\""
  }
  check ComPort "REG_DWORD 0x3e9"
  check ComPortIndex "REG_DWORD 0x0"
  check 2 "REG_DWORD 0x96"
  check 3 "REG_DWORD 0x4"
  check 15 "REG_DWORD 0x1"
  check edP1 "REG_SZ K"
  check edP2 "REG_SZ 0"
  check Warning "REG_DWORD 0x0"
done

"$run" reg delete "$key" /f >/dev/null 2>&1
[ "$failures" -eq 0 ] && echo "window under Wine: all checks passed; pictures in $pictures"
exit "$failures"
