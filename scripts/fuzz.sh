#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one briefly, starting
# from the seed corpus in tests/fuzz/corpus (new inputs go to a scratch folder, so the
# committed corpus stays as it is). A crash, a leak or an uncaught exception fails the script.
#   scripts/fuzz.sh [seconds per target]   (default 20; or ORVANE_FUZZ_SECONDS)
#   scripts/fuzz.sh --long [executions] [target…]
#       each target (default: all) until it has run that many inputs (default 1000000, or
#       ORVANE_FUZZ_RUNS), whatever the time; prints the executions, the time and the coverage
#       reached (edges "cov", features "ft", corpus size "corp").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
limit=()
if [ "${1:-}" = "--long" ]; then
  shift
  executions=${1:-${ORVANE_FUZZ_RUNS:-1000000}}
  shift || true
  limit=(-runs="$executions")
  label="$executions executions"
else
  seconds=${1:-${ORVANE_FUZZ_SECONDS:-20}}
  limit=(-max_total_time="$seconds")
  label="${seconds} s"
fi

cmake -S "$root" -B "$dir" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer" \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_BENCH=OFF -DORVANE_WERROR=ON >/dev/null

declare -A corpus=([FuzzPresets]=presets [FuzzCatalogue]=catalogue [FuzzSelection]=selection
                   [FuzzDefaults]=defaults)
targets=(FuzzPresets FuzzCatalogue FuzzSelection FuzzDefaults)
if (($#)); then
  targets=("$@")
  for target in "${targets[@]}"; do
    if [ -z "${corpus[$target]:-}" ]; then
      echo "Unknown fuzz target “$target”; the targets are ${!corpus[*]}." >&2
      exit 2
    fi
  done
fi
cmake --build "$dir" --target "${targets[@]}" -- -j2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  echo "== $target: $label =="
  mkdir -p "$scratch/$target"
  if ! (cd "$scratch" && "$dir/tests/fuzz/$target" "${limit[@]}" -max_len=8192 \
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
          "$scratch/$target" "$root/tests/fuzz/corpus/${corpus[$target]}" >"$scratch/$target.log" 2>&1); then
    cat "$scratch/$target.log"
    echo "$target failed; the input that shows it is saved in $scratch (kept)." >&2
    trap - EXIT
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/$target.log" || true
  # The coverage of the last status line: edges, features and corpus reached.
  grep -E '^#[0-9]+.*cov: ' "$scratch/$target.log" | tail -n 1 |
    sed -E 's/^#([0-9]+).*(cov: [0-9]+) (ft: [0-9]+) (corp: [0-9]+\/[0-9a-zA-Z]+).*/coverage after \1 inputs: \2 \3 \4/' || true
done
