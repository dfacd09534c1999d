#!/usr/bin/env bash
# Installs the Debian packages Orvane needs to build, run and test, then checks that every
# program the run, test and benchmark scripts call (scripts/, tests/, bench/, trials/, .ci/) is there.
# Idempotent and quick when everything is already there: apt is only asked when a package is
# missing, and the check only looks the programs up.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  qt6-base-dev libqt6dbus6 libgl-dev qt6-wayland qt6-svg-dev
  libicu-dev nlohmann-json3-dev uuid-dev
  libx11-dev libxrandr-dev libxcb1-dev libxcb-randr0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus-daemon dbus-x11
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xcvt xauth python3 time git binutils
  x11-utils xdotool xbindkeys python3-dbusmock python3-dbus trayer imagemagick libglib2.0-bin systemd
  dpkg-dev apt file gzip appstream desktop-file-utils man-db groff-base
  fonts-dejavu-core fonts-noto-color-emoji
  mutter libsystemd-dev openbox xfce4-panel
  dconf-service dconf-gsettings-backend gsettings-desktop-schemas xfconf libxfconf-0-3
  gnome-settings-daemon-common
  util-linux gettext qt6-translations-l10n locales po4a
  libwayland-dev libwayland-bin libwlroots-dev libpixman-1-dev libxkbcommon-dev phoc sway wlr-randr
  kwin-wayland plasma-wayland-protocols libkf5screen-bin qtwayland5 mawk
  gnome-shell gnome-shell-extension-appindicator gnome-settings-daemon
  plasma-workspace plasma-desktop kded5 kde-spectacle waybar grim wtype dbus-bin
  xdg-desktop-portal xdg-desktop-portal-gnome xdg-desktop-portal-gtk xdg-desktop-portal-kde
  pipewire pipewire-bin wireplumber at-spi2-core gstreamer1.0-pipewire gir1.2-gstreamer-1.0 python3-gi
  gir1.2-atspi-2.0
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Every program the scripts and tests call, and the Debian package that brings it. A program
# given by its full path is a file that must exist (the dummy video driver is loaded by Xorg).
# A script or test that starts calling a new program adds it here and its package above.
required="
bash bash
script bsdutils
cat coreutils
dirname coreutils
id coreutils
mkdir coreutils
mktemp coreutils
rm coreutils
sleep coreutils
stdbuf coreutils
tail coreutils
touch coreutils
sh dash
tr coreutils
sed sed
grep grep
sort coreutils
gzip gzip
zcat gzip
file file
dpkg-query dpkg
dpkg-deb dpkg
dpkg dpkg
dpkg-shlibdeps dpkg-dev
apt-get apt
appstreamcli appstream
desktop-file-validate desktop-file-utils
man man-db
groff groff-base
git git
cmake cmake
ctest cmake
cpack cmake
ninja ninja-build
g++ g++
clang++ clang
clang-format clang-format
pkg-config pkg-config
python3 python3
Xorg xserver-xorg-core
/usr/lib/xorg/modules/drivers/dummy_drv.so xserver-xorg-video-dummy
xrandr x11-xserver-utils
cvt xcvt
dbus-daemon dbus-daemon
/usr/bin/time time
readelf binutils
nm binutils
objdump binutils
strip binutils
xsetroot x11-xserver-utils
xwininfo x11-utils
xdotool xdotool
xbindkeys xbindkeys
gdbus libglib2.0-bin
pipewire pipewire-bin
pw-link pipewire-bin
gsettings libglib2.0-bin
/usr/libexec/dconf-service dconf-service
/usr/share/glib-2.0/schemas/org.gnome.settings-daemon.plugins.media-keys.gschema.xml gnome-settings-daemon-common
/usr/share/glib-2.0/schemas/org.gnome.desktop.notifications.gschema.xml gsettings-desktop-schemas
xfconf-query xfconf
busctl systemd
mutter mutter
setpriv util-linux
trayer trayer
openbox openbox
xgettext gettext
msgfmt gettext
localedef libc-bin
/usr/share/i18n/locales/fa_IR locales
msgmerge gettext
msgcat gettext
po4a po4a
po4a-translate po4a
preconv groff-base
cmp diffutils
cp coreutils
basename coreutils
xfce4-panel xfce4-panel
wayland-scanner libwayland-bin
phoc phoc
sway sway
wlr-randr wlr-randr
chown coreutils
chmod coreutils
env coreutils
import imagemagick
convert imagemagick
/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf fonts-dejavu-core
/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf fonts-noto-color-emoji
kwin_wayland kwin-wayland
kscreen-doctor libkf5screen-bin
wayland-scanner libwayland-dev
/usr/share/plasma-wayland-protocols/kde-output-device-v2.xml plasma-wayland-protocols
/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so qtwayland5
cp coreutils
env coreutils
awk mawk
gnome-shell gnome-shell
/usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com/metadata.json gnome-shell-extension-appindicator
/usr/libexec/gsd-media-keys gnome-settings-daemon
plasmashell plasma-workspace
/usr/share/plasma/shells/org.kde.plasma.desktop/metadata.json plasma-desktop
kded5 kded5
spectacle kde-spectacle
waybar waybar
/etc/xdg/waybar/style.css waybar
swaymsg sway
grim grim
wtype wtype
dbus-monitor dbus-bin
/usr/libexec/at-spi-bus-launcher at-spi2-core
/usr/lib/x86_64-linux-gnu/girepository-1.0/Atspi-2.0.typelib gir1.2-atspi-2.0
/usr/share/plasma-wayland-protocols/fake-input.xml plasma-wayland-protocols
"

absent=()
while read -r program package; do
  [ -n "$program" ] || continue
  if [[ $program == /* ]]; then
    [ -e "$program" ] && continue
  elif command -v "$program" >/dev/null 2>&1; then
    continue
  fi
  absent+=("“$program” (package $package)")
done <<<"$required"

# Python modules the test rig imports into Debian's own Python, and their packages.
for module_package in dbus:python3-dbus dbusmock:python3-dbusmock; do
  /usr/bin/python3 -c "import ${module_package%%:*}" 2>/dev/null ||
    absent+=("the Python module “${module_package%%:*}” (package ${module_package#*:})")
done

if ((${#absent[@]})); then
  list=$(printf '%s, ' "${absent[@]}")
  echo "Orvane's scripts need ${list%, }, which could not be found after the setup; install the named Debian packages and run this script again." >&2
  exit 1
fi
