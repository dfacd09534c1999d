#!/usr/bin/env bash
# Takes screenshots of the real tray application on a virtual X display with three monitors and
# a tray host (trayer): its icon in the panel, the open status menu with a display's submenu,
# and the keep-disconnected question after choosing "Disconnect". Writes tray-icon.png,
# status-menu.png and keep-disconnected.png into docs/screenshots (or the folder given as the
# first argument).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshots}
orvane="$root/build/Sources/Orvane"
[ -x "$orvane" ] && [ -f "$root/build/Sources/libOrvaneTray.so" ] || {
    echo "Build Orvane first: scripts/build.sh release" >&2
    exit 1
}
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-shots.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    xorg_dummy_stop || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/xorg-dummy.sh
source "$root/scripts/xorg-dummy.sh"
xorg_dummy_start 3

# A session of its own: a private session bus and a home without earlier settings (the
# Settings window, shown at a first launch, would cover the menu).
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME/io.orvane.Orvane"
echo '{"hasSeenSettings": true}' >"$XDG_CONFIG_HOME/io.orvane.Orvane/defaults.json"
DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS
pids+=("$(cat "$work/bus.pid")")
export QT_QPA_PLATFORM=xcb
xsetroot -solid "#40607a"

trayer --edge top --align right --widthtype request --height 26 --transparent false \
    --tint 0xdedede --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
"$orvane" >"$work/orvane.log" 2>&1 &
pids+=($!)

# The windows titled "Orvane" as "id width height x y", from the window tree.
orvane_windows() {
    xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Orvane": ("Orvane" "Orvane")  \([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]*  +\([-0-9]*\)+\([-0-9]*\)$/\1 \2 \3 \4 \5/p'
}
wait_for() {
    local what=$1 test=$2 waited=0
    until eval "$test"; do
        if ((waited >= 100)); then
            echo "Timed out waiting for $what; Orvane said:" >&2
            cat "$work/orvane.log" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

# The tray icon is the 22 × 22 (or so) window that trayer docked.
wait_for "the tray icon" '[ -n "$(orvane_windows | awk "\$2 < 40")" ]'
read -r _ w h x y < <(orvane_windows | awk '$2 < 40' | head -n 1)
sleep 0.3
# The icon in the panel, enlarged four times without smoothing, so that its pixels show.
import -window root -crop "$((w + 16))x$((h + 8))+$((x - 8))+$((y - 4))" png:- |
    convert - +repage -scale 400% "$out/tray-icon.png"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for "the status menu" '[ -n "$(orvane_windows | awk "\$2 >= 100")" ]'
# Keyboard as a user would: the second display's row, then its submenu.
sleep 0.3
xdotool key Down Down Right
wait_for "the submenu" '[ "$(orvane_windows | awk "\$2 >= 100" | wc -l)" -ge 2 ]'
sleep 0.5
# Everything from the submenu's left edge to the screen's right edge, from the top.
left=$(orvane_windows | awk '$2 >= 100 { print $4 }' | sort -n | head -n 1)
bottom=$(orvane_windows | awk '$2 >= 100 { print $5 + $3 }' | sort -n | tail -n 1)
screen_right=$(xrandr --query | sed -n 's/^DUMMY0 connected primary \([0-9]*\)x.*/\1/p')
import -window root -crop "$((screen_right - left + 24))x$((bottom + 24))+$((left - 24))+0" \
    "$out/status-menu.png"
convert "$out/status-menu.png" +repage "$out/status-menu.png" # no offset into the whole screen

# "Disconnect" (after the status and identity lines) asks whether to keep the change.
xdotool key Down Down Return
wait_for "the keep-disconnected question" '[ -n "$(orvane_windows | awk "\$2 >= 200 && \$3 >= 100")" ]'
sleep 2.2 # a tick or two of the countdown
read -r id _ < <(orvane_windows | awk '$2 >= 200 && $3 >= 100' | head -n 1)
import -window "$id" "$out/keep-disconnected.png"
xdotool key Return # "Reconnect Now"
echo "Screenshots: $out/tray-icon.png $out/status-menu.png $out/keep-disconnected.png"
