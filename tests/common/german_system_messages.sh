#!/usr/bin/env bash
# The messages the programs take from the C library, libpq and libftdi1, as a
# user in a German UTF-8 locale reads them: umlauts as such, never "?", in the
# text, the --json document and in both programs; with --lang en the same
# sources speak English.
#   german_system_messages.sh VORLO USB-EMULATOR SOURCE-DIR [VORLO-MANAGER]
set -u
vorlo=$1 emulator=$2 source=$3 manager=${4:-}

if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "FAIL: the locale de_DE.UTF-8 is missing; scripts/bootstrap generates it"
  exit 1
fi
export LANG=de_DE.UTF-8 LC_ALL= LC_MESSAGES= LC_CTYPE= LANGUAGE=
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A refused connection keeps its records in the local store: a scratch one.
export HOME=$scratch XDG_DATA_HOME=$scratch/data VORLO_HISTORY=off

fail=0
check() { # name, expected text, output
  if ! grep -qF -- "$2" <<<"$3"; then
    echo "FAIL $1: expected \"$2\" in:"; echo "$3"; fail=1
  fi
  # A letter the conversion to ASCII lost stands between two others.
  if grep -q '[[:alpha:]]?[[:alpha:]]' <<<"$3"; then
    echo "FAIL $1: a letter turned into \"?\" in:"; echo "$3"; fail=1
  fi
}

# The C library: a full disk.
check "C library" 'Auf dem Gerät ist kein Speicherplatz mehr verfügbar' \
  "$("$vorlo" --sim save /dev/full 2>&1)"
check "C library, --json" '"message": "Die Datei \"/dev/full\" konnte nicht geschrieben werden: Auf dem Gerät ist kein Speicherplatz mehr verfügbar"' \
  "$("$vorlo" --sim --json save /dev/full 2>/dev/null)"
check "C library, --lang en" 'No space left on device' \
  "$("$vorlo" --lang en --sim save /dev/full 2>&1)"

# libpq: nobody listens on port 1.
check "libpq" 'Läuft der Server auf diesem Host' \
  "$("$vorlo" --sim --history postgresql://127.0.0.1:1/vorlo identify 2>&1)"
check "libpq, --lang en" 'Is the server running on that host' \
  "$("$vorlo" --lang en --sim --history postgresql://127.0.0.1:1/vorlo identify 2>&1)"

# libftdi1 through the real libusb, against an emulated adapter that refuses
# CBUS bit-bang: its (English) reason inside the German sentence.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
check "libftdi1" 'die Steuerleitungen ließen sich nicht schalten (unable to configure bitbang mode' \
  "$("$emulator" --scenario "$source/tests/usb_emulation/scenarios/bit-mode-fails.json" -- "$vorlo" disconnect 2>&1)"

# The window program before its window: a trace file it cannot open (a
# socket, which open() refuses with ENXIO).
if [ -n "$manager" ]; then
  perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Type => SOCK_STREAM(), Local => $ARGV[0], Listen => 1) or die $!' \
    "$scratch/socket"
  check "vorlo-manager" 'Kein passendes Gerät bzw. keine passende Adresse gefunden' \
    "$("$manager" --sim --trace "$scratch/socket" 2>&1)"
  check "vorlo-manager, --lang en" 'No such device or address' \
    "$("$manager" --lang en --sim --trace "$scratch/socket" 2>&1)"
fi

exit $fail
