#!/usr/bin/env bash
# RunFuzzer.sh FUZZER CORPUS WORK [LIBFUZZER_FLAG...]
# One bounded libFuzzer run: WORK is made afresh as a copy of CORPUS and is the working corpus,
# so the committed corpus stays as it is and a run with the same flags repeats the same way.
# Inputs that fail land in WORK-artifacts/.
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3
shift 3
rm -rf "$work" "$work-artifacts"
mkdir -p "$work" "$work-artifacts"
cp -- "$corpus"/* "$work"/
# The targets write their files anew for every input: in memory when the machine has it.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
# Compared pointers feed the fuzzer's dictionary, so without address randomisation a run repeats
# exactly; where the sandbox refuses that, the run is bounded all the same.
run=("$fuzzer" -artifact_prefix="$work-artifacts/" "$@" "$work")
if setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R "${run[@]}")
fi
exec "${run[@]}"
