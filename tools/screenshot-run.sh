#!/usr/bin/env bash
# Runs a GLUT program on the current display, waits, saves its window as a PNG and ends it
# with Esc. Usage: screenshot-run.sh OUT.png SECONDS PROGRAM [ARGS...]
set -euo pipefail
out=$1 seconds=$2
shift 2
log=$(mktemp)
"$@" >"$log" 2>&1 &
pid=$!
sleep "$seconds"
status=0
if win=$(timeout 10 xdotool search --sync --onlyvisible --name "OpenGL Engine Demo" 2>/dev/null | head -n 1) \
        && [ -n "$win" ]; then
    import -window "$win" "$out"
    xdotool key --window "$win" Escape || true
    sleep 1
fi
kill "$pid" 2>/dev/null || true
wait "$pid" || status=$?
echo "---- console output ----"
cat "$log"
rm -f "$log"
echo "------------------------"
if [ -f "$out" ]; then
    echo "Screenshot saved as $(realpath "$out")"
else
    echo "No window to capture (the program's exit status was $status)." >&2
    exit 1
fi
