# shellcheck shell=bash
# Sourced by the install tests: a scratch directory, removed on exit and made the working
# directory, and fail, which reports a failed check and counts it; finish_checks ends the test.
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
cd "$scratch" || exit
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

finish_checks() {
  if ((failures > 0)); then
    echo "$failures failures" >&2
    exit 1
  fi
  echo "install checks passed"
}
