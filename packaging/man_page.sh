#!/usr/bin/env bash
# One manual page from a program's --help, by help2man, in one language:
#   man_page.sh HELP2MAN GZIP PROGRAM LANG SUMMARY VERSION OUT.1.gz
# The German page needs the de_DE.UTF-8 locale for help2man's German
# headings and for reading the program's German help as UTF-8; where the
# system lacks it, one is made in a private folder. The page declares its
# encoding on its first line, so man shows "prüfen" and "über" as such.
set -euo pipefail
help2man=$1 gzip=$2 program=$3 lang=$4 summary=$5 version=$6 out=$7
page=${out%.gz}
mkdir -p "$(dirname "$page")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $lang in
  en) locale=en_US.UTF-8 name_heading=NAME ;;
  de) locale=de_DE.UTF-8 name_heading=BEZEICHNUNG ;;
  *) echo "man_page.sh: no language $lang" >&2; exit 2 ;;
esac
if [ "$lang" != en ] && ! locale -a 2>/dev/null | grep -ix "${locale/UTF-8/utf-\\?8}" >/dev/null; then
  if localedef -i "${locale%.*}" -f UTF-8 "$work/locale/$locale" 2>/dev/null ||
     [ -e "$work/locale/$locale/LC_CTYPE" ]; then
    export LOCPATH=$work/locale
  else
    echo "man_page.sh: the locale $locale is missing and could not be made (Debian package locales); the $lang page of $(basename "$program") gets English headings" >&2
  fi
fi

# The summary goes in through an include file: help2man reads those in the
# page's encoding, while a --name argument would be encoded twice.
printf '[%s]\n%s \\- %s\n' "$name_heading" "$(basename "$program")" "$summary" >"$work/name.h2m"
"$help2man" --no-info --section=1 --locale="$locale" --version-string="$version" \
  --include="$work/name.h2m" --output="$work/page" "$program"
{ printf "'\\\\\" -*- coding: UTF-8 -*-\n"; cat "$work/page"; } >"$page"
"$gzip" -9nf "$page"
