#!/bin/sh
# Bunnymark: N = 1,000 and 10,000 bunnies of 32x32 moved by script arithmetic
# and drawn with DRAW_SCALED_IMG every frame, headless, frame cap off; the
# same program in LOVE 11.4 beside it when LOVE is there.
#
#   bench/bunnymark.sh [path/to/runqrl] [frames at 1,000] [frames at 10,000]
#
# Prints, for both, frames per second of processor time (user + system of
# the whole process, llvmpipe's threads included, over the frames alone:
# each program runs twice, with a fifth of the frames and with all of them,
# and the difference is divided by the extra frames, so start-up does not
# count): steady on a loaded machine, where the wall-clock rate each program
# also reports (the last columns) is not.
#
# Set-up: LOVE comes from the Debian package `love`, installed here with
# apt-get when it is missing and this runs as root (or with sudo); without it
# only runqrl's figures are printed.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
RUNQRL=${1:-build-bench/app/runqrl}
FRAMES_1K=${2:-300}
FRAMES_10K=${3:-60}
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

# Processor seconds of one run (in $WORK): "user system" from /usr/bin/time;
# the program's own output (its wall-clock rate) goes to $WORK/out.
cpu_of() {
    (cd "$WORK" && /usr/bin/time -f '%U %S' -o "$WORK/time" "$@" > "$WORK/out" 2> /dev/null)
    awk '{ print $1 + $2 }' "$WORK/time"
}

# The bunnymark script for N bunnies and FRAMES frames in $WORK/$3.
script() {
    sed -e "s/@N@/$1/g" -e "s/@FRAMES@/$2/g" "$HERE/bunnymark/bunnymark.qrl" > "$WORK/$3"
}

# Frames per processor second between two runs, $1 and $2 frames apart.
per_second() {
    awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { if (b > a) printf "%.2f", n / (b - a); else print "-" }'
}

printf '%8s %12s %12s %8s %14s %14s\n' N runqrl LOVE ratio "runqrl (wall)" "LOVE (wall)"
for N in 1000 10000; do
    if [ "$N" = 1000 ]; then FRAMES=$FRAMES_1K; else FRAMES=$FRAMES_10K; fi
    FEW=$((FRAMES / 5))
    script "$N" "$FEW" few.qrl
    script "$N" "$FRAMES" many.qrl
    a=$(cpu_of "$RUNQRL" --console --headless few.qrl)
    b=$(cpu_of "$RUNQRL" --console --headless many.qrl)
    qrl=$(per_second "$a" "$b" $((FRAMES - FEW)))
    qrl_wall=$(tail -n 1 "$WORK/out")
    love_fps=-
    love_wall=-
    ratio=-
    if [ -n "$LOVE" ]; then
        a=$(cpu_of "$LOVE" "$WORK/love" "$N" "$FEW")
        b=$(cpu_of "$LOVE" "$WORK/love" "$N" "$FRAMES")
        love_fps=$(per_second "$a" "$b" $((FRAMES - FEW)))
        love_wall=$(tail -n 1 "$WORK/out")
        ratio=$(awk -v a="$qrl" -v b="$love_fps" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    fi
    printf '%8s %12s %12s %8s %14s %14s\n' "$N" "$qrl" "$love_fps" "$ratio" "$qrl_wall" "$love_wall"
done
