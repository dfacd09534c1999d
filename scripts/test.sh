#!/usr/bin/env bash
# Sets everything up and runs every test: format check, both build configurations
# (release and AddressSanitizer+UndefinedBehaviorSanitizer) with all CTest tests, a plain
# Release build without warnings-as-errors, the Debian
# package installed, run and removed again, and a short run of each fuzzer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/check-format.sh"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for kind in release asan; do
  echo "== $kind build =="
  "$root/scripts/build.sh" "$kind"
  dir="$root/build"; [ "$kind" = asan ] && dir="$root/build-asan"
  echo "== $kind tests =="
  ctest --test-dir "$dir" --output-on-failure --timeout 300
done

# A plain build as a packager makes it: no warnings-as-errors, the Release flags (-O3, where
# g++ has false alarms of its own). Only what proves it builds, without the Qt tray module
# that the other builds compile anyway: the libraries of the program, the Focus filter and the
# test support library.
echo "== plain Release build =="
started=$SECONDS
cmake -S "$root" -B "$root/build-plain-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_TRIALS=OFF >/dev/null
cmake --build "$root/build-plain-release" --target OrvaneFocus OrvaneTestSupport
echo "plain Release build: $((SECONDS - started)) s"

echo "== package =="
"$root/scripts/package-check.sh"

if [ -x "$root/scripts/fuzz.sh" ]; then
  "$root/scripts/fuzz.sh"
fi
