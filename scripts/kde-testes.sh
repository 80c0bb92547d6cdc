#!/usr/bin/env bash
# A headless KDE Plasma Wayland desktop (KWin 5.27 on Debian 12, 6.3 on
# Debian 13) for the tests, in folder $1 (made here), beside the GNOME one of
# scripts/wayland-testes.sh and laid out like it: a private session and system
# bus, PipeWire with WirePlumber, kwin_wayland with one 1920x1080 virtual
# output and XWayland, kded5 or kded6 (the tray's StatusNotifierWatcher) and
# the desktop portal with its KDE backend;
# a Brazilian keyboard without key repeat. Runs until it gets SIGTERM, then
# stops everything it started.
#
# Known before it starts (scripts/testar.sh exports them at once):
#   session bus  unix:path=$1/run/bus
#   runtime      $1/run          (XDG_RUNTIME_DIR)
#   wayland      wayland-suporte
# Written while it starts:
#   $1/run/x11         XWayland's X display (":N"), as KWin gives it to its clients
#   $1/run/xauthority  XWayland's authority file as KWin gives it (KWin 5.27 gives
#                      none: the user's local clients get in by "SI:localuser")
#   $1/estado          "pronto" once KWin, the tray's watcher and the portal
#                      answer, or "ausente: <reason>" when it cannot start
# Logs are in $1/logs. SUPORTE_DEBIAN_BANCADA: see scripts/bancada-comum.sh.
set -u
pasta=$1
nome_bancada=KDE
# shellcheck source=scripts/bancada-comum.sh
source "$(dirname "$0")/bancada-comum.sh"

# Waits (at most $1 tenths of a second) until the command after it succeeds.
esperar() {
  local n=$1
  shift
  for _ in $(seq 1 "$n"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
iniciar() { # name command...: started in the background, pid kept
  local nome=$1
  shift
  "$@" >"$logs/$nome.log" 2>&1 &
  pids+=($!)
}

for programa in dbus-daemon kwin_wayland Xwayland pipewire wireplumber gdbus; do
  command -v "$programa" >/dev/null 2>&1 || ausente "$programa não está instalado"
done
# Plasma 6 (Debian 13) has kded6, Plasma 5 (Debian 12) kded5.
kded=kded6
command -v kded6 >/dev/null 2>&1 || kded=kded5
command -v "$kded" >/dev/null 2>&1 || ausente "kded6 (ou kded5) não está instalado"
[ -x /usr/libexec/xdg-desktop-portal ] || ausente "xdg-desktop-portal não está instalado"
[ -x /usr/libexec/xdg-desktop-portal-kde ] || [ -x /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde ] ||
  ausente "xdg-desktop-portal-kde não está instalado"

export XDG_RUNTIME_DIR=$run HOME=$pasta/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=KDE
export KDE_FULL_SESSION=true KDE_SESSION_VERSION=${kded#kded} DESKTOP_SESSION=plasmawayland
# Plasma 6's menu, as its session names it: through it KWin finds the
# portal's desktop file, whose Wayland interfaces (the screen cast among
# them) it grants only to the programs such a file names.
[ ! -f /etc/xdg/menus/plasma-applications.menu ] || export XDG_MENU_PREFIX=plasma-
export WAYLAND_DISPLAY=wayland-suporte QT_QPA_PLATFORM=wayland
unset DISPLAY XAUTHORITY PULSE_SERVER PULSE_CLIENTCONFIG SESSION_MANAGER GDK_BACKEND
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=C
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 GTK_A11Y=atspi NO_AT_BRIDGE=0
# Software rendering (no GPU on the test machines).
export LIBGL_ALWAYS_SOFTWARE=1 KWIN_COMPOSE=O2

# A Brazilian keyboard, as the customers have (accented text goes through
# its dead keys), and no key repeat: a key the program presses and releases
# through the portal must type once however late the release comes.
cat >"$XDG_CONFIG_HOME/kxkbrc" <<'FIM'
[Layout]
LayoutList=br
Use=true
FIM
cat >"$XDG_CONFIG_HOME/kcminputrc" <<'FIM'
[Keyboard]
KeyRepeat=nothing
FIM
cat >"$XDG_CONFIG_HOME/kscreenlockerrc" <<'FIM'
[Daemon]
Autolock=false
LockOnResume=false
FIM

# A private system bus (nothing reaches the machine's own) and the session bus.
iniciar sistema dbus-daemon --session --nofork --address="unix:path=$run/sistema"
iniciar bus dbus-daemon --session --nofork --address="unix:path=$run/bus"
esperar 300 test -S "$run/bus" && esperar 300 test -S "$run/sistema" || ausente "os barramentos não iniciaram"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$run/sistema
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus

iniciar pipewire pipewire
esperar 100 test -S "$run/pipewire-0" || ausente "o PipeWire não iniciou (veja $logs/pipewire.log)"
iniciar wireplumber wireplumber

# The program KWin starts gets XWayland's DISPLAY and XAUTHORITY: it writes
# them down and stays.
cat >"$run/sessao.sh" <<'FIM'
#!/bin/sh
printf '%s\n' "$XAUTHORITY" >"$XDG_RUNTIME_DIR/xauthority.tmp" && mv "$XDG_RUNTIME_DIR/xauthority.tmp" "$XDG_RUNTIME_DIR/xauthority"
printf '%s\n' "$DISPLAY" >"$XDG_RUNTIME_DIR/x11.tmp" && mv "$XDG_RUNTIME_DIR/x11.tmp" "$XDG_RUNTIME_DIR/x11"
exec sleep infinity
FIM
chmod +x "$run/sessao.sh"
# Debian gives kwin_wayland the file capability cap_sys_resource; where the
# process's bounding set lacks it (containers), exec fails with EPERM: a copy
# without the capability runs instead (KWin then keeps the default limits).
kwin=$(command -v kwin_wayland)
if ! "$kwin" --version >"$logs/kwin-versao.log" 2>&1; then
  mkdir -p "$pasta/bin" && cp "$kwin" "$pasta/bin/kwin_wayland" && kwin=$pasta/bin/kwin_wayland
  "$kwin" --version >"$logs/kwin-versao.log" 2>&1 || ausente "kwin_wayland não executa (veja $logs/kwin-versao.log)"
fi
# KWin's virtual output (OpenGL through llvmpipe). It gives a screen cast no
# picture: KWin 5.27 records a frame when an output signals a presented
# change, which its virtual output never does.
iniciar kwin "$kwin" --virtual --output-count 1 --width 1920 --height 1080 --xwayland \
  --socket "$WAYLAND_DISPLAY" --no-lockscreen --no-global-shortcuts "$run/sessao.sh"
pid_kwin=${pids[-1]}
for _ in $(seq 1 900); do
  [ -s "$run/x11" ] && break
  kill -0 "$pid_kwin" 2>/dev/null || ausente "kwin_wayland terminou ao iniciar (veja $logs/kwin.log)"
  sleep 0.1
done
[ -s "$run/x11" ] || ausente "o KWin não abriu o XWayland em 90 s"
esperar_xwayland "$(cat "$run/x11")" 900 "$pid_kwin" ||
  ausente "o XWayland do KWin ($(cat "$run/x11")) não aceitou conexão em 90 s (veja $logs/kwin.log)"
[ -S "$run/$WAYLAND_DISPLAY" ] || ausente "o KWin não abriu $WAYLAND_DISPLAY"
# What KWin gave its clients, for what the bus starts (the portal's backend).
dbus-update-activation-environment DISPLAY="$(cat "$run/x11")" XAUTHORITY="$(cat "$run/xauthority")" \
  >"$logs/ambiente.log" 2>&1

# The tray's watcher (a kded module in Plasma).
iniciar "$kded" "$kded"
esperar 600 gdbus introspect --session --dest org.kde.StatusNotifierWatcher \
  --object-path /StatusNotifierWatcher ||
  esperar 50 gdbus call --session --dest "org.kde.$kded" --object-path /kded \
    --method "org.kde.$kded.loadModule" statusnotifierwatcher
esperar 300 gdbus introspect --session --dest org.kde.StatusNotifierWatcher \
  --object-path /StatusNotifierWatcher ||
  ausente "org.kde.StatusNotifierWatcher não apareceu (veja $logs/$kded.log)"

# The portal answers (started by the bus on first use).
esperar 600 gdbus call --session --dest org.freedesktop.portal.Desktop \
  --object-path /org/freedesktop/portal/desktop \
  --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.RemoteDesktop version ||
  ausente "o portal não respondeu em 60 s"
# What the tests read of this KWin: its version ("6.3.6") and how it
# composites ("qpainter" without a GPU): KWin 6 casts no screen without
# OpenGL compositing.
sed -n 's/^kwin //p' "$logs/kwin-versao.log" | head -1 >"$run/kwin-versao"
gdbus call --session --dest org.kde.KWin --object-path /Compositor \
  --method org.freedesktop.DBus.Properties.Get org.kde.kwin.Compositing compositingType 2>/dev/null |
  sed -n "s/^(<'\([a-z0-9]*\)'>,)$/\1/p" >"$run/kwin-composicao"
estado pronto
echo "bancada KDE pronta: DISPLAY=$(cat "$run/x11") em $SECONDS s"
while :; do
  kill -0 "$pid_kwin" 2>/dev/null || estado "ausente: kwin_wayland terminou (veja $logs/kwin.log)"
  sleep 1 &
  wait $!
done
