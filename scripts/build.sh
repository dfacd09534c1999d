#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [release|asan] [extra cmake args…]
# ORVANE_TARGETS, when set, names the targets to build (all of them otherwise).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
case "$kind" in
  release) dir="$root/build"; args=(-DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON) ;;
  asan) dir="$root/build-asan"; args=(-DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_TRIALS=OFF -DORVANE_BUILD_DESKTOP_TESTS=OFF -DORVANE_WERROR=ON) ;;
  *) echo "Unknown build configuration “$kind”; use release or asan." >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" ${ORVANE_TARGETS:+--target $ORVANE_TARGETS}
