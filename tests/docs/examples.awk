# Turns a document's fenced blocks into one bash script; run_examples.sh says
# what each kind of block means and runs the script.

function q(s,   n, parts, i, out) { # s as one shell word in single quotes
  n = split(s, parts, "'")
  out = parts[1]
  for (i = 2; i <= n; i++) out = out "'\\''" parts[i]
  return "'" out "'"
}
function attr(info, key,   n, i, parts) {
  n = split(info, parts, /[ \t]+/)
  for (i = 2; i <= n; i++) if (index(parts[i], key "=") == 1) return substr(parts[i], length(key) + 2)
  return ""
}
function wanted(cmd,   m) { # the exit status a trailing comment names
  if (match(cmd, /#[^\n]*exit status [0-9]+/)) {
    m = substr(cmd, RSTART, RLENGTH); sub(/.*exit status /, "", m); return m
  }
  return 0
}
function run(cmd, line, tolog,   st) {
  st = wanted(cmd)
  print "__line=" line
  print "if {"
  print cmd
  print "}" (tolog ? " >\"$__log\" 2>&1" : "") "; then __rc=0; else __rc=$?; fi"
  print "if [ \"$__rc\" != " st " ]; then echo " q(doc ":" line ": exit status ") "\"$__rc\"" q(", expected " st ":") "; echo " q(cmd) ";" (tolog ? " cat \"$__log\";" : "") " exit 1; fi"
}
function flush(   i, n, l, cmd, start, heredoc, t, want, first) {
  if (kind == "" || nlines == 0) return
  if (lines[1] ~ /^# not run by the tests: /) { print "# " doc ":" bstart ": " substr(lines[1], 3); return }
  if (file != "") {
    print "__line=" bstart
    print "cat > " q(file) " <<'__DOC_EOF__'"
    for (i = 1; i <= nlines; i++) print lines[i]
    print "__DOC_EOF__"
    return
  }
  if (from != "") {
    for (i = 1; i <= nlines; i++)
      print "grep -qxF -- " q(lines[i]) " " q(src "/" from) " || { echo " q(doc ":" (bstart + i) ": not in " from ": " lines[i]) "; exit 1; }"
    return
  }
  if (kind == "sh") {
    print (sim != "" ? "export VORLO_DOCS_SIM=" q(scen "/" sim) : "unset VORLO_DOCS_SIM")
    cmd = ""; heredoc = ""
    for (i = 1; i <= nlines; i++) {
      l = lines[i]
      if (heredoc != "") { print l; if (l == heredoc) heredoc = ""; continue }
      if (cmd == "") start = bstart + i
      cmd = cmd (cmd == "" ? "" : "\n") l
      if (l ~ /\\$/) continue
      if (match(cmd, /<<-?'?[A-Za-z_]+'?/)) {
        t = substr(cmd, RSTART, RLENGTH); gsub(/[<'-]/, "", t); heredoc = t
        print "__line=" start; print cmd; cmd = ""; continue
      }
      if (cmd ~ /^[ \t]*(#.*)?$/) { cmd = ""; continue }
      if (wanted(cmd) != 0) run(cmd, start, 0)
      else { print "__line=" start; print cmd }
      cmd = ""
    }
    return
  }
  if (kind == "console") {
    print "unset VORLO_DOCS_SIM"
    i = 1
    while (i <= nlines) {
      if (lines[i] !~ /^\$ /) { print "echo " q(doc ":" (bstart + i) ": output without a command") "; exit 1"; i++; continue }
      start = bstart + i
      cmd = substr(lines[i], 3)
      while (cmd ~ /\\$/ && i < nlines) { i++; cmd = cmd "\n" lines[i] }
      i++
      run(cmd, start, 1)
      while (i <= nlines && lines[i] !~ /^\$ /) {
        if (lines[i] != "...") print "printf \"%s\\n\" " q(lines[i]) " >>\"$__want\""
        i++
      }
      print "__in_order \"$__want\" \"$__log\" " q(doc ":" start ": ") " || { echo; echo " q(cmd) "; echo \"said:\"; cat \"$__log\"; exit 1; }"
      print ": >\"$__want\""
    }
  }
}
# A fence may be indented (inside a list item); the block's lines lose the
# fence's indentation.
/^ ? ? ?```/ {
  if (!open) {
    open = 1; indent = index($0, "`") - 1
    info = substr($0, indent + 4); kind = info; sub(/[ \t].*/, "", kind)
    file = attr(info, "file"); from = attr(info, "from"); sim = attr(info, "sim")
    nlines = 0; bstart = NR
  } else { flush(); open = 0; kind = "" }
  next
}
open { lines[++nlines] = substr($0, 1, indent) ~ /^ *$/ ? substr($0, indent + 1) : $0 }
