#!/usr/bin/env bash
# Runs one Windows program under Wine, for ctest and the Makefile.
# Wine's background services inherit the standard streams and keep a pipe
# open for ever, so the program writes to a file that we print afterwards.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
belumira_wine_prefix
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-run: DISPLAY is not set; run under scripts/with-xvfb.sh" >&2
fi
out="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
# A prefix of its own (another DPI): with-xvfb.sh ends only the build's
# default prefix, so this run ends its own, the camera's COM surrogate too.
if [ -n "${BELUMIRA_DPI:-}" ]; then
  wine taskkill /f /im dllhost.exe >/dev/null 2>&1 </dev/null || true
  wineserver -w >/dev/null 2>&1 || true
fi
exit $rc
