#!/usr/bin/env bash
# The Windows half of `make bench`: the plug-in as it ships (i686, under
# Wine) at 1920x1080. Runs the layer table scenario and the two hot-loop
# timing programs once each and prints their tables; every ratio is against
# a reference measured in the same run, alternated with it
# (scripts/bench_table.py, tests/support/alternated_timing.h). Run through
# scripts/with-xvfb.sh.
set -euo pipefail
name=bench-wine
. "$(dirname "${BASH_SOURCE[0]}")/harness-env.sh"
out="$build/bench-out"
mkdir -p "$out"

# The rotating folder's pictures, also sent over the pipe: three
# output-sized BMPs of their own colours, written here rather than kept in
# the repository (6 MB each).
mkdir -p "$out/rotation"
python3 - "$out/rotation" <<'PY'
import struct, sys
w, h = 1920, 1080
for name, bgr in (("1-red", (40, 40, 220)), ("2-green", (40, 200, 40)), ("3-blue", (220, 60, 40))):
    row = bytes(bgr) * w  # 5760 bytes: already a multiple of 4
    head = struct.pack("<2sIHHI", b"BM", 54 + len(row) * h, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(row) * h, 2835, 2835, 0, 0)
    with open(f"{sys.argv[1]}/{name}.bmp", "wb") as f:
        f.write(head + info + row * h)
PY

belumira_harness "$out/layers.txt" --out "$out" --size 1920x1080 --video 1920x1080 \
  --define "ROTATION=$out/rotation" --script "$root/tests/scenarios/bench_layers.scn"
if [ "$harness_rc" -ne 0 ]; then
  echo "bench-wine: the layer scenario failed; see $out/layers.txt" >&2
  exit 1
fi
# A text on a new connection until the first frame showing it.
belumira_harness "$out/text-latency.txt" --out "$out" --size 1920x1080 --video 1920x1080 \
  --define "SCENARIOS=$root/tests/scenarios" --script "$root/tests/scenarios/bench_text_latency.scn"
if [ "$harness_rc" -ne 0 ]; then
  echo "bench-wine: the text latency scenario failed; see $out/text-latency.txt" >&2
  exit 1
fi
for program in tests/bench/belumira_timing tests/capture/belumira_capture_rows_timing; do
  report="$out/$(basename "$program").txt"
  echo "load $(cut -d' ' -f1 /proc/loadavg)" >"$report"
  bash "$root/scripts/wine-run.sh" "$build/$program.exe" >>"$report" 2>&1 || {
    echo "bench-wine: $(basename "$program") failed; see $report" >&2
    exit 1
  }
done

bash "$root/scripts/wine-run.sh" "$build/tests/web/belumira_web_timing.exe" >"$out/web.txt" 2>&1 || {
  echo "bench-wine: the web sender's timing program failed; see $out/web.txt" >&2
  exit 1
}

python3 "$root/scripts/bench_table.py" "$out/layers.txt"
python3 - "$out/text-latency.txt" <<'PY'
import re, statistics, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
rounds = [(float(s), int(n)) for s, n in re.findall(r"region mean: .* ([0-9.]+) s and ([0-9]+) frames later", text)]
frames = [n for _, n in rounds]
# The harness draws its next frame as soon as the sender has ended: 1 means
# the text was taken by the very next frame.
print(f"text on a new connection, frames from the sender's end until it shows: median {statistics.median(frames):g} "
      f"(range {min(frames)}-{max(frames)}) over {len(frames)} rounds")
PY
echo
cat "$out/belumira_timing.txt"
echo
cat "$out/belumira_capture_rows_timing.txt"
# A template load on the drawing thread's rebuild path, for each hostile
# file of the size cap, beside the program's own template and a plain read.
bash "$root/scripts/wine-run.sh" "$build/tests/settings/belumira_template_timing.exe" >"$out/templates.txt" 2>&1 || {
  echo "bench-wine: the template timing failed; see $out/templates.txt" >&2
  exit 1
}
cat "$out/templates.txt"
# One sender flooding the real pipe against four at once: what they make
# the plug-in hold.
bash "$root/scripts/wine-run.sh" "$build/tests/channel/belumira_pipe_flood.exe" >"$out/flood.txt" 2>&1 || {
  echo "bench-wine: the pipe flood failed; see $out/flood.txt" >&2
  exit 1
}
cat "$out/flood.txt"

echo
echo "The web sender under Wine (alternated rounds, each against its reference)"
grep -E "^(guest request|pipe texts|channel texts)" "$out/web.txt"
