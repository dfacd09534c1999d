#!/usr/bin/env bash
# Fails when an include points up the floors of Sources/: composition roots (Roots/) on top,
# then the adapters (Platform/), then the logic (Orvane/, OrvaneFocus/), then the core
# (OrvaneCore/). Each floor may include its own and the floors below it, never one above.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/Sources"

# Prints "file:line: text" for every include in the folders given after `--` whose quoted path
# starts with one of the folders given before it.
includes_of() {
  local pattern=""
  while [ "$1" != "--" ]; do
    pattern="${pattern:+$pattern|}$1"
    shift
  done
  shift
  local dirs=()
  for dir in "$@"; do
    [ -d "$dir" ] && dirs+=("$dir")
  done
  ((${#dirs[@]})) || return 0
  grep -rnE --include='*.cpp' --include='*.hpp' --include='*.hpp.in' \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($pattern)/" "${dirs[@]}" || true
}

failed=0
report() {
  if [ -n "$2" ]; then
    echo "$1" >&2
    echo "$2" >&2
    failed=1
  fi
}

report "The core includes logic, adapters or roots:" \
  "$(includes_of Orvane OrvaneFocus Platform Roots -- OrvaneCore)"
report "The logic includes adapters or roots:" \
  "$(includes_of Platform Roots -- Orvane OrvaneFocus)"
report "An adapter includes a composition root:" \
  "$(includes_of Roots -- Platform)"

if ((failed)); then
  exit 1
fi
echo "Includes point down the floors."
