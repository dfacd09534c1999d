#!/usr/bin/env bash
# Fails when a C++ file differs from the project's clang-format style.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
if ((${#files[@]})); then
  clang-format --dry-run --Werror "${files[@]}"
fi
echo "Formatting is clean."
