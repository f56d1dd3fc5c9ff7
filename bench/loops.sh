#!/usr/bin/env bash
# Interpreter speed beside Lua 5.4: the same four loops in a script and in Lua
# (global variables), each run long enough to take about a second; prints the
# time per pass of each and their ratio.
#   bench/loops.sh [path/to/runqrl]
#   PAIRS=11 bench/loops.sh [path/to/runqrl]
# Times are processor time, so a busy machine changes them little. Where the
# machine's speed itself swings (a virtual machine), PAIRS=K runs each loop
# K times as a runqrl run right beside a Lua run, at the pass count of the
# first measurement, and prints the median of the K ratios and their range.
# Installs lua5.4 when apt-get can (the test command never needs it).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runqrl="${1:-$here/build-bench/app/runqrl}"
if [ ! -x "$runqrl" ]; then
  cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNQRL_TESTS=OFF \
    -DRUNQRL_BENCH=ON >/dev/null
  cmake --build "$here/build-bench" --target runqrl -j2 >/dev/null
  runqrl="$here/build-bench/app/runqrl"
fi
if ! command -v lua5.4 >/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get install -y -qq lua5.4 >/dev/null 2>&1 || true
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# name|script loop|lua loop; N is substituted.
loops=(
  "while|<WHILE> <IFS i, N> { <INC i> <LD x, x*2+1-x> }|while i < N do i = i + 1; x = x*2+1-x end"
  "for|<FOR i, 0, i+1> <IFS i, N> { <LD x, x*2+1-x> }|for j = 0, N - 1 do i = j; x = x*2+1-x end"
  "proc|<WHILE> <IFS i, N> { <INC i> <f x> <LD x, r> }|while i < N do i = i + 1; f(x); x = r end"
  "empty|<WHILE> <IFS i, N> { <INC i> }|while i < N do i = i + 1 end"
)

# Processor time (user + system) in nanoseconds of a command: wall time would
# count the time other programs take on a busy machine.
cpu_ns() {
  local out="$work/time"
  /usr/bin/time -f '%U %S' -o "$out" "$@" >/dev/null
  awk '{ printf "%.0f", ($1 + $2) * 1e9 }' "$out"
}

# Runs a script with N passes; prints the nanoseconds it took.
run_qrl() {
  local body="$1" n="$2" file="$work/loop.qrl"
  {
    echo '<INT i> <INT n> <FLOAT x> <FLOAT r> <LD x, 1>'
    echo '<JP main>'
    echo '<PROC f, FLOAT v> <LD r, v*2+1-v> <END_PROC>'
    echo '<LABEL main>'
    echo "<LD n, $n>"
    echo "${body//N/n}"
    echo '<EXIT>'
  } >"$file"
  SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen cpu_ns "$runqrl" --console "$file"
}

run_lua() {
  local body="$1" n="$2" file="$work/loop.lua"
  {
    echo "i = 0; x = 1; r = 0; N = $n"
    echo 'function f(v) r = v*2+1-v end'
    echo "$body"
  } >"$file"
  cpu_ns lua5.4 "$file"
}

# ns per pass: grows N until a run takes about a second, subtracting the
# run with no passes (start-up).
per_pass() {
  local runner="$1" body="$2" base n t
  base=$("$runner" "$body" 0)
  n=10000
  while :; do
    t=$("$runner" "$body" "$n")
    if [ $((t - base)) -ge 800000000 ] || [ "$n" -ge 2000000000 ]; then break; fi
    local spent=$((t - base > 1000000 ? t - base : 1000000))
    n=$((n * 1100000000 / spent + 1))
  done
  awk -v t="$t" -v b="$base" -v n="$n" 'BEGIN { printf "%.1f", (t - b) / n }'
}

printf '%-8s %14s %14s %8s\n' loop "runqrl ns/pass" "lua ns/pass" ratio
for entry in "${loops[@]}"; do
  IFS='|' read -r name qrl lua <<<"$entry"
  q=$(per_pass run_qrl "$qrl")
  if command -v lua5.4 >/dev/null; then
    l=$(per_pass run_lua "$lua")
    ratio=$(awk -v q="$q" -v l="$l" 'BEGIN { printf "%.1f", q / l }')
  else
    l="-" ratio="-"
  fi
  printf '%-8s %14s %14s %8s\n' "$name" "$q" "$l" "$ratio"
  if [ -n "${PAIRS:-}" ] && [ "$l" != "-" ]; then
    n=$(awk -v q="$q" 'BEGIN { printf "%.0f", 1e9 / q }')
    qb=$(run_qrl "$qrl" 0) lb=$(run_lua "$lua" 0)
    for _ in $(seq "$PAIRS"); do
      qt=$(run_qrl "$qrl" "$n") lt=$(run_lua "$lua" "$n")
      awk -v q="$((qt - qb))" -v l="$((lt - lb))" 'BEGIN { if (l > 0) printf "%.2f\n", q / l }'
    done | sort -n | awk -v name="$name" '{ r[NR] = $1 } END { printf "%-8s pairs: median %.2f, range %.2f to %.2f\n", name, r[int((NR + 1) / 2)], r[1], r[NR] }'
  fi
done
