#!/usr/bin/env bash
# Builds the Debian package, checks what it ships, installs it on this machine, runs the
# installed programs from their installed paths and removes the package again, checking that
# nothing of it is left behind:
#   - the metadata validates (appstreamcli, desktop-file-validate, groff on the manual pages and
#     their translations, one set per language of po/LINGUAS),
#     and the desktop entry and the D-Bus activation file start the installed executable;
#   - `Orvane --list` sees the three monitors of a dummy Xorg and `OrvaneFocus suggested`
#     answers with an empty list;
#   - a D-Bus call on a private session bus starts the tray application through the installed
#     activation file, and it runs with the tray module from its installed folder; the same
#     for `cmake --install` into a user's ~/.local (with a space in the home's path);
#   - `apt-get purge` removes every file and folder the package brought.
# Needs root (or sudo) for apt-get. Refuses to run while a package named orvane is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
ORVANE_TARGETS="Orvane OrvaneFocus OrvaneData OrvaneTranslations" "$root/scripts/build.sh" release

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
installed_state() { dpkg-query -W -f='${Status}' orvane 2>/dev/null || true; }
if installed_state | grep -q 'installed$'; then
  echo "The package orvane is installed on this machine already; remove it (apt-get purge orvane) and run this check again." >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-package.XXXXXX")
# apt reads the package as its own unprivileged user.
chmod 755 "$work"
bus_pid=
installed=false
finish() {
  local status=$?
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  if $installed; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q orvane >/dev/null || status=1
  fi
  xorg_dummy_stop 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
fail() {
  echo "Package check: $*" >&2
  exit 1
}

echo "== Debian package =="
cpack -G DEB -B "$work/package" --config "$root/build/CPackConfig.cmake" >"$work/cpack.log" ||
  { cat "$work/cpack.log" >&2; fail "CPack could not build the package."; }
deb=$(echo "$work"/package/orvane_*.deb)
[ -f "$deb" ] || fail "CPack wrote no orvane_*.deb."
dpkg-deb -f "$deb" Package Version Depends Recommends

# What it ships, before installing it.
dpkg-deb -x "$deb" "$work/content"
appstreamcli validate --no-net "$work/content/usr/share/metainfo/io.orvane.Orvane.metainfo.xml" >/dev/null ||
  fail "the AppStream metadata does not validate."
desktop-file-validate "$work/content/usr/share/applications/io.orvane.Orvane.desktop" ||
  fail "the desktop entry does not validate."
# Every language of po/LINGUAS: its catalogue, and the desktop entry's and the metadata's texts.
while read -r language; do
  [ -s "$work/content/usr/share/locale/$language/LC_MESSAGES/orvane.mo" ] ||
    fail "the $language catalogue is not installed."
  grep -q "^Comment\[$language\]=" "$work/content/usr/share/applications/io.orvane.Orvane.desktop" ||
    fail "the desktop entry has no $language comment."
  grep -q "<summary xml:lang=\"$language\">" "$work/content/usr/share/metainfo/io.orvane.Orvane.metainfo.xml" ||
    fail "the AppStream metadata has no $language summary."
  # The manual pages in this language: translated, not the English ones copied, and clean for
  # groff. They are UTF-8 (their first line says so, for man), which preconv (-k) reads.
  for page in Orvane OrvaneFocus; do
    manual=$work/content/usr/share/man/$language/man1/$page.1.gz
    [ -s "$manual" ] || fail "the $language manual page of $page is not in the package."
    ! cmp -s <(zcat "$manual") <(zcat "$work/content/usr/share/man/man1/$page.1.gz") ||
      fail "the $language manual page of $page is the English one."
    warnings=$(zcat "$manual" | groff -k -Kutf8 -man -ww -Tutf8 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the $language manual page of $page has faults: $warnings"
  done
done < "$root/po/LINGUAS"
for page in Orvane OrvaneFocus; do
  warnings=$(zcat "$work/content/usr/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the manual page of $page has faults: $warnings"
done
for file in usr/share/applications/io.orvane.Orvane.desktop usr/share/dbus-1/services/io.orvane.Orvane.service; do
  grep -qx 'Exec=/usr/bin/Orvane' "$work/content/$file" || fail "$file does not start /usr/bin/Orvane."
done
for icon in io.orvane.Orvane io.orvane.Orvane-symbolic io.orvane.Orvane-display-off-symbolic; do
  [ -s "$work/content/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the icon $icon is missing."
done
provider=usr/share/gnome-shell/search-providers/io.orvane.Orvane.search-provider.ini
runner=usr/share/krunner/dbusplugins/io.orvane.Orvane.krunner.desktop
grep -qx 'BusName=io.orvane.Orvane' "$work/content/$provider" &&
  grep -qx 'ObjectPath=/io/orvane/Orvane/SearchProvider' "$work/content/$provider" ||
  fail "$provider does not name Orvane's search provider."
grep -qx 'X-Plasma-DBusRunner-Service=io.orvane.Orvane' "$work/content/$runner" &&
  grep -qx 'X-Plasma-DBusRunner-Path=/io/orvane/Orvane/KRunner' "$work/content/$runner" ||
  fail "$runner does not name Orvane's KRunner plugin."

# The programs run as a user would, with a home of their own and a dummy Xorg.
mkdir -p "$work/home"
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DATA_DIRS
# shellcheck source=scripts/xorg-dummy.sh
source "$root/scripts/xorg-dummy.sh"
ORVANE_XORG_DIR=$work/xorg xorg_dummy_start 3 >/dev/null
export QT_QPA_PLATFORM=xcb

# check_activation PREFIX MODULE: a session bus that finds the activation files under
# PREFIX/share, as a desktop session's bus does, starts PREFIX/bin/Orvane for a D-Bus call, and
# that tray application runs with the tray module MODULE; then it is asked to quit.
check_activation() {
  local prefix=$1 module=$2 address pid
  address=$(XDG_DATA_DIRS="$prefix/share" dbus-daemon --session --fork --print-address=1 \
    --print-pid=3 3>"$work/bus.pid")
  bus_pid=$(cat "$work/bus.pid")
  DBUS_SESSION_BUS_ADDRESS=$address gdbus call --session --timeout 60 --dest io.orvane.Orvane \
    --object-path /io/orvane/Orvane --method io.orvane.Orvane.Presets.SuggestedEntities >/dev/null ||
    fail "the session bus could not start $prefix/bin/Orvane through its activation file."
  DBUS_SESSION_BUS_ADDRESS=$address gdbus call --session --dest io.orvane.Orvane \
    --object-path /io/orvane/Orvane/SearchProvider \
    --method org.gnome.Shell.SearchProvider2.GetInitialResultSet "['desk']" >/dev/null ||
    fail "the tray application of $prefix does not serve the GNOME search provider."
  pid=$(DBUS_SESSION_BUS_ADDRESS=$address gdbus call --session --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID \
    io.orvane.Orvane | sed 's/^(uint32 \([0-9]*\),)$/\1/')
  [ "$(readlink "/proc/$pid/exe")" = "$prefix/bin/Orvane" ] ||
    fail "the tray application on the bus is not $prefix/bin/Orvane."
  grep -qF -- "$module" "/proc/$pid/maps" ||
    fail "the tray application did not load its module from $module."
  "$prefix/bin/Orvane" --quit-running-copies >/dev/null ||
    fail "the tray application of $prefix did not quit."
  kill "$bus_pid"
  bus_pid=
  echo "$prefix/bin/Orvane started through D-Bus activation with $module."
}

echo "== Installing for a user =="
user_prefix="$work/user home/.local"
cmake --install "$root/build" --prefix "$user_prefix" >/dev/null
check_activation "$user_prefix" "$(grep -F libOrvaneTray.so "$root/build/install_manifest.txt")"

echo "== Installing the package =="
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" ||
  { cat "$work/apt.log" >&2; fail "apt-get could not install the package."; }
installed=true
dpkg-query -L orvane >"$work/files"
man -w Orvane >/dev/null && man -w OrvaneFocus >/dev/null || fail "man finds no installed manual page."
while read -r language; do
  for page in Orvane OrvaneFocus; do
    [ "$(man -L "$language" -w "$page")" = "/usr/share/man/$language/man1/$page.1.gz" ] ||
      fail "man does not find the $language manual page of $page."
  done
done < "$root/po/LINGUAS"

listing=$(/usr/bin/Orvane --list) || fail "/usr/bin/Orvane --list failed."
echo "$listing"
grep -q 'display control available: true' <<<"$listing" || fail "the installed Orvane has no display control."
[ "$(grep -c $'\tconnected\t' <<<"$listing")" = 3 ] || fail "the installed Orvane does not list the three monitors."
suggested=$(/usr/bin/OrvaneFocus suggested) || fail "/usr/bin/OrvaneFocus suggested failed."
echo "OrvaneFocus suggested: $suggested"
[ "$suggested" = "[]" ] || fail "OrvaneFocus suggested printed “$suggested” without any presets."
check_activation /usr "$(grep -F libOrvaneTray.so "$work/files")"

echo "== Removing =="
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q orvane >"$work/apt.log" ||
  { cat "$work/apt.log" >&2; fail "apt-get could not remove the package."; }
installed=false
[ -z "$(installed_state)" ] || fail "dpkg still knows the package after the purge ($(installed_state))."
# A folder may stay only when another package owns it too (/usr/bin, /usr/share/man/man1, …).
left=()
while read -r path; do
  [ "$path" != /. ] && { [ -e "$path" ] || [ -L "$path" ]; } || continue
  if [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done <"$work/files"
((${#left[@]} == 0)) || fail "the purge left ${left[*]} behind."
echo "The package installs, runs from its installed paths and removes cleanly."
