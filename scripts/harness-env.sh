# Sourced by the scripts that run the host harness on the plug-in as it
# ships (demo.sh, soak.sh, bench-wine.sh), after they set `name` (for their
# messages); their first argument is the Windows build folder (default
# build/windows). Sets root, build, host and dll, and stops the script when
# the build has not made the harness or the DLL yet.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/windows}" && pwd)"
. "$root/scripts/wine-env.sh"
belumira_wine_prefix

host="$build/tools/host/belumira_host.exe"
dll="$build/dll/BelumiraPlugin.dll"
if [ ! -f "$host" ] || [ ! -f "$dll" ]; then
  echo "$name: $host or $dll is missing; build the windows preset first (make windows)" >&2
  exit 1
fi

# An empty output folder.
belumira_fresh_folder() {
  rm -rf "$1"
  mkdir -p "$1"
}

# belumira_harness REPORT ARG...: the harness on the plug-in, with the
# folders every scenario names (${TOOLS}, ${PICTURES}) and the given
# arguments; its output goes into REPORT (a file, never a pipe: Wine's
# services would hold a pipe open). Leaves its exit code in harness_rc.
belumira_harness() {
  local report=$1
  shift
  set +e
  bash "$root/scripts/wine-run.sh" "$host" --dll "$dll" --define "TOOLS=$build/tools" \
    --define "PICTURES=$root/tests/layers/pictures" "$@" >"$report" 2>&1
  harness_rc=$?
  set -e
}

# A copy of the plug-in's log (the prefix's documents folder) into FOLDER.
belumira_keep_log() {
  local log
  log="$(belumira_wine_documents)/VirtualDJ/Plugins/VideoEffect/Belumira/BelumiraVdjPlugin.log"
  if [ -f "$log" ]; then cp "$log" "$1/"; fi
}
