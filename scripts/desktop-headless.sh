#!/usr/bin/env bash
# Whole desktop shells without a screen, for trying Orvane where its users meet it: the shell's own
# panel and tray host, its own tools and input. Each runs with three 1280 × 720 outputs on a
# private runtime folder, private session and system buses and a private HOME inside DIR, so that
# it never meets the user's session (nor another rig's: every socket lives in DIR).
#
#     scripts/desktop-headless.sh start gnome DIR          GNOME Shell with the AppIndicator tray
#     scripts/desktop-headless.sh start gnome-plain DIR    GNOME Shell without it (no tray)
#     scripts/desktop-headless.sh start plasma DIR         KWin (a copy of kwin_wayland) + plasmashell
#     scripts/desktop-headless.sh start sway DIR           sway as `nobody`, with waybar
#     scripts/desktop-headless.sh stop DIR
#     scripts/desktop-headless.sh env DIR                  the session's variables, NAME=VALUE a line
#
# start returns once the shell's tray host is up (for gnome-plain: once the shell has started)
# and writes DIR/session.env, the variables a program of the session gets; the session bus
# activates services with them, as a desktop's session start sets them
# (UpdateActivationEnvironment). ORVANE_DATA_DIRS, when set, comes first in XDG_DATA_DIRS, for
# the session bus and every program of the session: a prefix Orvane is installed into.
# ORVANE_FAKE_INPUT (plasma) names the build's kde-fake-input, which the rig lets KWin trust.
#
# GNOME 43 has no switch for its unsafe mode: a test-only extension in the rig's HOME turns it on,
# so that org.gnome.Shell.Eval and org.gnome.Shell.Screenshot answer. sway refuses to run as root;
# its session (bus included) runs as `nobody`, and the buses let any user of this machine in.
set -euo pipefail

_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
_outputs=3
_size=1280x720

_alive() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# _wait DIR WHAT PIDFILE SECONDS COMMAND…: until COMMAND succeeds, while the process lives.
_wait() {
    local dir=$1 what=$2 pidfile=$3 seconds=$4 waited=0
    shift 4
    until "$@" >/dev/null 2>&1; do
        if ! _alive "$(cat "$pidfile")"; then
            echo "$what ended before it was ready; its log is ${pidfile%.pid}.log:" >&2
            tail -n 30 "${pidfile%.pid}.log" >&2
            return 1
        fi
        if ((waited >= seconds * 20)); then
            echo "$what was not ready within $seconds seconds; its log is ${pidfile%.pid}.log:" >&2
            tail -n 30 "${pidfile%.pid}.log" >&2
            return 1
        fi
        sleep 0.05
        waited=$((waited + 1))
    done
}

# A program of the session, with the session's variables only (and PATH).
_session() {
    local dir=$1
    shift
    local variables=()
    mapfile -t variables <"$dir/session.env"
    env -i PATH=/usr/bin:/bin "${variables[@]}" "$@"
}

# _spawn DIR NAME RUNNER COMMAND…: COMMAND in the background through RUNNER (_session or
# _as_nobody), its output in DIR/NAME.log, its own pid (not a shell's) in DIR/NAME.pid.
_spawn() {
    local dir=$1 name=$2 runner=$3
    shift 3
    (
        variables=()
        mapfile -t variables <"$dir/session.env"
        prefix=()
        [ "$runner" = _as_nobody ] && prefix=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        cd "$dir/runtime"
        exec "${prefix[@]}" env -i PATH=/usr/bin:/bin "${variables[@]}" "$@" \
            </dev/null >"$dir/$name.log" 2>&1
    ) &
    echo $! >"$dir/$name.pid"
}

# _bus DIR NAME CONFIG-TYPE [nobody]: a dbus-daemon listening in DIR/NAME (run as `nobody` when
# asked); any local user may connect.
_bus() {
    local dir=$1 name=$2 type=$3 user=${4:-}
    cat >"$dir/$name.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$dir/bus/$name</listen>
  <auth>EXTERNAL</auth>
  $([ "$type" = session ] && echo '<standard_session_servicedirs/>')
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    chmod 644 "$dir/$name.conf"
    local runner=_session
    [ "$user" = nobody ] && runner=_as_nobody
    _spawn "$dir" "$name" "$runner" dbus-daemon --config-file="$dir/$name.conf" --nofork --nopidfile
    _wait "$dir" "The private $type bus" "$dir/$name.pid" 10 test -S "$dir/bus/$name"
}

_gdbus() {
    local dir=$1
    shift
    _session "$dir" gdbus call --session "$@"
}

_owned() {
    local dir=$1 name=$2
    _gdbus "$dir" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$name" | grep -q true
}

_host_registered() {
    _session "$1" gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered | grep -q true
}

# What the session bus starts a service with, as a desktop's session start sets it.
_activation_environment() {
    local dir=$1 line entries=""
    while IFS= read -r line; do
        case "$line" in
            DBUS_SESSION_BUS_ADDRESS=* | PATH=*) ;;
            *) entries+="${entries:+, }'${line%%=*}': '${line#*=}'" ;;
        esac
    done <"$dir/session.env"
    _gdbus "$dir" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.UpdateActivationEnvironment "{$entries}" >/dev/null
}

_prepare() {
    local dir=$1 desktop=$2 current=$3 home=$2
    mkdir -p "$dir"
    rm -rf "$dir/runtime" "$dir/home" "$dir/bus"
    mkdir -m 700 "$dir/runtime"
    mkdir -m 755 "$dir/bus"
    mkdir -p "$dir/home/.config" "$dir/home/.local/share"
    local data="/usr/local/share:/usr/share"
    [ -n "${ORVANE_DATA_DIRS:-}" ] && data="$ORVANE_DATA_DIRS:$data"
    cat >"$dir/session.env" <<EOF
HOME=$dir/home
XDG_RUNTIME_DIR=$dir/runtime
XDG_CONFIG_HOME=$dir/home/.config
XDG_DATA_HOME=$dir/home/.local/share
XDG_CACHE_HOME=$dir/home/.cache
XDG_DATA_DIRS=$data
XDG_CURRENT_DESKTOP=$current
XDG_SESSION_DESKTOP=$desktop
XDG_SESSION_TYPE=wayland
WAYLAND_DISPLAY=wayland-orvane
DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus/session-bus
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/bus/system-bus
LANG=C.UTF-8
EOF
    : "$home"
}

_start_gnome() {
    local dir=$1 tray=$2
    _prepare "$dir" gnome GNOME
    _bus "$dir" system-bus system
    _bus "$dir" session-bus session
    _activation_environment "$dir"
    # The extension that opens the shell's unsafe mode, for Eval and Screenshot.
    local extensions="$dir/home/.local/share/gnome-shell/extensions" uuid=orvane-test-unsafe@orvane.io
    mkdir -p "$extensions/$uuid"
    printf '{"uuid": "%s", "name": "Unsafe mode for tests", "description": "Opens Eval and Screenshot.", "shell-version": ["43"]}\n' \
        "$uuid" >"$extensions/$uuid/metadata.json"
    cat >"$extensions/$uuid/extension.js" <<'EOF'
function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }
EOF
    local enabled="['$uuid']"
    [ "$tray" = 1 ] && enabled="['$uuid', 'ubuntu-appindicators@ubuntu.com']"
    _session "$dir" gsettings set org.gnome.shell enabled-extensions "$enabled"
    _session "$dir" gsettings set org.gnome.shell disable-extension-version-validation true
    _session "$dir" gsettings set org.gnome.shell welcome-dialog-last-shown-version "'999'"
    _session "$dir" gsettings set org.gnome.desktop.interface toolkit-accessibility true
    local monitors=() i
    for ((i = 0; i < _outputs; i++)); do monitors+=(--virtual-monitor "$_size"); done
    _spawn "$dir" shell _session gnome-shell --headless --wayland --no-x11 \
        --wayland-display wayland-orvane --sm-disable "${monitors[@]}"
    _wait "$dir" "GNOME Shell" "$dir/shell.pid" 60 _gnome_started "$dir"
    # The desktop as after the overview a login shows, without the banner that tells root it
    # runs a privileged session (it would cover the pictures).
    _gnome_eval "$dir" 'Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy()); Main.messageTray._bannerBin.hide(); "ok"' >/dev/null
    # Custom keybindings are the settings daemon's: it asks the shell to grab them.
    _spawn "$dir" media-keys _session /usr/libexec/gsd-media-keys
    _wait "$dir" "gsd-media-keys" "$dir/media-keys.pid" 20 _owned "$dir" org.gnome.SettingsDaemon.MediaKeys
    if [ "$tray" = 1 ]; then
        _wait "$dir" "GNOME Shell's AppIndicator tray" "$dir/shell.pid" 20 _host_registered "$dir"
    fi
}

_gnome_eval() {
    _gdbus "$1" --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$2"
}

_gnome_started() {
    _gnome_eval "$1" 'Main.layoutManager._startingUp' | grep -q "(true, 'false')"
}

_start_plasma() {
    local dir=$1
    _prepare "$dir" KDE KDE
    _bus "$dir" system-bus system
    _bus "$dir" session-bus session
    _activation_environment "$dir"
    # Input for tests through KWin's fake-input protocol, which KWin offers only to a program
    # whose desktop entry asks for it (ORVANE_FAKE_INPUT names such a program).
    if [ -n "${ORVANE_FAKE_INPUT:-}" ]; then
        cp "$ORVANE_FAKE_INPUT" "$dir/kde-fake-input"
        mkdir -p "$dir/home/.local/share/applications"
        printf '[Desktop Entry]\nType=Application\nName=Fake input for tests\nExec=%s\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n' \
            "$dir/kde-fake-input" >"$dir/home/.local/share/applications/orvane-kde-fake-input.desktop"
    fi
    # /usr/bin/kwin_wayland carries a file capability that a container may not grant; a copy
    # carries none.
    cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
    _spawn "$dir" kwin _session WAYLAND_DISPLAY= "$dir/kwin_wayland" --virtual \
        --output-count "$_outputs" --width "${_size%x*}" --height "${_size#*x}" \
        --socket wayland-orvane --no-lockscreen --no-kactivities
    _wait "$dir" "kwin_wayland" "$dir/kwin.pid" 20 test -S "$dir/runtime/wayland-orvane"
    _wait "$dir" "kwin_wayland" "$dir/kwin.pid" 20 _owned "$dir" org.kde.KWin
    # Plasma's session starts kded with its modules; one the bus starts loads none of them, and
    # the system tray's StatusNotifierWatcher is one.
    _spawn "$dir" kded _session QT_QPA_PLATFORM=wayland kded5
    _wait "$dir" "kded5" "$dir/kded.pid" 20 _owned "$dir" org.kde.kded5
    _gdbus "$dir" --dest org.kde.kded5 --object-path /kded --method org.kde.kded5.loadModule \
        statusnotifierwatcher >/dev/null
    _spawn "$dir" shell _session QT_QPA_PLATFORM=wayland plasmashell --no-respawn
    _wait "$dir" "plasmashell's system tray" "$dir/shell.pid" 60 _host_registered "$dir"
}

_start_sway() {
    local dir=$1
    _prepare "$dir" sway sway
    chmod 755 "$dir"
    chown -R nobody:nogroup "$dir/runtime" "$dir/home" "$dir/bus"
    _bus "$dir" system-bus system
    _bus "$dir" session-bus session nobody
    _activation_environment "$dir"
    cat >"$dir/sway.config" <<EOF
xwayland disable
EOF
    # No clock: two pictures of the bar differ only in what its tray shows.
    cat >"$dir/waybar.config" <<'EOF'
{ "layer": "top", "position": "top", "height": 28, "output": ["HEADLESS-1"],
  "modules-left": ["sway/workspaces"], "modules-right": ["tray"],
  "tray": { "icon-size": 18, "spacing": 8 } }
EOF
    cp /etc/xdg/waybar/style.css "$dir/waybar.css"
    chmod 644 "$dir/sway.config" "$dir/waybar.config" "$dir/waybar.css"
    _spawn "$dir" shell _as_nobody WLR_BACKENDS=headless WLR_RENDERER=pixman \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="$_outputs" sway -c "$dir/sway.config"
    # sway names its socket itself (wayland-1 …); the session's programs get that name.
    _wait "$dir" "sway" "$dir/shell.pid" 20 _any_socket "$dir"
    local socket
    socket=$(_any_socket "$dir")
    sed -i "s|^WAYLAND_DISPLAY=.*|WAYLAND_DISPLAY=${socket##*/}|" "$dir/session.env"
    echo "SWAYSOCK=$(ls "$dir"/runtime/sway-ipc.*.sock)" >>"$dir/session.env"
    _activation_environment "$dir"
    # The bar as a sway session starts it (`exec waybar` in its configuration).
    _spawn "$dir" bar _as_nobody waybar -c "$dir/waybar.config" -s "$dir/waybar.css"
    _wait "$dir" "waybar's tray" "$dir/bar.pid" 30 _host_registered "$dir"
}

_any_socket() {
    local socket
    for socket in "$1"/runtime/wayland-*; do
        if [ -S "$socket" ]; then
            echo "$socket"
            return 0
        fi
    done
    return 1
}

# A program of the sway session: as `nobody`, with the session's variables.
_as_nobody() {
    local dir=$1
    shift
    local variables=()
    mapfile -t variables <"$dir/session.env"
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin "${variables[@]}" "$@"
}

start() {
    local desktop=$1 dir=$2
    case "$desktop" in
        gnome) _start_gnome "$dir" 1 ;;
        gnome-plain) _start_gnome "$dir" 0 ;;
        plasma) _start_plasma "$dir" ;;
        sway) _start_sway "$dir" ;;
        *)
            echo "Unknown desktop “$desktop”; use gnome, gnome-plain, plasma or sway." >&2
            return 2
            ;;
    esac
    echo "$dir/session.env"
}

_kill() {
    local file=$1 waited=0 pid
    [ -f "$file" ] || return 0
    pid=$(cat "$file")
    kill -TERM "$pid" 2>/dev/null || true
    while _alive "$pid"; do
        if ((waited == 100)); then
            kill -KILL "$pid" 2>/dev/null || true
        fi
        sleep 0.02
        waited=$((waited + 1))
    done
    rm -f "$file"
}

# Everything still running with a socket or file of the rig: programs the session bus activated
# (settings daemons, portals, kded, Orvane) and the shell's own helpers.
_leftovers() {
    local dir=$1 pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$pid" = $$ ] && continue
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null |
            grep -qx "XDG_RUNTIME_DIR=$dir/runtime"; then
            echo "$pid"
        fi
    done
}

stop() {
    local dir=$1 name pid
    for name in bar shell media-keys kded kwin; do _kill "$dir/$name.pid"; done
    for pid in $(_leftovers "$dir"); do
        echo "$pid" >"$dir/leftover.pid"
        _kill "$dir/leftover.pid"
    done
    for name in session-bus system-bus; do _kill "$dir/$name.pid"; done
    rm -f "$dir/kwin_wayland"
}

command=${1:-}
shift || true
case "$command" in
    start) start "$@" ;;
    stop) stop "$1" ;;
    env) cat "$1/session.env" ;;
    *)
        echo "Usage: $0 start gnome|gnome-plain|plasma|sway DIR | stop DIR | env DIR" >&2
        exit 2
        ;;
esac
