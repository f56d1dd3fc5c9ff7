#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it
# (the style is .clang-format at the top). With --fix, formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find app interp render input media mesh net pack tests bench tools \
    \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null)
fi
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/runqrl-format.$$; then
  head -40 /tmp/runqrl-format.$$ >&2
  rm -f /tmp/runqrl-format.$$
  echo "Formatting differs from .clang-format: run tools/check-format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/runqrl-format.$$
