#!/usr/bin/env bash
# Takes screenshots of the real tray application on a virtual X display with three monitors and
# a tray host (trayer): its icon in the panel, the open status menu with a display's submenu,
# the keep-disconnected question after choosing "Disconnect", and the Settings window with no,
# two and three presets, busy, with a status message, and with the preset editor open (a screen
# that is not attached, then a refused save). Writes tray-icon.png, status-menu.png,
# keep-disconnected.png, settings-empty.png, settings-two-presets.png, settings-busy.png,
# settings-status.png, settings-three-presets.png, preset-editor.png, preset-editor-error.png
# focus-settings.png (Do Not Disturb Settings, opened from the Do Not Disturb box), about.png,
# window-without-tray.png (the Settings window where no tray host runs), settings-scale-2.png
# (the Settings window at QT_SCALE_FACTOR=2), settings-dark.png (in GNOME's dark style, with its
# switches) and tray-dark-panel.png (the icon in a dark Xfce
# panel, which draws it by name in its own colour: all displays lit, then one switched off) into
# docs/screenshots, and settings-de.png, keep-disconnected-de.png and preset-editor-de.png (the
# window without a tray, its question and the editor, in German) and the same three in French
# (-fr.png) (or into the folder given as the first argument). Then, from whole desktop shells
# (the desktop tests), desktop-NAME-WHAT.png for gnome, gnome-dark, plasma and sway: panel,
# panel-display-off, menu, keep-disconnected and settings, as far as each desktop can show them.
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
trayer_pid=$!
pids+=("$trayer_pid")
"$orvane" >"$work/orvane.log" 2>&1 &
orvane_pid=$!
pids+=("$orvane_pid")

# Orvane's windows (whatever their titles: the question has its own) as "id width height x y",
# from the window tree.
orvane_windows() {
    xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "[^"]*": ("Orvane" "Orvane")  \([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]*  +\([-0-9]*\)+\([-0-9]*\)$/\1 \2 \3 \4 \5/p'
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
wait_for "the question to close" '[ -z "$(orvane_windows | awk "\$2 >= 200 && \$3 >= 100")" ]'

# The Settings window: the window titled "Orvane" 640 wide (and as tall as its content).
settings_window() {
    orvane_windows | awk '$2 == 640 && $3 >= 300 { print $1 }' | head -n 1
}
wait_for_settings() {
    wait_for "the Settings window" '[ -n "$(settings_window)" ]'
    wait_for "the Settings window to take the keyboard" \
        '[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = Orvane ]'
    sleep 0.5
}
# The window's place on the screen, with whatever lies over it (the editor, a question): the
# server returns nothing for the covered part of a window grabbed by itself.
shoot_settings() {
    sleep 0.6
    local w h x y
    read -r _ w h x y < <(orvane_windows | awk '$2 == 640 && $3 >= 300' | head -n 1)
    import -window root -crop "${w}x$h+$x+$y" png:- | convert - +repage "$out/$1"
}
# Ends the running Orvane (every screen is lit, so it may) and starts it again with these
# presets and the Settings window open.
restart_with_presets() {
    kill -TERM "$orvane_pid"
    wait "$orvane_pid" || true
    printf '%s\n' "$1" >"$XDG_DATA_HOME/Orvane/presets.json"
    "$orvane" --settings >>"$work/orvane.log" 2>&1 &
    orvane_pid=$!
    pids+=("$orvane_pid")
    wait_for_settings
}

# No presets, opened as a user does by starting Orvane again while it runs.
"$orvane" >>"$work/orvane.log" 2>&1
wait_for_settings
shoot_settings settings-empty.png

# Two presets: one remembers a projector that is not attached.
mkdir -p "$XDG_DATA_HOME/Orvane"
uuids=$(bash "$root/scripts/display-uuids.sh" "$orvane")
uuid_of() { awk -F'\t' -v name="$1" '$3 == name { print $2 }' <<<"$uuids"; }
projector=5E1F0C2A-7B3D-4C8E-9A61-2F4B7D9E0C13
cafe='{"id": "9B2E64D1-3C7A-4F0B-8E25-6A1D9C4B7F30", "name": "Café ☕", "disconnectedDisplays": {"'$(uuid_of DUMMY1)'": "DUMMY1", "'$projector'": "Projector"}}'
movie='{"id": "3F8A1C6E-92D4-4B57-A0E3-7C5B1D2F8A69", "name": "Movie night 🍿", "disconnectedDisplays": {"'$(uuid_of DUMMY0)'": "DUMMY0", "'$(uuid_of DUMMY2)'": "DUMMY2"}}'
desk='{"id": "C47D2B90-5E1A-4F3C-B8D6-0A9E3F71C524", "name": "Desk", "disconnectedDisplays": {}}'
restart_with_presets '{"presets": ['"$cafe, $movie"']}'
shoot_settings settings-two-presets.png

# Busy: "Disconnect" from the status menu waits for an answer, and the window shows the change
# in progress. The window goes to the left, out of the question's way.
xdotool windowmove "$(settings_window)" 24 60
read -r _ w h x y < <(orvane_windows | awk '$2 < 40' | head -n 1)
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for "the status menu" '[ -n "$(orvane_windows | awk "\$2 >= 100 && \$2 != 640")" ]'
sleep 0.3
xdotool key Down Down Right
sleep 0.3
xdotool key Down Down Return
wait_for "the keep-disconnected question" '[ -n "$(orvane_windows | awk "\$2 >= 200 && \$3 >= 100 && \$2 != 640")" ]'
shoot_settings settings-busy.png
xdotool key Return # "Reconnect Now"
wait_for "the question to close" '[ -z "$(orvane_windows | awk "\$2 >= 200 && \$3 >= 100 && \$2 != 640")" ]'

# "Apply" on the first preset, from the keyboard: the active mark and the status line.
xdotool windowfocus "$(settings_window)"
wait_for "the Settings window to take the keyboard" \
    '[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = Orvane ]'
sleep 1.5 # until the reconnected screen has settled and the window follows the controller
# The window opened on the first preset's "Apply"; disabled while busy, it passed the keyboard on
# to the manage button beside it.
xdotool key shift+Tab space
sleep 1.5
shoot_settings settings-status.png

# Three presets, then the first one's editor: its manage menu from the keyboard, "Edit Preset…".
restart_with_presets '{"presets": ['"$cafe, $movie, $desk"']}'
shoot_settings settings-three-presets.png
xdotool key Tab space # from the first "Apply", which has the keyboard, to its manage menu
sleep 0.4
xdotool key Down Return
wait_for "the preset editor" \
    '[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "Custom Preset" ]'
shoot_settings preset-editor.png
# No name: the save is refused and says why in red.
xdotool key ctrl+a BackSpace Return
shoot_settings preset-editor-error.png
xdotool key Escape

# "Do Not Disturb Settings…" in the Do Not Disturb box: the preset Do Not Disturb turns on.
wait_for "the editor to close" \
    '[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = Orvane ]'
read -r _ _ _ x y < <(orvane_windows | awk '$2 == 640 && $3 >= 300' | head -n 1)
xdotool mousemove $((x + 116)) $((y + 458)) click 1
wait_for "Do Not Disturb Settings" \
    '[ -n "$(xdotool search --name "^Do Not Disturb Settings$" 2>/dev/null)" ]'
sleep 0.6
import -window "$(xdotool search --name "^Do Not Disturb Settings$" | head -n 1)" \
    "$out/focus-settings.png"

# "About Orvane…", the status menu's last item but one: the version and the display server.
read -r _ w h x y < <(orvane_windows | awk '$2 < 40' | head -n 1)
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for "the status menu" '[ -n "$(orvane_windows | awk "\$2 >= 100 && \$2 != 640")" ]'
sleep 0.3
xdotool key Up Up Return
wait_for "About Orvane" '[ -n "$(xdotool search --name "^About Orvane$" 2>/dev/null)" ]'
sleep 0.6
import -window "$(xdotool search --name "^About Orvane$" | head -n 1)" "$out/about.png"

# Without a tray host the window is all of Orvane: its Displays section comes first, with a
# switch for each display, Reconnect All, Identify, About and Quit.
kill -TERM "$orvane_pid"
wait "$orvane_pid" || true
kill "$trayer_pid"
wait "$trayer_pid" 2>/dev/null || true
"$orvane" >>"$work/orvane.log" 2>&1 &
orvane_pid=$!
pids+=("$orvane_pid")
wait_for_settings
shoot_settings window-without-tray.png

# At a scale of 2 the window still fits a 1920 × 1080 monitor (QT_SCALE_FACTOR=2), with a tray
# host again: the window as most people see it.
kill -TERM "$orvane_pid"
wait "$orvane_pid" || true
trayer --edge top --align right --widthtype request --height 26 --transparent false \
    --tint 0xdedede --SetDockType true >>"$work/trayer.log" 2>&1 &
pids+=($!)
QT_SCALE_FACTOR=2 "$orvane" --settings >>"$work/orvane.log" 2>&1 &
orvane_pid=$!
pids+=("$orvane_pid")
wait_for "the Settings window at scale 2" '[ -n "$(orvane_windows | awk "\$2 > 640")" ]'
wait_for "the Settings window at scale 2 to take the keyboard" \
    '[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = Orvane ]'
sleep 1
read -r id _ < <(orvane_windows | awk '$2 > 640' | head -n 1)
import -window "$id" "$out/settings-scale-2.png"

# GNOME's dark style (org.gnome.desktop.interface color-scheme, which Orvane reads where no
# desktop portal runs, as here) and GNOME's switches for the on/off settings.
kill -TERM "$orvane_pid"
wait "$orvane_pid" || true
gsettings set org.gnome.desktop.interface color-scheme prefer-dark
XDG_CURRENT_DESKTOP=GNOME "$orvane" --settings >>"$work/orvane.log" 2>&1 &
orvane_pid=$!
pids+=("$orvane_pid")
wait_for_settings
shoot_settings settings-dark.png
gsettings reset org.gnome.desktop.interface color-scheme

# A dark panel that shows StatusNotifierItems and looks their icons up by name (Xfce's, with
# GTK's dark theme): the symbolic icon comes out in the panel's light text colour. The icons are
# found in the build's share folder, as they are in /usr/share once installed.
kill -TERM "$orvane_pid"
wait "$orvane_pid" || true
for pid in "${pids[@]}"; do
    [ "$pid" = "$(cat "$work/bus.pid")" ] || kill "$pid" 2>/dev/null || true
done
panel_config="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$panel_config"
cat >"$panel_config/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="icon-size" type="uint" value="22"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
XML
GTK_THEME=Adwaita:dark XDG_DATA_DIRS="$root/build/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
    xfce4-panel >"$work/panel.log" 2>&1 &
pids+=($!)
"$orvane" >>"$work/orvane.log" 2>&1 &
orvane_pid=$!
pids+=("$orvane_pid")
wait_for "the dark panel" \
    '[ -n "$(xdotool search --onlyvisible --name "^xfce4-panel$" 2>/dev/null)" ]'
wait_for "Orvane on the bus" 'gdbus call --session --dest io.orvane.Orvane --object-path /io/orvane/Orvane \
    --method io.orvane.Orvane.Presets.SuggestedEntities >/dev/null 2>&1'
eval "$(xdotool search --onlyvisible --name "^xfce4-panel$" getwindowgeometry --shell |
    grep -E '^(X|Y|WIDTH|HEIGHT)=')"
panel_right=$((X + WIDTH))
# The pointer away from the panel, so that no item is drawn highlighted.
xdotool mousemove 960 700
shoot_panel() {
    import -window root -crop "120x${HEIGHT}+$((panel_right - 120))+$Y" png:- |
        convert - +repage -scale 300% "$1"
}
sleep 1.5
shoot_panel "$work/panel-lit.png"
# The panel redraws a changed icon a moment after the application says so.
"$orvane" --disconnect DUMMY2 >/dev/null
wait_for "the panel to show a display switched off" \
    'shoot_panel "$work/panel-off.png"; [ "$(compare -metric AE "$work/panel-lit.png" \
        "$work/panel-off.png" null: 2>&1 || true)" != 0 ]'
sleep 0.5
shoot_panel "$work/panel-off.png"
"$orvane" --reconnect DUMMY2 >/dev/null
convert "$work/panel-lit.png" "$work/panel-off.png" -append "$out/tray-dark-panel.png"

# In German and in French, where no tray host runs: the window with its Displays section, the
# question after switching DUMMY1 off from it, and the preset editor opened from the first
# preset's menu. shoot_language LANGUAGE EDITOR-TITLE writes settings-LANGUAGE.png,
# keep-disconnected-LANGUAGE.png and preset-editor-LANGUAGE.png.
shoot_language() {
    local language=$1 editor=$2
    kill -TERM "$orvane_pid"
    wait "$orvane_pid" || true
    for pid in "${pids[@]}"; do
        [ "$pid" = "$(cat "$work/bus.pid")" ] || kill "$pid" 2>/dev/null || true
    done
    LANGUAGE=$language LC_ALL=C.UTF-8 "$orvane" >>"$work/orvane.log" 2>&1 &
    orvane_pid=$!
    pids+=("$orvane_pid")
    wait_for_settings
    shoot_settings "settings-$language.png"
    xdotool key Tab space
    wait_for "the question in $language" '[ "$(orvane_windows | wc -l)" -ge 2 ]'
    shoot_settings "keep-disconnected-$language.png"
    xdotool key Return
    wait_for "DUMMY1 to come back" 'xrandr | grep -q "^DUMMY1 connected [0-9]"'
    # Nothing gives the window the focus back without a window manager; starting Orvane again
    # does. Closed and opened again, the window starts on DUMMY0's switch.
    LANGUAGE=$language LC_ALL=C.UTF-8 "$orvane" >>"$work/orvane.log" 2>&1
    wait_for_settings
    xdotool key Escape
    wait_for "the window to close" '[ -z "$(settings_window)" ]'
    LANGUAGE=$language LC_ALL=C.UTF-8 "$orvane" >>"$work/orvane.log" 2>&1
    wait_for_settings
    # Past the three switches, Reconnect All, Identify, About, Quit and the first preset's
    # Apply: its menu, whose first item is "Edit Preset…".
    xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab space
    sleep 0.5
    xdotool key Down Return
    wait_for "the preset editor in $language" \
        '[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$editor" ]'
    shoot_settings "preset-editor-$language.png"
    xdotool key Escape
}
shoot_language de "Eigene Voreinstellung"
shoot_language fr "Préréglage personnalisé"

echo "Screenshots: $out/tray-icon.png $out/status-menu.png $out/keep-disconnected.png" \
    "$out/settings-empty.png $out/settings-two-presets.png $out/settings-busy.png" \
    "$out/settings-status.png $out/settings-three-presets.png $out/preset-editor.png" \
    "$out/preset-editor-error.png $out/focus-settings.png $out/about.png" \
    "$out/window-without-tray.png $out/settings-scale-2.png $out/settings-dark.png" \
    "$out/tray-dark-panel.png" \
    "$out/settings-de.png $out/keep-disconnected-de.png $out/preset-editor-de.png" \
    "$out/settings-fr.png $out/keep-disconnected-fr.png $out/preset-editor-fr.png"

# Inside the desktops people use: GNOME Shell (light and dark), Plasma and sway with waybar,
# each headless in its own session (scripts/desktop-headless.sh). The desktop tests take the
# pictures as they go: the panel with the icon lit and with a display switched off, the open
# menu (GNOME's own), the keep-disconnected question and the Settings window.
desktop_tests="$root/build/tests/OrvaneDesktopTests"
if [ -x "$desktop_tests" ]; then
    ORVANE_DESKTOP_SCREENSHOTS="$out" "$desktop_tests" \
        --gtest_filter='Desktops/InsideTheDesktop.*' >"$work/desktop-tests.log" 2>&1 || {
        echo "The desktop tests failed while taking the desktops' pictures:" >&2
        tail -n 40 "$work/desktop-tests.log" >&2
        exit 1
    }
    echo "Desktop screenshots: $(cd "$out" && ls desktop-*.png | tr '\n' ' ')"
else
    echo "No desktop pictures: build the desktop tests first (scripts/build.sh release)." >&2
    exit 1
fi
