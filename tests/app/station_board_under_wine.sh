#!/bin/bash
# vorlo-manager.exe's station board under Wine with the day scenario, in
# German and in English:
#   - on real time the board opens with its caption and shows its slots
#     before the first unit and while units run (pictures kept);
#   - on virtual time the day of 12 units ends with 9 passed, 2 failed and
#     1 aborted, as the records the board wrote say (vorlo.exe history
#     --summary); a picture of the final counts is kept;
#   - closed like any window (WM_CLOSE), the board ends with status 0.
# Needs an X display (scripts/test-windows starts Xvfb), xdotool and import.
#   station_board_under_wine.sh WINE-RUN VORLO-MANAGER.EXE VORLO.EXE SCENARIO-DIR PICTURE-DIR
set -u
run=$1 exe=$2 vorlo=$3 scenarios=$4 pictures=$5
mkdir -p "$pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ -z "${DISPLAY:-}" ]; then
  echo "station_board_under_wine: no X display" >&2
  exit 1
fi

# Wine maps / to drive Z:; a bare /path would read as an option on the
# Windows command line.
recipe="Z:$scenarios/station-recipe.ini"
day="Z:$scenarios/station-day.json"
key='HKCU\Software\Halvenor\Vorlo5'
# Every run a first start: the board centred on the screen at its own size.
forget_place() { "$run" reg delete "$key" /v StationBoardGeometry /f >/dev/null 2>&1; }

board_window() { # caption prefix -> X window of the visible board
  xdotool search --sync --onlyvisible --name "^$1" 2>/dev/null | head -n 1
}

start_board() { # caption log args... ; sets app and win
  local caption=$1 log=$2
  shift 2
  forget_place
  "$run" "$exe" "$@" >"$log" 2>&1 &
  app=$!
  win=$(timeout 60 bash -c "$(declare -f board_window); board_window '$caption'")
  if [ -z "$win" ]; then
    fail "$* : no board within 60 s: $(cat "$log")"
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    return 1
  fi
}

close_board() { # what
  "$run" taskkill /im vorlo-manager.exe >/dev/null 2>&1
  for _ in $(seq 1 60); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$app" 2>/dev/null; then
    fail "$1: the board did not close on WM_CLOSE"
    kill "$app" 2>/dev/null
  fi
  wait "$app"
  local status=$?
  [ "$status" -eq 0 ] || fail "$1: the board ended with status $status"
}

summary() { # store -> the day's counts in one line of JSON
  "$run" "$vorlo" history --summary --include-simulated --json --history "sqlite:Z:$1" 2>/dev/null |
    tr -d ' \r\n' | grep -o '"units":[0-9]*,"passed":[0-9]*,"failed":[0-9]*,"errors":[0-9]*,"aborted":[0-9]*'
}

for lang in de en; do
  if [ "$lang" = de ]; then caption='Produktionsstation: Vorlo 5 Serie A'; else caption='Production station: Vorlo 5 Serie A'; fi

  # Real time: the first unit goes in 2 s after the station starts, the
  # fourth at 11 s; the first two are done by about 11 s.
  if VORLO_HISTORY=off start_board "$caption" "$work/real-$lang.txt" --lang "$lang" --station "$recipe" --sim="$day" \
    --units 12 --lot L1 --operator Anna; then
    sleep 0.5 # drawn
    import -window root "$pictures/station-board-wine-$lang-before.png" 2>/dev/null ||
      fail "$lang: no picture before the day"
    sleep 11
    import -window root "$pictures/station-board-wine-$lang-during.png" 2>/dev/null ||
      fail "$lang: no picture during the day"
    close_board "$lang, real time"
  fi

  # Virtual time: the whole day in seconds; the counts as recorded.
  store="$work/history-$lang.sqlite"
  if VORLO_HISTORY="sqlite:Z:$store" start_board "$caption" "$work/virtual-$lang.txt" --lang "$lang" \
    --station "$recipe" --sim="$day" --virtual-time --units 12 --lot L1 --operator Anna; then
    for _ in $(seq 1 120); do
      case "$(summary "$store")" in '"units":12,'*) break ;; esac
      sleep 0.5
    done
    sleep 1 # the last verdict's counts drawn
    import -window root "$pictures/station-board-wine-$lang-after.png" 2>/dev/null ||
      fail "$lang: no picture after the day"
    close_board "$lang, virtual time"
    got=$(summary "$store")
    want='"units":12,"passed":9,"failed":2,"errors":0,"aborted":1'
    [ "$got" = "$want" ] || fail "$lang: the day recorded ${got:-nothing}, expected $want"
  fi
done

forget_place
[ "$failures" -eq 0 ] && echo "station board under Wine: all checks passed; pictures in $pictures"
exit "$failures"
