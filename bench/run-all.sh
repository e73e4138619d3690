#!/usr/bin/env bash
# Builds the project and runs every benchmark under one X display (a private Xvfb when there is
# none), then writes the tables into BENCHMARKS.md and the plot into bench/benchmarks.png.
# Takes about 16 minutes. Extra arguments go to bench/run_all.py (--quick for a short trial).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh bench
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
# Debian's python3, which has python3-pil and python3-matplotlib, whatever python3 is first on PATH.
exec tools/with-display.sh /usr/bin/python3 bench/run_all.py --build build "$@"
