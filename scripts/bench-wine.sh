#!/usr/bin/env bash
# The Windows half of `make bench`: the plug-in as it ships (i686, under
# Wine) at 1920x1080. Runs the layer table scenario and the hot-loop timing
# program once each and prints their tables; every ratio is against a
# reference measured in the same run. Run through scripts/with-xvfb.sh.
set -euo pipefail
name=bench-wine
. "$(dirname "${BASH_SOURCE[0]}")/harness-env.sh"
out="$build/bench-out"
mkdir -p "$out"

# The rotating folder's pictures: three output-sized BMPs of their own
# colours, written here rather than kept in the repository (6 MB each).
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
bash "$root/scripts/wine-run.sh" "$build/tests/bench/belumira_timing.exe" >"$out/loops.txt" 2>&1 || {
  echo "bench-wine: the timing program failed; see $out/loops.txt" >&2
  exit 1
}

python3 - "$out/layers.txt" <<'PY'
import re, sys
rows = {}
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r"timing (\S+): median ([\d.]+) us, p99 ([\d.]+) us, max ([\d.]+) us", line.strip())
    if m:
        rows[m.group(1)] = tuple(float(v) for v in m.group(2, 3, 4))
def med(k): return rows[k][0]
print("DrawFrame at 1920x1080 under Wine (median of 300 frames, one run)")
print(f"{'what':34} {'median us':>10} {'p99 us':>9}   {'reference, median us':22} {'ratio':>6}")
table = [
    ("video alone (nothing to show)", "nothing", "ref-video", "video quad (harness)"),
    ("text box with a message", "text", "ref-text", "video + 1 quad"),
    ("movie layer, 1920x1080 window", "movie", "ref-movie", "video + 1 quad"),
    ("movie layer, 4000x4000 window", "movie-4000", "movie", "1920x1080 window"),
    ("image layer, steady picture", "image", "ref-image", "video + 1 quad"),
    ("all three layers", "all", "ref-all", "video + 3 quads"),
]
# Each reference was drawn right before its section (bench_layers.scn).
for name, key, ref, refname in table:
    if key in rows and ref in rows:
        print(f"{name:34} {med(key):10.0f} {rows[key][1]:9.0f}   {refname:15} {med(ref):6.0f} {med(key)/med(ref):6.2f}")
changes = [k for k in rows if k.startswith("change-")]
if changes and "image" in rows:
    worst = max(rows[k][2] for k in changes)
    print(f"{'picture change (worst frame of 3)':34} {worst:10.0f} {'':9}   {'steady image median':22} {worst/med('image'):6.2f}")
    if "image-steady" in rows:
        print(f"{'  steady image, worst frame':34} {rows['image-steady'][2]:10.0f} {'':9}   {'steady image median':22} {rows['image-steady'][2]/med('image'):6.2f}")
nexts = [rows[k][2] for k in rows if k.startswith("next-")]
stills = [rows[k][2] for k in rows if k.startswith("still-")]
if nexts and stills:
    mid = lambda v: sorted(v)[len(v) // 2]
    print(f"{'rotating folder: worst of 30 after':34} {mid(nexts):10.0f} {'':9}   {'worst of 30 steady':22} {mid(nexts)/mid(stills):6.2f}")
    print(f"{'  a change (median of 20 presses)':34} {'':10} {'':9}   {'(median of 20), us':22} {mid(stills):6.0f}")
PY
cat "$out/loops.txt"
# A template load on the drawing thread's rebuild path, for each hostile
# file of the size cap, beside the program's own template and a plain read.
bash "$root/scripts/wine-run.sh" "$build/tests/settings/belumira_template_timing.exe" >"$out/templates.txt" 2>&1 || {
  echo "bench-wine: the template timing failed; see $out/templates.txt" >&2
  exit 1
}
cat "$out/templates.txt"
