#!/usr/bin/env bash
# Debian roots of a given release, for building and testing on a release
# other than the machine's (the host is Debian 12; Debian 13 is built and
# tested in its own root) and for building each release's package in a
# clean root of its own.
#
#   bash scripts/raiz-debian.sh preparar RELEASE CONJUNTO
#       makes (or reuses) the root and prints its folder. RELEASE: 12 or 13;
#       CONJUNTO: compilar (buildd + the package's Build-Depends + lintian
#       and the package checks' tools), testes (compilar + what
#       scripts/testar.sh needs for the suites without a desktop) or
#       bancadas (testes + the headless GNOME and KDE Plasma desktops of
#       scripts/wayland-testes.sh and scripts/kde-testes.sh).
#   bash scripts/raiz-debian.sh fontes RELEASE
#       prints the deb lines of this machine's Debian mirrors for RELEASE.
#   bash scripts/raiz-debian.sh executar RAIZ CAMADA [--montar ORIGEM:DESTINO]... -- COMANDO...
#       runs COMANDO as root in RAIZ seen through an overlay whose writes go
#       to the folder CAMADA (RAIZ itself stays as it was made: every use
#       starts from the same clean root), in mount and process namespaces of
#       its own, with its own /proc, /dev, /tmp and /run, the machine's
#       network (loopback included), and each ORIGEM folder bound at DESTINO.
#
# The roots live in /var/cache/suporte-vantor/raizes (SUPORTE_RAIZES), each
# with the list it was made from; a root whose list changed, or older than a
# week (the release's updates), is made again. mmdebstrap reads the mirrors
# of this machine's Debian sources, with the other release's suites.
set -euo pipefail
raiz_projeto=$(cd "$(dirname "$0")/.." && pwd)

codinome() {
  case "$1" in
    12) echo bookworm ;;
    13) echo trixie ;;
    *) echo "raiz-debian: versão do Debian desconhecida: $1 (12 ou 13)" >&2; return 2 ;;
  esac
}

# The Build-Depends of debian/control, without versions, architectures or
# build profiles (the tests' packages come with the nocheck profile off).
dependencias_compilacao() {
  sed -n '/^Build-Depends:/,/^[A-Z][A-Za-z-]*:/p' "$raiz_projeto/debian/control" | sed '1s/^Build-Depends://;$d' |
    tr ',' '\n' | sed -e 's/([^)]*)//g' -e 's/\[[^]]*\]//g' -e 's/<[^>]*>//g' -e 's/[[:space:]]//g' |
    grep -v '^$' | sed 's/^debhelper-compat$/debhelper/'
}

# What the suites without a desktop need besides the build (scripts/testar.sh
# and the tests' own servers and peers), by Debian 13's names.
dependencias_testes() {
  printf '%s\n' ninja-build ccache git libgtest-dev libgmock-dev libyuv-dev zip unzip \
    ca-certificates openssl python3 python3-websockets python3-aiohttp python3-aiortc python3-av \
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice \
    gstreamer1.0-tools pulseaudio pulseaudio-utils mariadb-client mariadb-server coturn iproute2 \
    procps curl xvfb xauth x11-utils trayer openbox fonts-liberation2 fonts-dejavu-core \
    desktop-file-utils appstream file stress-ng util-linux
}

# The headless desktops of scripts/wayland-testes.sh (GNOME) and
# scripts/kde-testes.sh (KDE Plasma) and what their helpers and the tests'
# Python helpers use, by Debian 13's names.
dependencias_bancadas() {
  printf '%s\n' dbus libglib2.0-bin xwayland pipewire pipewire-bin wireplumber gstreamer1.0-pipewire \
    xdg-desktop-portal at-spi2-core python3-gi python3-pyatspi gir1.2-atspi-2.0 gir1.2-gtk-3.0 \
    gir1.2-gtk-4.0 gir1.2-gstreamer-1.0 gir1.2-gst-plugins-base-1.0 gir1.2-ayatanaappindicator3-0.1 \
    gnome-shell gnome-shell-extension-appindicator xdg-desktop-portal-gnome \
    kwin-wayland xdg-desktop-portal-kde plasma-workspace kded6 qt6-wayland qml6-module-org-kde-pipewire
}

fontes() { # codename: the deb lines of this machine's Debian mirrors for that release
  local nome=$1 principal="" seguranca="" f uri
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    while read -r uri; do
      case "$uri" in
        *debian-security*) [ -n "$seguranca" ] || seguranca=$uri ;;
        *) [ -n "$principal" ] || principal=$uri ;;
      esac
    done < <(sed -nE 's/^[[:space:]]*URIs:[[:space:]]*([^[:space:]]+).*/\1/p; s/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\2/p' "$f" |
      grep -E '/debian(-security)?/?$' || true)
  done
  principal=${principal:-http://deb.debian.org/debian}
  seguranca=${seguranca:-${principal%/debian*}/debian-security}
  echo "deb ${principal%/} $nome main"
  echo "deb ${principal%/} $nome-updates main"
  echo "deb ${seguranca%/} $nome-security main"
}

preparar() {
  local versao=$1 conjunto=$2 nome pasta lista variante
  nome=$(codinome "$versao")
  case "$conjunto" in
    compilar | testes | bancadas) ;;
    *) echo "raiz-debian: conjunto desconhecido: $conjunto (compilar, testes ou bancadas)" >&2; return 2 ;;
  esac
  local raizes=${SUPORTE_RAIZES:-/var/cache/suporte-vantor/raizes}
  pasta=$raizes/$nome-$conjunto
  mkdir -p "$raizes"
  exec 9>"$raizes/.trava-$nome-$conjunto"
  flock 9
  lista=$( {
    dependencias_compilacao
    printf '%s\n' ccache lintian desktop-file-utils appstream file
    [ "$conjunto" = compilar ] || dependencias_testes
    [ "$conjunto" != bancadas ] || dependencias_bancadas
  } | LC_ALL=C sort -u)
  if [ -f "$pasta/.lista" ] && [ "$(cat "$pasta/.lista")" = "$lista" ] &&
    [ -n "$(find "$pasta/.lista" -mtime -7 2>/dev/null)" ]; then
    echo "$pasta"
    return 0
  fi
  echo "raiz-debian: fazendo a raiz do Debian $versao ($nome, $conjunto) em $pasta" >&2
  rm -rf "$pasta" "$pasta.nova"
  local opcoes_apt=()
  while IFS= read -r linha; do
    opcoes_apt+=(--aptopt="$linha")
  done < <(apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' || true)
  mapfile -t linhas < <(fontes "$nome")
  variante=buildd
  if ! mmdebstrap --variant="$variante" --mode=root --dpkgopt=force-unsafe-io \
    --aptopt='Acquire::Retries "3"' "${opcoes_apt[@]}" \
    --include="$(echo "$lista" | paste -sd, -)" "$nome" "$pasta.nova" "${linhas[@]}" \
    >"$raizes/$nome-$conjunto.log" 2>&1; then
    tail -n 30 "$raizes/$nome-$conjunto.log" >&2
    rm -rf "$pasta.nova"
    echo "raiz-debian: mmdebstrap falhou (acima; registro em $raizes/$nome-$conjunto.log)" >&2
    return 1
  fi
  printf '%s\n' "$lista" >"$pasta.nova/.lista"
  mv "$pasta.nova" "$pasta"
  echo "$pasta"
}

executar() {
  local base=$1 camada=$2
  shift 2
  local montagens=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case "$1" in
      --montar) montagens+=("$2"); shift 2 ;;
      *) echo "raiz-debian: opção desconhecida: $1" >&2; return 2 ;;
    esac
  done
  [ "${1:-}" = -- ] || { echo "raiz-debian: falta -- antes do comando" >&2; return 2; }
  shift
  [ -d "$base/usr" ] || { echo "raiz-debian: $base não é uma raiz" >&2; return 2; }
  mkdir -p "$camada/superior" "$camada/trabalho" "$camada/raiz"
  unshare --mount --pid --fork --kill-child /bin/bash -c '
    set -e
    base=$1 camada=$2 montagens=$3; shift 3
    r=$camada/raiz
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$camada/superior,workdir=$camada/trabalho" "$r"
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    mount --rbind /sys "$r/sys"
    mount -t tmpfs tmpfs "$r/tmp"
    mount -t tmpfs tmpfs "$r/run"
    cp /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
    while IFS= read -r m; do
      [ -n "$m" ] || continue
      mkdir -p "$r${m#*:}"
      mount --bind "${m%%:*}" "$r${m#*:}"
    done <<<"$montagens"
    exec chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root \
      DEBIAN_FRONTEND=noninteractive "$@"
  ' raiz-debian "$base" "$camada" "$(printf '%s\n' "${montagens[@]}")" "$@"
}

case "${1:-}" in
  fontes) shift; [ $# -eq 1 ] || { echo "uso: raiz-debian.sh fontes 12|13" >&2; exit 2; }; fontes "$(codinome "$1")" ;;
  preparar) shift; [ $# -eq 2 ] || { echo "uso: raiz-debian.sh preparar 12|13 compilar|testes|bancadas" >&2; exit 2; }; preparar "$@" ;;
  executar) shift; [ $# -ge 3 ] || { echo "uso: raiz-debian.sh executar RAIZ CAMADA [--montar O:D]... -- COMANDO" >&2; exit 2; }; executar "$@" ;;
  *) echo "uso: bash scripts/raiz-debian.sh preparar|executar ..." >&2; exit 2 ;;
esac
