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
# For scripts/wine-run.sh's native stacks of a hung run.
export BELUMIRA_XVFB_PID="$xvfb_pid"
cleanup() { wineserver -k >/dev/null 2>&1 || true; kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
"$@"
rc=$?
# Wine answers MkParseDisplayName of a "@device:" name (the camera's sample
# grabber) through a COM surrogate, dllhost.exe, which then never exits on its
# own and would keep this prefix's wineserver waiting for ever. It holds
# nothing of ours once the programs have ended.
wine taskkill /f /im dllhost.exe >/dev/null 2>&1 </dev/null || true
wineserver -w >/dev/null 2>&1 || true
exit $rc
