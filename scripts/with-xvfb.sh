#!/usr/bin/env bash
# Runs a command with a private Xvfb display, then ends Wine for the prefix.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
belumira_wine_prefix

fifo="$(mktemp -u)"; mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r num <"$fifo"; rm -f "$fifo"
export DISPLAY=":$num"
cleanup() { wineserver -k >/dev/null 2>&1 || true; kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
"$@"
rc=$?
wineserver -w >/dev/null 2>&1 || true
exit $rc
