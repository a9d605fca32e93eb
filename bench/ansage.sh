#!/usr/bin/env bash
# jahresbote-ansage against remind on the same 100,000 events: the whole process, start to end,
# each run with its output to /dev/null, the two commands alternating run by run so that both see
# the same machine. Goal: jahresbote-ansage takes at most 0.2 times remind's median. Installs
# remind (Debian package remind) when it is missing.
#
#   bash bench/ansage.sh <build directory> [runs] [YYYY-MM-DD]
set -euo pipefail

build=$(cd "$1" && pwd)
runs=${2:-31}
date=${3:-2026-03-07}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ansage=$build/cli/jahresbote-ansage
count=100000
days=2

[[ -x $ansage ]] || {
  echo "no $ansage: build the project first" >&2
  exit 2
}
if ! command -v remind >/dev/null; then
  echo "Installing remind"
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends remind
fi

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
awk -v count="$count" -v days="$days" -v events="$scratch/EREIGNIS.DAT" \
  -v reminders="$scratch/events.rem" -f "$here/ansage-events.awk"

ansage_cmd=("$ansage" -d "$scratch" --days "$days" --date "$date")
remind_cmd=(remind -q "$scratch/events.rem" "$date")

# Milliseconds of one run, from bash's own clock (no process started around it).
time_ms() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  echo "$(((${end/./} - ${start/./}) / 1000)).$(((${end/./} - ${start/./}) % 1000 / 100))"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Both must work before they are timed (jahresbote-ansage gives 1 on a day without events); the
# runs also warm the page cache and the dynamic loader's files.
for _ in 1 2 3; do
  status=0
  "${ansage_cmd[@]}" >/dev/null || status=$?
  ((status <= 1)) || {
    echo "jahresbote-ansage failed with $status" >&2
    exit 2
  }
  "${remind_cmd[@]}" >/dev/null
done

ansage_times=()
remind_times=()
for ((i = 0; i < runs; ++i)); do
  ansage_times+=("$(time_ms "${ansage_cmd[@]}")")
  remind_times+=("$(time_ms "${remind_cmd[@]}")")
done

ansage_median=$(printf '%s\n' "${ansage_times[@]}" | median)
remind_median=$(printf '%s\n' "${remind_times[@]}" | median)
ansage_lines=$("${ansage_cmd[@]}" | wc -l) || true
remind_lines=$("${remind_cmd[@]}" | grep -c .) || true
ratio=$(awk -v a="$ansage_median" -v r="$remind_median" 'BEGIN { printf "%.3f", a / r }')

echo "$count events on $date, $days days before and after; $runs paired runs"
printf '  EREIGNIS.DAT %d bytes, remind file %d bytes\n' \
  "$(stat -c %s "$scratch/EREIGNIS.DAT")" "$(stat -c %s "$scratch/events.rem")"
printf '  jahresbote-ansage  median %8.1f ms  min %8.1f ms  (%s lines)\n' "$ansage_median" \
  "$(printf '%s\n' "${ansage_times[@]}" | sort -n | head -1)" "$ansage_lines"
printf '  remind -q          median %8.1f ms  min %8.1f ms  (%s lines)\n' "$remind_median" \
  "$(printf '%s\n' "${remind_times[@]}" | sort -n | head -1)" "$remind_lines"
if awk -v x="$ratio" 'BEGIN { exit !(x <= 0.2) }'; then
  echo "  ansage/remind = $ratio (goal at most 0.2): met"
else
  echo "  ansage/remind = $ratio (goal at most 0.2): missed"
  exit 1
fi
