#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing.
# Usage: tools/install-deps.sh run|test|bench|windows
set -euo pipefail

# libpng writes the demo's screenshots; EGL's headers and Mesa's EGL give it an offscreen context.
# The window-system bindings: glx.xml (khronos-api) and X11's headers for GLX, egl.xml
# (librust-khronos-api-dev, which has nothing else to install) for EGL.
run_pkgs=(cmake ninja-build g++ python3 libglut-dev libglu1-mesa-dev libgl1 libgl1-mesa-dri
          khronos-api xvfb xauth xdotool imagemagick fonts-dejavu-core x11-utils libpng-dev
          libegl-dev libegl-mesa0 libx11-dev librust-khronos-api-dev)
# The Windows build: MinGW-w64's cross compiler, GoogleTest's sources to build with it, and Wine
# with an Xvfb and Mesa to run the result (tools/test-windows.sh); xdotool and ImageMagick drive
# engine.exe's window and read it back.
windows_pkgs=(cmake ninja-build python3 khronos-api xvfb xauth x11-utils googletest
              g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64 libgl1 libgl1-mesa-dri
              xdotool imagemagick)
# netpbm and Pillow: the converter's output is checked against their SGI writers and readers;
# with OpenImageIO's oiiotool and ImageMagick, they read the files the reader's writer writes.
# make and pkgconf: the examples are built against the installed package the pkg-config way.
# EGL and GL ES: the binding is tested on the GL ES and desktop contexts Mesa makes through EGL.
# apitrace: the binding's own call trace is compared with its record of the same run.
# GLFW: the binding takes glfwGetProcAddress as it is, in a GLFW window under Xvfb.
# dpkg-dev and lintian: the Debian packages are made (cpack, dpkg-shlibdeps) and checked; man-db
# renders the manual pages the build writes.
test_pkgs=("${run_pkgs[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev clang
           libclang-rt-14-dev valgrind netpbm python3-pil make pkgconf libgles-dev apitrace
           libglfw3-dev openimageio-tools dpkg-dev lintian man-db "${windows_pkgs[@]}")
# GLEW, glbinding and Magick++: the binding, gl_debug and the reader are measured next to them.
bench_pkgs=("${test_pkgs[@]}" hyperfine python3-matplotlib python3-numpy libglew-dev libmagick++-dev
            libglbinding-dev)

case "${1:-run}" in
    run) pkgs=("${run_pkgs[@]}") ;;
    test) pkgs=("${test_pkgs[@]}") ;;
    bench) pkgs=("${bench_pkgs[@]}") ;;
    windows) pkgs=("${windows_pkgs[@]}") ;;
    *) echo "usage: $0 run|test|bench|windows" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
