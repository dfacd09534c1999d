#!/usr/bin/env bash
# A virtual X display for running and testing Orvane: Xorg with the dummy video driver and 16
# RandR outputs (DUMMY0 … DUMMY15), each of which can be lit, given an EDID, marked as a built-in
# panel, mirrored or unplugged.
#
# Sourced (as scripts/run.sh does):
#     source scripts/xorg-dummy.sh
#     xorg_dummy_start 3 [WxH[@Hz] …]   start Xorg, export DISPLAY, light DUMMY0 … DUMMY2 left to right
#     xorg_dummy_light DUMMY5 1280x720@60 2048 0
#     xorg_dummy_edid DUMMY1 00ffffffffffff00…   (hexadecimal EDID bytes; empty removes it)
#     xorg_dummy_panel DUMMY0                     (ConnectorType = Panel, as a laptop's panel)
#     xorg_dummy_mirror DUMMY1 DUMMY0             (DUMMY1 shows DUMMY0's picture, same mode and place)
#     xorg_dummy_unplug DUMMY2 / xorg_dummy_replug DUMMY2
#     xorg_dummy_stop
#
# Run as a command (as the integration tests and benchmarks do), the same operations are
#     scripts/xorg-dummy.sh start DIR N [WxH[@Hz] …]   prints the DISPLAY value; DIR keeps the server's
#                                                      config, log, pid and display number
#     scripts/xorg-dummy.sh stop DIR
#     scripts/xorg-dummy.sh light|edid|panel|mirror|unplug|replug ARGS…   (on $DISPLAY)
#
# Xorg runs with its own config and log, -nolisten tcp, -noreset (the outputs keep their state when
# the last client leaves) and -displayfd (it picks a free display number and tells it when ready).

_xorg_dummy_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Default modes for the outputs lit by xorg_dummy_start, in output order.
_xorg_dummy_default_modes=(1920x1080@60 1280x1024@60 1680x1050@60 1024x768@60)

_xorg_dummy_config() {
    cat <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
    Option "BlankTime" "0"
    Option "StandbyTime" "0"
    Option "SuspendTime" "0"
    Option "OffTime" "0"
EndSection
# Nothing draws on this server: leave out GLX, which costs most of the start-up time.
Section "Module"
    Disable "glx"
EndSection
Section "Extensions"
    Option "GLX" "Disable"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    # In KiB: room for a 8192×8192 framebuffer at 32 bits per pixel.
    VideoRam 262144
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 8192 8192
    EndSubSection
EndSection
EOF
}

# xorg_dummy_start N [WxH[@Hz] …]: starts the server, exports DISPLAY, ORVANE_XORG_DIR and
# ORVANE_XORG_PID, and lights the first N outputs side by side from +0+0 (DUMMY0 primary).
xorg_dummy_start() {
    local count=${1:-3}
    shift || true
    local dir=${ORVANE_XORG_DIR:-}
    if [ -z "$dir" ]; then
        dir=$(mktemp -d "${TMPDIR:-/tmp}/orvane-xorg.XXXXXX")
    fi
    mkdir -p "$dir/config.d"
    _xorg_dummy_config >"$dir/xorg.conf"
    : >"$dir/display"
    Xorg -config "$dir/xorg.conf" -configdir "$dir/config.d" -logfile "$dir/Xorg.log" \
        -nolisten tcp -noreset -displayfd 3 3>"$dir/display" \
        </dev/null >"$dir/Xorg.out" 2>&1 &
    local pid=$!
    echo "$pid" >"$dir/pid"
    local waited=0
    while ! grep -q '[0-9]' "$dir/display" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "Xorg with the dummy driver did not start; its log is $dir/Xorg.log:" >&2
            tail -n 20 "$dir/Xorg.log" >&2 2>/dev/null || true
            return 1
        fi
        if ((waited >= 200)); then
            echo "Xorg with the dummy driver did not become ready within 20 seconds." >&2
            kill -TERM "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    export DISPLAY=":$(tr -dc '0-9' <"$dir/display")"
    export ORVANE_XORG_DIR=$dir
    export ORVANE_XORG_PID=$pid
    echo "$DISPLAY" >"$dir/display-name"

    local modes=("$@")
    local i x=0 args=() mode name
    for ((i = 0; i < count; i++)); do
        mode=${modes[i]:-${_xorg_dummy_default_modes[i % ${#_xorg_dummy_default_modes[@]}]}}
        name=$(_xorg_dummy_mode "DUMMY$i" "$mode") || return 1
        args+=(--output "DUMMY$i" --mode "$name" --pos "${x}x0")
        # The next output starts where this mode ends: cvt rounds some widths up to a
        # multiple of 8 (1366 becomes 1368), and the mode's name carries its real width.
        x=$((x + ${name%%x*}))
    done
    ((count > 0)) && args+=(--output DUMMY0 --primary)
    if ((count == 0)); then
        args+=(--output DUMMY0 --off)
    fi
    xrandr "${args[@]}" && _xorg_dummy_probe
}

# The dummy driver reports an output connected once it has been lit, but the server only
# learns that when it probes the outputs (as after a hotplug): make it probe now.
_xorg_dummy_probe() {
    xrandr --query >/dev/null
}

# _xorg_dummy_mode OUTPUT WxH[@Hz]: makes a CVT mode of that size known to the server and to the
# output, and prints its name.
_xorg_dummy_mode() {
    local output=$1 spec=$2
    local size=${spec%@*} rate=60
    [[ $spec == *@* ]] && rate=${spec#*@}
    local width=${size%x*} height=${size#*x}
    local line
    line=$(cvt "$width" "$height" "$rate" | sed -n 's/^Modeline //p')
    if [ -z "$line" ]; then
        echo "Cannot make a mode for “$spec”." >&2
        return 1
    fi
    local name
    name=$(sed 's/^"\([^"]*\)".*/\1/' <<<"$line")
    local timings
    timings=$(sed 's/^"[^"]*" *//' <<<"$line")
    # An existing mode of that name is fine; so is one already added to the output.
    # shellcheck disable=SC2086
    xrandr --newmode "$name" $timings 2>/dev/null || true
    xrandr --addmode "$output" "$name" 2>/dev/null || true
    echo "$name"
}

# xorg_dummy_light OUTPUT WxH[@Hz] X Y
xorg_dummy_light() {
    local name
    name=$(_xorg_dummy_mode "$1" "$2") || return 1
    xrandr --output "$1" --mode "$name" --pos "${3:-0}x${4:-0}" && _xorg_dummy_probe
}

# xorg_dummy_edid OUTPUT HEX: the output's EDID property (8-bit INTEGER), as a monitor reports it.
xorg_dummy_edid() {
    python3 "$_xorg_dummy_here/xorg-output-property.py" "$1" edid "${2:-}"
}

# xorg_dummy_panel OUTPUT: ConnectorType = Panel, as a laptop's built-in panel reports it.
xorg_dummy_panel() {
    python3 "$_xorg_dummy_here/xorg-output-property.py" "$1" atom ConnectorType Panel
}

# xorg_dummy_mirror OUTPUT SOURCE: OUTPUT shows SOURCE's picture: the same mode at the same place.
xorg_dummy_mirror() {
    local geometry
    geometry=$(xrandr --query | sed -n "s/^$2 connected \(primary \)\{0,1\}\([0-9]*x[0-9]*\)+.*/\2/p")
    if [ -z "$geometry" ]; then
        echo "$2 is not lit." >&2
        return 1
    fi
    local name
    name=$(_xorg_dummy_mode "$1" "$geometry") || return 1
    _xorg_dummy_mode "$2" "$geometry" >/dev/null || return 1
    xrandr --output "$2" --mode "$name" --output "$1" --mode "$name" --same-as "$2" &&
        _xorg_dummy_probe
}

# xorg_dummy_unplug OUTPUT: the output reports no monitor (non-desktop), as after pulling a cable.
xorg_dummy_unplug() {
    xrandr --output "$1" --set non-desktop 1
}

xorg_dummy_replug() {
    xrandr --output "$1" --set non-desktop 0
}

# xorg_dummy_stop [DIR]: SIGTERM, wait until the server is gone with its lock and socket.
xorg_dummy_stop() {
    local dir=${1:-${ORVANE_XORG_DIR:-}}
    [ -n "$dir" ] && [ -f "$dir/pid" ] || return 0
    local pid number
    pid=$(cat "$dir/pid")
    number=$(tr -dc '0-9' <"$dir/display" 2>/dev/null || true)
    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        local waited=0
        while kill -0 "$pid" 2>/dev/null; do
            if ((waited >= 100)); then
                echo "Xorg ($pid) did not stop within 10 seconds of SIGTERM." >&2
                return 1
            fi
            sleep 0.1
            waited=$((waited + 1))
        done
    fi
    if [ -n "$number" ] && { [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; }; then
        echo "Xorg stopped but left /tmp/.X$number-lock or /tmp/.X11-unix/X$number behind." >&2
        return 1
    fi
    rm -f "$dir/pid"
    if [ "${ORVANE_XORG_DIR:-}" = "$dir" ]; then
        case "$dir" in "${TMPDIR:-/tmp}"/orvane-xorg.*) rm -rf "$dir" ;; esac
        unset ORVANE_XORG_DIR ORVANE_XORG_PID
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    command=${1:-}
    shift || true
    case "$command" in
        start)
            export ORVANE_XORG_DIR=$1
            shift
            xorg_dummy_start "$@" >/dev/null
            echo "$DISPLAY"
            ;;
        stop) xorg_dummy_stop "$1" ;;
        light | edid | panel | mirror | unplug | replug) "xorg_dummy_$command" "$@" ;;
        *)
            echo "Usage: $0 start DIR N [WxH[@Hz] …] | stop DIR | light OUTPUT WxH[@Hz] X Y |" \
                "edid OUTPUT HEX | panel OUTPUT | mirror OUTPUT SOURCE | unplug OUTPUT | replug OUTPUT" >&2
            exit 2
            ;;
    esac
fi
