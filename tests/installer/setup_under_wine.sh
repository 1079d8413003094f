#!/bin/bash
# The Windows setup as a user and an IT department meet it, under Wine, each
# case in a fresh prefix of its own (its Desktop and Documents in a scratch
# home, not the caller's):
#   per-user     /S /CURRENTUSER /D=<folder>: the files the ZIP holds there
#                (the default folder, %LOCALAPPDATA%\Programs, is the
#                upgrade's and the pages' case), the Start-menu
#                entries point at vorlo-manager.exe (German and --lang en), a
#                desktop shortcut, "Apps & features" in HKCU; the installed
#                vorlo.exe prints what the Linux build prints; the uninstaller
#                with /REMOVEDATA leaves nothing, preferences and history
#                neither.
#   per-machine  /S /ALLUSERS /ADDTOPATH /NODESKTOP: Program Files, the
#                machine's Start menu and PATH, HKLM; the installed window
#                starts with --sim and connects (Alt+C); the uninstaller
#                leaves no file of the program and no PATH entry behind but
#                keeps the preferences and the device history.
#   upgrade      a setup of the previous version (same script, lower version)
#                with /ADDTOPATH, preferences and history written; while its
#                vorlo.exe runs, this version's silent setup ends with 2 and
#                changes nothing; then it installs over it, keeps the data,
#                the choices and the folder, and leaves one entry in
#                "Apps & features".
#   pages        the wizard in the system's language (German, then English):
#                caption, pictures of every page (kept in PICTURE-DIR),
#                walked through with Enter to an installed program.
#   setup_under_wine.sh CASE BUILD-DIR MAKE-SETUP LNK-TARGET PICTURE-DIR
# VORLO_LINUX_VORLO: the Linux vorlo to compare the JSON with (else the
# build tree's vorlo.exe).
set -u
case=$1 build=$2 make_setup=$3 lnk_target=$4 pictures=$5
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup=$build/vorlo-$version-setup.exe
zip=$build/vorlo-$version-win64.zip
for f in "$setup" "$zip"; do
  [ -f "$f" ] || { echo "FAIL: $f missing (scripts/build-windows makes it)"; exit 1; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
  WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $case: $*"; failures=$((failures + 1)); }

export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A test's own commands stay out of the history; the checks of the kept
# history write one on purpose.
export VORLO_HISTORY=off
unset DISPLAY
mkdir -p "$HOME"

x_display() { # starts an X display of this case's own
  for _ in $(seq 1 20); do
    n=$((300 + RANDOM % 600))
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
}

new_prefix() {
  "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot"
  # The dialog font as a Windows machine has it (see scripts/test-windows).
  for face in "MS Shell Dlg" "MS Shell Dlg 2"; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$face" /t REG_SZ /d "DejaVu Sans" /f >/dev/null 2>&1
  done
  "$wineserver" -w
}

# Drive C: is the prefix's drive_c (winepath does the same, but a Wine
# program per path is slow and now and then fails to start).
unix_of() {
  local p=${1//\\//}
  case $p in
    [Cc]:/*) printf '%s\n' "$WINEPREFIX/drive_c/${p:3}" ;;
    *) "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r' ;;
  esac
}
win_env() {
  local v
  for _ in 1 2 3; do
    v=$("$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')
    [ -n "$v" ] && [ "${v#%}" = "$v" ] && break
  done
  printf '%s\n' "$v"
}
# One value as `reg query` shows it: "TYPE DATA" ("" when missing).
reg_value() {
  "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" 'tolower($1) == tolower(name) { $1 = ""; sub(/^ +/, ""); print; exit }'
}
has_key() { "$wine" reg query "$1" >/dev/null 2>&1; }

uninst='Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlo-Manager'
prefs='HKCU\Software\Halvenor\Vorlo5'
machine_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

run_setup() { # exe args... ; waits for every process it started
  "$wine" "$@" >"$work/setup-out.txt" 2>&1
  local rc=$?
  "$wineserver" -w
  return $rc
}

# The ZIP's files (without its top folder) and the uninstaller.
expected_files() {
  { cmake -E tar tf "$zip" | sed -n 's|^[^/]*/||p' | grep -v '/$' | grep .; echo uninstall.exe; } | LC_ALL=C sort
}
check_files() { # unix-dir
  if [ ! -d "$1" ]; then
    fail "nothing installed in $1: $(cat "$work/setup-out.txt")"
    return
  fi
  local got
  got=$(cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$got" != "$(expected_files)" ]; then
    fail "$1 holds other files than the ZIP:"
    diff <(expected_files) <(echo "$got")
  fi
}

check_link() { # unix-lnk expected-target expected-arguments
  if [ ! -f "$1" ]; then
    fail "no shortcut $1"
    return
  fi
  local got
  got=$("$lnk_target" "$1")
  [ "$got" = "$2"$'\t'"$3" ] || fail "$(basename "$1") points at \"$got\", expected \"$2 $3\""
}

check_uninstall_entry() { # root dir
  local key="$1\\$uninst"
  for v in "DisplayName:REG_SZ Vorlo-Manager" "DisplayVersion:REG_SZ $version" "Publisher:REG_SZ Halvenor" \
    "InstallLocation:REG_SZ $2" "DisplayIcon:REG_SZ $2\\vorlo-manager.exe,0"; do
    got=$(reg_value "$key" "${v%%:*}")
    [ "$got" = "${v#*:}" ] || fail "\"Apps & features\" ${v%%:*} is \"$got\", expected \"${v#*:}\""
  done
}

same_json() { # installed vorlo.exe
  local want
  if [ -n "${VORLO_LINUX_VORLO:-}" ]; then
    want=$("$VORLO_LINUX_VORLO" --sim --virtual-time read --json 2>/dev/null)
  else
    want=$("$wine" "$build/bin/vorlo.exe" --sim --virtual-time read --json 2>/dev/null)
  fi
  local got
  got=$("$wine" "$1" --sim --virtual-time read --json 2>/dev/null)
  [ -n "$want" ] && [ "$got" = "$want" ] || {
    fail "installed vorlo.exe --sim read --json differs from the reference:"
    diff <(echo "$want") <(echo "$got")
  }
}

# The user's data the uninstaller must keep: preferences in the registry and
# a device history written by the installed program.
write_user_data() { # installed vorlo.exe
  "$wine" reg add "$prefs" /v ComPort /t REG_DWORD /d 1002 /f >/dev/null 2>&1
  "$wine" reg add "$prefs" /v edP1 /t REG_SZ /d K /f >/dev/null 2>&1
  VORLO_HISTORY= "$wine" "$1" --sim --virtual-time read >/dev/null 2>&1 || fail "installed vorlo.exe read"
  history=$(unix_of "$(win_env LOCALAPPDATA)\\vorlo\\history.sqlite")
  [ -s "$history" ] || fail "installed vorlo.exe wrote no history to $history"
}
check_user_data() { # kept|removed
  local port; port=$(reg_value "$prefs" ComPort)
  if [ "$1" = kept ]; then
    [ "$port" = "REG_DWORD 0x3ea" ] && [ "$(reg_value "$prefs" edP1)" = "REG_SZ K" ] ||
      fail "preferences not kept: ComPort \"$port\""
    [ -s "$history" ] || fail "device history $history not kept"
  else
    has_key "$prefs" && fail "preferences still there"
    [ -e "$history" ] && fail "device history $history still there"
  fi
}

uninstall() { # root extra-args...
  local root=$1 cmd
  shift
  cmd=$(reg_value "$root\\$uninst" QuietUninstallString)
  cmd=${cmd#REG_SZ }
  [ -n "$cmd" ] || { fail "no QuietUninstallString"; return; }
  # As Windows runs it: the quoted program, then its arguments.
  local exe=${cmd#\"} args
  exe=${exe%%\"*}
  read -r -a args <<<"${cmd#\"$exe\"}"
  "$wine" "$exe" "${args[@]}" "$@" >/dev/null 2>&1 || fail "uninstaller: $cmd $* ended with $?"
  # It runs on from a copy of itself in %TEMP%.
  "$wineserver" -w
}

path_entries() { # TYPE DATA -> count of entries naming dir
  tr ';' '\n' <<<"${1#* }" | grep -Fxic "$2"
}

new_prefix
localappdata=$(win_env LOCALAPPDATA)
appdata=$(win_env APPDATA)
programdata=$(win_env ProgramData)
public=$(win_env PUBLIC)
user_dir="$localappdata\\Programs\\Vorlo-Manager"
machine_dir='C:\Program Files\Vorlo-Manager'
user_menu="$appdata\\Microsoft\\Windows\\Start Menu\\Programs"
machine_menu="$programdata\\Microsoft\\Windows\\Start Menu\\Programs"

case $case in
per-user)
  # A folder of the user's choosing, with a space, unquoted as /D= takes it.
  user_dir='C:\Vorlo Tools'
  # Typed into cmd.exe as an IT department does: Wine would quote an
  # argument with a space, and /D= takes none.
  run_setup cmd /c "$("$wine" winepath -w "$setup" 2>/dev/null | tr -d '\r') /S /CURRENTUSER /D=$user_dir" ||
    fail "setup /S /CURRENTUSER /D=$user_dir ended with $?"
  dir=$(unix_of "$user_dir")
  check_files "$dir"
  check_link "$(unix_of "$user_menu")/Vorlo-Manager.lnk" "$user_dir\\vorlo-manager.exe" ""
  check_link "$(unix_of "$user_menu")/Vorlo-Manager (English).lnk" "$user_dir\\vorlo-manager.exe" "--lang en"
  check_link "$HOME/Vorlo-Manager.lnk" "$user_dir\\vorlo-manager.exe" ""
  check_uninstall_entry HKCU "$user_dir"
  has_key "HKLM\\$uninst" && fail "a per-user install wrote to HKLM"
  [ "$(path_entries "$(reg_value 'HKCU\Environment' Path)" "$user_dir")" = 0 ] || fail "PATH changed unasked"
  same_json "$dir/vorlo.exe"
  write_user_data "$dir/vorlo.exe"
  uninstall HKCU /REMOVEDATA
  [ -e "$dir" ] && fail "uninstall left $(cd "$dir" && find . | head)"
  [ -e "$(unix_of "$user_menu")/Vorlo-Manager.lnk" ] && fail "uninstall left the Start-menu entry"
  [ -e "$HOME/Vorlo-Manager.lnk" ] && fail "uninstall left the desktop shortcut"
  has_key "HKCU\\$uninst" && fail "uninstall left the \"Apps & features\" entry"
  check_user_data removed
  ;;
per-machine)
  before=$(reg_value "$machine_env" Path)
  run_setup "$setup" /S /ALLUSERS /ADDTOPATH /NODESKTOP || fail "setup /S /ALLUSERS ended with $?"
  dir=$(unix_of "$machine_dir")
  check_files "$dir"
  check_link "$(unix_of "$machine_menu")/Vorlo-Manager.lnk" "$machine_dir\\vorlo-manager.exe" ""
  check_link "$(unix_of "$machine_menu")/Vorlo-Manager (English).lnk" "$machine_dir\\vorlo-manager.exe" "--lang en"
  [ -e "$(unix_of "$public\\Desktop")/Vorlo-Manager.lnk" ] && fail "/NODESKTOP made a desktop shortcut"
  check_uninstall_entry HKLM "$machine_dir"
  has_key "HKCU\\$uninst" && fail "a per-machine install wrote to HKCU"
  path=$(reg_value "$machine_env" Path)
  [ "$path" = "$before;$machine_dir" ] || fail "machine PATH is \"$path\", expected \"$before;$machine_dir\""
  # PATH as a new console sees it: `vorlo` runs from anywhere.
  "$wine" cmd /c "cd /d C:\\ && vorlo --version" >"$work/version.txt" 2>&1 ||
    fail "vorlo from PATH: $(cat "$work/version.txt")"

  # The installed window with the simulator: caption, Alt+C connects.
  x_display
  trace="$work/trace.txt"
  "$wine" "$dir/vorlo-manager.exe" --sim --lang en --trace "$("$wine" winepath -w "$trace" 2>/dev/null | tr -d '\r')" \
    >"$work/window-out.txt" 2>&1 &
  app=$!
  win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vorlo-Manager V' 2>/dev/null | head -n 1)
  if [ -z "$win" ]; then
    fail "the installed window did not show within 60 s: $(cat "$work/window-out.txt")"
  else
    sleep 2
    # A click into the log gives the main window the keyboard back from the
    # simulated button's window beside it.
    xdotool mousemove --window "$win" 700 300 click 1
    sleep 0.5
    xdotool key --clearmodifiers alt+c
    for _ in $(seq 1 60); do
      grep -q ' tx FE FF FD' "$trace" 2>/dev/null && break
      sleep 0.5
    done
    grep -q ' tx F0 FF EF' "$trace" 2>/dev/null || fail "the installed window sent no identify on Alt+C"
    grep -q ' tx FE FF FD' "$trace" 2>/dev/null || fail "the installed window read nothing after the connect"
    mkdir -p "$pictures"
    import -window root "$pictures/installed-window-connected.png" 2>/dev/null
    "$wine" taskkill /im vorlo-manager.exe >/dev/null 2>&1
  fi
  for _ in $(seq 1 40); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.5
  done
  kill -0 "$app" 2>/dev/null && { fail "the installed window did not close on WM_CLOSE"; kill "$app"; }
  wait "$app" 2>/dev/null
  "$wineserver" -w

  write_user_data "$dir/vorlo.exe"
  uninstall HKLM
  [ -e "$dir" ] && fail "uninstall left $(cd "$dir" && find . | head)"
  [ -e "$(unix_of "$machine_menu")/Vorlo-Manager.lnk" ] && fail "uninstall left the Start-menu entry"
  has_key "HKLM\\$uninst" && fail "uninstall left the \"Apps & features\" entry"
  path=$(reg_value "$machine_env" Path)
  [ "$path" = "$before" ] || fail "machine PATH after uninstall is \"$path\", expected \"$before\""
  check_user_data kept
  ;;
upgrade)
  major=${version%%.*} minor=${version#*.}
  if [ "$minor" -gt 0 ]; then older=$major.$((minor - 1)); else older=$((major - 1)).99; fi
  old_setup=$work/vorlo-$older-setup.exe
  VORLO_SETUP_VERSION=$older "$make_setup" "$build" "$old_setup" >/dev/null || fail "make-setup of $older"
  run_setup "$old_setup" /S /ADDTOPATH || fail "setup $older ended with $?"
  [ "$(reg_value "HKCU\\$uninst" DisplayVersion)" = "REG_SZ $older" ] || fail "setup $older did not install"
  dir=$(unix_of "$user_dir")
  write_user_data "$dir/vorlo.exe"
  "$wine" reg add "$prefs" /v 3 /t REG_DWORD /d 200 /f >/dev/null 2>&1

  # While a program of it runs, the earlier version cannot be replaced: the
  # silent setup says so with status 2 and leaves it whole.
  (cd "$dir" && exec "$wine" vorlo.exe '--sim=vorlo\scenarios\station-day.json' station \
    'vorlo\scenarios\station-recipe.ini' --for 10s >/dev/null 2>&1) &
  running=$!
  sleep 3
  "$wine" "$setup" /S >/dev/null 2>&1
  rc=$?
  [ "$rc" = 2 ] || fail "setup over a running vorlo.exe ended with $rc, expected 2"
  [ "$(reg_value "HKCU\\$uninst" DisplayVersion)" = "REG_SZ $older" ] || fail "setup over a running vorlo.exe changed the entry"
  [ -f "$dir/vorlo-manager.exe" ] && [ -f "$dir/uninstall.exe" ] || fail "setup over a running vorlo.exe removed files"
  wait "$running"
  "$wineserver" -w

  run_setup "$setup" /S || fail "setup $version over $older ended with $?"
  check_uninstall_entry HKCU "$user_dir"
  check_files "$dir"
  check_user_data kept
  [ "$(reg_value "$prefs" 3)" = "REG_DWORD 0xc8" ] || fail "preference \"3\" not kept"
  [ "$(path_entries "$(reg_value 'HKCU\Environment' Path)" "$user_dir")" = 1 ] ||
    fail "PATH after the upgrade: \"$(reg_value 'HKCU\Environment' Path)\", expected $user_dir once"
  check_link "$HOME/Vorlo-Manager.lnk" "$user_dir\\vorlo-manager.exe" ""
  has_key "HKLM\\$uninst" && fail "the upgrade wrote to HKLM"
  same_json "$dir/vorlo.exe"
  ;;
pages)
  x_display
  mkdir -p "$pictures"
  # Wine takes Windows' language from the locale it starts in.
  for lang in de en; do
    case $lang in
      de) locale=de_DE.UTF-8 caption="Installation von Vorlo-Manager $version" ;;
      en) locale=en_US.UTF-8 caption="Vorlo-Manager $version Setup" ;;
    esac
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w
    LANG=$locale LC_ALL=$locale "$wine" "$setup" >"$work/setup-$lang.txt" 2>&1 &
    app=$!
    win=$(timeout 60 xdotool search --sync --onlyvisible --name "Vorlo-Manager $version" 2>/dev/null | head -n 1)
    if [ -z "$win" ]; then
      fail "$lang: no setup window within 60 s"
      kill "$app" 2>/dev/null
      continue
    fi
    title=$(xdotool getwindowname "$win")
    [ "$title" = "$caption" ] || fail "$lang: caption \"$title\", expected \"$caption\""
    sleep 2
    import -window "$win" "$pictures/setup-$lang.png" 2>/dev/null || fail "$lang: no picture of the first page"
    # Welcome, users, folder, components: Enter takes the default each time.
    # Pictures of the pages between, to look at.
    for page in users folder components install; do
      xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win" >/dev/null 2>&1
      xdotool key --clearmodifiers Return
      sleep 1.5
      [ "$page" = install ] || import -window "$win" "$pictures/setup-$lang-$page.png" 2>/dev/null
    done
    for _ in $(seq 1 60); do
      [ "$(reg_value "HKCU\\$uninst" DisplayVersion)" = "REG_SZ $version" ] && break
      sleep 0.5
    done
    sleep 3
    import -window "$win" "$pictures/setup-$lang-finish.png" 2>/dev/null || fail "$lang: no picture of the last page"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win" >/dev/null 2>&1
    xdotool key --clearmodifiers Return
    for _ in $(seq 1 40); do
      kill -0 "$app" 2>/dev/null || break
      sleep 0.5
    done
    if kill -0 "$app" 2>/dev/null; then
      fail "$lang: the setup did not end on Enter at its last page"
      kill "$app" 2>/dev/null
    fi
    wait "$app"
    rc=$?
    [ "$rc" = 0 ] || fail "$lang: the setup ended with $rc"
    check_files "$(unix_of "$user_dir")"
    check_uninstall_entry HKCU "$user_dir"
  done
  ;;
*)
  echo "setup_under_wine: unknown case $case" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] && echo "setup $case under Wine: all checks passed"
exit "$failures"
