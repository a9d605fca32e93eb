#!/usr/bin/env bash
# Fails when tivola itself needs Qt Network or QtKeychain: those belong to the module of the
# address book followed (libjahresbote-kontakte.so), which the program opens only when it needs
# it, so that a start maps neither them nor Kerberos through them.
#
#   NeededLibrariesTest.sh <tivola> <module>
set -euo pipefail

tivola=$1
module=$2
status=0

needed() {
  readelf -d -- "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
}

tivola_needs=$(needed "$tivola")
[[ -n $tivola_needs ]] || { echo "FAIL: no NEEDED entries read from $tivola" >&2; exit 1; }
for library in libQt6Network libqt6keychain; do
  if grep -q "^$library" <<<"$tivola_needs"; then
    echo "FAIL: $tivola needs $library" >&2
    status=1
  fi
  # The module is where they went; a module without them would mean the checks are elsewhere.
  grep -q "^$library" <<<"$(needed "$module")" || {
    echo "FAIL: $module does not need $library" >&2
    status=1
  }
done
if command -v ldd >/dev/null; then
  if ldd -- "$tivola" | grep -E 'libgssapi_krb5|libkrb5|libqt6keychain|libQt6Network'; then
    echo "FAIL: $tivola maps the libraries above at its start" >&2
    status=1
  fi
fi
exit $status
