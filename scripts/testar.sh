#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (GUI tests under Xvfb).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

bash scripts/instalar-dependencias.sh

# No #include may run against the folders' order (the layers of the code).
bash scripts/verificar-camadas.sh

# On CI the program is also built as users build it (no sanitizers) with every
# warning an error, in a folder of its own: the executable only.
compilar_sem_avisos() {
  local pasta=${SUPORTE_PASTA_SEM_AVISOS:-$raiz/build-avisos}
  cmake -S . -B "$pasta" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPORTE_TESTES=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build "$pasta" -j "$(nproc)" --target SuporteVantor
}
[ "${CI:-}" = true ] && compilar_sem_avisos
# The headless GNOME and KDE Plasma Wayland desktops (scripts/wayland-testes.sh,
# scripts/kde-testes.sh) start now, in the background, so the build and the
# other services hide their start-up; the tests that use them wait for them
# (testes/comum/wayland/BancadaWayland.h).
ambiente=$(mktemp -d)
pids=()
# The MariaDB server is not a child of this shell (its script started it), so
# `wait` does not cover it: its folder is removed only once every process has
# gone, or it may still be writing there while the folder is removed. A
# cleanup that fails is reported and never turns the run's result.
encerrar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for p in "${pids[@]}"; do
    for _ in $(seq 1 300); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
  done
  rm -rf "$ambiente" || echo "aviso: $ambiente não foi removido por inteiro" >&2
}
trap encerrar EXIT
# XWayland (and Xvfb) put their sockets in /tmp/.X11-unix, which must be
# world-writable and sticky; a machine may have made it otherwise.
if [ "$(id -u)" -eq 0 ]; then mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; fi
bancada_wayland=$ambiente/wayland
bash scripts/wayland-testes.sh "$bancada_wayland" >"$ambiente/wayland.log" 2>&1 &
pids+=($!)
bancada_kde=$ambiente/kde
bash scripts/kde-testes.sh "$bancada_kde" >"$ambiente/kde.log" 2>&1 &
pids+=($!)

compilacao=${SUPORTE_PASTA_TESTES:-$raiz/build-testes}
# SUPORTE_SEM_COMPILAR: use the build as it is (scripts/sob-carga.sh).
if [ -z "${SUPORTE_SEM_COMPILAR:-}" ]; then
# The whole-program test's executable is built against the local support
# server on a fixed loopback port: the port of the last build while it is
# free, else a free one (several test runs may share this machine).
porta=$(grep -s '^SUPORTE_PORTA_PROGRAMA_TESTE:' "$compilacao/CMakeCache.txt" | cut -d= -f2 || true)
porta=$(/usr/bin/python3 - "$porta" <<'FIM'
import socket, sys

def livre(porta):
    soquete = socket.socket()
    try:
        soquete.bind(("127.0.0.1", porta))
        return True
    except OSError:
        return False
    finally:
        soquete.close()

porta = int(sys.argv[1]) if sys.argv[1].isdigit() else 0
if porta == 0 or not livre(porta):
    soquete = socket.socket()
    soquete.bind(("127.0.0.1", 0))
    porta = soquete.getsockname()[1]
    soquete.close()
print(porta)
FIM
)
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUPORTE_SANITIZADORES=ON -DSUPORTE_TESTES=ON -DSUPORTE_PORTA_PROGRAMA_TESTE="$porta"
cmake --build "$compilacao" -j "$(nproc)"
fi

# Test environment: everything started here is stopped on exit.

# Private X servers for the window tests, one per processor so that they run
# side by side, each with a notification-area host (the main window's icon
# tests). Each display is one CTest resource "telas" (id: its number) of 4
# slots (SUPORTE_VAGAS_TELA in cmake/Suporte.cmake), written to the resource
# spec given to ctest. The first one is DISPLAY for every other test.
iniciar_telas() {
  local quantas=$1 vagas=4 n
  local -a candidatos=() numeros=() xvfbs=()
  for n in $(seq 90 200); do
    [ "${#candidatos[@]}" -lt "$quantas" ] || break
    [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] || continue
    Xvfb ":$n" -noreset -screen 0 1280x800x24 -nolisten tcp >"$ambiente/xvfb-$n.log" 2>&1 &
    pids+=($!)
    candidatos+=("$n")
    xvfbs+=($!)
  done
  # A server whose number another run took meanwhile ends: it is left out.
  local i
  for i in "${!candidatos[@]}"; do
    n=${candidatos[$i]}
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] || ! kill -0 "${xvfbs[$i]}" 2>/dev/null && break
      sleep 0.1
    done
    kill -0 "${xvfbs[$i]}" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] && numeros+=("$n")
  done
  [ "${#numeros[@]}" -gt 0 ] || { echo "nenhum Xvfb iniciou" >&2; return 1; }
  for n in "${numeros[@]}"; do
    DISPLAY=":$n" trayer --edge bottom --align right --widthtype request --height 24 \
      >"$ambiente/trayer-$n.log" 2>&1 &
    pids+=($!)
  done
  for n in "${numeros[@]}"; do
    for _ in $(seq 1 100); do
      xwininfo -display ":$n" -root -children 2>/dev/null | grep -q '"panel"' && break
      sleep 0.1
    done
  done
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"telas": ['
    local separador=""
    for n in "${numeros[@]}"; do
      printf '%s{"id": "%s", "slots": %s}' "$separador" "$n" "$vagas"
      separador=", "
    done
    printf ']}]}\n'
  } >"$ambiente/telas.json"
  export DISPLAY=":${numeros[0]}"
}
iniciar_telas "$(nproc)"

# TLS for the local support server (testes/comum/ServidorTeste.h): a test CA
# in the system store and a certificate for localhost signed by it.
export SUPORTE_TESTES_TLS
SUPORTE_TESTES_TLS=$(bash scripts/ca-testes.sh)
# Loopback never goes through a proxy the machine may have configured.
for variavel in NO_PROXY no_proxy; do
  export "$variavel=${!variavel:+${!variavel},}localhost,127.0.0.1,::1"
done

# A private MariaDB server for the backup tests (its own data folder, socket
# and free port on 127.0.0.1).
read -r pid_mariadb porta_mariadb < <(bash scripts/mariadb-testes.sh "$ambiente/mariadb")
[ -n "${pid_mariadb:-}" ] || exit 1
pids+=("$pid_mariadb")
export SUPORTE_MARIADB_PORTA="$porta_mariadb"
export SUPORTE_MARIADB_ADMIN="$ambiente/mariadb/admin.cnf"

# A TURN server on loopback for the relay test of the WebRTC connection
# (testes/midia/rtc), on a free port, with the credentials the test uses.
porta_turn=$(/usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$ambiente/turn"
turnserver -n --listening-ip=127.0.0.1 --relay-ip=127.0.0.1 --listening-port="$porta_turn" \
  --lt-cred-mech --user='suporte:s3nha/c@m%+=' --realm=suporte --no-tls --no-dtls --no-cli \
  --no-tcp-relay --allow-loopback-peers --simple-log --log-file="$ambiente/turn/turn.log" \
  --pidfile="$ambiente/turn/turn.pid" --userdb="$ambiente/turn/turndb" >"$ambiente/turn/saida.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
  ss -lun 2>/dev/null | grep -q "127.0.0.1:$porta_turn " && break
  sleep 0.1
done
export SUPORTE_TESTES_TURN="$porta_turn"

# No test reaches the machine's own sound server or starts one: the sound
# tests start their own (PULSE_SERVER per process), every other process
# finds none.
printf 'autospawn = no\n' >"$ambiente/pulse-cliente.conf"
export PULSE_CLIENTCONFIG="$ambiente/pulse-cliente.conf"
export PULSE_SERVER="unix:$ambiente/sem-servidor-de-som"

# GTK's theme parser calls strspn over the rest of its stylesheet again and
# again; with strict string checks the sanitizer measures that whole rest
# each time, which took half of a window's start (tens of seconds on a busy
# machine). Our code calls no strspn/strcspn/strpbrk, so their wrappers go.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_strspn=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SUPORTE_AMBIENTE_TESTES="$ambiente"
# One GStreamer plugin registry for every test process: the tests give the
# program under test a cache folder of its own (XDG_CACHE_HOME), where the
# library would otherwise scan every plugin again at each start (over ten
# seconds of a loaded machine, before the program's window shows).
export GST_REGISTRY=${GST_REGISTRY:-${XDG_CACHE_HOME:-$HOME/.cache}/gstreamer-1.0/registry.$(uname -m).bin}

# The Wayland desktop: its bus, display and runtime folder are known at once;
# XWayland's X display once the shell has named it (seconds after its start).
export SUPORTE_WAYLAND_DBUS="unix:path=$bancada_wayland/run/bus"
export SUPORTE_WAYLAND_DISPLAY=wayland-suporte
export SUPORTE_WAYLAND_RUNTIME="$bancada_wayland/run"
for _ in $(seq 1 900); do
  [ -s "$bancada_wayland/run/x11" ] && break
  grep -q '^ausente' "$bancada_wayland/estado" 2>/dev/null && break
  sleep 0.1
done
if [ -s "$bancada_wayland/run/x11" ]; then
  export SUPORTE_WAYLAND_X11
  SUPORTE_WAYLAND_X11=$(cat "$bancada_wayland/run/x11")
else
  export SUPORTE_WAYLAND_AUSENTE
  SUPORTE_WAYLAND_AUSENTE=$(sed 's/^ausente: //' "$bancada_wayland/estado" 2>/dev/null || true)
  SUPORTE_WAYLAND_AUSENTE=${SUPORTE_WAYLAND_AUSENTE:-o XWayland da bancada não apareceu em 90 s}
  echo "aviso: bancada Wayland ausente: $SUPORTE_WAYLAND_AUSENTE" >&2
fi

# The KDE desktop: the same, found by the tests through its state file.
export SUPORTE_KDE_DBUS="unix:path=$bancada_kde/run/bus"
export SUPORTE_KDE_DISPLAY=wayland-suporte
export SUPORTE_KDE_RUNTIME="$bancada_kde/run"

# SUPORTE_FILTRO_TESTES: a regular expression of test names to run alone
# (the function-name listing is then skipped).
filtro=()
[ -n "${SUPORTE_FILTRO_TESTES:-}" ] && filtro=(-R "$SUPORTE_FILTRO_TESTES")
resultado=0
# The window tests' displays, for ctest here and for scripts/sob-carga.sh.
export SUPORTE_TELAS_JSON="$ambiente/telas.json"
if [ -n "${SUPORTE_COMANDO_TESTES:-}" ]; then
  # A command run in this environment in place of ctest (scripts/sob-carga.sh).
  SUPORTE_PASTA_TESTES="$compilacao" bash -c "$SUPORTE_COMANDO_TESTES" || resultado=$?
else
  ctest --test-dir "$compilacao" --output-on-failure -j "$(nproc)" --timeout 300 \
    --resource-spec-file "$SUPORTE_TELAS_JSON" "${filtro[@]}" || resultado=$?
fi

# On CI the Debian package is built and checked too (lintian, its contents,
# the desktop entry and the AppStream metadata; scripts/empacotar.sh), once
# the tests have had the machine.
if [ "${CI:-}" = true ] && [ -z "${SUPORTE_FILTRO_TESTES:-}${SUPORTE_COMANDO_TESTES:-}" ]; then
  echo "== pacote Debian (scripts/empacotar.sh --rapido) =="
  bash scripts/empacotar.sh --rapido || resultado=1
fi

# Function names by result kind (.clang-tidy): listed as warnings, never a failure.
if [ -z "${SUPORTE_FILTRO_TESTES:-}${SUPORTE_COMANDO_TESTES:-}${SUPORTE_SEM_LISTA_NOMES:-}" ] &&
  command -v run-clang-tidy >/dev/null 2>&1; then
  echo "== nomes de funções fora do padrão xl/xa/xn/xo/x (clang-tidy; só aviso) =="
  timeout 300 run-clang-tidy -p "$compilacao" -quiet -j "$(nproc)" \
    "$raiz/(app|backup|base|chat|contratante|recursos|servidor|tela|voz)/" 2>/dev/null |
    grep -E "warning: invalid case style" | sort -u || true
fi
exit "$resultado"
