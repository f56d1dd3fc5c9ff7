#!/usr/bin/env bash
# Builds runqrl and runs every test (installing what is missing), once in a
# normal build and once with address and undefined-behaviour sanitizers.
# Exits non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/install-deps.sh"

run_suite() {
  local dir="$1"; shift
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j2
  ctest --test-dir "$dir" --output-on-failure -j2 --timeout 300
}

run_suite "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The GL driver leaks at exit, so leaks are not reported.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DRUNQRL_SANITIZE=ON
