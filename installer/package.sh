#!/usr/bin/env bash
# Makes the release files from built ones, reproducibly:
#   package.sh VERSION OUT_DIR DLL SENDER WEB README
# writes OUT_DIR/Belumira-VERSION-setup.exe, OUT_DIR/Belumira-VERSION.zip
# and OUT_DIR/SHA256SUMS. Every file time is SOURCE_DATE_EPOCH (default:
# the commit's time), so the same inputs give the same bytes.
set -euo pipefail
if [ $# -ne 6 ]; then
  echo "usage: package.sh VERSION OUT_DIR DLL SENDER WEB README" >&2
  exit 2
fi
version=$1 out=$2 dll=$3 sender=$4 web=$5 readme=$6
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)"
fi
export SOURCE_DATE_EPOCH
# zip writes local times.
export TZ=UTC LC_ALL=C

name="Belumira-$version"
work="$out/.package"
stage="$work/$name"
rm -rf "$work"
mkdir -p "$stage"
cp "$dll" "$stage/BelumiraPlugin.dll"
cp "$sender" "$stage/belumira_sender.exe"
cp "$web" "$stage/belumira_web.exe"
# Notepad's line ends, for the files a user opens.
sed 's/$/\r/' "$readme" >"$stage/README.txt"
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$here/install.txt" >"$stage/INSTALL.txt"
touch -h -d "@$SOURCE_DATE_EPOCH" "$stage"/* "$stage"

setup="$out/$name-setup.exe"
zip="$out/$name.zip"
rm -f "$setup" "$zip" "$out/SHA256SUMS"
makensis -V2 -NOCD "-DVERSION=$version" "-DSTAGE=$stage" "-DOUTFILE=$setup" "$here/belumira.nsi" >"$work/makensis.log" ||
  { cat "$work/makensis.log" >&2; exit 1; }
# -X: no owner or extra time fields; -D: no folder entries; a fixed order.
(cd "$work" && zip -X -D -q -9 "$zip" "$name/BelumiraPlugin.dll" "$name/belumira_sender.exe" \
  "$name/belumira_web.exe" "$name/README.txt" "$name/INSTALL.txt")
(cd "$out" && sha256sum "$name-setup.exe" "$name.zip" >SHA256SUMS)
rm -rf "$work"
echo "package: $setup ($(stat -c %s "$setup") bytes), $zip ($(stat -c %s "$zip") bytes)"
