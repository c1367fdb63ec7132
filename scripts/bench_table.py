#!/usr/bin/env python3
"""The Wine half of `make bench` as a table: reads the host harness's report
(timing lines "timing LABEL: median M us, p99 P us, max X us over N frames
[, whole frame median W us][, load L]") and prints, for every section, the
plug-in's median against its reference's from the same run. A section's
rounds alternate reference and plug-in; a row's ratio is the median of the
rounds' ratios, with their range, and the load over its rounds.

Any pair of labels "ref-NAME" / "NAME" makes a row, so a section added to a
scenario shows without a change here; the names below only make rows read
well. Pairs of other kinds: "change" / "steady" (worst frames against worst
frames of equally long windows, each after a sender's run: the picture's,
then one that changes nothing) and "next-K" / "still-K" (the rotating
folder, worst of each window, one pair per press).

    bench_table.py REPORT [LABEL=REPORT...]   several reports: one column set each
"""
import re
import sys

TIMING = re.compile(r"timing (\S+): median ([\d.]+) us, p99 ([\d.]+) us, max ([\d.]+) us over (\d+) frames"
                    r"(?:, whole frame median ([\d.]+) us)?(?:, load ([\d.]+))?")

NAMES = {
    "nothing": "nothing to show (video alone)",
    "text": "text box with a message",
    "movie": "movie layer, 1920x1080 window",
    "movie-4000": "movie layer, 4000x4000 window",
    "image": "image layer, steady picture",
    "all": "all three layers",
    "all-whole": "all three layers, whole frame",
}
REFS = {
    "nothing": "video quad",
    "text": "video + text line quad",
    "movie": "video + uploaded quad",
    "movie-4000": "video + uploaded quad",
    "image": "video + 1 quad",
    "all": "video + 3 layers' quads",
    "all-whole": "the same, whole frame",
}


def read(path):
    """Label -> list of rounds (median, p99, max, whole, load), in order."""
    rows = {}
    for line in open(path, encoding="utf-8", errors="replace"):
        m = TIMING.search(line)
        if not m:
            continue
        med, p99, mx = (float(v) for v in m.group(2, 3, 4))
        whole = float(m.group(6)) if m.group(6) else None
        load = float(m.group(7)) if m.group(7) else None
        rows.setdefault(m.group(1), []).append((med, p99, mx, whole, load))
    return rows


def median(v):
    v = sorted(v)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def loads(*lists):
    values = [r[4] for l in lists for r in l if r[4] is not None]
    return f"{min(values):.0f}-{max(values):.0f}" if values else "?"


def pairs(rows):
    """(name, reference name, ours, refs, statistic index, whole?) per row."""
    out = []
    for label in rows:
        if label.startswith("ref-") and label[4:] in rows:
            name = label[4:]
            whole = name.endswith("-whole")
            out.append((name, REFS.get(name, label), rows[name], rows[label], 0, whole))
    if "change" in rows and "steady" in rows:
        out.append(("picture change: worst of 60 frames", "worst of 60 after a no-op send", rows["change"], rows["steady"], 2,
                    False))
    nexts = sorted((k for k in rows if k.startswith("next-")), key=lambda k: int(k[5:]))
    stills = [("still-" + k[5:]) for k in nexts if ("still-" + k[5:]) in rows]
    if nexts and len(stills) == len(nexts):
        out.append(("rotating folder: worst of 30 after a change", "worst of 30 steady",
                    [rows[k][0] for k in nexts], [rows[k][0] for k in stills], 2, False))
    return out


def row_figures(ours, refs, stat, whole):
    n = min(len(ours), len(refs))
    pick = (lambda r: r[3]) if whole else (lambda r: r[stat])
    ratios = [pick(ours[i]) / pick(refs[i]) for i in range(n) if pick(refs[i])]
    return (median([pick(r) for r in ours[:n]]), median([pick(r) for r in refs[:n]]), median(ratios), min(ratios),
            max(ratios), n, loads(ours[:n], refs[:n]))


def main(argv):
    reports = []
    for arg in argv[1:]:
        label, _, path = arg.rpartition("=")
        reports.append((label or None, read(path)))
    if not reports:
        print(__doc__)
        return 2
    print("DrawFrame at the output size under Wine: each row against its reference from the same run,")
    print("alternated; ratio = median of the rounds' ratios, [range], n rounds, the machine's 1-minute load")
    for label, rows in reports:
        if label:
            print(f"== {label}")
        print(f"{'what':44} {'us':>9} {'reference':30} {'us':>9} {'ratio':>6}  {'range':11} {'n':>2}  load")
        for name, refname, ours, refs, stat, whole in pairs(rows):
            o, r, ratio, lo, hi, n, load = row_figures(ours, refs, stat, whole)
            print(f"{NAMES.get(name, name):44} {o:9.0f} {refname:30} {r:9.0f} {ratio:6.2f}  {lo:.2f}-{hi:.2f}  {n:>2}  {load}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
