#!/usr/bin/env bash
# Sets everything up, builds Orvane and runs it: on the user's desktop when an X display is
# reachable, otherwise on a virtual X display with three monitors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
ORVANE_TARGETS=Orvane "$root/scripts/build.sh" release
orvane="$root/build/Sources/Orvane"

start() {
  # The listing shows at once which displays Orvane sees and whether it can switch them.
  "$orvane" --list || true
  echo "Starting Orvane; press Ctrl+C to stop it."
  "$orvane" "$@"
}

if [ -n "${DISPLAY:-}" ] && xrandr --query >/dev/null 2>&1; then
  start "$@"
  exit
fi

echo "No X display is reachable; starting a virtual one with three monitors."
# shellcheck source=scripts/xorg-dummy.sh
source "$root/scripts/xorg-dummy.sh"
xorg_dummy_start 3
trap xorg_dummy_stop EXIT
start "$@"
