#!/usr/bin/env bash
# Puts puppeteer-core (the DevTools client of the browser tests) and
# axe-core (the accessibility checker they run in the pages) into
# build/third_party/node/. Puppeteer drives the system's chromium and
# downloads no browser of its own. 24.43.1 is the newest that runs on Node 20.
# Idempotent: returns at once when the right version is there.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dest="$root/build/third_party/node"
version=24.43.1
axe=4.14.1
pkg="$dest/node_modules/puppeteer-core/package.json"
axepkg="$dest/node_modules/axe-core/package.json"
if [ -f "$pkg" ] && grep -q "\"version\": \"$version\"" "$pkg" &&
   [ -f "$axepkg" ] && grep -q "\"version\": \"$axe\"" "$axepkg"; then exit 0; fi
mkdir -p "$dest"
echo "fetch-puppeteer: puppeteer-core@$version axe-core@$axe"
PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$dest" --no-audit --no-fund --no-save --loglevel=error \
  "puppeteer-core@$version" "axe-core@$axe" >"$dest/npm.log" 2>&1 || { cat "$dest/npm.log"; exit 1; }
