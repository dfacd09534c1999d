#!/usr/bin/env bash
# KDE Plasma's compositor without a screen, for running and testing Orvane on KWin's Wayland
# output protocols: kwin_wayland --virtual with N virtual outputs (Virtual-0 … Virtual-N-1) on a
# Wayland socket and a session bus of its own, with a private XDG_RUNTIME_DIR and configuration
# folder, so that it never meets the user's session.
#
#     scripts/kwin-headless.sh start DIR N [WxH[*S] …]   prints the Wayland socket's path; DIR
#                                                       keeps the sockets, logs and pids
#     scripts/kwin-headless.sh stop DIR
#
# KWin's virtual outputs all have one size: the first WxH given (1920x1080 when none is). *S
# lights that output at scale S; the outputs are then placed side by side again, left to right
# from +0+0 in connector order. The compositor is ready when `Orvane --list` (ORVANE_PROGRAM,
# else the release build's) lists N outputs.
# Sourced, the same operations are kwin_headless_start DIR N … and kwin_headless_stop DIR; start
# exports WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS.

_kwin_headless_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Running, and not only a zombie that its adoptive parent has yet to reap.
_kwin_headless_alive() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

_kwin_headless_env() {
    local dir=$1
    shift
    env XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=orvane-kwin \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" XDG_CONFIG_HOME="$dir/config" \
        HOME="$dir" DISPLAY= "$@"
}

# The number of outputs Orvane lists on the compositor, or nothing while it cannot list them.
_kwin_headless_outputs() {
    local dir=$1 listing
    listing=$(_kwin_headless_env "$dir" XDG_DATA_HOME="$dir/data" "$ORVANE_PROGRAM" --list \
        2>/dev/null) || return 1
    printf '%s\n' "$listing" | sed 1d | grep -c .
}

# kwin_headless_start DIR N [WxH[*S] …]
kwin_headless_start() {
    local dir=$1 count=${2:-3}
    shift 2 || shift $#
    local modes=("$@")
    : "${ORVANE_PROGRAM:=$_kwin_headless_root/build/Sources/Orvane}"
    if [ ! -x "$ORVANE_PROGRAM" ]; then
        echo "The readiness probe $ORVANE_PROGRAM is not built; set ORVANE_PROGRAM." >&2
        return 1
    fi
    mkdir -p "$dir"
    rm -rf "$dir/runtime" "$dir/config" "$dir/data"
    mkdir -m 700 "$dir/runtime" "$dir/config" "$dir/data"
    # /usr/bin/kwin_wayland carries a file capability (CAP_SYS_NICE) that a container may not
    # grant, and then it cannot be run at all; a copy carries none.
    cp /usr/bin/kwin_wayland "$dir/kwin_wayland"

    dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
        </dev/null >"$dir/dbus.log" 2>&1 &
    echo $! >"$dir/dbus.pid"
    local waited=0
    while [ ! -S "$dir/bus" ]; do
        if ! _kwin_headless_alive "$(cat "$dir/dbus.pid")" || ((waited >= 200)); then
            echo "The private session bus for KWin did not start; its log is $dir/dbus.log." >&2
            return 1
        fi
        sleep 0.02
        waited=$((waited + 1))
    done

    local size=${modes[0]:-1920x1080}
    size=${size%\**}
    # A simple command, so that the pid is the compositor's own.
    env XDG_RUNTIME_DIR="$dir/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" \
        XDG_CONFIG_HOME="$dir/config" HOME="$dir" DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= \
        "$dir/kwin_wayland" --virtual --output-count "$count" --width "${size%x*}" \
        --height "${size#*x}" --socket orvane-kwin --no-lockscreen --no-global-shortcuts \
        --no-kactivities </dev/null >"$dir/kwin.log" 2>&1 &
    echo $! >"$dir/kwin.pid"
    waited=0
    while [ "$(_kwin_headless_outputs "$dir")" != "$count" ]; do
        if ! _kwin_headless_alive "$(cat "$dir/kwin.pid")"; then
            echo "kwin_wayland --virtual did not start; its log is $dir/kwin.log:" >&2
            tail -n 20 "$dir/kwin.log" >&2
            return 1
        fi
        if ((waited >= 1000)); then
            echo "kwin_wayland did not offer $count outputs within 20 seconds." >&2
            return 1
        fi
        sleep 0.02
        waited=$((waited + 1))
    done

    # Scales, then every output side by side again in connector order, in one configuration.
    local i scaled=0 settings=() x=0 width=${size%x*} scale
    for ((i = 0; i < count; i++)); do
        scale=1
        if [[ ${modes[i]:-} == *\** ]]; then
            scale=${modes[i]#*\*}
            scaled=1
        fi
        settings+=("output.Virtual-$i.scale.$scale" "output.Virtual-$i.position.$x,0")
        x=$((x + $(awk -v w="$width" -v s="$scale" 'BEGIN { printf "%d", w / s + 0.5 }')))
    done
    if ((scaled)) &&
        ! _kwin_headless_env "$dir" QT_QPA_PLATFORM=wayland kscreen-doctor "${settings[@]}" \
            >"$dir/kscreen-doctor.log" 2>&1; then
        echo "KWin did not take the scales; kscreen-doctor's log is $dir/kscreen-doctor.log." >&2
        return 1
    fi

    export WAYLAND_DISPLAY=orvane-kwin
    export XDG_RUNTIME_DIR=$dir/runtime
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
    echo "$dir/runtime/orvane-kwin"
}

_kwin_headless_kill() {
    local file=$1
    [ -f "$file" ] || return 0
    local pid waited=0
    pid=$(cat "$file")
    kill -TERM "$pid" 2>/dev/null || true
    while _kwin_headless_alive "$pid"; do
        if ((waited == 100)); then
            kill -KILL "$pid" 2>/dev/null || true
        fi
        sleep 0.02
        waited=$((waited + 1))
    done
    rm -f "$file"
}

# kwin_headless_stop DIR: the compositor first, then its bus.
kwin_headless_stop() {
    local dir=$1
    _kwin_headless_kill "$dir/kwin.pid"
    _kwin_headless_kill "$dir/dbus.pid"
    rm -f "$dir/kwin_wayland"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    command=${1:-}
    shift || true
    case "$command" in
        start) kwin_headless_start "$@" ;;
        stop) kwin_headless_stop "$1" ;;
        *)
            echo "Usage: $0 start DIR N [WxH[*S] …] | stop DIR" >&2
            exit 2
            ;;
    esac
fi
