#!/usr/bin/env bash
# Builds the package test's consumer against the source tree vendored two ways: a copy in the
# consumer's tree under add_subdirectory, and FetchContent from an archive of the tree (a local
# path: no network). Each build must make the libraries alone (no GLUT looked for, no demo, no
# tools, no tests), leave the consumer's build type alone, run, and install only the consumer's
# own program. The consumer's own targets named as the libraries are must not collide with them.
# The libraries alone are also built by clang with -Wpedantic -Werror, the installed package is
# asked for by QUILLWORKS_INSTALL, and the demo and its tools by their option.
#
# Usage: check_vendored.sh SOURCE_DIR TEXTURE WORK_DIR CXX [CXXFLAGS]
set -euo pipefail
src=$1 texture=$2 work=$3 cxx=$4 cxxflags=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
# The tree as git has it, with uncommitted and new files, without build folders or the history.
archive=$work/quillworks.tar.gz
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$src" ls-files -z --cached --others --exclude-standard |
        tar -C "$src" --null -T - --ignore-failed-read --transform 's,^,quillworks/,' -czf "$archive"
else
    tar -C "$(dirname "$src")" --exclude='build*' --exclude=.git -czf "$archive" "$(basename "$src")"
fi

consumer=$work/consumer
mkdir -p "$consumer/third_party"
cp "$here/vendored/CMakeLists.txt" "$here/consumer/consumer.cpp" "$consumer/"
tar -C "$consumer/third_party" -xzf "$archive"
[ -d "$consumer/third_party/quillworks" ] || mv "$consumer/third_party/"* "$consumer/third_party/quillworks"

x=$(od -An -tu2 --endian=big -j6 -N2 "$texture" | tr -d ' ')
y=$(od -An -tu2 --endian=big -j8 -N2 "$texture" | tr -d ' ')
ways="subdirectory FetchContent"
clang=$(command -v clang++ || true)
[ -n "$clang" ] && ways="$ways clang"
for way in $ways; do
    build=$work/build-$way
    compiler=$cxx flags=$cxxflags by=$way
    if [ "$way" = clang ]; then compiler=$clang flags="$cxxflags -Wpedantic -Werror" by=subdirectory; fi
    cmake -S "$consumer" -B "$build" -G Ninja -DVENDOR_BY=$by -DQUILLWORKS_ARCHIVE="$archive" \
          -DCMAKE_CXX_COMPILER="$compiler" \
          -DCMAKE_CXX_FLAGS="$flags" -DENGINE_WERROR=ON >"$build.log" 2>&1 ||
        { cat "$build.log"; fail "$way: the consumer does not configure"; }
    cmake --build "$build" -j 4 >>"$build.log" 2>&1 || { cat "$build.log"; fail "$way: the consumer does not build"; }
    out=$("$build/consumer" "$texture") || fail "$way: the consumer failed: $out"
    [ "$out" = "$x x $y, GL_RGB, turn w 1, uploaded 0" ] || fail "$way: the consumer printed '$out'"

    grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=$' "$build/CMakeCache.txt" ||
        fail "$way: the consumer's build type was set: $(grep '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt")"
    if grep -E '^(GLUT_LIB|GLUT_INCLUDE|GLU_LIB|GTest_DIR)[:=]' "$build/CMakeCache.txt"; then
        fail "$way: the libraries alone looked for GLUT or GoogleTest"
    fi
    targets=$(cmake --build "$build" --target help)
    for program in engine sgi2pnm make_reflect_texture readtex_test gtest_main; do
        if grep -q "^$program:" <<<"$targets"; then fail "$way: the vendored tree builds $program"; fi
    done
    tests=$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')
    [ "${tests:-0}" = 0 ] || fail "$way: the vendored tree adds $tests tests to the consumer"
    cmake --install "$build" --prefix "$build-prefix" >>"$build.log" 2>&1 || fail "$way: install failed"
    installed=$(cd "$build-prefix" && find . -type f | sort | tr '\n' ' ')
    [ "$installed" = "./bin/consumer " ] || fail "$way: the consumer's install installed $installed"
    echo "$way: $out"
done

# Asked for, the vendored tree installs its package beside the consumer.
build=$work/build-subdirectory
cmake -S "$consumer" -B "$build" -DQUILLWORKS_INSTALL=ON >>"$build.log" 2>&1 &&
    cmake --build "$build" >>"$build.log" 2>&1 &&
    cmake --install "$build" --prefix "$work/package-prefix" >>"$build.log" 2>&1 ||
    { cat "$build.log"; fail "QUILLWORKS_INSTALL=ON: configure, build or install failed"; }
for file in bin/consumer include/quillworks/readtex.h lib/cmake/Quillworks/QuillworksConfig.cmake \
            lib/pkgconfig/quillworks-rotation.pc; do
    [ -f "$work/package-prefix/$file" ] || fail "QUILLWORKS_INSTALL=ON installed no $file"
done

# Asked for, the demo and the converter come with the libraries.
build=$work/build-with-demo
cmake -S "$consumer" -B "$build" -G Ninja -DENGINE_BUILD_DEMO=ON -DCMAKE_CXX_COMPILER="$cxx" \
      >"$build.log" 2>&1 || { cat "$build.log"; fail "ENGINE_BUILD_DEMO=ON does not configure"; }
targets=$(cmake --build "$build" --target help)
for program in engine sgi2pnm; do
    grep -q "^$program:" <<<"$targets" || fail "ENGINE_BUILD_DEMO=ON builds no $program"
done
echo "vendored: built and run both ways"
