#!/usr/bin/env bash
# Builds the demo and the sgi2pnm converter, and runs the demo from build/. Without an X display
# it runs it under Xvfb instead, takes it round its engines and styles with its own keys and saves
# build/engine.png and the contact sheet build/engine-tour.png.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
cmake -S . -B build -G Ninja -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_BENCH=OFF
cmake --build build --target engine sgi2pnm -j "$(nproc)"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    cd build
    exec ./engine "$@"
fi

echo "No X display: running the demo under Xvfb for about twenty seconds."
exec tools/with-display.sh tools/screenshot-run.sh build build/engine "$@"
