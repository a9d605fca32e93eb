#!/usr/bin/env bash
# Fails when an #include points the wrong way between our folders, or brings Qt, SDL or CUPS
# headers where they do not belong. Usage: check-includes.sh [ROOT] (default: this checkout).
# Prints "file:line: #include ...: why" for each such include and exits 1 when there is any.
#
# Which of our folders each folder may include (its own files always):
#   base/       nothing of ours
#   calendar/   base/
#   announce/   calendar/ base/
#   sound/      base/
#   widgets/    calendar/ base/                (the Qt helpers every dialog shares)
#   editor/     calendar/ base/; its dialog half also widgets/
#   exchange/   calendar/ base/
#   shell/ tests/ bench/ fuzz/ cli/   anything
# A C++ file in any other folder fails: add the folder to the table first.
#
# Third-party headers:
#   Qt (<Q...>, <QtCore/...>, <q*.h>, "ui_*.h", "*.moc", "moc_*"): only in shell/ outside its
#     core, widgets/, the editor's dialog half, tests/, bench/ and fuzz/.
#   SDL (<SDL...>): only in the sound adapter sound/SdlSoundDevice.* and in tests/.
#   CUPS (<cups/...>): only in the printer adapter exchange/Cups* and in tests/.
#
# Two folders have a Qt-free part that is a target of its own:
#   shell's core (jb_shell_core): shell/AlarmText.*, shell/TOptionsRecord.*,
#     shell/WindowPlacement.*, shell/EventNotifier.*, shell/Notifier.*, shell/SessionBus.*,
#     shell/Autostart.*, shell/SingleInstance.*. No Qt;
#     of shell/ only core files; of the rest only Qt-free folders (base, calendar, announce, sound,
#     exchange, the editor's core).
#   the editor's dialog half: every file below editor/ whose name contains "Dialog", and all of
#     editor/dialogs/. The rest of editor/ is its core and does not include the dialog half.
#
# Includes are read as written: "folder/File.h" from the root, or a name relative to the including
# file. In a git checkout the files are those git tracks or would track (not the build trees);
# elsewhere every C++ file below ROOT outside build*/.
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
  # Of ours, for each folder: the folders it may include ("*": any).
  may["base"] = ""
  may["calendar"] = "base"
  may["announce"] = "calendar base"
  may["sound"] = "base"
  may["widgets"] = "calendar base"
  may["editor"] = "calendar base"
  may["exchange"] = "calendar base"
  may["options"] = "base"
  may["desktop"] = "announce calendar base"
  may["shell"] = "*"; may["tests"] = "*"; may["bench"] = "*"; may["fuzz"] = "*"; may["cli"] = "*"
  # The folders free of Qt all through, which the shell core may use.
  qtfree = "base calendar announce sound exchange"
  # Where Qt headers may stand as a whole folder.
  qtfolders = "widgets tests bench fuzz"
  bad = 0
}

function top(path,   i) { i = index(path, "/"); return i ? substr(path, 1, i - 1) : "" }
function dirname(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "" }
function basename(path) { sub(/^.*\//, "", path); return path }
function listed(word, list) { return index(" " list " ", " " word " ") > 0 }
function slashed(list) { gsub(/ /, "/ ", list); return list "/" }
function ours(folder) { return folder in may }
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
function shell_core(path) { return 0 }
function editor_dialog(path) {
  return path ~ /^editor\/dialogs\// || (path ~ /^editor\// && basename(path) ~ /Dialog/)
}
function sdl_adapter(path) { return path ~ /^sound\/sdl\// }
function cups_adapter(path) { return path ~ /^exchange\/cups\// }

function report(file, nr, shown, why) {
  printf "%s:%d: #include %s: %s\n", file, nr, shown, why
  bad++
}

# Why FILE may not include our file TARGET, or "" when it may.
function ours_verdict(file, target,   from, to) {
  from = top(file); to = top(target)
  if (from == to) {
    if (shell_core(file) && !shell_core(target))
      return "the Qt-free shell core (jb_shell_core) includes no other file of shell/"
    if (from == "editor" && !editor_dialog(file) && editor_dialog(target))
      return "the editor core does not include its dialog half"
    return ""
  }
  if (shell_core(file)) {
    if (listed(to, qtfree) || (to == "editor" && !editor_dialog(target))) return ""
    return "the Qt-free shell core (jb_shell_core) may include only " slashed(qtfree) " and the editor core"
  }
  if (may[from] == "*" || listed(to, may[from])) return ""
  if (to == "widgets" && editor_dialog(file)) return ""
  if (may[from] == "") return from "/ may include nothing of ours"
  return from "/ may include only " slashed(may[from]) (from == "editor" ? " (its dialog half also widgets/)" : "")
}

# Why FILE may not include the third-party header NAME, or "" when it may.
function foreign_verdict(file, name,   from) {
  from = top(file)
  if (name ~ /^Q/ || name ~ /^q[a-z0-9_]*\.h$/ || name ~ /^ui_[^\/]*\.h$/ || name ~ /\.moc$/ || name ~ /^moc_/) {
    if (listed(from, qtfolders) || editor_dialog(file) || file ~ /^desktop\/qt\// || (from == "shell" && !shell_core(file)))
      return ""
    if (shell_core(file)) return "Qt header in the Qt-free shell core (jb_shell_core)"
    return "Qt header outside shell/, widgets/ and the dialog targets"
  }
  if (name ~ /^SDL/) {
    if (from == "tests" || sdl_adapter(file)) return ""
    return "SDL header outside the sound adapter sound/SdlSoundDevice.*"
  }
  if (name ~ /^cups\//) {
    if (from == "tests" || cups_adapter(file)) return ""
    return "CUPS header outside the printer adapter exchange/Cups*"
  }
  return ""
}

{
  file = $2
  if (!exists(file)) next
  if (!ours(top(file))) {
    if ($1 == "untracked") next
    printf "%s: folder %s/ is not in the include table of scripts/check-includes.sh\n", file, (dirname(file) == "" ? "." : top(file))
    bad++
    next
  }
  nr = 0
  while ((r = (getline line < file)) > 0) {
    nr++
    sub(/\r$/, "", line)
    if (line !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    open = substr(line, 1, 1); shut = open == "<" ? ">" : "\""
    rest = substr(line, 2); end = index(rest, shut)
    if (end == 0) continue
    name = substr(rest, 1, end - 1); shown = open name shut
    target = ""
    if (ours(top(name))) target = normalise(name)
    else if (open == "\"" && name !~ /^ui_/ && name !~ /^moc_/ && name !~ /\.moc$/) {
      relative = normalise(dirname(file) "/" name)
      if (relative !~ /^\.\.(\/|$)/ && exists(relative)) target = relative
    }
    why = target != "" ? ours_verdict(file, target) : foreign_verdict(file, name)
    if (why != "") report(file, nr, shown, why)
  }
  if (r < 0) { printf "%s: cannot read\n", file; bad++ }
  close(file)
}

END {
  if (bad > 0) {
    printf "%d finding%s against the include rules (scripts/check-includes.sh)\n", bad, (bad == 1 ? "" : "s")
    exit 1
  }
}
'
