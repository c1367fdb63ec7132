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
# The harness's watchdog asks for native stacks before it ends a hung run
# (tools/host/watchdog.cpp): gdb's view of every process of this run and of
# the X server, where winedbg stops at the Unix side.
watch_pid=""
if command -v gdb >/dev/null; then
  export BELUMIRA_NATIVE_STACKS="$(mktemp -d "${TMPDIR:-/tmp}/native-stacks.XXXXXX")"
  (
    dir="$BELUMIRA_NATIVE_STACKS"
    while [ ! -e "$dir/request" ]; do sleep 1; done
    {
      for environ in /proc/[0-9]*/environ; do
        pid="${environ#/proc/}"; pid="${pid%/environ}"
        if tr '\0' '\n' <"$environ" 2>/dev/null | grep -qx "BELUMIRA_NATIVE_STACKS=$dir"; then
          echo "=== process $pid: $(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null)"
          timeout 60 gdb -batch -nx -p "$pid" -ex "thread apply all bt" 2>&1 | grep -v "^\[New LWP"
        fi
      done
      if [ -n "${BELUMIRA_XVFB_PID:-}" ]; then
        echo "=== X server $BELUMIRA_XVFB_PID"
        timeout 60 gdb -batch -nx -p "$BELUMIRA_XVFB_PID" -ex "thread apply all bt" 2>&1
      fi
    } >"$dir/stacks.txt" 2>&1
    touch "$dir/done"
  ) >/dev/null 2>&1 &
  watch_pid=$!
fi
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
if [ -n "$watch_pid" ]; then
  kill "$watch_pid" 2>/dev/null; wait "$watch_pid" 2>/dev/null
  rm -rf "$BELUMIRA_NATIVE_STACKS"
fi
cat "$out"
rm -f "$out"
# A prefix of its own (another DPI): with-xvfb.sh ends only the build's
# default prefix, so this run ends its own, the camera's COM surrogate too.
if [ -n "${BELUMIRA_DPI:-}" ]; then
  wine taskkill /f /im dllhost.exe >/dev/null 2>&1 </dev/null || true
  wineserver -w >/dev/null 2>&1 || true
fi
exit $rc
