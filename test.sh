#!/usr/bin/env bash
# Builds Jahresbote and runs every test: a normal build, an AddressSanitizer + UndefinedBehavior-
# Sanitizer build, the sound subsystem (the only part with a second thread) under
# ThreadSanitizer, and a short libFuzzer run of each fuzz target. Needs no display and no sound
# card.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

build build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
build build-asan -DCMAKE_BUILD_TYPE=Debug -DJB_SANITIZE=ON -DJB_BENCH=OFF
build build-tsan -DCMAKE_BUILD_TYPE=Debug -DJB_TSAN=ON -DJB_BENCH=OFF
# The fuzz targets under libFuzzer (clang), each run for a fixed number of inputs from a fixed seed.
build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJB_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++

echo "All tests passed."
