#!/usr/bin/env bash
# Builds Jahresbote and starts it in a working directory: demo/ in the checkout, prepared on first
# use with a few events around today, or the directory given as the argument. The program keeps
# its data files (EREIGNIS.DAT, OPTIONS.DAT, ANSAGE.TXT) in the directory it runs in.
#
#   ./run.sh [directory]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$here/build

if (($# > 1)); then
  echo "usage: $0 [directory]" >&2
  exit 2
fi
if (($# == 1)) && [[ ! -d $1 ]]; then
  echo "run.sh: '$1' is not a directory" >&2
  exit 2
fi

bash "$here/scripts/install-deps.sh"

# A build directory made earlier keeps its own settings.
if [[ -f $build/CMakeCache.txt ]]; then
  cmake -S "$here" -B "$build" >/dev/null
else
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJB_TESTS=OFF -DJB_BENCH=OFF \
    >/dev/null
fi
cmake --build "$build" --target tivola

tivola=$build/shell/tivola
if [[ ! -x $tivola ]]; then
  tivola=$(find "$build" -type f -name tivola -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
fi
if [[ -z $tivola ]]; then
  echo "run.sh: the build made no tivola" >&2
  exit 1
fi

# One event line in the file's regular form: month, day and year columns, the event text in 32
# columns, the name in 36, CR LF; texts are Windows-1252 bytes.
event_line() {
  local LC_ALL=C
  local month=$1 day=$2 year=$3 occasion=$4 name=$5 line
  line=$(printf '%s %s %4s %-32s %-36s' "$month" "$day" "$year" "$occasion" "$name")
  if ((${#line} != 80)); then
    echo "run.sh: demo event '$name' does not fit its columns" >&2
    exit 1
  fi
  printf '%s\r\n' "$line"
}

# The day of the event n days from today, as "MM DD".
from_today() {
  date -d "today $1 days" '+%m %d'
}

write_demo_events() {
  local file=$1 year
  year=$(date +%Y)
  local today tomorrow soon yesterday later
  read -r -a today <<<"$(from_today +0)"
  read -r -a tomorrow <<<"$(from_today +1)"
  read -r -a soon <<<"$(from_today +2)"
  read -r -a yesterday <<<"$(from_today -1)"
  read -r -a later <<<"$(from_today +20)"
  {
    event_line "${today[@]}" $((year - 80)) "Geburtstag" "Oma Erna"
    event_line "${tomorrow[@]}" $((year - 40)) "Hochzeitstag" $'Tante K\xe4the und Onkel Heinz'
    event_line "${soon[@]}" "" "Namenstag" $'J\xfcrgen'
    event_line "${yesterday[@]}" $((year - 125)) $'Jubil\xe4um' "Gesangverein Frohsinn"
    event_line "${later[@]}" $((year - 30)) "Geburtstag" "Max Mustermann"
  } >"$file.new"
  mv -- "$file.new" "$file"
  echo "run.sh: wrote demo events to $file"
}

if (($# == 1)); then
  workdir=$1
else
  workdir=$here/demo
  mkdir -p -- "$workdir"
  # The user's own changes to the demo file are kept.
  if [[ ! -e $workdir/EREIGNIS.DAT ]]; then
    write_demo_events "$workdir/EREIGNIS.DAT"
  fi
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are empty); on a machine without" \
    "one, start a virtual display from the package xvfb (apt-get install xvfb):" \
    "xvfb-run ./run.sh" >&2
fi

cd -- "$workdir"
exec "$tivola"
