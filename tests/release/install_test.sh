#!/usr/bin/env bash
# The setup program under Wine, in a fresh prefix of its own: installed
# silently, every file checked where it belongs, the installed plug-in and
# senders used in the host harness (installed.scn), uninstalled silently;
# then installed twice (the second over the first, made to look older),
# used again and uninstalled with the user's files ticked. Every Wine step
# has a time limit; the whole test ends within a few minutes on 2 cores.
#   install_test.sh SOURCE BUILD OUT PORT
set -u
source_dir=$1 build=$2 out=$3 port=$4
version="$(cat "$build/version.txt")"
setup="$build/dist/Belumira-$version-setup.exe"
host="$build/tools/host/belumira_host.exe"
shortcut_tool="$build/tests/release/shortcut_command.exe"
webdrive="$build/tests/web/web_drive.exe"
token=install-operator-token

rm -rf "$out"
mkdir -p "$out"
log="$out/wine.log"
export WINEPREFIX="$out/prefix"
# No menu entries on the Linux desktop for the Start menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
. "$source_dir/scripts/wine-env.sh"
# A display of its own: this test runs beside the scenario runs (it takes
# no lock), and its harness window at the desktop's top left covered their
# pattern windows, whose copies under Wine show whatever covers them (a
# movie scenario's copy came out black).
belumira_start_xvfb || { echo "install_test: FAILED: Xvfb did not start"; exit 1; }
trap 'wineserver -k >/dev/null 2>&1 || true; kill "$BELUMIRA_XVFB_PID" 2>/dev/null || true' EXIT

fail() {
  echo "install_test: FAILED: $*"
  exit 1
}
# wine_step LIMIT_S PROGRAM ARG...: a Windows program, its output into the
# log (never a pipe), its exit code returned.
wine_step() {
  local limit=$1
  shift
  timeout -k 10 "$limit" wine "$@" >>"$log" 2>&1 </dev/null
}
# Waits until every process of the prefix has ended (the uninstaller runs
# a copy of itself from the temporary folder and returns at once).
settle() {
  timeout -k 10 180 wineserver -w || fail "the prefix's programs did not end within 180 s"
}

echo "install_test: a fresh prefix"
timeout -k 10 300 bash -c '. "$1/scripts/wine-env.sh"; belumira_wine_prefix' _ "$source_dir" >>"$log" 2>&1 ||
  fail "the prefix was not made within 300 s"
user="$(id -un)"
home="$WINEPREFIX/drive_c/users/$user"
# A machine without the host's folders: the setup program makes them.
rm -rf "$home/Documents/VirtualDJ"
plugin_dir="$home/Documents/VirtualDJ/Plugins/VideoEffect"
data_dir="$plugin_dir/Belumira"
programs="$home/AppData/Local/Programs/Belumira"
menu="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Belumira"
win_programs="C:\\users\\$user\\AppData\\Local\\Programs\\Belumira"
win_data="C:\\users\\$user\\Documents\\VirtualDJ\\Plugins\\VideoEffect\\Belumira"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Belumira'
web_local="$menu/Belumira web sender (this machine only).lnk"
web_lan="$menu/Belumira web sender (let phones on the LAN in).lnk"
readme_link="$menu/Belumira README.lnk"
installed=("$plugin_dir/BelumiraPlugin.dll" "$programs/belumira_sender.exe" "$programs/belumira_web.exe"
  "$programs/README.txt" "$programs/uninstall.exe" "$web_local" "$web_lan" "$readme_link")

registry_value() {
  rm -f "$out/reg.txt"
  timeout -k 10 60 wine reg query "$key" /v "$1" >"$out/reg.txt" 2>&1 </dev/null || return 1
  sed -n "s/^ *$1 *REG_[A-Z_]* *//p" "$out/reg.txt" | tr -d '\r'
}

# shortcut_field LINK FIELD: target, arguments or folder, as the shell reads it.
shortcut_field() {
  timeout -k 10 60 wine "$shortcut_tool" "$(winepath -w "$1" 2>/dev/null)" >"$out/link.txt" 2>>"$log" </dev/null ||
    fail "cannot read the shortcut $1"
  sed -n "s/^$2=//p" "$out/link.txt" | tr -d '\r'
}

check_installed() {
  for f in "${installed[@]}"; do
    [ -f "$f" ] || fail "not installed: $f"
  done
  cmp -s "$build/dll/BelumiraPlugin.dll" "$plugin_dir/BelumiraPlugin.dll" || fail "the installed DLL is not the built one"
  cmp -s "$build/tools/sender/belumira_sender.exe" "$programs/belumira_sender.exe" || fail "the installed sender differs"
  cmp -s "$build/tools/web/belumira_web.exe" "$programs/belumira_web.exe" || fail "the installed web sender differs"
  cmp -s <(sed 's/$/\r/' "$source_dir/README.md") "$programs/README.txt" || fail "the installed README differs"
  [ -d "$data_dir" ] || fail "the plug-in's folder was not made: $data_dir"
  [ "$(registry_value DisplayVersion)" = "$version" ] || fail "the Apps entry's version is not $version: $(cat "$out/reg.txt")"
  [ "$(registry_value DisplayName)" = "Belumira VDJPlugin" ] || fail "the Apps entry's name: $(cat "$out/reg.txt")"
  [ "$(registry_value Publisher)" = "Belumira International" ] || fail "the Apps entry's publisher: $(cat "$out/reg.txt")"
  [ "$(registry_value UninstallString)" = "\"$win_programs\\uninstall.exe\"" ] ||
    fail "the Apps entry's uninstaller: $(cat "$out/reg.txt")"
  [ "$(registry_value QuietUninstallString)" = "\"$win_programs\\uninstall.exe\" /S" ] ||
    fail "the Apps entry's silent uninstaller: $(cat "$out/reg.txt")"
  [ "$(shortcut_field "$web_local" target)" = "$win_programs\\belumira_web.exe" ] || fail "web entry target: $(cat "$out/link.txt")"
  [ "$(shortcut_field "$web_local" arguments)" = "" ] || fail "web entry arguments: $(cat "$out/link.txt")"
  [ "$(shortcut_field "$web_local" folder)" = "$win_data" ] || fail "web entry folder: $(cat "$out/link.txt")"
  [ "$(shortcut_field "$web_lan" target)" = "$win_programs\\belumira_web.exe" ] || fail "LAN entry target: $(cat "$out/link.txt")"
  [ "$(shortcut_field "$web_lan" arguments)" = "--bind 0.0.0.0" ] || fail "LAN entry arguments: $(cat "$out/link.txt")"
  [ "$(shortcut_field "$readme_link" target)" = "$win_programs\\README.txt" ] || fail "README entry: $(cat "$out/link.txt")"
}

# use ROUND: the host harness on the installed DLL (installed.scn), the web
# sender started as its Start menu entry starts it (its folder, its
# program, its arguments; a port and token of the test's added).
use() {
  local target arguments folder
  target="$(shortcut_field "$web_local" target)"
  arguments="$(shortcut_field "$web_local" arguments)"
  folder="$(shortcut_field "$web_local" folder)"
  local command="\"$target\" $arguments --port $port --token $token"
  # A refused setup must not touch a file: this one would be replaced first.
  echo "must survive the refused setup" >"$programs/README.txt"
  timeout -k 10 600 wine "$host" --dll "$(winepath -w "$plugin_dir/BelumiraPlugin.dll")" --out "$out/$1" \
    --define "PROGRAMS=$win_programs" --define "SETUP=$setup" --define "WEBCOMMAND=$command" --define "WEBFOLDER=$folder" \
    --define "WEBDRIVE=$webdrive" --define "WEBPORT=$port" --define "WEBTOKEN=$token" \
    --script "$source_dir/tests/release/installed.scn" >"$out/$1.txt" 2>&1 </dev/null
  local rc=$?
  cat "$out/$1.txt"
  [ $rc -eq 0 ] || fail "the installed plug-in's scenario ($1) exited with $rc"
  settle
  [ -f "$data_dir/Kept look.qtp" ] || fail "the template was not saved"
  [ -f "$data_dir/belumira_web.journal" ] || fail "the web sender did not start in its entry's folder"
  for f in "${installed[@]}"; do
    [ -f "$f" ] || fail "the refused setup or uninstaller removed $f"
  done
  [ "$(cat "$programs/README.txt")" = "must survive the refused setup" ] || fail "the refused setup replaced README.txt"
}

uninstall() {
  wine_step 180 "$programs/uninstall.exe" /S "$@" || fail "the uninstaller exited with $?"
  settle
  for f in "${installed[@]}"; do
    [ ! -e "$f" ] || fail "left after the uninstall: $f"
  done
  for d in "$programs" "$menu"; do
    [ ! -e "$d" ] || fail "folder left after the uninstall: $d"
  done
  ! registry_value DisplayName >/dev/null || fail "the Apps entry is left: $(cat "$out/reg.txt")"
}

echo "install_test: 1. install, use, uninstall (the user's files stay)"
wine_step 180 "$setup" /S || fail "the setup program exited with $?"
settle
check_installed
use round-1
uninstall
for f in "Kept look.qtp" BelumiraVdjPlugin.log belumira_web.journal; do
  [ -f "$data_dir/$f" ] || fail "the uninstaller removed the user's $f"
done

echo "install_test: 2. install, install again over an older one, use, uninstall with the user's files"
wine_step 180 "$setup" /S || fail "the setup program exited with $?"
settle
# What an older version left: other bytes in every file, an older version.
for f in "$plugin_dir/BelumiraPlugin.dll" "$programs/belumira_sender.exe" "$programs/belumira_web.exe" "$programs/README.txt"; do
  echo "older" >"$f"
done
timeout -k 10 60 wine reg add "$key" /v DisplayVersion /d 2.43.0 /f >>"$log" 2>&1 </dev/null
wine_step 180 "$setup" /S || fail "the setup program over the first exited with $?"
settle
check_installed
use round-2
uninstall /REMOVEDATA
[ ! -e "$home/Documents/VirtualDJ" ] || fail "left after the uninstall with the user's files: $(find "$home/Documents/VirtualDJ")"
# The prefix takes about 600 MB and is made afresh by every run.
wineserver -k >/dev/null 2>&1
timeout -k 10 60 wineserver -w >/dev/null 2>&1
rm -rf "$WINEPREFIX"
echo "install_test: passed"
