#!/usr/bin/env bash
# Installs what the build and the Wine tests need and is not there yet.
# Idempotent: on a prepared machine it checks and returns in a second.
# Debian, run as root (or with sudo available).
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=(cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev libtinyxml2-dev
          g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386 xvfb xauth
          libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 libgl1-mesa-dri
          nlohmann-json3-dev node-qrcode-generator chromium patch xz-utils
          fonts-wine stress-ng nsis zip unzip clang-format-14)
# fonts-wine: Wine's own Tahoma and Marlett, the faces the dialogs and the
# font chooser ask for (only a recommended package of wine). stress-ng: make
# test-loaded. nsis, zip: the setup program and the zip (unzip: their test).
# clang-format-14: the layout check (make format rewrites the tree).
for p in "${packages[@]}"; do
  have_pkg "$p" || need+=("$p")
done
# Node 20 may come from another source than Debian's (whose npm then
# conflicts): only a missing node or npm asks for Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then need+=(nodejs npm); fi

here="$(cd "$(dirname "$0")" && pwd)"
# What the web sender and its browser tests take from outside the package
# lists: cpp-httplib's full header (Debian's source package) and the
# DevTools client for the system's chromium (npm).
third_party() {
  bash "$here/fetch-httplib.sh"
  bash "$here/fetch-puppeteer.sh"
}

if [ ${#need[@]} -eq 0 ]; then
  third_party
  echo "setup: everything is installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${need[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null
third_party
echo "setup: done"
