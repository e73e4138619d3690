#!/usr/bin/env bash
# Builds everything and runs every test. Starts Xvfb itself when there is no display. Warnings
# are errors here (ENGINE_WERROR), as they are not in a plain cmake build.
#
# Usage: ./test.sh [--sanitize | --no-sanitize] [--windows]
# With --sanitize, or when CI is set (CI=true), it then builds build-asan with the address and
# undefined-behaviour sanitizers and runs the whole suite there too. ENGINE_TEST_SANITIZE=1 or 0
# says the same as the options. In CI the reader's fuzz test runs 60 s instead of its default,
# build/ is a Release build (GCC at -O3, where the whole suite runs), and everything is built
# again in Release with clang, as shared libraries (build-release-clang), where the tests run
# but for the end-to-end, soak, memcheck and fuzz runs. CI also builds the reader with its plain
# loops alone (-DREADTEX_NO_SIMD=ON, build-nosimd) and runs the reader's tests there, and builds
# the reader's and the converter's tests with clang's ThreadSanitizer (build-tsan), only those,
# and runs them. With --windows, and always in CI, it then cross-builds build-windows with
# MinGW-w64 and runs its tests under Wine (tools/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")"

sanitize=${ENGINE_TEST_SANITIZE:-}
ci=0
windows=0
case "${CI:-}" in ''|0|false|no) ;; *) ci=1 ;; esac
for arg in "$@"; do
    case "$arg" in
        --sanitize) sanitize=1 ;;
        --no-sanitize) sanitize=0 ;;
        --windows) windows=1 ;;
        *) echo "usage: $0 [--sanitize | --no-sanitize] [--windows]" >&2; exit 2 ;;
    esac
done
[ -n "$sanitize" ] || sanitize=$ci
[ "$ci" = 0 ] || windows=1
# -U and the build type bring a build directory that once ran CI back to the local default.
main_options=(-UREADTEX_FUZZ_SECONDS -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "$ci" = 1 ]; then main_options=(-DREADTEX_FUZZ_SECONDS=60 -DCMAKE_BUILD_TYPE=Release); fi

tools/install-deps.sh test
jobs=$(nproc)

# run.sh configures build/ without tests; switch them back on.
cmake -S . -B build -G Ninja -DENGINE_WERROR=ON -DENGINE_BUILD_TESTS=ON -DENGINE_BUILD_BENCH=ON \
      "${main_options[@]}"
cmake --build build -j "$jobs"
tools/with-display.sh ctest --test-dir build --output-on-failure -j "$jobs"

if [ "$sanitize" = 1 ]; then
    # The sanitizer settings and the platform suppressions come with the build directory
    # (tests/reliability), so ctest needs nothing more here.
    # The fuzz target is built with its sanitizers in every build directory: it fuzzes once,
    # in build/.
    # The benchmarks are timed in build/ only. -O1 with line tables, as the sanitizers advise:
    # the same reports, in half the compile time of -O2 -g.
    cmake -S . -B build-asan -G Ninja -DENGINE_WERROR=ON -DENGINE_SANITIZE=ON \
          -DENGINE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
    cmake --build build-asan -j "$jobs"
    tools/with-display.sh ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE fuzz
fi

if [ "$ci" = 1 ]; then
    # On x86 the plain loops run only for the tails of rows, unless the kernels are left out.
    cmake -S . -B build-nosimd -G Ninja -DENGINE_WERROR=ON -DENGINE_BUILD_BENCH=OFF -DREADTEX_NO_SIMD=ON
    cmake --build build-nosimd -j "$jobs" --target readtex_test readtex_mesa_test
    build-nosimd/tests/readtex/readtex_test
    tools/with-display.sh build-nosimd/tests/readtex/readtex_mesa_test

    # GCC's Release build is build/ itself.
    dir=build-release-clang
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_WERROR=ON \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBUILD_SHARED_LIBS=ON
    cmake --build "$dir" -j "$jobs"
    tools/with-display.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" \
        -LE 'e2e|soak|memcheck|fuzz|vendored'

    tsan=(-DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread)
    cmake -S . -B build-tsan -G Ninja -DENGINE_WERROR=ON -DENGINE_BUILD_BENCH=OFF \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${tsan[@]}"
    cmake --build build-tsan -j "$jobs" --target readtex_test sgi2pnm_test sgi2pnm
    for test in tests/readtex/readtex_test tests/sgi2pnm/sgi2pnm_test; do
        TSAN_OPTIONS=halt_on_error=1 "build-tsan/$test"
    done
fi

if [ "$windows" = 1 ]; then
    JOBS=$jobs tools/test-windows.sh
fi
