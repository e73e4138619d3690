#!/usr/bin/env bash
# Installs a build into a fresh prefix, checks that its libraries define no global name their
# headers lack, builds the examples, the consumer and the C consumer against it (the CMake way and
# the pkg-config way) and runs them: glinfo on the X display, sgi-info and the consumer on
# the build's reflect.rgb. Nothing may reach into the source or build tree's libraries.
#
# Usage: check_package.sh SOURCE_DIR BUILD_DIR WORK_DIR CXX [CXXFLAGS]
set -euo pipefail
src=$1 build=$2 work=$3 cxx=$4 cxxflags=${5:-}
prefix=$work/prefix
texture=$build/reflect.rgb

fail() { echo "FAIL: $*" >&2; exit 1; }
# A log that mentions the tree's own headers or libraries means the build tree leaked in.
check_no_leak() {
    if grep -n -e "$src/src/" -e "$build/src/" "$@"; then fail "the tree leaks into $*"; fi
}

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" | tee "$work/install.log"

# The headers, and no other.
actual=$(cd "$prefix/include/quillworks" && ls | sort | tr '\n' ' ')
expected="egl_api.h egl_binding.h gl_api.h gl_binding.h gl_debug.h gl_names.h gl_slots_c.h glx_api.h "
expected+="glx_binding.h readtex.h readtex_mipmaps.h rotation.h "
[ "$actual" = "$expected" ] || fail "installed headers: $actual, expected: $expected"
for lib in egl_binding gl_binding gl_debug glx_binding readtex readtex_mipmaps rotation; do
    pc=quillworks-${lib//_/-}
    [ -f "$prefix/lib/pkgconfig/$pc.pc" ] || fail "no $pc.pc"
    if [ -f "$prefix/lib/libquillworks_$lib.so" ]; then
        soname=$(readelf -d "$prefix/lib/libquillworks_$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
        [ "$soname" = "libquillworks_$lib.so.1" ] || fail "libquillworks_$lib.so: SONAME '$soname'"
    else
        [ -f "$prefix/lib/libquillworks_$lib.a" ] || fail "neither libquillworks_$lib.so nor .a"
    fi
done

# Every global name the libraries define is one their headers declare.
"$src/tests/package/check_symbols.py" "$prefix" || fail "the libraries define undeclared global names"

# The installed programs find their data from their own place, in this prefix and in a copy of it
# moved elsewhere, run from a folder with nothing in it and with no option naming the data.
[ -e /usr/local/share/quillworks ] &&
    echo "note: /usr/local/share/quillworks exists; the texture may come from there"
cp -a "$prefix" "$work/moved"
mkdir -p "$work/empty"
for root in "$prefix" "$work/moved"; do
    (
        cd "$work/empty"
        "$root/bin/engine" --help | grep -qF "$root/share/quillworks/reflect.rgb)" ||
            fail "$root: engine --help names no $root/share/quillworks/reflect.rgb"
        "$root/bin/engine" --offscreen --frames 2 >run.out 2>&1 ||
            { cat run.out; fail "$root: engine --offscreen failed"; }
        "$root/bin/engine" --offscreen --validate >validate.out 2>&1 ||
            { cat validate.out; fail "$root: engine --offscreen --validate failed"; }
        grep -q "against $root/share/quillworks/validation\$" validate.out ||
            { cat validate.out; fail "$root: --validate used other references"; }
        "$root/bin/sgi2pnm" "$root/share/quillworks/reflect.rgb" reflect.ppm ||
            fail "$root: sgi2pnm failed"
        [ "$(head -c 2 reflect.ppm)" = P6 ] || fail "$root: sgi2pnm wrote no PPM"
        [ -z "$(ls -A | grep -v -e '^run.out$' -e '^validate.out$' -e '^reflect.ppm$')" ] ||
            fail "$root: the programs left $(ls -A) in the working folder"
        rm -f run.out validate.out reflect.ppm
    )
done
echo "package: the installed engine, its validation and sgi2pnm run from their prefix, moved too"

# Only the prefix: no package registry, no inherited search paths.
unset CMAKE_PREFIX_PATH
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# A shared build's libraries must be found without help: by the installed demo and libraries
# through their RUNPATH, by CMake builds through the one CMake gives them, by the Makefiles and the
# README's pkg-config line through -rpath.
unset LD_LIBRARY_PATH
for program in "$prefix/bin/engine" "$prefix"/lib/libquillworks_*.so; do
    [ -e "$program" ] || continue
    if ldd "$program" | grep 'not found'; then fail "$program: libraries not found"; fi
done
cmake_build() {  # name source [cmake options...]
    local dir=$work/$1 source=$2
    shift 2
    cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
          -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER="$cxx" \
          -DCMAKE_CXX_FLAGS="$cxxflags" "$@" >"$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
    cmake --build "$dir" >>"$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
    check_no_leak "$dir/build.ninja"
}
make_build() {  # name makefile
    mkdir -p "$work/$1"
    make -C "$work/$1" -f "$2" CXX="$cxx" CXXFLAGS="$cxxflags" >"$work/$1.log" 2>&1 ||
        { cat "$work/$1.log"; return 1; }
    check_no_leak "$work/$1.log"
}

cmake_build glinfo-cmake "$src/examples/glinfo"
make_build glinfo-make "$src/examples/glinfo/Makefile"
cmake_build sgi-info-cmake "$src/examples/sgi-info"
make_build sgi-info-make "$src/examples/sgi-info/Makefile"
cmake_build egl-context-cmake "$src/examples/egl-context"
make_build egl-context-make "$src/examples/egl-context/Makefile"
cmake_build consumer "$src/tests/package/consumer"
# The consumer also by the README's pkg-config line.
mkdir -p "$work/consumer-pkg-config"
# shellcheck disable=SC2046,SC2086
$cxx -std=c++17 $cxxflags "$src/tests/package/consumer/consumer.cpp" -o "$work/consumer-pkg-config/consumer" \
    $(pkg-config --cflags --libs quillworks-gl-binding quillworks-gl-debug quillworks-readtex-mipmaps quillworks-rotation) \
    -Wl,-rpath,"$(pkg-config --variable=libdir quillworks-gl-binding)"
# The binding and gl_debug from C, both ways: a C project by CMake, and cc by pkg-config.
cmake_build consumer-c "$src/tests/package/consumer_c" -DCMAKE_C_FLAGS="$cxxflags"
mkdir -p "$work/consumer-c-pkg-config"
# shellcheck disable=SC2046,SC2086
cc -std=c11 $cxxflags "$src/tests/package/consumer_c/consumer.c" -o "$work/consumer-c-pkg-config/consumer_c" \
    $(pkg-config --cflags --libs quillworks-gl-debug quillworks-gl-binding) -lEGL \
    -Wl,-rpath,"$(pkg-config --variable=libdir quillworks-gl-binding)"

# glinfo: the version it parsed is the one GL_VERSION starts with, and something was bound.
"$work/glinfo-cmake/glinfo" >"$work/glinfo.out"
cat "$work/glinfo.out"
"$work/glinfo-make/glinfo" | cmp - "$work/glinfo.out" || fail "the two glinfo builds differ"
version=$(sed -n 's/^context version: \([0-9.]*\) (desktop GL)$/\1/p' "$work/glinfo.out")
case "$version" in ''|0.0) fail "glinfo reports no desktop context version" ;; esac
grep -q "^GL_VERSION: $version[ .]" "$work/glinfo.out" || fail "GL_VERSION does not start with $version"
grep -Eq '^slots bound: [1-9][0-9]* of [1-9][0-9]*$' "$work/glinfo.out" || fail "no slot bound"

# glinfo on the contexts EGL makes without a window: the version each binding parsed is the one
# its GL_VERSION names, after the GL ES prefix the option calls for, and the API it tells.
for mode in "--egl desktop GL|" "--es1 GL ES|OpenGL ES-CM " "--es2 GL ES|OpenGL ES "; do
    option=${mode%% *} rest=${mode#* }
    api=${rest%%|*} es_prefix=${rest#*|}
    out=$work/glinfo$option.out
    "$work/glinfo-cmake/glinfo" "$option" >"$out" || fail "glinfo $option failed"
    cat "$out"
    "$work/glinfo-make/glinfo" "$option" | cmp - "$out" || fail "the two glinfo $option builds differ"
    version=$(sed -n "s/^context version: \([0-9.]*\) ($api)\$/\1/p" "$out")
    case "$version" in ''|0.0) fail "glinfo $option reports no $api context version" ;; esac
    grep -q "^GL_VERSION: $es_prefix$version[ .]" "$out" ||
        fail "glinfo $option: GL_VERSION does not start with '$es_prefix$version'"
    grep -Eq '^slots bound: [1-9][0-9]* of [1-9][0-9]*$' "$out" || fail "glinfo $option: no slot bound"
done
status=0
"$work/glinfo-cmake/glinfo" --es2 extra 2>"$work/usage.err" || status=$?
[ "$status" = 2 ] && grep -q '^usage: glinfo' "$work/usage.err" ||
    fail "glinfo --es2 extra: status $status, $(cat "$work/usage.err")"

# egl-context: a context made through the EGL binding's slots, then GL bound through its
# eglGetProcAddress, with neither libEGL nor libGL linked.
for option in "" --es2; do
    out=$work/egl-context$option.out
    "$work/egl-context-cmake/egl-context" $option >"$out" || fail "egl-context $option failed"
    cat "$out"
    "$work/egl-context-make/egl-context" $option | cmp - "$out" ||
        fail "the two egl-context $option builds differ"
    if ldd "$work/egl-context-cmake/egl-context" | grep -E 'lib(EGL|GL|GLX|OpenGL)\.so'; then
        fail "egl-context links an EGL or GL library"
    fi
    version=$(sed -n 's/^context version: \([0-9.]*\)$/\1/p' "$out")
    case "$version" in ''|0.0) fail "egl-context $option reports no context version" ;; esac
    prefix_text=$([ -n "$option" ] && echo "OpenGL ES " || true)
    grep -q "^GL_VERSION: $prefix_text$version[ .]" "$out" ||
        fail "egl-context $option: GL_VERSION does not start with '$prefix_text$version'"
    grep -Eq '^EGL flags set: [1-9][0-9]*$' "$out" || fail "egl-context $option: no EGL flag set"
done

# sgi-info: the header's own fields, read here with od (big-endian words after magic and storage).
read -r storage bpc < <(od -An -tu1 -j2 -N2 "$texture")
read -r _ x y z < <(od -An -tu2 --endian=big -j4 -N8 "$texture")
[ "$storage $bpc $z" = "1 1 3" ] || fail "$texture is not the 3-channel run-length encoded image"
expected="$texture: $x x $y, 3 channels, 1 byte per value, run-length encoded"
for build_way in cmake make; do
    out=$("$work/sgi-info-$build_way/sgi-info" "$texture")
    echo "$out"
    [ "$out" = "$expected" ] || fail "sgi-info ($build_way): '$out', expected '$expected'"
done
status=0
(cd "$work" && sgi-info-cmake/sgi-info missing.rgb) 2>"$work/missing.err" || status=$?
[ "$status" = 1 ] && grep -q missing.rgb "$work/missing.err" ||
    fail "sgi-info on a missing file: status $status, $(cat "$work/missing.err")"

# The consumer links all three, and the package refuses what it does not have.
for build_way in consumer consumer-pkg-config; do
    out=$("$work/$build_way/consumer" "$texture")
    [ "$out" = "$x x $y, GL_RGB, turn w 1, uploaded 0" ] || fail "$build_way: '$out'"
done
# The C consumers bind GL ES 2 through eglGetProcAddress and read back their clear colour.
for build_way in consumer-c consumer-c-pkg-config; do
    out=$("$work/$build_way/consumer_c") || fail "$build_way failed: '$out'"
    [ "$out" = "bound 1, GL ES 1, version 2.0 1, pixel 255 0 255 255, by name 1, heard GL_INVALID_ENUM in glEnable(0x1234), then GL_INVALID_ENUM" ] ||
        fail "$build_way: '$out'"
done
refuse() {  # option, what the refusal must say
    if cmake -S "$src/tests/package/consumer" -B "$work/refused" -DCMAKE_PREFIX_PATH="$prefix" \
             -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "$1" >"$work/refused.log" 2>&1; then
        fail "find_package accepted $1"
    fi
    # CMake wraps its messages: the words are compared with the lines joined.
    tr -s ' \n' '  ' <"$work/refused.log" | grep -q "$2" ||
        { cat "$work/refused.log"; fail "refusal of $1 without '$2'"; }
    rm -rf "$work/refused"
}
refuse -DWANT_VERSION=2.0 "version: 1.0.0"
refuse -DEXTRA_COMPONENT=nosuch "Quillworks has no component nosuch (it has gl_binding glx_binding egl_binding gl_debug readtex readtex_mipmaps rotation)"
echo "package: installed, examples built both ways and run"
