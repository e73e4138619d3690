#!/usr/bin/env bash
# Makes the README's pictures of the demo again: the three rendering styles and the block with
# the box. Builds the engine in build/ when needed, takes it round its tour under a private Xvfb
# with the rate left to settle before every picture (tools/screenshot-run.sh --settle), copies
# the pictures into docs/ and writes the machine and the load they were made on into the README
# line under them. Takes about a minute and a half.
# Usage: docs/make-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
note_start="Pictures made on "   # the README line this script rewrites
grep -q "^$note_start" README.md || { echo "README.md: no line starting with \"$note_start\"" >&2; exit 1; }

tools/install-deps.sh run
[ -f build/CMakeCache.txt ] ||
    cmake -S . -B build -G Ninja -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_BENCH=OFF
cmake --build build --target engine -j "$(nproc)"
# The README shows every rendering style the demo lists, and the block with the box.
mapfile -t pictures < <(build/engine --list-styles | cut -f1 | sed 's/^/style-/')
pictures+=(block-and-box)

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
mesa=$(dpkg-query -W -f='${Version}' libgl1-mesa-dri)
machine="${cpu:-$(uname -m)}, $(nproc) cores, Mesa ${mesa%%-*} (software rendering under Xvfb)"
read -r load_before _ </proc/loadavg
echo "Machine: $machine; one-minute load average $load_before."

# A server of its own even under a desktop: no window manager, nothing over the window. The
# settled tour replaces run.sh's pictures in build/.
env -u DISPLAY tools/with-display.sh tools/screenshot-run.sh --settle build build/engine
for p in "${pictures[@]}"; do
    cp "build/engine-tour/$p.png" "docs/$p.png"
    echo "wrote docs/$p.png"
done

read -r load_after _ </proc/loadavg
note="$note_start$(date +%Y-%m-%d): $machine; one-minute load average $load_before before, $load_after after."
awk -v start="$note_start" -v note="$note" \
    'index($0, start) == 1 { print note; next } { print }' README.md >README.md.new
mv README.md.new README.md
echo "README.md: $note"
