#!/usr/bin/env bash
# Makes the README's pictures of the demo: the three rendering styles and the block with the box.
# Usage: docs/make-screenshots.sh [BUILD_DIR]   (default build/; the engine must be built there)
# Runs the engine under a private Xvfb, pauses the animation and saves its window as PNGs in docs/.
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$docs/../build}" && pwd)
[ -x "$build/engine" ] || { echo "no engine in $build: build the target engine first" >&2; exit 1; }

if [ -z "${SCREENSHOT_XVFB:-}" ]; then
    # A server of our own: no window manager, no other windows over the picture.
    exec env SCREENSHOT_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build"
fi

cd "$build"
./engine >/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
win=$(timeout 30 xdotool search --sync --onlyvisible --name "OpenGL Engine Demo" | head -n 1)
xdotool windowmove "$win" 0 0          # it opens a pixel off the screen
xdotool mousemove --window "$win" 780 20
sleep 2                                # let the crank turn and the rate settle

key() { xdotool key "$@"; sleep 0.5; }
shot() { import -window "$win" "$docs/$1"; echo "wrote docs/$1"; }

key a                                  # hold the crank still
shot style-solid.png
key m
shot style-wireframe.png
key m
shot style-reflective.png
key m b x
shot block-and-box.png
key Escape
wait "$pid" || true
trap - EXIT
