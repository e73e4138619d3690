#!/usr/bin/env bash
# The Debian packages as a user meets them: cpack makes libquillworks-dev and quillworks-tools
# from the build tree, lintian finds no error in them, and unpacked into a private root
# (dpkg-deb -x, no dpkg database touched) the engine validates offscreen, sgi2pnm and pnm2sgi
# convert, and the consumer builds against the unpacked libraries the CMake way and the
# pkg-config way, and runs.
#
# Usage: check_debian.sh SOURCE_DIR BUILD_DIR WORK_DIR CXX [CXXFLAGS]
set -euo pipefail
src=$1 build=$2 work=$3 cxx=$4 cxxflags=${5:-}

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/empty"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
dev=$(ls "$work"/libquillworks-dev_*.deb) tools=$(ls "$work"/quillworks-tools_*.deb)
ls -l "$dev" "$tools"

# Warnings are shown; an error fails.
lintian --tag-display-limit 0 --fail-on error "$dev" "$tools" 2>&1 | grep -v 'root privileges' |
    tee "$work/lintian.log" || true
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian found errors"; fi

root=$work/root
for deb in "$dev" "$tools"; do dpkg-deb -x "$deb" "$root"; done
for file in usr/bin/engine usr/bin/sgi2pnm usr/bin/pnm2sgi usr/share/quillworks/reflect.rgb \
            usr/share/man/man1/engine.1.gz usr/share/man/man1/sgi2pnm.1.gz \
            usr/share/man/man1/pnm2sgi.1.gz \
            usr/share/bash-completion/completions/engine usr/include/quillworks/readtex.h \
            usr/lib/cmake/Quillworks/QuillworksConfig.cmake \
            usr/share/doc/libquillworks-dev/copyright usr/share/doc/quillworks-tools/copyright; do
    [ -e "$root/$file" ] || fail "the packages hold no /$file"
done

# The unpacked programs find their data beside them.
(
    cd "$work/empty"
    "$root/usr/bin/engine" --offscreen --validate >validate.out 2>&1 ||
        { cat validate.out; fail "the unpacked engine --offscreen --validate failed"; }
    grep -q "against $root/usr/share/quillworks/validation\$" validate.out ||
        { cat validate.out; fail "the unpacked engine validated against other references"; }
    tail -1 validate.out
    "$root/usr/bin/sgi2pnm" "$root/usr/share/quillworks/reflect.rgb" reflect.ppm ||
        fail "the unpacked sgi2pnm failed"
    [ "$(head -c 2 reflect.ppm)" = P6 ] || fail "the unpacked sgi2pnm wrote no PPM"
    # And back: the same pixels through pnm2sgi.
    "$root/usr/bin/pnm2sgi" reflect.ppm back.rgb && "$root/usr/bin/sgi2pnm" back.rgb back.ppm ||
        fail "the unpacked pnm2sgi failed"
    cmp reflect.ppm back.ppm || fail "pnm2sgi and sgi2pnm do not give the same pixels back"
)

# The consumer against the unpacked package alone.
texture=$root/usr/share/quillworks/reflect.rgb
x=$(od -An -tu2 --endian=big -j6 -N2 "$texture" | tr -d ' ')
y=$(od -An -tu2 --endian=big -j8 -N2 "$texture" | tr -d ' ')
expected="$x x $y, GL_RGB, turn w 1, uploaded 0"
unset CMAKE_PREFIX_PATH
cmake -S "$src/tests/package/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_CXX_FLAGS="$cxxflags" >"$work/consumer.log" 2>&1 &&
    cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log"; fail "the consumer does not build against the unpacked package"; }
if grep -n -e "$src/src/" -e "$build/src/" "$work/consumer/build.ninja"; then
    fail "the build tree leaks into the consumer's build"
fi
out=$("$work/consumer/consumer" "$texture")
[ "$out" = "$expected" ] || fail "the consumer printed '$out'"
pc_dir=$(dirname "$(find "$root/usr/lib" -name quillworks-readtex.pc)")
# shellcheck disable=SC2046,SC2086
$cxx -std=c++17 $cxxflags "$src/tests/package/consumer/consumer.cpp" -o "$work/consumer-pkg-config" \
    $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs quillworks-gl-binding quillworks-gl-debug \
        quillworks-readtex-mipmaps quillworks-rotation)
out=$("$work/consumer-pkg-config" "$texture")
[ "$out" = "$expected" ] || fail "the pkg-config consumer printed '$out'"
echo "debian: $(basename "$dev") $(stat -c %s "$dev") bytes, $(basename "$tools") $(stat -c %s "$tools") bytes; lintian: $(grep -c '^W: ' "$work/lintian.log" || true) warnings, no error; unpacked programs and consumers run"
