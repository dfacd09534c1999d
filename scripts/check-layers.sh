#!/usr/bin/env bash
# Fails when an include points up the floors of Sources/: composition roots (Roots/) on top,
# then the adapters (Platform/), then the logic (Orvane/, OrvaneFocus/), then the core
# (OrvaneCore/). Each floor may include its own and the floors below it, never one above.
# Inside the logic, the feature folders of Orvane/ stand in steps of their own (feature_steps
# below): a folder may include its own files and those of the steps below it, never one of its
# own step or above.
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

# The feature folders of Orvane/, from the bottom up; folders of one step are separated by
# spaces. The Settings window is built from the tray menu's model (its Displays section mirrors
# the menu), so it stands above the tray.
feature_steps=(
  "Displays Appearance"
  "Presets"
  "Shortcuts DoNotDisturb"
  "Tray"
  "Settings CommandLine"
)
for ((step = 0; step < ${#feature_steps[@]}; step++)); do
  not_below=()
  for ((other = step; other < ${#feature_steps[@]}; other++)); do
    for folder in ${feature_steps[other]}; do not_below+=("Orvane/$folder"); done
  done
  for folder in ${feature_steps[step]}; do
    found=$(includes_of "${not_below[@]}" -- "Orvane/$folder" |
      grep -vE "^Orvane/$folder/[^:]*:[0-9]+:[^\"]*\"Orvane/$folder/" || true)
    report "Orvane/$folder includes a feature of its own step or above:" "$found"
  done
done
# Every folder of Orvane/ has its step, so that a new one cannot slip past the check.
for dir in Orvane/*/; do
  folder=$(basename "$dir")
  case " ${feature_steps[*]} " in
    *" $folder "*) ;;
    *) report "Orvane/$folder has no step among the feature folders:" "  scripts/check-layers.sh, feature_steps" ;;
  esac
done
for file in Orvane/*.cpp Orvane/*.hpp; do
  [ -e "$file" ] && report "Logic outside a feature folder:" "$file"
done

if ((failed)); then
  exit 1
fi
echo "Includes point down the floors and the feature folders."
