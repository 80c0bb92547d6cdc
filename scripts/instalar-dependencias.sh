#!/usr/bin/env bash
# Installs every package that building, running and testing need, on Debian
# 12 or Debian 13 (the few packages whose names differ between the two are
# named by release below). Idempotent: packages already present are left
# alone.
#
#   bash scripts/instalar-dependencias.sh              everything
#   bash scripts/instalar-dependencias.sh --empacotar  only what
#       scripts/empacotar.sh runs on this machine itself (it builds and checks
#       the packages in roots of their releases, which bring the rest)
set -euo pipefail
conjunto=tudo
case "${1:-}" in
  "") ;;
  --empacotar) conjunto=empacotar ;;
  *) echo "uso: bash scripts/instalar-dependencias.sh [--empacotar]" >&2; exit 2 ;;
esac

versao_debian=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")
case "$versao_debian" in
  12 | 13) ;;
  *)
    echo "instalar-dependencias: este sistema não é Debian 12 nem Debian 13" \
      "(/etc/os-release: VERSION_ID=${versao_debian:-nenhum})" >&2
    exit 2
    ;;
esac

pacotes=(
  build-essential cmake ninja-build pkg-config ccache git
  libwxgtk3.2-dev libgtk-3-dev
  libcurl4-openssl-dev libwslay-dev libssl-dev ca-certificates openssl
  nlohmann-json3-dev
  libopus-dev libvpx-dev libyuv-dev
  libzip-dev zlib1g-dev zip unzip
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  gstreamer1.0-tools
  libpulse-dev libwebrtc-audio-processing-dev pulseaudio pulseaudio-utils
  libv4l-dev libpipewire-0.3-dev
  libx11-dev libxext-dev libxfixes-dev libxdamage-dev libxi-dev libxrandr-dev libxtst-dev libxkbcommon-dev libwayland-dev libcairo2-dev fonts-liberation2 fonts-dejavu-core
  libgtest-dev libgmock-dev googletest
  desktop-file-utils appstream
  debhelper dpkg-dev lintian mmdebstrap file
  libayatana-appindicator3-dev
  xvfb xauth x11-utils trayer openbox
  clang libclang-rt-dev clang-tidy clang-format lld
  mariadb-client mariadb-server
  python3-websockets python3-aiohttp python3-aiortc python3-av
  coturn iproute2
  stress-ng ffmpeg procps curl rtkit
  libglib2.0-dev
  gnome-shell gnome-shell-extension-appindicator xwayland dbus-daemon dbus-x11 pipewire pipewire-bin wireplumber
  xdg-desktop-portal xdg-desktop-portal-gnome gstreamer1.0-pipewire
  python3-gi gir1.2-gtk-3.0 gir1.2-gstreamer-1.0 gir1.2-atspi-2.0 python3-pyatspi at-spi2-core
  kwin-wayland xdg-desktop-portal-kde plasma-workspace
)
# KDE Plasma 5.27 (Debian 12) and 6.3 (Debian 13): the tray's watcher, Qt's
# Wayland platform and the screen cast's QML module.
if [ "$versao_debian" = 12 ]; then
  pacotes+=(kded5 qtwayland5 qml-module-org-kde-pipewire)
else
  pacotes+=(kded6 qt6-wayland qml6-module-org-kde-pipewire gir1.2-gtk-4.0 gir1.2-gst-plugins-base-1.0
    gir1.2-ayatanaappindicator3-0.1 util-linux)
fi
if [ "$conjunto" = empacotar ]; then
  pacotes=(dpkg-dev mmdebstrap git openssl iproute2 util-linux ca-certificates)
fi

# One query for the whole list (a package dpkg does not know is missing too).
instalados=" $(dpkg-query -W -f='${Package} ${Status}\n' "${pacotes[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" {print $1}' | tr '\n' ' ' || true) "
faltando=()
for p in "${pacotes[@]}"; do
  [[ $instalados == *" $p "* ]] || faltando+=("$p")
done

if [ ${#faltando[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# Another apt or dpkg may be using the package system (a fresh desktop updates
# itself at start-up): this waits for it, saying so, up to SUPORTE_ESPERA_APT
# seconds (1800 by default). apt-get waits for dpkg's locks itself
# (DPkg::Lock::Timeout, saying "Waiting for cache lock") but not for the
# lists' lock `apt-get update` takes nor the downloads' one, and another
# program may take any of them between this script's look and apt's: apt's
# lock errors are then not shown, and the script waits again.
espera=${SUPORTE_ESPERA_APT:-1800}
[[ $espera =~ ^[0-9]+$ ]] || {
  echo "instalar-dependencias: SUPORTE_ESPERA_APT não é um número de segundos: $espera" >&2
  exit 2
}
limite=$((SECONDS + espera))
pasta_apt() { apt-config shell x "$1" | sed -n "s/^x='\(.*\)'$/\1/p"; }
listas=$(pasta_apt Dir::State::Lists/d)
estado_dpkg=$(pasta_apt Dir::State::status/f)
arquivos=$(pasta_apt Dir::Cache::Archives/d)
travas=("${listas%/}/lock" "$(dirname "$estado_dpkg")/lock-frontend" "$(dirname "$estado_dpkg")/lock"
  "${arquivos%/}/lock")

# Whether a process holds a lock on the file (apt and dpkg lock with fcntl,
# which /proc/locks lists by inode); nothing is locked here.
trava_presa() {
  local inode
  inode=$(stat -c %i "$1" 2>/dev/null) || return 1
  grep -Eq "^[0-9]+: +(POSIX|OFDLCK) +ADVISORY +WRITE +[0-9-]+ +[0-9a-f]+:[0-9a-f]+:$inode " /proc/locks
}
# The first lock another program holds now ("" when none).
trava_de_outro() {
  local t
  for t in "${travas[@]}"; do
    if trava_presa "$t"; then echo "$t" && return; fi
  done
}
# Waits while another program holds a lock, saying so once per lock, and
# gives up at the limit; after a wait ($aguardou) the next apt run first says
# that the package system is free.
aguardou=""
esperar_travas() {
  local avisado="" presa
  while presa=$(trava_de_outro) && [ -n "$presa" ]; do
    if [ "$SECONDS" -ge "$limite" ]; then
      echo "instalar-dependencias: $presa continua presa por outro programa depois de $espera s;" \
        "rode de novo quando ele terminar (SUPORTE_ESPERA_APT muda a espera)" >&2
      return 1
    fi
    if [ "$avisado" != "$presa" ]; then
      echo "instalar-dependencias: outro programa (apt, dpkg, as atualizações automáticas) está" \
        "usando o sistema de pacotes ($presa); aguardando até $espera s..." >&2
      avisado=$presa
      aguardou=1
    fi
    sleep 2
  done
}
# apt's own lines pass as they come, but its closing messages (E:, W:, N:,
# printed only as it ends) are kept in $retidas until it is known whether it
# ended on a lock another program took.
reter_mensagens() {
  local linha
  : >"$retidas"
  while IFS= read -r linha || [ -n "$linha" ]; do
    case $linha in
      E:* | W:* | N:*) printf '%s\n' "$linha" >>"$retidas" ;;
      *) printf '%s\n' "$linha" >&2 ;;
    esac
  done
}
# Whether apt's kept messages name a lock of the package system.
falhou_na_trava() {
  local t
  for t in "${travas[@]}"; do
    grep -qF -- "$t" "$retidas" && return 0
  done
  return 1
}
# apt-get with these arguments once the package system is free. It fails on a
# lock when another program took one between the look and apt's own: then the
# script waits again, up to the same limit. A lock error with no lock held by
# anyone (the other program was quick, or a lock file apt cannot open) is
# tried 3 times, then fails as any other error does, with apt's messages.
apt_get() {
  local resta sem_dono=0
  while :; do
    esperar_travas || return 1
    [ -z "$aguardou" ] || echo "instalar-dependencias: o sistema de pacotes está livre; continuando" >&2
    aguardou=""
    resta=$((limite - SECONDS))
    [ "$resta" -ge 0 ] || resta=0
    if { "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$resta" "$@" 2>&1 1>&3 3>&- |
      reter_mensagens; } 3>&1; then
      cat "$retidas" >&2
      return 0
    fi
    if falhou_na_trava; then
      if [ -n "$(trava_de_outro)" ]; then
        sem_dono=0
        continue
      fi
      sem_dono=$((sem_dono + 1))
      if [ "$sem_dono" -lt 3 ] && [ "$SECONDS" -lt "$limite" ]; then
        sleep 1
        continue
      fi
    fi
    cat "$retidas" >&2
    return 1
  done
}

# Services: some packages bring system services (MariaDB, coturn…) that the
# tests start as instances of their own. None that this run installs is left
# started or enabled at boot: the install runs with a policy-rc.d that
# forbids starting services (unless the machine has a policy of its own,
# which stays in charge), and each service unit that was not on the machine
# before and is enabled after is disabled. Units the machine had before are
# left as they were.
unidades_do_sistema() {
  find /lib/systemd/system /usr/lib/systemd/system -maxdepth 1 \( -name '*.service' -o -name '*.socket' \
    -o -name '*.timer' -o -name '*.path' \) ! -name '*@*' -printf '%f\n' 2>/dev/null | LC_ALL=C sort -u
}
# (SUPORTE_POLITICA_RC_D: the tests' own path for it.)
politica=${SUPORTE_POLITICA_RC_D:-/usr/sbin/policy-rc.d}
politica_nossa=
if [ ! -e "$politica" ]; then
  printf '#!/bin/sh\n# instalar-dependencias.sh: no service starts while it installs.\nexit 101\n' |
    "${sudo_cmd[@]}" tee "$politica" >/dev/null &&
    "${sudo_cmd[@]}" chmod 755 "$politica" && politica_nossa=1
fi
unidades_antes=$(unidades_do_sistema)
export DEBIAN_FRONTEND=noninteractive
retidas=$(mktemp)
trap 'rm -f "$retidas"; [ -z "$politica_nossa" ] || "${sudo_cmd[@]}" rm -f "$politica"' EXIT
rc=0
apt_get update && apt_get install -y --no-install-recommends "${faltando[@]}" || rc=$?
# (systemctl reads and changes the unit files also where systemd does not
# run, and disables a service's init script with it.)
agora=
[ ! -d /run/systemd/system ] || agora=--now
for unidade in $(LC_ALL=C comm -13 <(echo "$unidades_antes") <(unidades_do_sistema)); do
  [ "$(systemctl is-enabled "$unidade" 2>/dev/null)" = enabled ] || continue
  echo "instalar-dependencias: $unidade, instalado agora, fica desligado (os testes iniciam o seu)" >&2
  "${sudo_cmd[@]}" systemctl disable $agora --quiet "$unidade" || rc=1
done
exit "$rc"
