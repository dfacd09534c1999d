#!/usr/bin/env bash
# Whether KWin plugs a monitor in through its screen cast's virtual output on this machine
# (zkde_screencast_unstable_v1.stream_virtual_output), on the two backends KWin runs on here
# without a GPU: the virtual backend (kwin_wayland --virtual, as the rigs run it) and the
# nested Wayland backend (a second KWin inside the first). For each it prints what KWin
# answered the client and how many outputs Orvane lists before and while the stream is held.
#
#     scripts/kwin-virtual-output-probe.sh        (after a build; ORVANE_BUILD names another)
#
# Exits 0 when a backend announced the new output, 1 when none did. The rigs can plug a
# monitor into KWin only once this says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$root/build}
client=$build/tests/kwin-virtual-output
shim=$build/tests/libkwin-render-node.so
export ORVANE_PROGRAM=$build/Sources/Orvane
for file in "$client" "$shim" "$ORVANE_PROGRAM"; do
    if [ ! -e "$file" ]; then
        echo "$file is not built; run scripts/build.sh release first." >&2
        exit 2
    fi
done
# shellcheck source=scripts/kwin-headless.sh
source "$root/scripts/kwin-headless.sh"

dir=$(mktemp -d "${TMPDIR:-/tmp}/orvane-kwin-probe.XXXXXX")
started=()
finish() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    kwin_headless_stop "$dir/host" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap finish EXIT

# KWin offers the screen cast only to a program whose desktop entry asks for it.
allow() {
    mkdir -p "$1/.local/share/applications"
    printf '[Desktop Entry]\nType=Application\nName=Virtual output for tests\nExec=%s\nNoDisplay=true\nX-KDE-Wayland-Interfaces=zkde_screencast_unstable_v1\n' \
        "$client" >"$1/.local/share/applications/orvane-kwin-virtual-output.desktop"
}

# outputs HOME: the number of outputs Orvane lists on that KWin.
outputs() {
    env XDG_RUNTIME_DIR="$1/runtime" WAYLAND_DISPLAY=orvane-kwin DISPLAY= \
        DBUS_SESSION_BUS_ADDRESS=disabled: HOME="$1" XDG_DATA_HOME="$1/data" \
        "$ORVANE_PROGRAM" --list 2>/dev/null | sed 1d | grep -c . || true
}

pipewire_in() {
    env XDG_RUNTIME_DIR="$1/runtime" pipewire </dev/null >"$1/pipewire.log" 2>&1 &
    started+=($!)
    local waited=0
    while [ ! -S "$1/runtime/pipewire-0" ] && ((waited < 200)); do
        sleep 0.05
        waited=$((waited + 1))
    done
}

# probe HOME LABEL: asks that KWin for a virtual output and counts the outputs while it holds.
probe() {
    local before after pid waited=0
    before=$(outputs "$1")
    env XDG_RUNTIME_DIR="$1/runtime" WAYLAND_DISPLAY=orvane-kwin "$client" Probe 1024 768 \
        >"$1/client.out" 2>"$1/client.err" &
    pid=$!
    while ! grep -q plugged "$1/client.out" && kill -0 "$pid" 2>/dev/null && ((waited < 100)); do
        sleep 0.05
        waited=$((waited + 1))
    done
    # Time for KWin to announce an output it made with the stream.
    sleep 1
    after=$(outputs "$1")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    local said
    said=$(cat "$1/client.out" "$1/client.err" | tr '\n' ' ' | sed 's/ *$//')
    echo "$2: the client printed: $said; outputs listed before: $before," \
        "while the stream is held: $after."
    [ "$after" -gt "$before" ]
}

announced=1
allow "$dir/host"
kwin_headless_start "$dir/host" 1 1280x720 >/dev/null
pipewire_in "$dir/host"
probe "$dir/host" "Virtual backend" && announced=0

# The nested backend opens /dev/dri/renderD128 by that path; without one its screen cast
# crashes KWin (the preloaded library gives it Mesa's software allocator instead).
guest=$dir/guest
mkdir -p "$guest/config" "$guest/data"
mkdir -m 700 "$guest/runtime"
allow "$guest"
cp /usr/bin/kwin_wayland "$guest/kwin_wayland"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$guest/bus" </dev/null \
    >"$guest/dbus.log" 2>&1 &
started+=($!)
env XDG_RUNTIME_DIR="$guest/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$guest/bus" \
    XDG_CONFIG_HOME="$guest/config" HOME="$guest" DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= \
    LD_PRELOAD="$shim" "$guest/kwin_wayland" --wayland-display "$dir/host/runtime/orvane-kwin" \
    --output-count 1 --width 1280 --height 720 --socket orvane-kwin --no-lockscreen \
    --no-global-shortcuts --no-kactivities </dev/null >"$guest/kwin.log" 2>&1 &
started+=($!)
waited=0
while [ "$(outputs "$guest")" != 1 ] && ((waited < 400)); do
    sleep 0.05
    waited=$((waited + 1))
done
pipewire_in "$guest"
probe "$guest" "Nested Wayland backend" && announced=0
exit "$announced"
