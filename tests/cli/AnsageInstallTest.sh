#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the terminal commands there: jahresbote-ansage
# and jahresbote-kalender and their man pages are installed, and the commands and the installed
# launcher find the same data directory.
#
#   AnsageInstallTest.sh <build directory>
set -euo pipefail

build=$1
# shellcheck source=tests/fakes/InstallCheck.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../fakes/InstallCheck.sh"

prefix="$scratch/pre fix"
cmake --install "$build" --prefix "$prefix" >/dev/null
ansage=$prefix/bin/jahresbote-ansage
kalender=$prefix/bin/jahresbote-kalender

# check_command NAME "NAME line of the man page"
check_command() {
  local name=$1 title=$2
  local page=$prefix/share/man/man1/$name.1
  [[ -x $prefix/bin/$name ]] || fail "bin/$name is not installed or not executable"
  [[ -f $page ]] || {
    fail "share/man/man1/$name.1 is not installed"
    return
  }
  grep -q '^\.SH BEZEICHNUNG$' "$page" || fail "$name.1 has no German name section"
  if command -v groff >/dev/null; then
    local warnings
    warnings=$(groff -man -ww -z -K utf8 "$page" 2>&1) || fail "groff fails on $name.1"
    [[ -z $warnings ]] || fail "groff warns about $name.1: $warnings"
  fi
  if command -v man >/dev/null; then
    local rendered
    rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null) || fail "man cannot show $name.1"
    [[ $rendered == *"$title"* ]] || fail "man shows no name line for $name"
  fi
}

check_command jahresbote-ansage "jahresbote-ansage - die Ansage des Jahresboten im Terminal"
check_command jahresbote-kalender \
  "jahresbote-kalender - die Ereignisse als Kalender im iCalendar-Format"

# --- The launcher and the commands agree on the data directory ----------------------------------
# A stand-in for the program that reports where the launcher started it.
cat >"$prefix/bin/tivola" <<'STUB'
#!/bin/sh
pwd >"$JB_TEST_OUT"
STUB
chmod +x "$prefix/bin/tivola"

home="$scratch/home dir"
empty=$scratch/empty
mkdir -p "$home" "$empty"
out=$scratch/started

# Under each environment: the launcher makes its directory and starts there; an event put there is
# what the command announces from a working directory without EREIGNIS.DAT.
check() {
  local label=$1
  shift
  rm -f -- "$out"
  env -u XDG_DATA_HOME -u HOME JB_TEST_OUT="$out" "$@" "$prefix/bin/jahresbote" ||
    fail "$label: the launcher failed"
  local dir
  dir=$(cat -- "$out") || {
    fail "$label: the launcher did not start the program"
    return
  }
  printf '03 07 0000 %-32s %-36s\r\n' Fest "$label" >"$dir/EREIGNIS.DAT"
  local said
  said=$(cd "$empty" && env -u XDG_DATA_HOME -u HOME "$@" "$ansage" --quiet \
    --date 1995-03-07 --time 09:30) || fail "$label: the command failed"
  [[ $said == "$label hat heute Fest." ]] || fail "$label: the command said '$said' for $dir"
  local calendar
  calendar=$(cd "$empty" && env -u XDG_DATA_HOME -u HOME "$@" "$kalender") ||
    fail "$label: jahresbote-kalender failed"
  [[ $calendar == *$'\r\nSUMMARY:'"$label: Fest"$'\r\n'* ]] ||
    fail "$label: jahresbote-kalender has no event of $dir"
  rm -f -- "$dir/EREIGNIS.DAT"
}

check "XDG_DATA_HOME" XDG_DATA_HOME="$scratch/xdg data" HOME="$home"
check "no XDG_DATA_HOME" HOME="$home"
check "relative XDG_DATA_HOME" XDG_DATA_HOME="relative" HOME="$home/"

# Where the launcher refuses, so do the commands.
for command in "$ansage" "$kalender"; do
  if (cd "$empty" && env -u XDG_DATA_HOME HOME=relative "$command" >/dev/null 2>&1); then
    fail "$(basename -- "$command") ran without an absolute HOME"
  fi
done

finish_checks
