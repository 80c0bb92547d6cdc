#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing need.
# Idempotent: packages already present are left alone.
set -euo pipefail

pacotes=(
  build-essential cmake ninja-build pkg-config ccache git
  libwxgtk3.2-dev libgtk-3-dev
  libcurl4-openssl-dev libwslay-dev libssl-dev ca-certificates openssl
  nlohmann-json3-dev
  libopus-dev libvpx-dev libyuv-dev
  libzip-dev zlib1g-dev zip unzip
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  libpulse-dev libwebrtc-audio-processing-dev pulseaudio pulseaudio-utils
  libv4l-dev libpipewire-0.3-dev
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxtst-dev libxkbcommon-dev libwayland-dev libcairo2-dev fonts-liberation2 fonts-dejavu-core
  libgtest-dev libgmock-dev googletest
  desktop-file-utils appstream
  debhelper dpkg-dev lintian mmdebstrap file
  libayatana-appindicator3-dev
  xvfb xauth x11-utils trayer openbox
  clang libclang-rt-14-dev clang-tidy clang-format
  mariadb-client mariadb-server
  python3-websockets python3-aiohttp python3-aiortc python3-av
  coturn iproute2
  stress-ng rtkit
  libglib2.0-dev
  gnome-shell gnome-shell-extension-appindicator xwayland dbus-daemon pipewire pipewire-bin wireplumber
  xdg-desktop-portal xdg-desktop-portal-gnome gstreamer1.0-pipewire
  python3-gi gir1.2-gtk-3.0 gir1.2-gstreamer-1.0 gir1.2-atspi-2.0 python3-pyatspi at-spi2-core
  kwin-wayland xdg-desktop-portal-kde plasma-workspace kded5 qtwayland5 qml-module-org-kde-pipewire
)

faltando=()
for p in "${pacotes[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltando+=("$p")
  fi
done

if [ ${#faltando[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${faltando[@]}"
