#!/usr/bin/env bash
# Fails when any C++ file of the checkout differs from what .clang-format makes of it.
# The style is clang-format 14's, the one scripts/install-deps.sh installs: other versions lay out
# some constructs differently, so any other version fails here rather than reformat the tree.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

found=()
clang_format=
for candidate in clang-format-14 clang-format; do
  command -v "$candidate" >/dev/null || continue
  version=$("$candidate" --version 2>/dev/null | head -n 1 || true)
  if [[ $version =~ version\ 14\. ]]; then
    clang_format=$candidate
    break
  fi
  found+=("$candidate: ${version:-no version}")
done
if [[ -z $clang_format ]]; then
  report=none
  if ((${#found[@]} > 0)); then
    report=$(printf '%s, ' "${found[@]}")
    report=${report%, }
  fi
  echo "check-format.sh needs clang-format 14 (clang-format-14, as scripts/install-deps.sh" \
    "installs); found: $report" >&2
  exit 1
fi

git ls-files -z '*.cpp' '*.h' | xargs -0 "$clang_format" --dry-run --Werror
