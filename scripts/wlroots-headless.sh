#!/usr/bin/env bash
# wlroots compositors without a screen, for running and testing Orvane on their output manager
# (zwlr_output_manager_v1), each in a private XDG_RUNTIME_DIR of its own inside DIR:
#
#     scripts/wlroots-headless.sh start test DIR COMPOSITOR [ARG …]
#         the project's own test compositor (tests/rigs/wlr-test-compositor.c, built by CMake as
#         build/tests/wlr-test-compositor), with its arguments (--output WxH:MAKE:MODEL:SERIAL …)
#     scripts/wlroots-headless.sh start phoc DIR N      phoc with N headless outputs, XWayland off
#     scripts/wlroots-headless.sh start sway DIR N      sway with N headless outputs, run as
#                                                      `nobody` (sway refuses to run as root)
#     scripts/wlroots-headless.sh stop DIR
#
# start prints the compositor's socket as a path, for WAYLAND_DISPLAY, once a client can connect.
# DIR keeps the runtime folder, the log and the pid.
set -euo pipefail

_alive() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# Waits until a socket of the compositor appears in its runtime folder and prints it.
_wait_for_socket() {
    local dir=$1 pid=$2 waited=0 socket
    while true; do
        for socket in "$dir"/runtime/wayland-*; do
            if [ -S "$socket" ]; then
                echo "$socket"
                return 0
            fi
        done
        if ! _alive "$pid"; then
            echo "The compositor ended before it opened its socket; its log is $dir/compositor.log:" >&2
            tail -n 20 "$dir/compositor.log" >&2
            return 1
        fi
        if ((waited >= 1000)); then
            echo "The compositor opened no socket within 10 seconds; its log is $dir/compositor.log." >&2
            return 1
        fi
        sleep 0.01
        waited=$((waited + 1))
    done
}

start() {
    local kind=$1 dir=$2
    shift 2
    mkdir -p "$dir"
    rm -rf "$dir/runtime"
    mkdir -m 700 "$dir/runtime"
    local headless=(WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1)
    case "$kind" in
        test)
            local compositor=$1
            shift
            env XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY= DISPLAY= \
                "$compositor" --socket wayland-orvane "$@" </dev/null >"$dir/compositor.log" 2>&1 &
            ;;
        phoc)
            printf '[core]\nxwayland=false\n' >"$dir/phoc.ini"
            env XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY= DISPLAY= "${headless[@]}" \
                WLR_HEADLESS_OUTPUTS="${1:-3}" phoc -C "$dir/phoc.ini" \
                </dev/null >"$dir/compositor.log" 2>&1 &
            ;;
        sway)
            # As `nobody`, which must reach its runtime folder and configuration.
            chmod 755 "$dir"
            chown nobody:nogroup "$dir/runtime"
            printf 'xwayland disable\n' >"$dir/sway.config"
            chmod 644 "$dir/sway.config"
            (cd "$dir/runtime" && exec env -i PATH=/usr/bin:/bin HOME="$dir/runtime" \
                XDG_RUNTIME_DIR="$dir/runtime" "${headless[@]}" WLR_HEADLESS_OUTPUTS="${1:-3}" \
                setpriv --reuid=nobody --regid=nogroup --clear-groups \
                sway -c "$dir/sway.config" </dev/null >"$dir/compositor.log" 2>&1) &
            ;;
        *)
            echo "Unknown compositor “$kind”; use test, phoc or sway." >&2
            return 2
            ;;
    esac
    local pid=$!
    echo "$pid" >"$dir/compositor.pid"
    _wait_for_socket "$dir" "$pid"
}

stop() {
    local dir=$1 file=$1/compositor.pid waited=0
    [ -f "$file" ] || return 0
    local pid
    pid=$(cat "$file")
    kill -TERM "$pid" 2>/dev/null || true
    while _alive "$pid"; do
        if ((waited == 200)); then
            kill -KILL "$pid" 2>/dev/null || true
        fi
        sleep 0.01
        waited=$((waited + 1))
    done
    rm -f "$file"
}

command=${1:-}
shift || true
case "$command" in
    start) start "$@" ;;
    stop) stop "$1" ;;
    *)
        echo "Usage: $0 start test DIR COMPOSITOR [ARG …] | start phoc DIR N | start sway DIR N | stop DIR" >&2
        exit 2
        ;;
esac
