#!/usr/bin/env bash
# Sets everything up, builds Orvane and runs the tray application: on the user's desktop when an
# X display is reachable, otherwise on a virtual X display with three monitors and a tray host.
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

echo "No X display is reachable; starting a virtual one with three monitors and a tray."
# shellcheck source=scripts/xorg-dummy.sh
source "$root/scripts/xorg-dummy.sh"
xorg_dummy_start 3
helpers=()
stop_all() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  xorg_dummy_stop
}
trap stop_all EXIT
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # The tray icon's menu and the one-copy check go over a session bus.
  bus_pid=$(mktemp)
  DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$bus_pid")
  export DBUS_SESSION_BUS_ADDRESS
  helpers+=("$(cat "$bus_pid")")
  rm -f "$bus_pid"
fi
export QT_QPA_PLATFORM=xcb
xsetroot -solid "#40607a"
# The tray host: a panel at the top right of the first monitor that shows Orvane's icon.
trayer --edge top --align right --widthtype request --height 26 --transparent false \
  --tint 0xdedede --SetDockType true >/dev/null 2>&1 &
helpers+=($!)
echo "Look at it with:  DISPLAY=$DISPLAY import -window root orvane.png"
echo "Open its menu with:  DISPLAY=$DISPLAY xdotool mousemove 1908 13 click 1"
start "$@"
