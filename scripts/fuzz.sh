#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one briefly, starting
# from the seed corpus in tests/fuzz/corpus (new inputs go to a scratch folder, so the
# committed corpus stays as it is). A crash, a leak or an uncaught exception fails the script.
#   scripts/fuzz.sh [seconds per target]   (default 20; or ORVANE_FUZZ_SECONDS)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
seconds=${1:-${ORVANE_FUZZ_SECONDS:-20}}

cmake -S "$root" -B "$dir" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer" \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_BENCH=OFF >/dev/null

declare -A corpus=([FuzzPresets]=presets [FuzzCatalogue]=catalogue [FuzzSelection]=selection
                   [FuzzDefaults]=defaults)
targets=(FuzzPresets FuzzCatalogue FuzzSelection FuzzDefaults)
cmake --build "$dir" --target "${targets[@]}" -- -j2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  echo "== $target: ${seconds} s =="
  mkdir -p "$scratch/$target"
  if ! (cd "$scratch" && "$dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len=8192 \
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
          "$scratch/$target" "$root/tests/fuzz/corpus/${corpus[$target]}" >"$scratch/$target.log" 2>&1); then
    cat "$scratch/$target.log"
    echo "$target failed; the input that shows it is saved in $scratch (kept)." >&2
    trap - EXIT
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/$target.log" || true
done
