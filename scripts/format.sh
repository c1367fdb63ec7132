#!/usr/bin/env bash
# Our C++ sources through clang-format 14 (other versions lay code out a
# little differently). `format.sh` rewrites them; `format.sh --check` only
# reports, and fails on the first file that differs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="${CLANG_FORMAT:-clang-format-14}"
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' | grep -v '^./build/')
if [ "${1:-}" = "--check" ]; then
  "$tool" --dry-run -Werror "${files[@]}"
  echo "format: ${#files[@]} files as .clang-format lays them out"
else
  "$tool" -i "${files[@]}"
fi
