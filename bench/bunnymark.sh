#!/bin/sh
# Bunnymark: N = 1,000 and 10,000 bunnies of 32x32 moved by script arithmetic
# and drawn with DRAW_SCALED_IMG every frame, headless, frame cap off; the
# same program in LOVE 11.4 beside it when LOVE is there. Prints frames per
# second for both and their ratio.
#
#   bench/bunnymark.sh [path/to/runqrl] [frames at 1,000] [frames at 10,000]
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

printf '%8s %12s %12s %8s\n' N runqrl LOVE ratio
for N in 1000 10000; do
    if [ "$N" = 1000 ]; then FRAMES=$FRAMES_1K; else FRAMES=$FRAMES_10K; fi
    sed -e "s/@N@/$N/g" -e "s/@FRAMES@/$FRAMES/g" "$HERE/bunnymark/bunnymark.qrl" > "$WORK/bunnymark.qrl"
    qrl=$(cd "$WORK" && "$RUNQRL" --console --headless bunnymark.qrl | tail -n 1)
    love_fps=-
    ratio=-
    if [ -n "$LOVE" ]; then
        love_fps=$(cd "$WORK" && "$LOVE" "$WORK/love" "$N" "$FRAMES" 2> /dev/null | tail -n 1)
        ratio=$(awk -v a="$qrl" -v b="$love_fps" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    fi
    printf '%8s %12s %12s %8s\n' "$N" "$qrl" "$love_fps" "$ratio"
done
