#!/usr/bin/env bash
# A headless GNOME Wayland desktop for the tests, in folder $1 (made here):
# a private session and system bus, PipeWire with WirePlumber, gnome-shell
# with one 1920x1080 virtual monitor, or the ones SUPORTE_MONITORES_BANCADA
# names ("1920x1080 1280x1024": side by side, the first the primary), with
# the tray extension on and XWayland on, and
# a helper keeping virtual input devices alive. Runs until it gets SIGTERM,
# then stops everything it started.
#
# Known before it starts (scripts/testar.sh exports them at once):
#   session bus  unix:path=$1/run/bus
#   runtime      $1/run          (XDG_RUNTIME_DIR)
#   wayland      wayland-suporte
# Written while it starts:
#   $1/run/x11     XWayland's X display (":N") as soon as the shell names it
#   $1/estado      "pronto" once the desktop and its portal answer, or
#                  "ausente: <reason>" when it cannot start
# Logs are in $1/logs. SUPORTE_DEBIAN_BANCADA: see scripts/bancada-comum.sh.
set -u
pasta=$1
raiz=$(cd "$(dirname "$0")/.." && pwd)
nome_bancada=Wayland
# shellcheck source=scripts/bancada-comum.sh
source "$raiz/scripts/bancada-comum.sh"

for programa in dbus-daemon gnome-shell Xwayland pipewire wireplumber gsettings; do
  command -v "$programa" >/dev/null 2>&1 || ausente "$programa não está instalado"
done
[ -x /usr/libexec/xdg-desktop-portal ] || ausente "xdg-desktop-portal não está instalado"

export XDG_RUNTIME_DIR=$run HOME=$pasta/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
export WAYLAND_DISPLAY=wayland-suporte
unset DISPLAY XAUTHORITY PULSE_SERVER PULSE_CLIENTCONFIG SESSION_MANAGER
# The dialogs answered through accessibility carry English labels.
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=C
export GTK_A11Y=atspi NO_AT_BRIDGE=0

# gnome-shell talks to logind on the system bus when /run/systemd/seats
# exists: it gets a private one. It makes its lock screen only where that
# folder exists: a root's own /run (Debian 13's desktop, run in one) gets it.
[ -d /run/systemd/seats ] || mkdir -p /run/systemd/seats
dbus-daemon --session --nofork --address="unix:path=$run/sistema" >"$logs/sistema.log" 2>&1 &
pids+=($!)
dbus-daemon --session --nofork --address="unix:path=$run/bus" >"$logs/bus.log" 2>&1 &
pids+=($!)
# (Both waited for: on a loaded machine either may take seconds.)
for _ in $(seq 1 300); do
  [ -S "$run/bus" ] && [ -S "$run/sistema" ] && break
  sleep 0.1
done
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$run/sistema
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus
[ -S "$run/bus" ] || ausente "o barramento de sessão não iniciou"
[ -S "$run/sistema" ] || ausente "o barramento de sistema privado não iniciou"

# The display manager GNOME Shell asks for before it makes its lock screen.
/usr/bin/python3 "$raiz/testes/comum/wayland/gdm_falso.py" >"$logs/gdm.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q pronto "$logs/gdm.log" 2>/dev/null && break
  sleep 0.1
done
grep -q pronto "$logs/gdm.log" 2>/dev/null || ausente "o gestor de telas falso falhou (veja $logs/gdm.log)"

pipewire >"$logs/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -S "$run/pipewire-0" ] && break
  sleep 0.1
done
[ -S "$run/pipewire-0" ] || ausente "o PipeWire não iniciou (veja $logs/pipewire.log)"
wireplumber >"$logs/wireplumber.log" 2>&1 &
pids+=($!)
gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']" \
  >"$logs/gsettings.log" 2>&1
gsettings set org.gnome.desktop.interface toolkit-accessibility true >>"$logs/gsettings.log" 2>&1
# A Brazilian keyboard, as the customers have (accented text goes through
# its dead keys).
gsettings set org.gnome.desktop.input-sources sources "[('xkb', 'br')]" >>"$logs/gsettings.log" 2>&1
# No key repeat: a key the program presses and releases through the portal
# must type once however late the release comes on a loaded machine (the
# attendant's own machine repeats a held key).
gsettings set org.gnome.desktop.peripherals.keyboard repeat false >>"$logs/gsettings.log" 2>&1
monitores=()
for m in ${SUPORTE_MONITORES_BANCADA:-1920x1080}; do monitores+=(--virtual-monitor "$m"); done
gnome-shell --headless --wayland --wayland-display="$WAYLAND_DISPLAY" \
  "${monitores[@]}" >"$logs/shell.log" 2>&1 &
pid_shell=$!
pids+=($!)

# XWayland's display as soon as the shell names it.
x11=""
for _ in $(seq 1 600); do
  x11=$(grep -o 'public X11 display :[0-9]*' "$logs/shell.log" 2>/dev/null | grep -o ':[0-9]*' | head -1)
  [ -n "$x11" ] && break
  kill -0 "$pid_shell" 2>/dev/null || ausente "gnome-shell terminou ao iniciar (veja $logs/shell.log)"
  sleep 0.1
done
[ -n "$x11" ] || ausente "gnome-shell não abriu o XWayland em 60 s"
esperar_xwayland "$x11" 600 "$pid_shell" ||
  ausente "o XWayland do gnome-shell ($x11) não aceitou conexão em 60 s (veja $logs/shell.log)"
printf '%s\n' "$x11" >"$run/x11.tmp" && mv "$run/x11.tmp" "$run/x11"

pronto=""
for _ in $(seq 1 600); do
  if [ -S "$run/$WAYLAND_DISPLAY" ] &&
    gdbus introspect --session --dest org.gnome.Mutter.RemoteDesktop \
      --object-path /org/gnome/Mutter/RemoteDesktop >/dev/null 2>&1; then
    pronto=1
    break
  fi
  kill -0 "$pid_shell" 2>/dev/null || ausente "gnome-shell terminou ao iniciar (veja $logs/shell.log)"
  sleep 0.1
done
[ -n "$pronto" ] || ausente "gnome-shell não ficou pronto em 60 s"

# The shell's start ends with its start-up animation, which opens the
# overview; before that line the overview may still be closed (GNOME 48), and
# leaving it then would leave nothing.
iniciado=""
for _ in $(seq 1 600); do
  grep -q 'GNOME Shell started at' "$logs/shell.log" 2>/dev/null && { iniciado=1; break; }
  kill -0 "$pid_shell" 2>/dev/null || ausente "gnome-shell terminou ao iniciar (veja $logs/shell.log)"
  sleep 0.1
done
[ -n "$iniciado" ] || ausente "gnome-shell não terminou de iniciar em 60 s"

# Virtual keyboard and pointer kept alive (a seat without devices loses the
# first keys); it also leaves the overview the shell starts in.
/usr/bin/python3 "$raiz/testes/comum/wayland/manter_dispositivos.py" >"$logs/dispositivos.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 300); do
  grep -q mantendo "$logs/dispositivos.log" 2>/dev/null && break
  kill -0 "${pids[-1]}" 2>/dev/null || ausente "o ajudante de dispositivos falhou (veja $logs/dispositivos.log)"
  sleep 0.1
done
grep -q 'não fechou' "$logs/dispositivos.log" 2>/dev/null &&
  ausente "a visão geral do GNOME Shell não fechou (veja $logs/dispositivos.log)"

# The portal answers (started by the bus on first use).
pronto=""
for _ in $(seq 1 300); do
  if gdbus call --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.RemoteDesktop version \
    >"$logs/portal-versao.log" 2>&1; then
    pronto=1
    break
  fi
  sleep 0.2
done
[ -n "$pronto" ] || ausente "o portal não respondeu em 60 s"
estado pronto
while :; do
  kill -0 "$pid_shell" 2>/dev/null || estado "ausente: gnome-shell terminou (veja $logs/shell.log)"
  sleep 1 &
  wait $!
done
