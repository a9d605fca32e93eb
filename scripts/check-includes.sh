#!/usr/bin/env bash
# Fails when an #include points the wrong way between our folders, or brings Qt, SDL, CUPS or
# libical headers where they do not belong. Usage: check-includes.sh [ROOT] (default: this
# checkout).
# Prints "file:line: #include ...: why" for each such include and exits 1 when there is any.
#
# One row per folder: which of our folders its files may include besides their own ("*": any),
# and which third-party groups. A subfolder is a row of its own: a file belongs to the longest
# row that is a prefix of its path, and a row lists its parent when it includes the parent's
# files. A parent never includes its subfolders: they sit on top of it.
#
#   folder            of ours it may include                                 third-party
#   base              -                                                      -
#   calendar          base                                                   -
#   announce          calendar base                                          -
#   options           base                                                   -
#   sound             base                                                   -
#   sound/sdl         sound base                                             SDL
#   widgets           calendar base                                          Qt
#   editor            calendar base                                          -
#   editor/dialogs    editor widgets calendar base                           Qt
#   exchange          calendar base                                          -
#   exchange/cups     exchange base                                          CUPS
#   exchange/ical     exchange calendar base                                 libical
#   desktop           announce calendar base                                 -
#   desktop/qt        desktop                                                Qt
#   desktop/install   desktop base                                           -
#   subscription      exchange calendar base                                 -
#   subscription/qt   subscription exchange calendar base                    Qt QtKeychain
#   speech            base                                                   -
#   speech/qt         speech base                                            Qt
#   shell             *                                                      Qt
#   cli               announce options desktop desktop/install exchange exchange/ical subscription calendar base -
#   tests             *                                                      Qt SDL CUPS libical QtKeychain
#   bench             *                                                      Qt
#   fuzz              *                                                      Qt
#
# The rows live in the awk program below; this copy must match them (the self-test compares).
# A C++ file outside every row fails: add its folder to the table first.
#
# Third-party groups: Qt is <Q...> (with <QtCore/...>), <q*.h>, "ui_*.h", "*.moc" and "moc_*";
# SDL is <SDL...>; CUPS is <cups/...>; QtKeychain is <qt6keychain/...>; libical is <libical/...>
# and <ical*.h> (<ical.h>, <icalss.h>, <icalvcal.h>, ...), whose types change between its major
# versions and so stay in its adapter. A group also counts where one of our headers brings it, directly or through more
# of ours: a file whose folder may not use the group fails on the include that reaches it, and
# the message names the chain of headers. A header that breaks a rule itself is reported there
# alone, not again at every file that includes it. Below the rows, an exception marked TEMPORARY
# lets one folder reach one group through one named header for a while; it fails once that
# header no longer reaches the group, so that its line goes too.
#
# Includes are read as written: a quoted name relative to the including file when that file
# exists, else "folder/File.h" from the root. In a git checkout the files are those git tracks or
# would track (not the build trees); elsewhere every C++ file below ROOT outside build*/.
set -euo pipefail

root=${1:-"$(dirname "${BASH_SOURCE[0]}")/.."}
cd "$root"

# Each file as "tracked<TAB>path" or "untracked<TAB>path": an untracked file outside the folders of
# the table is passed over, as it may belong to a build tree that .gitignore does not name.
list_files() {
  local patterns=('*.h' '*.hh' '*.hpp' '*.c' '*.cc' '*.cpp' '*.cxx' '*.inl' '*.ipp')
  if [[ -e .git ]] && command -v git >/dev/null; then
    git ls-files --cached -- "${patterns[@]}" | sed 's/^/tracked\t/'
    git ls-files --others --exclude-standard -- "${patterns[@]}" | sed 's/^/untracked\t/'
  else
    find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
      \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' \
      -o -name '*.cpp' -o -name '*.cxx' -o -name '*.inl' -o -name '*.ipp' \) -printf 'tracked\t%P\n'
  fi
}

list_files | LC_ALL=C sort -t "$(printf '\t')" -k2 | awk -F '\t' '
BEGIN {
  #   folder              of ours it may include                                   third-party
  row("base",             "",                                                      "")
  row("calendar",         "base",                                                  "")
  row("announce",         "calendar base",                                         "")
  row("options",          "base",                                                  "")
  row("sound",            "base",                                                  "")
  row("sound/sdl",        "sound base",                                            "SDL")
  row("widgets",          "calendar base",                                         "Qt")
  row("editor",           "calendar base",                                         "")
  row("editor/dialogs",   "editor widgets calendar base",                          "Qt")
  row("exchange",         "calendar base",                                         "")
  row("exchange/cups",    "exchange base",                                         "CUPS")
  row("exchange/ical",    "exchange calendar base",                                "libical")
  row("desktop",          "announce calendar base",                                "")
  row("desktop/qt",       "desktop",                                               "Qt")
  row("desktop/install",  "desktop base",                                          "")
  row("subscription",     "exchange calendar base",                                "")
  row("subscription/qt",  "subscription exchange calendar base",                   "Qt QtKeychain")
  row("speech",           "base",                                                  "")
  row("speech/qt",        "speech base",                                           "Qt")
  row("shell",            "*",                                                     "Qt")
  row("cli",              "announce options desktop desktop/install exchange exchange/ical subscription calendar base", "")
  row("tests",            "*",                                                     "Qt SDL CUPS libical QtKeychain")
  row("bench",            "*",                                                     "Qt")
  row("fuzz",             "*",                                                     "Qt")

  #         folder   group  through the header

  groups = "Qt SDL CUPS libical QtKeychain"
  bad = 0
}

function row(folder, ours, foreign) { may[folder] = ours; uses[folder] = foreign }
function exception(folder, group, header) {
  exceptions++
  ex_folder[exceptions] = folder; ex_group[exceptions] = group; ex_header[exceptions] = header
}

function dirname(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "" }
function listed(word, list) { return index(" " list " ", " " word " ") > 0 }
function slashed(list) { gsub(/ /, "/ ", list); return list "/" }
# The row PATH belongs to: the longest folder of the table that is a prefix of it ("" for none).
function owner(path,   folder) {
  for (folder = dirname(path); folder != ""; folder = dirname(folder))
    if (folder in may) return folder
  return ""
}
function exists(path,   line, r) {
  r = (getline line < path); if (r >= 0) close(path); return r >= 0
}
# Folds "." and ".." so that a relative include names the file it reaches.
function normalise(path,   n, part, i, out, depth, stack) {
  n = split(path, part, "/"); depth = 0
  for (i = 1; i <= n; i++) {
    if (part[i] == "" || part[i] == ".") continue
    if (part[i] == ".." && depth > 0 && stack[depth] != "..") { depth--; continue }
    stack[++depth] = part[i]
  }
  out = ""; for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") stack[i]
  return out
}
function generated(name) { return name ~ /^ui_[^\/]*\.h$/ || name ~ /\.moc$/ || name ~ /^moc_/ }
# The third-party group of the header NAME, or "" for the system and the standard library.
function group_of(name) {
  if (name ~ /^Q/ || name ~ /^q[a-z0-9_]*\.h$/ || generated(name)) return "Qt"
  if (name ~ /^SDL/) return "SDL"
  if (name ~ /^cups\//) return "CUPS"
  if (name ~ /^libical\// || name ~ /^ical[^\/]*\.h$/) return "libical"
  if (name ~ /^qt6keychain\//) return "QtKeychain"
  return ""
}
# The rows that may use GROUP, as "a/ b/".
function users(group,   folder, list) {
  list = ""
  for (folder in uses) if (listed(group, uses[folder])) list = list " " folder
  return slashed(substr(sorted(list), 2))
}
function sorted(list,   n, item, i, j, t, out) {
  n = split(list, item, " ")
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && item[j - 1] > item[j]; j--) { t = item[j]; item[j] = item[j - 1]; item[j - 1] = t }
  out = ""; for (i = 1; i <= n; i++) out = out " " item[i]
  return out
}

# Why a file of row FROM may not include our file TARGET, or "" when it may.
function ours_verdict(from, target,   to) {
  to = owner(target)
  if (to == from || may[from] == "*" || listed(to, may[from])) return ""
  if (index(to, from "/") == 1) return from "/ does not include its subfolder " to "/"
  if (may[from] == "") return from "/ may include nothing of ours"
  return from "/ may include only " slashed(may[from]) " of ours"
}
# Whether a file of row FROM may reach GROUP along CHAIN (our headers, then the foreign one).
function may_reach(from, group, chain,   i) {
  if (listed(group, uses[from])) return 1
  for (i = 1; i <= exceptions; i++)
    if (ex_folder[i] == from && ex_group[i] == group && index(" -> " chain, " -> " ex_header[i] " -> "))
      return 1
  return 0
}

# Reads the includes of FILE: for line k, its number, the include as written, and either our file
# it names (target) or its third-party group.
function read_includes(file,   nr, r, line, open, shut, rest, end, name, target, relative, k) {
  nr = 0; k = 0
  while ((r = (getline line < file)) > 0) {
    nr++
    sub(/\r$/, "", line)
    if (line !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    open = substr(line, 1, 1); shut = open == "<" ? ">" : "\""
    rest = substr(line, 2); end = index(rest, shut)
    if (end == 0) continue
    name = substr(rest, 1, end - 1)
    target = ""
    if (open == "\"" && !generated(name)) {
      relative = normalise(dirname(file) "/" name)
      if (relative !~ /^\.\.(\/|$)/ && owner(relative) != "" && exists(relative)) target = relative
    }
    if (target == "" && owner(normalise(name)) != "") target = normalise(name)
    k++
    inc_line[file, k] = nr; inc_shown[file, k] = open name shut; inc_target[file, k] = target
    inc_group[file, k] = target == "" ? group_of(name) : ""
  }
  if (r < 0) { printf "%s: cannot read\n", file; bad++ }
  close(file)
  includes[file] = k
}

# Checks every include of FILE once, first those of the headers it includes, and notes in
# via[FILE, group] the chain by which FILE reaches each group it may use.
function visit(file,   from, k, target, group, why, n, g, i, chain) {
  if (file in state) return
  state[file] = "open"
  from = owner(file)
  for (k = 1; k <= includes[file]; k++) {
    target = inc_target[file, k]; why = ""
    if (target == "") {
      group = inc_group[file, k]
      if (group != "" && !listed(group, uses[from]))
        why = group " header outside " users(group)
      else if (group != "" && !((file, group) in via))
        via[file, group] = inc_shown[file, k]
    } else {
      why = ours_verdict(from, target)
      if (why == "" && (target in includes)) {
        visit(target)
        n = split(groups, g, " ")
        for (i = 1; i <= n; i++) {
          if (!((target, g[i]) in via)) continue
          chain = target " -> " via[target, g[i]]
          if (!may_reach(from, g[i], chain))
            why = why (why == "" ? "" : "; ") "reaches " g[i] " through " chain
          else if (!((file, g[i]) in via))
            via[file, g[i]] = chain
        }
      }
    }
    if (why != "") { finding[file, k] = why; bad++ }
  }
  state[file] = "done"
}

{ kind[NR] = $1; path[NR] = $2 }

END {
  for (i = 1; i <= NR; i++) {
    file = path[i]
    if (!exists(file)) continue
    if (owner(file) == "") {
      if (kind[i] == "untracked") continue
      printf "%s: folder %s/ is not in the include table of scripts/check-includes.sh\n", file, (dirname(file) == "" ? "." : dirname(file))
      bad++
      continue
    }
    read_includes(file)
  }
  for (i = 1; i <= NR; i++) if (path[i] in includes) visit(path[i])
  for (i = 1; i <= NR; i++) {
    file = path[i]
    for (k = 1; k <= includes[file]; k++)
      if ((file, k) in finding)
        printf "%s:%d: #include %s: %s\n", file, inc_line[file, k], inc_shown[file, k], finding[file, k]
  }
  for (i = 1; i <= exceptions; i++) {
    if (!(ex_header[i] in includes) || (ex_header[i], ex_group[i]) in via) continue
    printf "scripts/check-includes.sh: %s no longer reaches %s: delete the TEMPORARY exception for %s/\n", ex_header[i], ex_group[i], ex_folder[i]
    bad++
  }
  if (bad > 0) {
    printf "%d finding%s against the include rules (scripts/check-includes.sh)\n", bad, (bad == 1 ? "" : "s")
    exit 1
  }
}
'
