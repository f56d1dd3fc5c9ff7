#!/usr/bin/env bash
# Builds one fuzz target and runs it for a number of seconds:
#   tools/fuzz.sh fuzz_expr 600 [more libFuzzer options]
# The corpus grows in build-fuzz/corpus/TARGET, seeded from tests/ and
# examples/; crashes are written to build-fuzz/findings/TARGET.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options]}"
seconds="${2:?usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options]}"
shift 2
build="$here/build-fuzz"

"$here/tools/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNQRL_FUZZ=ON -DRUNQRL_TESTS=OFF >/dev/null
cmake --build "$build" --target "$target" -j2

corpus="$build/corpus/$target"
findings="$build/findings/$target"
seeds="$build/seeds/$target"
mkdir -p "$corpus" "$findings" "$seeds"
"$here/fuzz/seeds.sh" "$target" "$seeds" "$build/qrl.dict"

cd "$findings"
ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=1}" \
  exec "$build/fuzz/$target" -max_total_time="$seconds" -dict="$build/qrl.dict" \
  -artifact_prefix="$findings/" -print_final_stats=1 -close_fd_mask=1 "$@" "$corpus" "$seeds"
