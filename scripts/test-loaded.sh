#!/usr/bin/env bash
# The Windows tests on a busy machine: stress-ng keeps the cores busy while
# ctest runs them, first on every core of LOADED_CPUS, then confined to two
# of them (taskset). Each round runs LOADED_RUNS times; a line per run and a
# summary (runs, passes, time) at the end. Exit status: 0 when every run of
# every round passed.
#   LOADED_CPUS  cores to load and test on, as taskset takes them (default:
#                all); on a shared machine give two, e.g. LOADED_CPUS=13,14
#   LOADED_RUNS  runs of each round (default 3)
#   LOADED_ROUNDS  which rounds, in order (default "loaded two-cores"); two
#                trees can run one each at once on different cores
set -u
build="${1:?usage: test-loaded.sh BUILD_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cpus="${LOADED_CPUS:-0-$(( $(nproc) - 1 ))}"
runs="${LOADED_RUNS:-3}"

# The cores of a taskset list, one a line.
expand() {
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
mapfile -t all < <(expand "$cpus")
two="${all[0]},${all[1]:-${all[0]}}"

stress_pid=""
stop_stress() {
  if [ -n "$stress_pid" ]; then kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null; fi
  stress_pid=""
}
trap stop_stress EXIT

summary=()
failed=0
round() {
  local name="$1" set="$2" n
  n=$(expand "$set" | wc -l)
  local passes=0 total_start=$SECONDS
  for run in $(seq 1 "$runs"); do
    # One busy worker a core, for as long as the run takes.
    taskset -c "$set" stress-ng --cpu "$n" --timeout 0 --quiet &
    stress_pid=$!
    local start=$SECONDS
    local log="$build/test-loaded-$name-$run.log"
    if taskset -c "$set" bash "$here/with-xvfb.sh" ctest --test-dir "$build" -j "$n" --output-on-failure >"$log" 2>&1; then
      passes=$((passes + 1)); result=passed
    else
      failed=1; result="FAILED ($(grep -c 'Failed\|\*\*\*Timeout' "$log") tests, see $log)"
      # The next run writes the same out folders: keep the failed scenarios'
      # (snapshots, stacks of a hang, the plug-in's log).
      local kept="$build/test-loaded-$name-$run-out" test
      for test in $(sed -n 's/^[[:space:]]*[0-9]* - scenario_\([^ ]*\) (.*/\1/p' "$log"); do
        mkdir -p "$kept" && cp -r "$build/tests/scenarios/out/$test" "$kept/" 2>/dev/null
      done
    fi
    stop_stress
    echo "test-loaded: $name (cores $set) run $run: $result in $((SECONDS - start)) s"
  done
  summary+=("$name (cores $set): $passes of $runs runs passed, $((SECONDS - total_start)) s")
}

for name in ${LOADED_ROUNDS:-loaded two-cores}; do
  case "$name" in
    loaded) round loaded "$cpus" ;;
    two-cores) round two-cores "$two" ;;
    *) echo "test-loaded: unknown round '$name'" >&2; exit 2 ;;
  esac
done
for line in "${summary[@]}"; do echo "test-loaded: $line"; done
exit $failed
