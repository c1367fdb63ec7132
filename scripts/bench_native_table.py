#!/usr/bin/env python3
"""The native half of `make bench` as a table of ratios: reads Google
Benchmark's JSON (run with repetitions, randomly interleaved, so every
benchmark's repetitions alternate with its reference's in the same run) and
prints, for every benchmark whose label names its reference ("vs NAME"), its
median time, the reference's, and the median and range of the ratios of
same-numbered repetitions. A benchmark that measures its reference inside
each repetition (a label "inside: REFERENCE" and a "ratio" or
"ratio_median" counter: the web sender against a trivial server, a guest
under attack against a quiet one) prints the median and range of that
counter. Benchmarks without a reference are listed as such.

    bench_native_table.py LOAD_TEXT FILE.json...
"""
import json
import sys


def median(v):
    v = sorted(v)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    print(f"Native benchmarks (optimised), repetitions interleaved at random; load {argv[1]}")
    print(f"{'benchmark':58} {'median':>11} {'reference':>11} {'ratio':>6}  range      n  reference")
    for path in argv[2:]:
        try:
            data = json.load(open(path))
        except (OSError, ValueError) as e:
            print(f"{path}: unreadable ({e})")
            continue
        runs, labels, order, inner = {}, {}, [], {}
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            name = b["run_name"] if "run_name" in b else b["name"]
            if name not in runs:
                order.append(name)
            runs.setdefault(name, {})[b.get("repetition_index", 0)] = (b["real_time"], b.get("time_unit", "ns"))
            labels[name] = b.get("label", "")
            for counter in ("ratio", "ratio_median"):
                if counter in b:
                    inner.setdefault(name, (counter, []))[1].append(b[counter])
        for name in sorted(order):
            times = [t for t, _ in runs[name].values()]
            unit = next(iter(runs[name].values()))[1]
            label = labels[name]
            ref = label[3:].strip() if label.startswith("vs ") else None
            if ref and ref in runs:
                common = sorted(set(runs[name]) & set(runs[ref]))
                ratios = [runs[name][i][0] / runs[ref][i][0] for i in common if runs[ref][i][0] > 0]
                if ratios:
                    rt = median([runs[ref][i][0] for i in common])
                    print(f"{name:58} {median(times):9.4g}{unit:>2} {rt:9.4g}{unit:>2} {median(ratios):6.2f}  "
                          f"{min(ratios):.2f}-{max(ratios):.2f} {len(ratios):>2}  {ref}")
                    continue
            if ref:
                print(f"{name:58} {median(times):9.4g}{unit:>2} {'':11} {'':6}  reference {ref} not run")
            elif name in inner:
                counter, ratios = inner[name]
                within = label[len("inside: "):] if label.startswith("inside: ") else counter
                print(f"{name:58} {median(times):9.4g}{unit:>2} {'':11} {median(ratios):6.2f}  "
                      f"{min(ratios):.2f}-{max(ratios):.2f} {len(ratios):>2}  inside each run: {within}")
            elif not any(labels.get(other, "") == "vs " + name for other in runs):
                print(f"{name:58} {median(times):9.4g}{unit:>2} {'':11} {'':6}  (no reference)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
