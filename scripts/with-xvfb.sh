#!/usr/bin/env bash
# Runs a command with a private Xvfb display, then ends Wine for the prefix.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
belumira_wine_prefix

# BELUMIRA_XVFB_PID also serves scripts/wine-run.sh's native stacks of a hung run.
belumira_start_xvfb || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
cleanup() { wineserver -k >/dev/null 2>&1 || true; kill "$BELUMIRA_XVFB_PID" 2>/dev/null || true; wait "$BELUMIRA_XVFB_PID" 2>/dev/null || true; }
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
