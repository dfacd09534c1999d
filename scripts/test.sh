#!/usr/bin/env bash
# Sets everything up and runs every test: format check, both build configurations
# (release and AddressSanitizer+UndefinedBehaviorSanitizer) with all CTest tests, the Debian
# package installed, run and removed again, and a short run of each fuzzer.
# The release configuration is CMake's plain Release build type (-O3, as a packager builds
# it) with warnings as errors added, so it also proves that a packager's build builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/check-layers.sh"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for kind in release asan; do
  echo "== $kind build =="
  "$root/scripts/build.sh" "$kind"
  dir="$root/build"; [ "$kind" = asan ] && dir="$root/build-asan"
  echo "== $kind tests =="
  # The unit tests share nothing and run two at a time; the others start servers and
  # processes of their own and keep to real deadlines, so they run one after another.
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -L '^unit$' -j 2
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -LE '^(unit|desktop)$'
  # Orvane inside whole desktop shells (label `desktop`), in the release build only: the shells
  # are the heavy part and are the same in both builds, while the sanitizers' memory checks
  # already run over the same code in the tests above.
  if [ "$kind" = release ]; then
    ctest --test-dir "$dir" --output-on-failure --timeout 300 -L '^desktop$'
    # The unit and Qt test programs once more in one process each, their tests shuffled and
    # run twice, so that no test passes only on what another left behind (about 50 s). The
    # integration program passes so too, but twice its time is too much for every run:
    #     build/tests/OrvaneIntegrationTests --gtest_shuffle --gtest_repeat=2
    echo "== release unit and Qt tests, shuffled and repeated =="
    "$dir/tests/OrvaneUnitTests" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1
    "$dir/tests/OrvaneQtTests" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1
  fi
done

echo "== package =="
"$root/scripts/package-check.sh"

if [ -x "$root/scripts/fuzz.sh" ]; then
  "$root/scripts/fuzz.sh"
fi
