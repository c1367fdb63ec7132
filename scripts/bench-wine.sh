#!/usr/bin/env bash
# The Windows half of `make bench`: the plug-in as it ships (i686, under
# Wine) at 1920x1080. Runs the layer table scenario and the hot-loop timing
# program once each and prints their tables; every ratio is against a
# reference measured in the same run. Run through scripts/with-xvfb.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/windows}"
out="$build/bench-out"
mkdir -p "$out"
host="$build/tools/host/belumira_host.exe"
dll="$build/dll/BelumiraPlugin.dll"

# Wine's output never goes through a pipe (its services would hold it open).
bash "$root/scripts/wine-run.sh" "$host" --dll "$dll" --out "$out" --size 1920x1080 --video 1920x1080 \
  --define "TOOLS=$build/tools" --define "PICTURES=$root/tests/layers/pictures" \
  --script "$root/tests/scenarios/bench_layers.scn" >"$out/layers.txt" 2>&1 || {
  echo "bench-wine: the layer scenario failed; see $out/layers.txt" >&2
  exit 1
}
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
PY
cat "$out/loops.txt"
