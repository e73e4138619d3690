#!/usr/bin/env bash
# Runs the demo on the current display, takes it round its engines and styles with its own keys,
# saves what it shows and ends it with Esc. Writes, in OUT_DIR:
#   engine.png        the V-6 as it opens, after its first console report
#   engine-tour.png   a labelled contact sheet: the V-6 in each rendering style, the Inline-4,
#                     the Boxer-6, and the V-6 in its block before the box
#   engine-tour/      the sheet's tiles, each the window's size
# The demo runs in its own directory, where the build writes its reflect.rgb.
#
# Usage: tools/screenshot-run.sh [--settle] OUT_DIR ENGINE [ARGS...]
# --settle waits before every picture for a full five-second console report after the last key,
# so that the info line shows the settled rate (about ten seconds a picture instead of three).
set -euo pipefail
me=$(basename "$0")
settle=0
if [ "${1:-}" = --settle ]; then settle=1; shift; fi
[ $# -ge 2 ] || { echo "usage: $me [--settle] OUT_DIR ENGINE [ARGS...]" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
engine=$(realpath "$2")
shift 2

title="OpenGL Engine Demo"
patience=60   # seconds for the window, each console report and the exit, on a loaded machine

fail() { echo "$me: $*" >&2; exit 1; }

# One row a picture: the keys that lead to it, its file name in engine-tour/, its label. The
# V-6 in each of the demo's rendering styles (the m key steps through them, round to the first),
# then the other engines, then the block and the box.
tour=()
while IFS=$'\t' read -r style label; do
    keys=''
    [ ${#tour[@]} -eq 0 ] || keys=m
    tour+=("$keys|style-$style|V-6, $label")
done < <("$engine" --list-styles)
[ ${#tour[@]} -gt 0 ] || fail "$engine --list-styles printed no style"
tour+=(
    "m e|inline-4|Inline-4"
    "e|boxer-6|Boxer-6"
    "e b x|block-and-box|V-6, block and box"
)

# Everything is made beside its target and moved into place at the end.
work=$(mktemp -d "$out/.engine-tour.XXXXXX")
log=$work/console.txt
pid='' tail_pid=''
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
    if [ -n "$tail_pid" ]; then kill "$tail_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

cd "$(dirname "$engine")"
# Made before the demo starts, so that tail never looks for it too early.
: >"$log"
"$engine" "$@" >>"$log" 2>&1 </dev/null &
pid=$!
# The demo's console as it comes.
tail -n +1 -s 0.2 -f --pid="$pid" "$log" &
tail_pid=$!

Reports() { grep -c 'frames in' "$log" || true; }

# Waits for `count` console reports after the present one; each comes five seconds after the last.
WaitReports() {
    local want=$(($(Reports) + $1)) deadline=$((SECONDS + patience * $1))
    while [ "$(Reports)" -lt "$want" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the demo ended before its console report"
        [ "$SECONDS" -lt "$deadline" ] || fail "no console report from the demo in $((patience * $1)) s"
        sleep 0.2
    done
}

win=''
for ((i = 0; i < patience * 5; i++)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" && status=0 || status=$?
        fail "the demo ended with status $status before its window appeared"; }
    win=$(xdotool search --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null | head -n 1) || true
    [ -n "$win" ] && break
    sleep 0.2
done
[ -n "$win" ] || fail "no window titled \"$title\" in $patience s"
# A call that waits for the server (--sync) now and then hangs on a loaded machine: it is
# stopped after 20 s and made again, which these calls allow.
Xdotool() {
    local attempt status
    for attempt in 1 2 3; do
        status=0
        timeout 20 xdotool "$@" || status=$?
        [ "$status" = 124 ] || return "$status"
        echo "$me: xdotool $1 did not answer in 20 s (attempt $attempt)" >&2
    done
    return 124
}
# Without a window manager it opens a pixel off the screen, which would crop the picture.
Xdotool windowmove --sync "$win" 0 0
# Keys go in through XTEST to the focused window, as a person's do. Sending them to the window
# (key --window) fails without a window manager: the focus is then PointerRoot, which xdotool
# warns about, and its events end in BadWindow errors without reaching the demo.
Xdotool windowfocus --sync "$win"

mkdir "$work/engine-tour"
sheet=()
for row in "${tour[@]}"; do
    IFS='|' read -r keys name label <<<"$row"
    if [ -n "$keys" ]; then
        # shellcheck disable=SC2086   # one word a key
        xdotool key --clearmodifiers $keys
    fi
    if [ "$settle" = 1 ]; then
        # The first report closes the five seconds the keys fell in; the second is all after them.
        WaitReports 2
    elif [ -z "$keys" ]; then
        WaitReports 1
    else
        sleep 2.5   # two of the info line's one-second windows: the rate is the new picture's
    fi
    import -silent -window "$win" "$work/engine-tour/$name.png"
    sheet+=(-label "$label" "$work/engine-tour/$name.png")
done

xdotool key --clearmodifiers Escape
for ((i = 0; i < patience * 5; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the demo did not end on Esc in $patience s"
wait "$pid" && status=0 || status=$?
pid=''
wait "$tail_pid" || true
tail_pid=''
[ "$status" = 0 ] || fail "the demo ended with status $status"

montage -font DejaVu-Sans -pointsize 22 -fill white -background '#202020' -tile 3x \
        -geometry +6+6 -depth 8 "${sheet[@]}" "$work/engine-tour.png"
cp "$work/engine-tour/style-solid.png" "$work/engine.png"
rm -rf "$out/engine-tour"
mv "$work/engine-tour" "$out/engine-tour"
mv "$work/engine.png" "$work/engine-tour.png" "$out/"
echo "Pictures saved: $out/engine.png (the demo as it opens) and"
echo "                $out/engine-tour.png (its engines and styles, from $out/engine-tour/)"
