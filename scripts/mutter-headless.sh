#!/usr/bin/env bash
# GNOME's compositor without a screen, for running and testing Orvane on its display
# configuration interface (org.gnome.Mutter.DisplayConfig): mutter --headless with N virtual
# monitors (Meta-0 … Meta-N-1) on a private session bus of its own, with a private
# XDG_RUNTIME_DIR and configuration folder, so that it never meets the user's session.
#
#     scripts/mutter-headless.sh start DIR N [WxH[@Hz][*S] …]   prints the bus address; DIR keeps
#                                                              the bus socket, logs and pids;
#                                                              *S lights that monitor at scale S
#     scripts/mutter-headless.sh stop DIR
#     scripts/mutter-headless.sh state                     GetCurrentState on $DBUS_SESSION_BUS_ADDRESS
#
# With ORVANE_MUTTER_BUS set to a bus address, mutter joins that session bus (a rig's own, where
# the programs under test already are) instead of one of its own, and stop leaves it running.
#
# When started, the monitors are lit left to right from +0+0 in connector order, Meta-0 primary,
# as the dummy Xorg lights its outputs (mutter's own first layout puts them in another order).
# Sourced, the same operations are mutter_headless_start DIR N …, mutter_headless_stop DIR and
# mutter_headless_state; start exports DBUS_SESSION_BUS_ADDRESS and ORVANE_MUTTER_DIR.

_mutter_headless_default_modes=(1920x1080 1280x1024 1680x1050 1024x768)

_mutter_headless_call() {
    local method=$1
    shift
    gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
        --object-path /org/gnome/Mutter/DisplayConfig \
        --method "org.gnome.Mutter.DisplayConfig.$method" "$@"
}

mutter_headless_state() {
    _mutter_headless_call GetCurrentState
}

# Lights every monitor in its current mode, left to right in connector order, Meta-0 primary, at
# the scales given as arguments (in connector order; 1 where none is given).
_mutter_headless_arrange() {
    /usr/bin/python3 - "$@" <<'PY'
import sys
import dbus
scales = [float(s) for s in sys.argv[1:]]
bus = dbus.SessionBus()
config = dbus.Interface(bus.get_object("org.gnome.Mutter.DisplayConfig",
                                       "/org/gnome/Mutter/DisplayConfig"),
                        "org.gnome.Mutter.DisplayConfig")
serial, monitors, _, properties = config.GetCurrentState()
layout_mode = int(properties.get("layout-mode", 1))
def connector_key(monitor):
    head, _, number = str(monitor[0][0]).rpartition("-")
    return (head, int(number) if number.isdigit() else 0)
logical, x = [], 0
for index, monitor in enumerate(sorted(monitors, key=connector_key)):
    modes = monitor[1]
    mode = next((m for m in modes if m[6].get("is-current")), None) or \
        next((m for m in modes if m[6].get("is-preferred")), modes[0])
    scale = scales[index] if index < len(scales) else 1.0
    logical.append((dbus.Int32(x), dbus.Int32(0), dbus.Double(scale), dbus.UInt32(0),
                    dbus.Boolean(index == 0),
                    [(monitor[0][0], mode[0], dbus.Dictionary({}, signature="sv"))]))
    # In the logical layout mode a scaled monitor covers fewer desktop pixels.
    x += int(mode[1]) if layout_mode == 2 else round(int(mode[1]) / scale)
config.ApplyMonitorsConfig(serial, dbus.UInt32(1),
                           dbus.Array(logical, signature="(iiduba(ssa{sv}))"),
                           dbus.Dictionary({}, signature="sv"))
PY
}

# mutter_headless_start DIR N [WxH[@Hz] …]
mutter_headless_start() {
    local dir=$1 count=${2:-3}
    shift 2 || shift $#
    local modes=("$@")
    mkdir -p "$dir"
    rm -rf "$dir/runtime" "$dir/config"
    mkdir -m 700 "$dir/runtime" "$dir/config"
    local address=${ORVANE_MUTTER_BUS:-} waited=0
    if [ -z "$address" ]; then
        address="unix:path=$dir/bus"
        dbus-daemon --session --nofork --nopidfile --address="$address" \
            </dev/null >"$dir/dbus.log" 2>&1 &
        echo $! >"$dir/dbus.pid"
        while [ ! -S "$dir/bus" ]; do
            if ! _mutter_headless_alive "$(cat "$dir/dbus.pid")" || ((waited >= 100)); then
                echo "The private session bus for mutter did not start; its log is $dir/dbus.log." >&2
                return 1
            fi
            sleep 0.05
            waited=$((waited + 1))
        done
    fi
    export DBUS_SESSION_BUS_ADDRESS=$address
    export ORVANE_MUTTER_DIR=$dir

    local args=() scales=() i mode
    for ((i = 0; i < count; i++)); do
        mode=${modes[i]:-${_mutter_headless_default_modes[i % 4]}}
        args+=(--virtual-monitor "${mode%\**}")
        if [[ $mode == *\** ]]; then scales+=("${mode#*\*}"); else scales+=(1); fi
    done
    XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/config DISPLAY= WAYLAND_DISPLAY= \
        mutter --headless --no-x11 --wayland-display orvane-headless "${args[@]}" \
        </dev/null >"$dir/mutter.log" 2>&1 &
    echo $! >"$dir/mutter.pid"
    waited=0
    while ! mutter_headless_state >/dev/null 2>&1; do
        if ! _mutter_headless_alive "$(cat "$dir/mutter.pid")"; then
            echo "mutter --headless did not start; its log is $dir/mutter.log:" >&2
            tail -n 20 "$dir/mutter.log" >&2
            return 1
        fi
        if ((waited >= 400)); then
            echo "mutter --headless did not answer on its session bus within 20 seconds." >&2
            return 1
        fi
        sleep 0.05
        waited=$((waited + 1))
    done
    if ((count > 0)) && ! _mutter_headless_arrange "${scales[@]}"; then
        echo "mutter --headless did not take the side-by-side layout of its monitors." >&2
        return 1
    fi
    echo "$address"
}

# Running, and not only a zombie that its adoptive parent has yet to reap.
_mutter_headless_alive() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

_mutter_headless_kill() {
    local file=$1
    [ -f "$file" ] || return 0
    local pid waited=0
    pid=$(cat "$file")
    kill -TERM "$pid" 2>/dev/null || true
    # mutter takes two seconds to wind down, and keeps nothing worth it: none of its state is
    # the user's (its configuration folder is the rig's own).
    while _mutter_headless_alive "$pid"; do
        if ((waited == 10)); then
            kill -KILL "$pid" 2>/dev/null || true
        fi
        sleep 0.02
        waited=$((waited + 1))
    done
    rm -f "$file"
}

# mutter_headless_stop DIR: the compositor first, then its bus.
mutter_headless_stop() {
    local dir=$1
    _mutter_headless_kill "$dir/mutter.pid"
    _mutter_headless_kill "$dir/dbus.pid"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    command=${1:-}
    shift || true
    case "$command" in
        start) mutter_headless_start "$@" ;;
        stop) mutter_headless_stop "$1" ;;
        state) mutter_headless_state ;;
        *)
            echo "Usage: $0 start DIR N [WxH[@Hz] …] | stop DIR | state" >&2
            exit 2
            ;;
    esac
fi
