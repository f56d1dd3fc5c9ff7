#!/usr/bin/env bash
# Builds runqrl (installing what is missing) and runs it with the given words:
#   ./run.sh --console examples/hello.qrl
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target runqrl -j2 >/dev/null
# Without a display, render off screen instead of failing to open a window.
# --headless does that by itself; a --console script's output stays clean.
headless=no console=no
for word in "$@"; do
  case "$word" in
    --headless) headless=yes ;;
    --console) console=yes ;;
  esac
done
if [ "$headless" = no ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  if [ "$console" = no ]; then
    echo "No display found: rendering off screen (Ctrl-C ends a script that waits for its window)." >&2
  fi
fi
exec "$here/build/app/runqrl" "$@"
