#!/usr/bin/env bash
# Installs the Debian packages Orvane needs to build, run and test. Idempotent and quick when
# everything is already there: apt is only asked when a package is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  qt6-base-dev libqt6dbus6 libgl-dev
  libicu-dev nlohmann-json3-dev uuid-dev
  libx11-dev libxrandr-dev libxcb1-dev libxcb-randr0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus-daemon dbus-x11
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xcvt xauth python3 time
  xdotool python3-dbusmock python3-dbus trayer imagemagick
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
