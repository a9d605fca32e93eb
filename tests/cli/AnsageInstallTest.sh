#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks jahresbote-ansage there: the command and its
# man page are installed, and the command and the installed launcher find the same data directory.
#
#   AnsageInstallTest.sh <build directory>
set -euo pipefail

build=$1
# shellcheck source=tests/fakes/InstallCheck.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../fakes/InstallCheck.sh"

prefix="$scratch/pre fix"
cmake --install "$build" --prefix "$prefix" >/dev/null
ansage=$prefix/bin/jahresbote-ansage
page=$prefix/share/man/man1/jahresbote-ansage.1

[[ -x $ansage ]] || fail "bin/jahresbote-ansage is not installed or not executable"
[[ -f $page ]] || fail "share/man/man1/jahresbote-ansage.1 is not installed"
if [[ -f $page ]]; then
  grep -q '^\.SH BEZEICHNUNG$' "$page" || fail "the man page has no German name section"
  if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z -K utf8 "$page" 2>&1) || fail "groff fails on the man page"
    [[ -z $warnings ]] || fail "groff warns about the man page: $warnings"
  fi
  if command -v man >/dev/null; then
    rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null) || fail "man cannot show the page"
    [[ $rendered == *"jahresbote-ansage - die Ansage des Jahresboten im Terminal"* ]] ||
      fail "man shows no name line"
  fi
fi

# --- The launcher and the command agree on the data directory -----------------------------------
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
  rm -f -- "$dir/EREIGNIS.DAT"
}

check "XDG_DATA_HOME" XDG_DATA_HOME="$scratch/xdg data" HOME="$home"
check "no XDG_DATA_HOME" HOME="$home"
check "relative XDG_DATA_HOME" XDG_DATA_HOME="relative" HOME="$home/"

# Where the launcher refuses, so does the command.
if (cd "$empty" && env -u XDG_DATA_HOME HOME=relative "$ansage" >/dev/null 2>&1); then
  fail "the command ran without an absolute HOME"
fi

finish_checks
