#!/usr/bin/env bash
# `make dist`: builds the release twice, from clean, in two build folders,
# checks that both give byte-identical files, and puts the setup program,
# the zip and SHA256SUMS into dist/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-4}"
cd "$root"
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "dist: warning: the tree has uncommitted changes; the files are not those of a commit" >&2
fi
# One time for both builds: the commit's.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}"
export SOURCE_DATE_EPOCH

builds="$root/build/dist-build"
rm -rf "$builds"
mkdir -p "$builds"
for n in 1 2; do
  echo "dist: build $n of 2"
  cmake -S "$root" -B "$builds/$n" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DBELUMIRA_WERROR=ON >"$builds/configure-$n.log"
  cmake --build "$builds/$n" -j "$jobs" --target belumira_dist >"$builds/build-$n.log" ||
    { tail -40 "$builds/build-$n.log" >&2; exit 1; }
done

version="$(cat "$builds/1/version.txt")"
files=(dll/BelumiraPlugin.dll tools/sender/belumira_sender.exe tools/web/belumira_web.exe
       "dist/Belumira-$version-setup.exe" "dist/Belumira-$version.zip" dist/SHA256SUMS)
differ=0
for f in "${files[@]}"; do
  if ! cmp -s "$builds/1/$f" "$builds/2/$f"; then
    echo "dist: NOT reproducible: $f differs between the two builds" >&2
    differ=1
  fi
done
[ $differ -eq 0 ] || exit 1
echo "dist: reproducible: ${#files[@]} files byte-identical in two clean builds"

rm -rf "$root/dist"
mkdir -p "$root/dist"
cp -p "$builds/1/dist/"* "$root/dist/"
rm -rf "$builds"
mkdir -p "$builds"
ls -l "$root/dist"
cat "$root/dist/SHA256SUMS"
