#!/usr/bin/env bash
# The release files of this build: SHA256SUMS holds for both, the zip holds
# exactly the shipped files, byte for byte the built ones, and the text on
# where each goes names this version.
#   dist_contents_test.sh SOURCE BUILD
set -u
source_dir=$1 build=$2
version="$(cat "$build/version.txt")"
dist="$build/dist"
name="Belumira-$version"
fail() {
  echo "dist_contents_test: FAILED: $*"
  exit 1
}
[ -f "$dist/$name-setup.exe" ] || fail "no $name-setup.exe"
[ "$(cut -d' ' -f3 "$dist/SHA256SUMS" | tr '\n' ' ')" = "$name-setup.exe $name.zip " ] ||
  fail "SHA256SUMS does not name the setup program and the zip: $(cat "$dist/SHA256SUMS")"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"
expected="$name/BelumiraPlugin.dll $name/belumira_sender.exe $name/belumira_web.exe $name/README.txt $name/INSTALL.txt "
[ "$(unzip -Z1 "$dist/$name.zip" | tr '\n' ' ')" = "$expected" ] ||
  fail "the zip holds: $(unzip -Z1 "$dist/$name.zip" | tr '\n' ' ')"
zipped() { unzip -p "$dist/$name.zip" "$name/$1"; }
cmp -s <(zipped BelumiraPlugin.dll) "$build/dll/BelumiraPlugin.dll" || fail "the zip's DLL is not the built one"
cmp -s <(zipped belumira_sender.exe) "$build/tools/sender/belumira_sender.exe" || fail "the zip's sender differs"
cmp -s <(zipped belumira_web.exe) "$build/tools/web/belumira_web.exe" || fail "the zip's web sender differs"
cmp -s <(zipped README.txt) <(sed 's/$/\r/' "$source_dir/README.md") || fail "the zip's README differs"
zipped INSTALL.txt | grep -q "^Belumira VDJPlugin $version: where each file goes" || fail "INSTALL.txt does not name $version"
zipped INSTALL.txt | grep -q 'Documents\\VirtualDJ\\Plugins\\VideoEffect' || fail "INSTALL.txt does not say where the DLL goes"
echo "dist_contents_test: passed ($name-setup.exe $(stat -c %s "$dist/$name-setup.exe") bytes, $name.zip $(stat -c %s "$dist/$name.zip") bytes)"
