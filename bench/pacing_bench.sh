#!/bin/sh
# Frame pacing under load-free conditions: a script that draws trivial frames
# at SET_FPS 60 for about three seconds, run headless; reports the achieved
# rate, the spread of frame periods and the processor time per wall second.
#
#   bench/pacing_bench.sh [path/to/runqrl] [frames]
#
# The processor time of a run without frames is subtracted, so start-up (SDL,
# the GL context) does not count against the pacer.
set -eu

RUNQRL=${1:-build-bench/app/runqrl}
FRAMES=${2:-180}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# Prints the working time after every RENDER, one line per frame.
write_script() {
    cat > "$WORK/$1.qrl" <<EOF
<INT n>
<FLOAT t>
<SET_DISPLAY 640, 480, WINDOW>
<SET_FPS 60>
<RESET_WORKING_TIME>
<FOR n, 0, n+1> <IFS n, $2> { <CLEAR><RENDER><GET_WORKING_TIME t><C_PRINT_VALUEF t><BR> }
<EXIT>
EOF
}

# Runs a script; writes its output and "wall user system" seconds.
measure() {
    (cd "$WORK" && /usr/bin/time -f '%e %U %S' -o "$1.time" "$RUNQRL" --console --headless "$1.qrl" > "$1.out")
}

case $RUNQRL in /*) ;; *) RUNQRL=$(pwd)/$RUNQRL ;; esac
write_script frames "$FRAMES"
write_script empty 0
measure empty
measure frames

awk -v frames="$FRAMES" '
    FILENAME ~ /empty.time$/ { e_wall = $1; e_cpu = $2 + $3; next }
    FILENAME ~ /frames.time$/ { f_wall = $1; f_cpu = $2 + $3; next }
    {
        t = $1 * 1000
        if (n > 0) {
            d = t - last
            sum += d; sumsq += d * d
            if (min == "" || d < min) min = d
            if (d > max) max = d
            count[int(d + 0.5)]++
        }
        if (n == 0) first = t
        last = t; n++
    }
    END {
        p = n - 1
        mean = sum / p
        sd = sqrt(sumsq / p - mean * mean)
        printf "frames            %d\n", n
        printf "achieved rate     %.2f fps\n", 1000 * p / (last - first)
        printf "frame period      mean %.2f ms, sd %.2f ms, min %d ms, max %d ms\n", mean, sd, min, max
        printf "periods (ms:count)"
        for (k in count) printf " %s:%d", k, count[k]
        printf "\n"
        wall = f_wall - e_wall; cpu = f_cpu - e_cpu
        printf "processor time    %.3f s over %.2f s of frames = %.1f%% of one core\n", cpu, wall, 100 * cpu / wall
        printf "(whole run        %.3f s processor over %.2f s wall)\n", f_cpu, f_wall
    }
' "$WORK/empty.time" "$WORK/frames.time" "$WORK/frames.out"
