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
exit $rc
