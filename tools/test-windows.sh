#!/usr/bin/env bash
# Builds build-windows with the MinGW-w64 toolchain and runs its tests under Wine, in a
# temporary Wine prefix (made once for the whole run) on an Xvfb of its own.
# Usage: tools/test-windows.sh [ctest arguments...]. test.sh --windows runs it, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything runs on one display of its own, the prefix's set-up included: Wine sets up its
# display there once, rather than in the first test programs at once, which then race.
if [ -z "${ENGINE_WINDOWS_DISPLAY:-}" ]; then
    exec env -u DISPLAY ENGINE_WINDOWS_DISPLAY=1 tools/with-display.sh "$0" "$@"
fi

werror=()
[ "${ENGINE_WERROR:-ON}" = ON ] && werror=(-DENGINE_WERROR=ON)
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DENGINE_BUILD_TESTS=ON -DENGINE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine-prefix.XXXXXX")
export WINEPREFIX=$prefix
cleanup() {
    # Only the Wine server of this prefix.
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The build runs Windows programs too (the reflection texture): the prefix comes first. Its
# set-up takes seconds; every later program starts in a fraction of one.
tools/wine-run.sh wineboot -i >/dev/null 2>&1 || { echo "$0: wineboot failed" >&2; exit 1; }

cmake --build build-windows -j "${JOBS:-$(nproc)}"
ctest --test-dir build-windows --output-on-failure -j "${JOBS:-$(nproc)}" "$@"
