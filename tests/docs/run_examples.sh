#!/usr/bin/env bash
# Runs the examples of one document (README.md or docs/*.md) as a reader
# would type them into one terminal, against the built programs, in a
# scratch folder laid out like a checkout.
#   run_examples.sh SOURCE_DIR BIN_DIR DOCUMENT
#
# What a document's fenced blocks mean here:
#   ```sh [sim=SCENARIO.json]   commands, run in order in one shell; each must
#                               exit 0, or with the status a trailing comment
#                               names ("# ... exit status 1 ...")
#   ```console                  "$ command" lines, each followed by lines its
#                               output (standard output and error together)
#                               must hold, in that order; "..." stands for
#                               lines left out
#   ```ini file=NAME (any language)  written as NAME into the current folder
#   ```text from=PATH           every line of it stands in PATH of the checkout
#   any other block             shown only (synopses, formats, excerpts)
# A block whose first line is "# not run by the tests: REASON" is skipped;
# the reason stays visible to the reader.
# A bare `vorlo` runs on the simulator (sim=SCENARIO.json of the block, else
# the built-in scenario) on virtual time, unless the line says --sim itself.
# Relative links between the documents must lead to a file and heading that
# exist.
set -uo pipefail
src=$1
bin=$2
doc=$3
name=${doc#"$src"/}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/build/bin" "$root/bin" "$root/tmp" "$root/home"
ln -s "$bin/vorlo" "$root/build/bin/vorlo"
[ -x "$bin/vorlo-manager" ] && ln -s "$bin/vorlo-manager" "$root/build/bin/vorlo-manager"
ln -s "$src/sim" "$root/sim"
# The files a line's examples name: a settings file and a firmware image.
cp "$src/sim/scenarios/station-settings.ini" "$root/settings.ini"
cp "$src/sim/scenarios/station-firmware.hex" "$root/firmware.hex"
cp "$src/sim/scenarios/station-firmware.hex" "$root/FILE.hex"
cat >"$root/bin/vorlo" <<EOF
#!/usr/bin/env bash
for a in "\$@"; do
  case \$a in --sim|--sim=*) exec "$bin/vorlo" "\$@" ;; --) break ;; esac
done
exec "$bin/vorlo" --sim\${VORLO_DOCS_SIM:+=\$VORLO_DOCS_SIM} --virtual-time "\$@"
EOF
chmod +x "$root/bin/vorlo"

fail=0

# Links: [text](file.md#anchor) relative to the document.
slug() { # a heading as GitHub makes its anchor
  tr '[:upper:]' '[:lower:]' <<<"$1" | sed -e 's/[^[:alnum:] _-]//g' -e 's/ /-/g'
}
anchors() { # file: the anchors of its headings
  awk '/^```/{f=!f} !f && /^#+ /{sub(/^#+ /,""); print}' "$1" | while IFS= read -r h; do slug "$h"; done
}
while IFS= read -r link; do
  target=${link%%#*}
  anchor=
  [[ $link == *"#"* ]] && anchor=${link#*#}
  file=$doc
  [ -n "$target" ] && file=$(dirname "$doc")/$target
  if [ ! -e "$file" ]; then
    echo "$name: link to $link: no file $target"; fail=1
  elif [ -n "$anchor" ] && ! grep -qxF -- "$anchor" <<<"$(anchors "$file")"; then
    echo "$name: link to $link: no heading with that anchor in ${target:-$name}"; fail=1
  fi
done < <(grep -o '](\([^)]*\))' "$doc" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:')

# The document as one script.
script=$root/examples.sh
awk -v doc="$name" -v src="$src" -v scen="$src/sim/scenarios" -f "$src/tests/docs/examples.awk" "$doc" >"$script.body"

{
  cat <<'EOF'
set -e -o pipefail
shopt -s expand_aliases
__log=$(mktemp) __want=$(mktemp)
__line=0
# Every line of file $1 stands in file $2 as a whole line, in this order.
__in_order() {
  awk -v where="$3" 'NR == FNR { want[++n] = $0; next } k < n && $0 == want[k + 1] { k++ }
    END { if (k < n) { print where "the output lacks: " want[k + 1]; exit 1 } }' "$1" "$2"
}
EOF
  echo "trap 'echo \"$name:\$__line: exit status \$? from: \$BASH_COMMAND\"' ERR"
  cat "$script.body"
} >"$script"

(
  cd "$root" || exit 1
  export HOME=$root/home TMPDIR=$root/tmp XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
  export PATH="$root/bin:$PATH"
  # The texts the documents show are the German ones; the user's history
  # setting is not the document's.
  export LANGUAGE= LC_ALL= LC_MESSAGES= LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
  unset VORLO_HISTORY VORLO_HISTORY_REQUIRED VORLO_OPERATOR
  timeout 240 bash "$script" </dev/null
) || { echo "$name: an example failed (the generated script: tests/docs/run_examples.sh explains its blocks)"; fail=1; }

[ $fail -eq 0 ] && echo "$name: every example ran as written"
exit $fail
