#!/usr/bin/env bash
# `make bench`: runs every benchmark program of a native build folder and
# prints its results (median of 5 repetitions, among the aggregates), then
# one table of every benchmark against the reference its label names
# (scripts/bench_native_table.py). The repetitions of all of a program's
# benchmarks are interleaved at random, so a benchmark and its reference
# alternate in the same run.
# The programs are those registered with belumira_add_benchmark (listed in
# <build>/benchmarks.txt); without that list, executables named *_bench.
set -euo pipefail
build="${1:-build/native-bench}"
if [ ! -d "$build" ]; then
  echo "run-benchmarks: no build folder $build (cmake --preset native-bench first)" >&2
  exit 1
fi

programs=()
if [ -s "$build/benchmarks.txt" ]; then
  while IFS= read -r p; do [ -n "$p" ] && programs+=("$p"); done <"$build/benchmarks.txt"
else
  while IFS= read -r p; do programs+=("$p"); done < <(find "$build" -type f -name '*_bench' -perm -u+x | sort)
fi

if [ ${#programs[@]} -eq 0 ]; then
  echo "run-benchmarks: no benchmark programs in $build yet"
  exit 0
fi

out="$build/bench-out"
mkdir -p "$out"
rm -f "$out"/*.json
load_before=$(cut -d' ' -f1 /proc/loadavg)
status=0
for p in "${programs[@]}"; do
  echo "== $(basename "$p")"
  if [ ! -x "$p" ]; then
    echo "run-benchmarks: $p is not built" >&2
    status=1
    continue
  fi
  "$p" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="$out/$(basename "$p").json" --benchmark_out_format=json || status=1
done
echo
python3 "$(dirname "${BASH_SOURCE[0]}")/bench_native_table.py" "$load_before-$(cut -d' ' -f1 /proc/loadavg)" "$out"/*.json || status=1
exit $status
