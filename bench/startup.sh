#!/usr/bin/env bash
# Start-up benchmark: time from process start to the end of the first paint, and the peak memory
# of that span, for tivola with an EREIGNIS.DAT of 1,000 events against the yardstick, a Qt 6
# program whose main window draws one line of text in a serif face, and for reference an empty Qt
# main window. All end right after their first paint (JB_EXIT_AFTER_FIRST_PAINT=1) and run in
# turn, side by side, in one run. Goal: tivola at most 1.3 times the yardstick in both (medians).
#
#   bench/startup.sh [build directory] [rounds]
#
# The build directory (default: build) must hold a built tivola and bench/jb_startup_baseline.
# Exits 1 when a goal is missed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
rounds=${2:-15}
goal=1.3
if [[ ! -d $build ]]; then
  echo "startup.sh: no build directory $build" >&2
  exit 2
fi
build=$(cd "$build" && pwd)

find_program() {
  local name=$1 found
  found=$(find "$build" -type f -name "$name" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
  if [[ -z $found ]]; then
    echo "startup.sh: no $name in $build; build it first" >&2
    exit 2
  fi
  printf '%s\n' "$found"
}
tivola=$(find_program tivola)
baseline=$(find_program jb_startup_baseline)

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
mkdir "$scratch/tivola" "$scratch/baseline"

# 1,000 events spread over the year in the regular 82-byte form (MM DD YYYY, event text in 32
# columns, name in 36, CR LF), so that some fall within the announcement's days around today.
LC_ALL=C awk 'BEGIN {
  split("Geburtstag Hochzeitstag Namenstag Jahrestag Jubil\344um", kinds, " ")
  for (i = 0; i < 1000; i++) {
    day = int(i * 365 / 1000)
    month = 1; while (day >= lengths(month)) { day -= lengths(month); month++ }
    printf "%02d %02d %04d %-32s %-36s\r\n", month, day + 1, 1930 + i % 90, kinds[i % 5 + 1],
           "Person " (i + 1)
  }
}
function lengths(m) { return m == 2 ? 28 : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31 }' \
  >"$scratch/tivola/EREIGNIS.DAT"
size=$(stat -c %s "$scratch/tivola/EREIGNIS.DAT")
if ((size != 82000)); then
  echo "startup.sh: the event file came out at $size bytes, not 82000" >&2
  exit 2
fi

export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen JB_EXIT_AFTER_FIRST_PAINT=1
export XDG_RUNTIME_DIR=$scratch/runtime

echo "tivola:    $tivola"
echo "yardstick: $baseline --text (for reference: without --text, an empty window)"
echo "rounds:    $rounds (after one warm-up run of each)"

if command -v python3 >/dev/null; then
  python3 - "$tivola" "$scratch/tivola" "$baseline" "$scratch/baseline" "$rounds" "$goal" <<'PY'
import os, statistics, subprocess, sys, time

tivola, tivola_dir, baseline, baseline_dir, rounds, goal = sys.argv[1:]
rounds, goal = int(rounds), float(goal)

def run(program, workdir, *args):
    """Wall time in ms and peak resident memory in KiB of one run to its first paint."""
    start = time.perf_counter_ns()
    child = subprocess.Popen([program, *args], cwd=workdir, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            child.kill()
            os.wait4(child.pid, 0)
            sys.exit(f"{program} did not end after its first paint within 30 s")
        time.sleep(0.0005)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{program} ended with {code}")
    return elapsed, usage.ru_maxrss

run(tivola, tivola_dir)
run(baseline, baseline_dir, "--text")
run(baseline, baseline_dir)
# The goal is against the window that draws text; the empty window is shown for reference, as
# the share of Qt's own start.
samples = {"tivola": [], "yardstick": [], "empty": []}
for _ in range(rounds):
    samples["tivola"].append(run(tivola, tivola_dir))
    samples["yardstick"].append(run(baseline, baseline_dir, "--text"))
    samples["empty"].append(run(baseline, baseline_dir))

def summary(name):
    times = [t for t, _ in samples[name]]
    memory = [m for _, m in samples[name]]
    return statistics.median(times), min(times), statistics.median(memory), max(memory)

t = summary("tivola")
b = summary("yardstick")
print(f"{'':10} {'median ms':>10} {'best ms':>9} {'median peak KiB':>16} {'max peak KiB':>13}")
for name, s in (("tivola", t), ("yardstick", b), ("empty", summary("empty"))):
    print(f"{name:10} {s[0]:10.1f} {s[1]:9.1f} {s[2]:16.0f} {s[3]:13.0f}")
time_ratio, memory_ratio = t[0] / b[0], t[2] / b[2]
ok = time_ratio <= goal and memory_ratio <= goal
print(f"ratio      time {time_ratio:.2f}x, peak memory {memory_ratio:.2f}x (goal at most {goal}x): "
      + ("met" if ok else "MISSED"))
sys.exit(0 if ok else 1)
PY
elif [[ -x /usr/bin/time ]]; then
  # Without python3: /usr/bin/time, to 10 ms and in KiB; medians by sort.
  measure() {
    (cd "$2" && /usr/bin/time -f '%e %M' -o "$scratch/sample" "$1" "${@:3}" >/dev/null 2>&1)
    cat "$scratch/sample"
  }
  median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  measure "$tivola" "$scratch/tivola" >/dev/null
  measure "$baseline" "$scratch/baseline" --text >/dev/null
  : >"$scratch/t" && : >"$scratch/b"
  for ((i = 0; i < rounds; i++)); do
    measure "$tivola" "$scratch/tivola" >>"$scratch/t"
    measure "$baseline" "$scratch/baseline" --text >>"$scratch/b"
  done
  tt=$(cut -d' ' -f1 "$scratch/t" | median) tm=$(cut -d' ' -f2 "$scratch/t" | median)
  bt=$(cut -d' ' -f1 "$scratch/b" | median) bm=$(cut -d' ' -f2 "$scratch/b" | median)
  echo "tivola     median ${tt} s, median peak ${tm} KiB"
  echo "yardstick  median ${bt} s, median peak ${bm} KiB"
  awk -v tt="$tt" -v tm="$tm" -v bt="$bt" -v bm="$bm" -v goal="$goal" 'BEGIN {
    rt = bt > 0 ? tt / bt : 0; rm = tm / bm
    printf "ratio      time %.2fx, peak memory %.2fx (goal at most %sx): %s\n", rt, rm, goal,
           (rt <= goal && rm <= goal) ? "met" : "MISSED"
    exit (rt <= goal && rm <= goal) ? 0 : 1
  }'
else
  echo "startup.sh: needs python3 or /usr/bin/time to measure" >&2
  exit 2
fi
