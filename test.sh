#!/usr/bin/env bash
# Builds everything and runs every test. Starts Xvfb itself when there is no display.
#
# Usage: ./test.sh [--sanitize | --no-sanitize]
# With --sanitize, or when CI is set (CI=true), it then builds build-asan with the address and
# undefined-behaviour sanitizers and runs the whole suite there too. ENGINE_TEST_SANITIZE=1 or 0
# says the same as the options.
set -euo pipefail
cd "$(dirname "$0")"

sanitize=${ENGINE_TEST_SANITIZE:-}
if [ -z "$sanitize" ]; then
    case "${CI:-}" in ''|0|false|no) sanitize=0 ;; *) sanitize=1 ;; esac
fi
for arg in "$@"; do
    case "$arg" in
        --sanitize) sanitize=1 ;;
        --no-sanitize) sanitize=0 ;;
        *) echo "usage: $0 [--sanitize | --no-sanitize]" >&2; exit 2 ;;
    esac
done

tools/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
tools/with-display.sh ctest --test-dir build --output-on-failure -j "$jobs"

if [ "$sanitize" = 1 ]; then
    # The sanitizer settings and the platform suppressions come with the build directory
    # (tests/reliability), so ctest needs nothing more here.
    cmake -S . -B build-asan -G Ninja -DENGINE_SANITIZE=ON
    cmake --build build-asan -j "$jobs"
    tools/with-display.sh ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi
