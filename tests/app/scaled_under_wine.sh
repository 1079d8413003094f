#!/bin/bash
# The window's placement, layout, caption and text checks (app_tests.exe)
# under Wine at a Windows display scaling (LogPixels: 144 is 150 %, 192 is
# 200 %) on a screen of a given size. Wine takes the screen from the X
# display its first program starts on, so each run has an X display and a
# copy of the test prefix of its own. The checks keep their pictures (the
# window before and after a connect, German and English) in PICTURE-DIR.
#   scaled_under_wine.sh WINE-RUN WINEPREFIX APP_TESTS.EXE DPI WIDTHxHEIGHT PICTURE-DIR
set -u
run=$1 prefix=$2 exe=$3 dpi=$4 screen=$5 pictures=$6
wineserver=/usr/lib/wine/wineserver
mkdir -p "$pictures"
work=$(mktemp -d)
xvfb=
cleanup() {
  WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cp -a "$prefix" "$work/prefix" || exit 1
export WINEPREFIX="$work/prefix"
# A display number nobody else holds.
for _ in $(seq 1 20); do
  n=$(( 300 + RANDOM % 600 ))
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.1
done

# Where Windows keeps the scaling the user chose, and where older Wine reads it.
"$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || exit 1
"$run" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
  /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || exit 1

VORLO_PICTURES_DIR=$("$run" winepath -w "$pictures" 2>/dev/null | tr -d '\r') \
  "$run" "$exe" --gtest_filter='Placement.*:App/LayoutTest.*:App/CaptionsFitTest.*:App/TextShown.*'
