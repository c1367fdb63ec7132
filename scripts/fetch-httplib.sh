#!/usr/bin/env bash
# Puts cpp-httplib's full single header into build/third_party/cpp-httplib/.
# Debian's libcpp-httplib-dev ships only the declarations (the code is in a
# Linux .so), so a mingw build needs the header from Debian's source package:
# fetched with a private apt configuration (a deb-src line for this machine's
# own mirror and suite; the system's apt setup is left alone), with the
# package's Debian patches applied. Idempotent: returns at once when the
# header is there.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dest="$root/build/third_party/cpp-httplib"
[ -s "$dest/httplib.h" ] && exit 0

# The machine's own mirror and suite: the first deb entry of its sources.
uri="" suite=""
if [ -r /etc/apt/sources.list.d/debian.sources ]; then
  uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  suite=$(awk '/^Suites:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$uri" ] && [ -r /etc/apt/sources.list ]; then
  read -r uri suite < <(awk '$1=="deb"{ i=2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ } print $i, $(i+1); exit }' /etc/apt/sources.list)
fi
if [ -z "$uri" ] || [ -z "$suite" ]; then
  . /etc/os-release
  uri="http://deb.debian.org/debian" suite="${VERSION_CODENAME:?}"
fi

work="$root/build/third_party/apt"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ -r "$keyring" ] && signed="[signed-by=$keyring] "
echo "deb-src ${signed}$uri $suite main" > "$work/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "Debug::NoLocking=1"
          -o "APT::Sandbox::User=root")
echo "fetch-httplib: cpp-httplib source from $uri $suite"
apt-get "${apt_opts[@]}" -qq update
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only cpp-httplib)

orig=$(ls "$work"/src/cpp-httplib_*.orig.tar.* | head -n1)
deb=$(ls "$work"/src/cpp-httplib_*.debian.tar.* | head -n1)
mkdir -p "$work/tree"
tar -xf "$orig" -C "$work/tree" --strip-components=1
tar -xf "$deb" -C "$work/tree"
if [ -f "$work/tree/debian/patches/series" ]; then
  while read -r p _; do
    case "$p" in ''|'#'*) continue ;; esac
    patch -d "$work/tree" -p1 -s --forward < "$work/tree/debian/patches/$p"
  done < "$work/tree/debian/patches/series"
fi
mkdir -p "$dest"
cp "$work/tree/httplib.h" "$dest/httplib.h.tmp"
cp "$work/tree/LICENSE" "$dest/LICENSE" 2>/dev/null || true
mv "$dest/httplib.h.tmp" "$dest/httplib.h"
rm -rf "$work"
echo "fetch-httplib: $(grep -m1 'CPPHTTPLIB_VERSION' "$dest/httplib.h")"
