#!/usr/bin/env bash
# Installs the build into scratch places and checks what a desktop needs: the program, the
# launcher, the desktop entry and the icons, and that the launcher starts the program in its data
# directory under the XDG data home, and that it answers --help and --version itself.
#
#   InstallTest.sh <build directory> <project version>
set -euo pipefail

build=$1
version=$2
# shellcheck source=tests/fakes/InstallCheck.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../fakes/InstallCheck.sh"

expect_file() {
  [[ -f $1 ]] || fail "missing $1"
}

# Width and height from a PNG's header, as "WxH".
png_size() {
  local bytes
  read -r -a bytes < <(od -An -v -tu1 -j16 -N8 -- "$1")
  echo "$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))x$(((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]))"
}

desktop_value() {
  sed -n "s/^$2=//p" -- "$1"
}

# --- A staged install, as a package build makes it -------------------------------------------
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr >/dev/null
root=$scratch/stage/usr

[[ -x $root/bin/tivola ]] || fail "bin/tivola is not installed or not executable"
[[ -x $root/bin/jahresbote ]] || fail "bin/jahresbote is not installed or not executable"
grep -qxF "exec '/usr/bin/tivola' \"\$@\"" "$root/bin/jahresbote" ||
  fail "the launcher does not start /usr/bin/tivola: $(grep '^exec' "$root/bin/jahresbote")"

entry=$root/share/applications/jahresbote.desktop
expect_file "$entry"
if [[ -f $entry ]]; then
  [[ $(sed -n 1p "$entry") == "[Desktop Entry]" ]] || fail "the entry does not start its group"
  [[ $(desktop_value "$entry" Type) == Application ]] || fail "Type"
  [[ $(desktop_value "$entry" Name) == Jahresbote ]] || fail "Name"
  [[ $(desktop_value "$entry" Icon) == jahresbote ]] || fail "Icon"
  [[ $(desktop_value "$entry" Categories) == "Utility;Calendar;" ]] || fail "Categories"
  # The X11 window class is the application's name; docks match the window to the entry by it.
  [[ $(desktop_value "$entry" StartupWMClass) == MyProgram ]] ||
    fail "StartupWMClass is '$(desktop_value "$entry" StartupWMClass)'"
  [[ $(desktop_value "$entry" Exec) == /usr/bin/jahresbote ]] ||
    fail "Exec is '$(desktop_value "$entry" Exec)'"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
  fi
fi

for size in 16 22 24 32 48 64 128 256; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/jahresbote.png
  expect_file "$png"
  if [[ -f $png ]]; then
    [[ $(head -c 8 -- "$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
      fail "$png is no PNG"
    [[ $(png_size "$png") == "${size}x${size}" ]] || fail "$png is $(png_size "$png")"
  fi
done
expect_file "$root/share/icons/hicolor/scalable/apps/jahresbote.svg"

# The module of the address book followed, under the libdir's jahresbote/, where the program
# looks for it relative to its bindir; nothing else of it is installed.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
expect_file "$root/${libdir:-lib}/jahresbote/libjahresbote-kontakte.so"
[[ $(find "$root" -name 'libjahresbote-kontakte*' | wc -l) == 1 ]] ||
  fail "the module is installed more than once: $(find "$root" -name 'libjahresbote-kontakte*')"

# --- An install whose prefix needs quoting; the launcher at work --------------------------------
prefix="$scratch/pre fix'\$x"
cmake --install "$build" --prefix "$prefix" >/dev/null
launcher=$prefix/bin/jahresbote

expected_exec="\"$scratch/pre fix'\\\\\$x/bin/jahresbote\""
[[ $(desktop_value "$prefix/share/applications/jahresbote.desktop" Exec) == "$expected_exec" ]] ||
  fail "Exec is '$(desktop_value "$prefix/share/applications/jahresbote.desktop" Exec)'," \
    "expected '$expected_exec'"

# A stand-in for the program that reports where and how it was started: its directory, the
# number of its arguments and each of them.
cat >"$prefix/bin/tivola" <<'STUB'
#!/bin/sh
pwd >"$JB_TEST_OUT"
printf '%s\n' "$#" "$@" >>"$JB_TEST_OUT"
STUB
chmod +x "$prefix/bin/tivola"

out=$scratch/started
home="$scratch/home dir"
mkdir -p "$home"

# Runs the launcher with the given environment assignments (an empty set of XDG and HOME first).
launch() {
  rm -f -- "$out"
  env -u XDG_DATA_HOME -u HOME JB_TEST_OUT="$out" "$@" "$launcher"
}

check_started_in() {
  local label=$1 dir=$2
  if [[ ! -f $out ]]; then
    fail "$label: the program did not start"
    return
  fi
  [[ $(sed -n 1p "$out") == "$dir" ]] || fail "$label: started in '$(sed -n 1p "$out")', not '$dir'"
  [[ $(sed -n 2p "$out") == 0 ]] || fail "$label: the program got arguments"
  [[ -d $dir ]] || fail "$label: $dir was not made"
}

launch XDG_DATA_HOME="$scratch/xdg data" HOME="$home"
check_started_in "XDG_DATA_HOME" "$scratch/xdg data/jahresbote"
[[ $(stat -c %a "$scratch/xdg data/jahresbote") == 700 ]] ||
  fail "the data directory is not private: $(stat -c %a "$scratch/xdg data/jahresbote")"

launch HOME="$home"
check_started_in "no XDG_DATA_HOME" "$home/.local/share/jahresbote"

launch XDG_DATA_HOME= HOME="$home/"
check_started_in "empty XDG_DATA_HOME" "$home/.local/share/jahresbote"

launch XDG_DATA_HOME="relative/data" HOME="$home"
check_started_in "relative XDG_DATA_HOME" "$home/.local/share/jahresbote"
[[ ! -e relative ]] || fail "a relative XDG_DATA_HOME made a directory"

# An existing data directory and its files stay as they are.
printf 'keep' >"$home/.local/share/jahresbote/EREIGNIS.DAT"
launch HOME="$home"
check_started_in "existing directory" "$home/.local/share/jahresbote"
[[ $(cat "$home/.local/share/jahresbote/EREIGNIS.DAT") == keep ]] || fail "a data file changed"

# --help and --version are answered by the launcher on standard output; the program does not
# start and no directory is made, not even the data directory.
quiet=$scratch/quiet
mkdir -p "$quiet"
for option in --help --version; do
  rm -f -- "$out"
  status=0
  answer=$(env -u XDG_DATA_HOME -u HOME JB_TEST_OUT="$out" XDG_DATA_HOME="$quiet/data" \
    HOME="$quiet/home" "$launcher" "$option" 2>"$scratch/errors") || status=$?
  [[ $status == 0 ]] || fail "$option: exit status $status"
  [[ ! -s $scratch/errors ]] || fail "$option: wrote to standard error: $(cat "$scratch/errors")"
  [[ ! -f $out ]] || fail "$option: the program started"
  [[ -z $(ls -A "$quiet") ]] || fail "$option: made $(ls -A "$quiet")"
  case $option in
    --help)
      [[ $(sed -n 1p <<<"$answer") == "Aufruf: jahresbote [--help | --version]" ]] ||
        fail "--help begins with '$(sed -n 1p <<<"$answer")'"
      grep -qF -- "--version" <<<"$answer" || fail "--help does not name --version"
      ;;
    --version)
      [[ $answer == "jahresbote $version" ]] || fail "--version answers '$answer'"
      ;;
  esac
done

# Every other argument, and these two among others, are the program's to refuse.
for args in "--bogus" "-h" "--help --version" "--version x" "--help="; do
  read -r -a words <<<"$args"
  rm -f -- "$out"
  env -u XDG_DATA_HOME -u HOME JB_TEST_OUT="$out" HOME="$home" "$launcher" "${words[@]}"
  expected=$(printf '%s\n' "$home/.local/share/jahresbote" "${#words[@]}" "${words[@]}")
  [[ -f $out && $(cat "$out") == "$expected" ]] ||
    fail "'$args' did not reach the program as it was: $(cat "$out" 2>/dev/null)"
done

# Without any usable place the launcher refuses rather than start in the wrong directory.
if launch HOME=relative 2>/dev/null; then
  fail "the launcher started without an absolute HOME"
fi
[[ ! -f $out ]] || fail "the program ran without an absolute HOME"

finish_checks
