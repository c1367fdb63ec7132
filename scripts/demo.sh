#!/usr/bin/env bash
# `make demo`: runs the demo scenario (tests/scenarios/demo.scn) through the
# host harness under Wine and leaves its PNG snapshots, the harness's report
# and the plug-in's log in demo-output/ at the repository root.
# Run under scripts/with-xvfb.sh; argument: the Windows build folder.
# Steps of later layers go into demo.scn; ${TOOLS} names the tools' build
# folder there (e.g. the sender).
set -euo pipefail
name=demo
# The shipped plug-in: the demo drives the camera through the settings
# window, as a user does.
. "$(dirname "${BASH_SOURCE[0]}")/harness-env.sh"

out="$root/demo-output"
belumira_fresh_folder "$out"
report="$out/report.txt"
belumira_harness "$report" --out "$out" --define "CAPTURE_PICTURES=$root/tests/capture/pictures" \
  --define "DIALOG_PICTURES=$root/tests/dialog/pictures" --script "$root/tests/scenarios/demo.scn"
rc=$harness_rc
belumira_keep_log "$out"

# A template's look: saved through MSXML into the documents folder, loaded
# into a new plug-in object, applied again after a device rebuild, drawn on a
# real device (band, rotating folder, colour key); PNGs "template-*.png".
look="$build/tests/settings/settings_win32_tests.exe"
look_rc=0
if [ -f "$look" ]; then
  set +e
  BELUMIRA_LOOK_OUT="Z:${out//\//\\}" bash "$root/scripts/wine-run.sh" "$look" --gtest_filter='TemplateLook.*' \
    >"$out/template-look.txt" 2>&1
  look_rc=$?
  set -e
  echo "demo: template look ($out/template-look.txt): $(tail -n 1 "$out/template-look.txt")"
fi

echo "demo: harness report ($report):"
cat "$report"
echo
echo "demo: timing:"
grep "DrawFrame median" "$report" || echo "  (no timing report)"
echo "demo: output in $out:"
ls -1 "$out" | sed 's/^/  /'
if [ $rc -ne 0 ]; then
  echo "demo: the demo scenario FAILED (exit code $rc)" >&2
  exit $rc
fi
if [ $look_rc -ne 0 ]; then
  echo "demo: the template look FAILED (exit code $look_rc)" >&2
  exit $look_rc
fi
