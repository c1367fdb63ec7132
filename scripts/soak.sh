#!/usr/bin/env bash
# `make soak`: the soak scenario (tests/soak/soak.scn) through the host
# harness under Wine for SOAK_SECONDS (default 180) and its report, with the
# process's handle count and memory at the start and at the end.
# SOAK_SCENARIO picks another scenario of tests/soak: "device" (device
# re-creation alone, with the plug-in) or "device_alone" (the same without
# the plug-in, for what Wine keeps by itself).
# Run under scripts/with-xvfb.sh; argument: the Windows build folder.
set -euo pipefail
name=soak
. "$(dirname "${BASH_SOURCE[0]}")/harness-env.sh"
seconds="${SOAK_SECONDS:-180}"
scenario="${SOAK_SCENARIO:-soak}"
case "$scenario" in
  soak | device | device_alone) ;;
  *)
    echo "soak: SOAK_SCENARIO must be soak, device or device_alone, not '$scenario'" >&2
    exit 2
    ;;
esac

out="$root/soak-output"
belumira_fresh_folder "$out"
report="$out/report.txt"
# The harness's time-out per command must cover the whole repetition.
belumira_harness "$report" --out "$out" --define "SOAK=$root/tests/soak" --define "SECONDS=$seconds" \
  --script "$root/tests/soak/$scenario.scn"
rc=$harness_rc
# Without the plug-in the prefix's log is an older run's.
if [ "$scenario" != device_alone ]; then belumira_keep_log "$out"; fi
echo "soak: $scenario, $seconds s, harness exit code $rc, report in $report"
grep -E "(stats|memory) (start|end)|repeated|DrawFrame|FAILED" "$report" || true
exit $rc
