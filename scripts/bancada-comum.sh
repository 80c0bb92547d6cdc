# What the test desktops (scripts/wayland-testes.sh, scripts/kde-testes.sh)
# share, sourced with $pasta (their folder) and $nome_bancada set: the
# folder made anew (run/, logs/, home/), the state file, and on SIGTERM the
# stop of everything started (the pids in $pids, newest first).
#
# SUPORTE_DEBIAN_BANCADA=13 on a machine of another Debian release (12):
# the same script runs the desktop of that release in a root of it
# (scripts/raiz-debian.sh, set "bancadas", made beforehand: making it takes
# minutes), with the project's tree and the folder bound at their own paths,
# so the folder is laid out and written as here. SIGTERM here stops it there.
# Its clients must run in the root's process namespace ($1/raiz-pid).
#
# Every process the desktop starts ends with it, whatever starts it: KWin's
# session program and what the buses start leave their parent at once, so the
# script makes itself their adopter (a child subreaper, set by a python3 that
# then runs the script again in the same process: the setting survives exec)
# and its stop ends every process left below it (encerrar).
if [ "${SUPORTE_BANCADA_ADOTANTE:-}" != "$$" ]; then
  SUPORTE_BANCADA_ADOTANTE=$$ exec /usr/bin/python3 -c '
import ctypes, os, sys
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("prctl(PR_SET_CHILD_SUBREAPER): " + os.strerror(ctypes.get_errno()))
os.execv("/bin/bash", ["bash"] + sys.argv[1:])' "$0" "$@"
fi
unset SUPORTE_BANCADA_ADOTANTE
mkdir -p "$pasta"
pasta=$(cd "$pasta" && pwd)
versao_debian=$(cut -d. -f1 /etc/debian_version 2>/dev/null || true)
if [ -n "${SUPORTE_DEBIAN_BANCADA:-}" ] && [ "$SUPORTE_DEBIAN_BANCADA" != "$versao_debian" ]; then
  projeto=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
  camada=$pasta.raiz
  find "$pasta" -mindepth 1 -delete
  rm -rf "$camada"
  mkdir -p "$pasta/logs"
  ausente_raiz() {
    printf '%s\n' "ausente: $1" >"$pasta/estado"
    echo "bancada $nome_bancada ausente: $1" >&2
    while :; do sleep 1; done
  }
  base=$(bash "$projeto/scripts/raiz-debian.sh" preparar "$SUPORTE_DEBIAN_BANCADA" bancadas \
    2>"$pasta/logs/raiz.log") || ausente_raiz "a raiz do Debian $SUPORTE_DEBIAN_BANCADA falhou (veja $pasta/logs/raiz.log)"
  bash "$projeto/scripts/raiz-debian.sh" executar "$base" "$camada" \
    --montar "$projeto:$projeto" --montar "$pasta:$pasta" -- \
    env SUPORTE_BANCADA_NA_RAIZ=1 SUPORTE_MONITORES_BANCADA="${SUPORTE_MONITORES_BANCADA:-}" \
    /bin/bash "$script" "$pasta" >>"$pasta/logs/raiz.log" 2>&1 &
  pid_raiz=$!
  # The desktop's script is the first process of the root's own process
  # namespace: the grandchild of raiz-debian.sh (through unshare).
  neto() {
    local f g
    for f in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
      for g in $(cat /proc/"$f"/task/*/children 2>/dev/null); do echo "$g"; done
    done
  }
  parar_raiz() {
    local p
    p=$(neto "$pid_raiz" | head -1)
    [ -z "$p" ] || kill "$p" 2>/dev/null || true
    for _ in $(seq 1 300); do
      kill -0 "$pid_raiz" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid_raiz" 2>/dev/null || true
    rm -rf "$camada"
    exit 0
  }
  trap parar_raiz TERM INT HUP
  # The portal refuses a caller whose process it cannot see: a client of
  # this desktop runs in the root's namespaces, entered through the pid
  # written here (nsenter -t PID -m -p -r -w).
  for _ in $(seq 1 300); do
    p=$(neto "$pid_raiz" | head -1)
    [ -z "$p" ] || { printf '%s\n' "$p" >"$pasta/raiz-pid"; break; }
    sleep 0.1
  done
  while kill -0 "$pid_raiz" 2>/dev/null; do
    sleep 1 &
    wait $!
  done
  printf '%s\n' "ausente: a raiz do Debian $SUPORTE_DEBIAN_BANCADA terminou (veja $pasta/logs/raiz.log)" >"$pasta/estado"
  while :; do
    sleep 1 &
    wait $!
  done
fi
run=$pasta/run
logs=$pasta/logs
# (In a root, the folder is a mount point made empty by the caller.)
[ -n "${SUPORTE_BANCADA_NA_RAIZ:-}" ] || rm -rf "$pasta"
mkdir -p "$run" "$logs" "$pasta/home"
chmod 700 "$run"
# XWayland's socket folder (a root's /tmp starts empty; mutter 48 stops
# without it).
[ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix
pids=()

estado() { printf '%s\n' "$1" >"$pasta/estado.tmp" && mv "$pasta/estado.tmp" "$pasta/estado"; }
# Every process below this one, in $descendentes, read from /proc by the
# shell itself (a subshell would be one of them).
descendentes=()
listar_descendentes() {
  descendentes=()
  local fila=("$$") p f arquivo filhos
  while [ ${#fila[@]} -gt 0 ]; do
    p=${fila[0]}
    fila=("${fila[@]:1}")
    for arquivo in /proc/"$p"/task/*/children; do
      filhos=()
      read -r -a filhos <"$arquivo" 2>/dev/null || true
      for f in "${filhos[@]}"; do
        descendentes+=("$f")
        fila+=("$f")
      done
    done
  done
}
encerrar() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    for _ in $(seq 1 50); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$p" 2>/dev/null || true
  done
  # Then what they started that is still here (adopted, see above): SIGTERM,
  # and after 5 s SIGKILL, until none is left.
  local vez
  for vez in $(seq 1 100); do
    listar_descendentes
    [ ${#descendentes[@]} -gt 0 ] || break
    if [ "$vez" -le 50 ]; then
      kill "${descendentes[@]}" 2>/dev/null || true
    else
      kill -9 "${descendentes[@]}" 2>/dev/null || true
    fi
    sleep 0.1
  done
  exit 0
}
trap encerrar TERM INT HUP
ausente() {
  estado "ausente: $1"
  echo "bancada $nome_bancada ausente: $1" >&2
  # Stays until stopped, so that the caller's stop finds it.
  while :; do sleep 1; done
}
# Waits (at most $2 tenths of a second) until XWayland's display $1 (":N")
# accepts a connection on its socket file, the way the tests reach it (a
# desktop names its display before the server listens: on a busy machine the
# tests found nobody there), while the process $3 (the compositor) lives.
esperar_xwayland() {
  local soquete n=${1#:}
  soquete=/tmp/.X11-unix/X${n%%.*}
  for _ in $(seq 1 "$2"); do
    /usr/bin/python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(2)
s.connect(sys.argv[1])' "$soquete" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
