#!/usr/bin/env bash
# Takes the screenshot of the Settings window at QT_SCALE_FACTOR=2 (settings-scale-2.png), fitted
# to a 1920 × 1080 monitor: the real tray application, with two presets and a tray host
# (trayer), on a virtual X display with three monitors. Writes it into docs/screenshots (or the
# folder given as the first argument).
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

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME/io.orvane.Orvane"
echo '{"hasSeenSettings": true}' >"$XDG_CONFIG_HOME/io.orvane.Orvane/defaults.json"
DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS
pids+=("$(cat "$work/bus.pid")")
export QT_QPA_PLATFORM=xcb
xsetroot -solid "#40607a"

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
# The windows titled "Orvane" as "id width height x y", from the window tree.
orvane_windows() {
    xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Orvane": ("Orvane" "Orvane")  \([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]*  +\([-0-9]*\)+\([-0-9]*\)$/\1 \2 \3 \4 \5/p'
}

trayer --edge top --align right --widthtype request --height 26 --transparent false \
    --tint 0xdedede --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
touch "$work/orvane.log"

# The Settings window at scale 2, opened with two presets.
mkdir -p "$XDG_DATA_HOME/Orvane"
uuids=$(bash "$root/scripts/display-uuids.sh" "$orvane")
uuid_of() { awk -F'\t' -v name="$1" '$3 == name { print $2 }' <<<"$uuids"; }
cat >"$XDG_DATA_HOME/Orvane/presets.json" <<JSON
{"presets": [
  {"id": "9B2E64D1-3C7A-4F0B-8E25-6A1D9C4B7F30", "name": "Desk",
   "disconnectedDisplays": {"$(uuid_of DUMMY1)": "DUMMY1"}},
  {"id": "3F8A1C6E-92D4-4B57-A0E3-7C5B1D2F8A69", "name": "Movie night",
   "disconnectedDisplays": {"$(uuid_of DUMMY0)": "DUMMY0", "$(uuid_of DUMMY2)": "DUMMY2"}}]}
JSON
QT_SCALE_FACTOR=2 "$orvane" --settings >>"$work/orvane.log" 2>&1 &
orvane_pid=$!
pids+=("$orvane_pid")
wait_for "the Settings window" '[ -n "$(orvane_windows | awk "\$2 >= 400")" ]'
wait_for "the Settings window to take the keyboard" \
    '[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = Orvane ]'
sleep 1
read -r id _ < <(orvane_windows | awk '$2 >= 400' | head -n 1)
import -window "$id" "$out/settings-scale-2.png"

echo "Screenshot: $out/settings-scale-2.png"
