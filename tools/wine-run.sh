#!/usr/bin/env bash
# Runs a Windows program built by the MinGW toolchain under Wine: wine-run.sh PROG.exe ARGS...
# The exit status is the program's. WINEPREFIX and DISPLAY come from the caller (test.sh
# --windows makes a temporary prefix and an Xvfb); Wine's own chatter is silenced, and no
# debugger dialog waits for a click when a program crashes.
set -euo pipefail
wine=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompt, and a crash ends the program rather than opening winedbg.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
exec "$wine" "$@"
