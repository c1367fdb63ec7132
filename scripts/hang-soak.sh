#!/usr/bin/env bash
# Runs scenario tests again and again on two busy cores, to catch a hang seen
# once on a loaded machine:
#   scripts/hang-soak.sh BUILD_DIR RUNS TEST...
# TEST is a ctest name (scenario_lifecycle, scenario_demo, ...) or a scenario
# file (tests/soak/camera_front.scn: the shipped DLL, with TOOLS, SOAK and
# PICTURES defined). Each run is that test alone, confined to HANG_CPUS (default 11,12) while stress-ng keeps
# the same cores busy, in a Wine prefix of its own for those cores
# (BUILD_DIR/wineprefix-soak-CORES), so the build's other runs and a second
# soak on other cores are not disturbed. A hang ends in the harness's
# watchdog, which first writes every thread's stack (hang-stacks.txt in the
# scenario's out folder). A failed run's output, out folder and plug-in log
# are kept in BUILD_DIR/hang-soak/cores-CORES/TEST-RUN, the last passed
# run's output in TEST-passed.log. A line per run, a summary at the
# end; exit status 0 when every run passed.
#   HANG_CPUS     the two cores, as taskset takes them
#   HANG_TIMEOUT  the harness's command time-out in seconds (default 120)
set -u
build="$(cd "${1:?usage: hang-soak.sh BUILD_DIR RUNS TEST...}" && pwd)"
runs="${2:?runs}"
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cpus="${HANG_CPUS:-11,12}"
timeout="${HANG_TIMEOUT:-120}"
keep="$build/hang-soak/cores-${cpus//,/-}"
export WINEPREFIX="$build/wineprefix-soak-${cpus//,/-}"
mkdir -p "$keep"

stress_pid=""
stop_stress() {
  if [ -n "$stress_pid" ]; then kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null; fi
  stress_pid=""
}
trap stop_stress EXIT

root="$(cd "$here/.." && pwd)"
# The test's own command line, from ctest, or the harness on a file.
command_of() {
  case "$1" in
    *.scn)
      local name; name="$(basename "$1" .scn)"
      echo "$here/wine-run.sh $build/tools/host/belumira_host.exe --dll $build/dll/BelumiraPlugin.dll" \
        "--out $keep/out-$name --define TOOLS=$build/tools --define SOAK=$root/tests/soak" \
        "--define PICTURES=$root/tests/layers/pictures --script $(cd "$(dirname "$1")" && pwd)/$(basename "$1")" ;;
    *) ctest --test-dir "$build" -N -V -R "^$1\$" | sed -n 's/^[0-9]*: Test command: //p' | head -1 ;;
  esac
}

failed=0
for test in "$@"; do
  label="$(basename "$test" .scn)"
  command="$(command_of "$test")"
  if [ -z "$command" ]; then echo "hang-soak: no test $test in $build"; exit 2; fi
  out="$(echo "$command" | tr -d '"' | sed -n 's/.*--out \([^ ]*\).*/\1/p')"
  passes=0 hangs=0 start_all=$SECONDS
  for run in $(seq 1 "$runs"); do
    taskset -c "$cpus" stress-ng --cpu 2 --timeout 0 --quiet &
    stress_pid=$!
    log="$keep/$label-$run.log"
    start=$SECONDS
    # Word splitting of the command is wanted: ctest printed it quoted only
    # where its arguments hold spaces, which the scenarios' do not.
    # shellcheck disable=SC2086
    (cd "$build/tests/scenarios" && eval taskset -c "$cpus" bash "$here/with-xvfb.sh" $command \
       --command-timeout "$timeout") >"$log" 2>&1
    rc=$?
    stop_stress
    took=$((SECONDS - start))
    if [ $rc -eq 0 ]; then
      passes=$((passes + 1)); mv -f "$log" "$keep/$label-passed.log"; result=passed
    else
      failed=1
      [ $rc -eq 3 ] && hangs=$((hangs + 1))
      mkdir -p "$keep/$label-$run"
      [ -n "$out" ] && cp -r "$out/." "$keep/$label-$run/" 2>/dev/null
      cp "$WINEPREFIX"/drive_c/users/*/Documents/VirtualDJ/Plugins/VideoEffect/Belumira/BelumiraVdjPlugin.log \
        "$keep/$label-$run/" 2>/dev/null
      result="FAILED with $rc$([ $rc -eq 3 ] && echo ' (time-out: stacks in hang-stacks.txt)'), kept in $keep/$label-$run"
    fi
    echo "hang-soak: $test run $run on cores $cpus: $result in $took s"
  done
  echo "hang-soak: $test: $passes of $runs runs passed, $hangs time-outs, $((SECONDS - start_all)) s"
done
exit $failed
