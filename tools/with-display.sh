#!/usr/bin/env bash
# Runs a command with an X display: the caller's own when it answers, else a private Xvfb.
# The server picks its own free display number (-displayfd), so that parallel runs never race
# for one as xvfb-run -a does.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/with-display.XXXXXX")
server=
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/number" \
    </dev/null >"$dir/xvfb.log" 2>&1 &
server=$!
number=
read -r -t 60 number <"$dir/number" || true
if [ -z "$number" ]; then
    echo "with-display.sh: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
