#!/bin/bash
# Runs the speaker's test against a speech-dispatcher of its own: a scratch HOME and
# XDG_RUNTIME_DIR, its own speechd.conf with espeak-ng and German, and libao's null driver, so that
# no sound card is needed and nothing of the user's speech setup is touched.
set -euo pipefail
test_binary=$1
shift
scratch=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/conf/modules" "$scratch/run" "$scratch/home" "$scratch/log"
chmod 700 "$scratch/run"
cat >"$scratch/conf/speechd.conf" <<'CONF'
CommunicationMethod "unix_socket"
AudioOutputMethod "libao"
DefaultLanguage "de"
DefaultModule espeak-ng
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
CONF
cp /etc/speech-dispatcher/modules/espeak-ng.conf "$scratch/conf/modules/"
echo "default_driver=null" >"$scratch/home/.libao"
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run
socket=$scratch/run/speechd.sock
speech-dispatcher -d -C "$scratch/conf" -L "$scratch/log" -t 30 -S "$socket" \
  -P "$scratch/run/speechd.pid" >/dev/null 2>&1
for _ in $(seq 50); do
  [[ -S $socket && -s $scratch/run/speechd.pid ]] && break
  sleep 0.1
done
server_pid=$(cat "$scratch/run/speechd.pid")
export SPEECHD_ADDRESS=unix_socket:$socket
# libspeechd reads the server's list of voices (thousands with espeak-ng) with strstr from the
# start of its buffer each time; ASan's check of each call makes that take minutes. Its
# allocations through libc's vasprintf are traced in full, so that the suppression of its leaks
# finds them.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strstr=0:fast_unwind_on_malloc=0
"$test_binary" "$@"
