#!/usr/bin/env bash
# Builds the demo and runs it from build/. Without an X display it runs it under Xvfb
# for about eight seconds and saves a screenshot as build/engine.png.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
cmake -S . -B build -G Ninja -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_BENCH=OFF
cmake --build build --target engine -j "$(nproc)"
cd build

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec ./engine "$@"
fi

echo "No X display: running the demo under Xvfb for about eight seconds."
exec ../tools/with-display.sh ../tools/screenshot-run.sh engine.png 8 ./engine "$@"
