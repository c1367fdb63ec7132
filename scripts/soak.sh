#!/usr/bin/env bash
# `make soak`: the soak scenario (tests/soak/soak.scn) through the host
# harness under Wine for SOAK_SECONDS (default 180) and its report, with the
# process's handle count and memory at the start and at the end.
# SOAK_SCENARIO picks another scenario of tests/soak: "device" (device
# re-creation alone, with the plug-in) or "device_alone" (the same without
# the plug-in, for what Wine keeps by itself).
# Run under scripts/with-xvfb.sh; argument: the Windows build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/windows}" && pwd)"
seconds="${SOAK_SECONDS:-180}"
scenario="${SOAK_SCENARIO:-soak}"
case "$scenario" in
  soak | device | device_alone) ;;
  *)
    echo "soak: SOAK_SCENARIO must be soak, device or device_alone, not '$scenario'" >&2
    exit 2
    ;;
esac
. "$root/scripts/wine-env.sh"
belumira_wine_prefix

host="$build/tools/host/belumira_host.exe"
dll="$build/dll/BelumiraPlugin.dll"
if [ ! -f "$host" ] || [ ! -f "$dll" ]; then
  echo "soak: $host or $dll is missing; build the windows preset first (make windows)" >&2
  exit 1
fi
out="$root/soak-output"
rm -rf "$out"
mkdir -p "$out"
report="$out/report.txt"

# Output to a file, never a pipe: Wine's services would hold a pipe open.
# The harness's time-out per command must cover the whole repetition.
set +e
bash "$root/scripts/wine-run.sh" "$host" --dll "$dll" --out "$out" --define "TOOLS=$build/tools" \
  --define "PICTURES=$root/tests/layers/pictures" --define "SOAK=$root/tests/soak" --define "SECONDS=$seconds" \
  --script "$root/tests/soak/$scenario.scn" >"$report" 2>&1
rc=$?
set -e
log="$(belumira_wine_documents)/VirtualDJ/Plugins/VideoEffect/Belumira/BelumiraVdjPlugin.log"
# Without the plug-in the prefix's log is an older run's.
if [ "$scenario" != device_alone ] && [ -f "$log" ]; then cp "$log" "$out/"; fi
echo "soak: $scenario, $seconds s, harness exit code $rc, report in $report"
grep -E "(stats|memory) (start|end)|repeated|DrawFrame|FAILED" "$report" || true
exit $rc
