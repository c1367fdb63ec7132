#!/usr/bin/env bash
# `make soak`: the soak scenario (tests/soak/soak.scn) through the host
# harness under Wine for SOAK_SECONDS (default 180) and its report, with the
# process's handle count and memory at the start and at the end.
# Run under scripts/with-xvfb.sh; argument: the Windows build folder.
set -euo pipefail
name=soak
. "$(dirname "${BASH_SOURCE[0]}")/harness-env.sh"
seconds="${SOAK_SECONDS:-180}"

out="$root/soak-output"
belumira_fresh_folder "$out"
report="$out/report.txt"
# The harness's time-out per command must cover the whole repetition.
belumira_harness "$report" --out "$out" --define "SOAK=$root/tests/soak" --define "SECONDS=$seconds" \
  --script "$root/tests/soak/soak.scn"
rc=$harness_rc
belumira_keep_log "$out"
echo "soak: $seconds s, harness exit code $rc, report in $report"
grep -E "stats (start|end)|repeated|DrawFrame|FAILED" "$report" || true
exit $rc
