#!/usr/bin/env bash
# Builds everything and runs every test. Starts Xvfb itself when there is no display.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
tools/with-display.sh ctest --test-dir build --output-on-failure -j "$jobs"
