#!/bin/sh
# Bunnymark: N = 1,000 and 10,000 bunnies of 32x32 moved by script arithmetic
# and drawn with DRAW_SCALED_IMG every frame, headless, frame cap off; the
# same program in LOVE 11.4 beside it when LOVE is there.
#
#   [ROUNDS=K] bench/bunnymark.sh [path/to/runqrl] [frames at 1,000] [frames at 10,000]
#
# Each program runs twice, with a fifth of the frames and with all of them,
# and the difference is divided by the extra frames, so that neither start-up
# nor what a program leaves undrawn at exit counts (LOVE never waits for its
# last frames, so its own wall-clock figure runs ahead). Printed for both:
# frames per second of processor time (user + system of the whole process,
# llvmpipe's threads included) and of wall-clock time, and their ratios.
# Processor time is steady on a loaded machine, where wall-clock time is
# not. The programs take turns for K rounds (default 1); with more than one,
# a last line gives the median ratios.
#
# Set-up: LOVE comes from the Debian package `love`, installed here with
# apt-get when it is missing and this runs as root (or with sudo); without it
# only runqrl's figures are printed.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
RUNQRL=${1:-build-bench/app/runqrl}
FRAMES_1K=${2:-300}
FRAMES_10K=${3:-60}
ROUNDS=${ROUNDS:-1}
case $RUNQRL in /*) ;; *) RUNQRL=$(pwd)/$RUNQRL ;; esac
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy

if ! command -v love > /dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends love > /dev/null 2>&1 || true
    elif command -v sudo > /dev/null 2>&1; then
        sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends love \
            > /dev/null 2>&1 || true
    fi
fi
LOVE=$(command -v love || true)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
mkdir "$WORK/love"
cp "$HERE/bunnymark/main.lua" "$HERE/bunnymark/conf.lua" "$HERE/bunnymark/bunny.png" "$WORK/love/"
cp "$HERE/bunnymark/bunny.png" "$WORK/"

# "processor-seconds wall-seconds" of one run in $WORK, from /usr/bin/time.
times_of() {
    (cd "$WORK" && /usr/bin/time -f '%U %S %e' -o "$WORK/time" "$@" > /dev/null 2>&1)
    awk '{ print $1 + $2, $3 }' "$WORK/time"
}

# The bunnymark script for N bunnies and FRAMES frames in $WORK/$3.
script() {
    sed -e "s/@N@/$1/g" -e "s/@FRAMES@/$2/g" "$HERE/bunnymark/bunnymark.qrl" > "$WORK/$3"
}

# "processor-fps wall-fps" between two runs ("cpu wall" each), $3 frames apart.
rates() {
    echo "$1 $2" | awk -v n="$3" '{
        printf "%s %s", ($3 > $1) ? sprintf("%.2f", n / ($3 - $1)) : "-", ($4 > $2) ? sprintf("%.2f", n / ($4 - $2)) : "-" }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }

# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%8s %10s %10s %7s %12s %12s %7s\n' N runqrl LOVE ratio "runqrl wall" "LOVE wall" ratio
for N in 1000 10000; do
    if [ "$N" = 1000 ]; then FRAMES=$FRAMES_1K; else FRAMES=$FRAMES_10K; fi
    FEW=$((FRAMES / 5))
    script "$N" "$FEW" few.qrl
    script "$N" "$FRAMES" many.qrl
    : > "$WORK/ratios"
    round=0
    while [ "$round" -lt "$ROUNDS" ]; do
        round=$((round + 1))
        set -- $(rates "$(times_of "$RUNQRL" --console --headless few.qrl)" \
            "$(times_of "$RUNQRL" --console --headless many.qrl)" $((FRAMES - FEW)))
        qrl=$1 qrl_wall=$2
        love=- love_wall=-
        if [ -n "$LOVE" ]; then
            set -- $(rates "$(times_of "$LOVE" "$WORK/love" "$N" "$FEW")" \
                "$(times_of "$LOVE" "$WORK/love" "$N" "$FRAMES")" $((FRAMES - FEW)))
            love=$1 love_wall=$2
        fi
        r=$(ratio "$qrl" "$love")
        rw=$(ratio "$qrl_wall" "$love_wall")
        echo "$r $rw" >> "$WORK/ratios"
        printf '%8s %10s %10s %7s %12s %12s %7s\n' "$N" "$qrl" "$love" "$r" "$qrl_wall" "$love_wall" "$rw"
    done
    if [ "$ROUNDS" -gt 1 ]; then
        printf '%8s %10s %10s %7s %12s %12s %7s\n' "$N" median "" "$(cut -d' ' -f1 "$WORK/ratios" | grep -v -- - | median)" \
            "" "" "$(cut -d' ' -f2 "$WORK/ratios" | grep -v -- - | median)"
    fi
done
