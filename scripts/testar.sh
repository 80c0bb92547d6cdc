#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (GUI tests under Xvfb).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

# SUPORTE_SEM_INSTALAR: the machine already has what the run needs (the
# Debian 13 root of scripts/testar-debian13.sh, made with it).
[ -n "${SUPORTE_SEM_INSTALAR:-}" ] || bash scripts/instalar-dependencias.sh

# No #include may run against the folders' order (the layers of the code).
bash scripts/verificar-camadas.sh

# On CI the program is also built as users build it (no sanitizers) with every
# warning an error. The whole run builds the package beside its tests
# (scripts/empacotar.sh --rapido, its Release build with warnings as errors);
# a run of some tests only builds the executable here, in a folder of its own.
etapa_pacote=
if [ "${CI:-}" = true ] && [ -z "${SUPORTE_FILTRO_TESTES:-}${SUPORTE_COMANDO_TESTES:-}" ]; then
  etapa_pacote=1
fi
compilar_sem_avisos() {
  local pasta=${SUPORTE_PASTA_SEM_AVISOS:-$raiz/build-avisos}
  cmake -S . -B "$pasta" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPORTE_TESTES=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build "$pasta" -j "$(nproc)" --target SuporteVantor
}
if [ "${CI:-}" = true ] && [ -z "$etapa_pacote" ]; then compilar_sem_avisos; fi
ambiente=$(mktemp -d)
pids=()
# The MariaDB server is not a child of this shell (its script started it), so
# `wait` does not cover it: its folder is removed only once every process has
# gone, or it may still be writing there while the folder is removed. A
# cleanup that fails is reported and never turns the run's result.
encerrar() {
  # The package stage's whole process group (its compilers included).
  [ -z "${pacote_pid:-}" ] || kill -- -"$pacote_pid" 2>/dev/null || true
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
bancada_kde=$ambiente/kde

compilacao=${SUPORTE_PASTA_TESTES:-$raiz/build-testes}

# SUPORTE_FILTRO_TESTES: a regular expression of test names to run alone
# (the function-name listing is then skipped).
filtro=()
[ -n "${SUPORTE_FILTRO_TESTES:-}" ] && filtro=(-R "$SUPORTE_FILTRO_TESTES")
# SUPORTE_EXCLUIR_ROTULOS: a regular expression of CTest labels left out.
[ -n "${SUPORTE_EXCLUIR_ROTULOS:-}" ] && filtro+=(-LE "$SUPORTE_EXCLUIR_ROTULOS")
# The tests this run runs, as CTest lists them (JSON), into the file given.
testes_escolhidos() {
  ctest --test-dir "$compilacao" --show-only=json-v1 "${filtro[@]}" >"$1" 2>/dev/null
}
# A run of some tests builds only the executables they run (each with what it
# depends on), one a line; "@nenhum" when they run none of the build's
# executables. It prints nothing, and the whole build follows, when the build
# folder has no list of its tests yet (a first build: the test names are
# read from the executables once built), when some executable was never
# built, when no test matches (a test added since the last build is then
# found by the whole build), or when a test runs something it cannot name.
alvos_dos_testes() {
  ctest --test-dir "$compilacao" --show-only=json-v1 >"$ambiente/testes-todos.json" 2>/dev/null &&
    testes_escolhidos "$ambiente/testes-escolhidos.json" &&
    ninja -C "$compilacao" -t targets all >"$ambiente/alvos-ninja.txt" 2>/dev/null || return 0
  /usr/bin/python3 - "$compilacao" "$ambiente" <<'FIM' || true
import json, os, sys

pasta, ambiente = (os.path.realpath(p) for p in sys.argv[1:3])
def testes(nome):
    with open(os.path.join(ambiente, nome)) as arquivo:
        return json.load(arquivo).get("tests", [])

todos = testes("testes-todos.json")
if not todos or any(t["name"].endswith("_NOT_BUILT") for t in todos):
    sys.exit(0)
escolhidos = testes("testes-escolhidos.json")
if not escolhidos:
    sys.exit(0)
fases = set()
with open(os.path.join(ambiente, "alvos-ninja.txt")) as arquivo:
    for linha in arquivo:
        nome, _, regra = linha.rstrip("\n").rpartition(": ")
        if regra == "phony":
            fases.add(nome)
alvos = set()
for teste in escolhidos:
    comando = teste.get("command") or []
    if not comando:
        sys.exit(0)
    executavel = os.path.realpath(comando[0])
    if not executavel.startswith(pasta + os.sep):
        continue  # a script or a program of the system
    nome = os.path.basename(executavel)
    if nome not in fases:
        sys.exit(0)
    alvos.add(nome)
print("\n".join(sorted(alvos)) if alvos else "@nenhum")
FIM
}
# SUPORTE_SEM_COMPILAR: use the build as it is (scripts/sob-carga.sh).
if [ -z "${SUPORTE_SEM_COMPILAR:-}" ]; then
# The whole-program test's executable is built against the local support
# server on a fixed loopback port: the port of the last build while it is
# free, else a free one (several test runs may share this machine).
porta=$(grep -s '^SUPORTE_PORTA_PROGRAMA_TESTE:' "$compilacao/CMakeCache.txt" | cut -d= -f2 || true)
porta=$(/usr/bin/python3 scripts/porta-livre.py "$porta")
# CI's build is the lighter one (CMakeLists.txt: SUPORTE_COMPILACAO_LEVE).
leve=OFF
[ "${CI:-}" = true ] && leve=ON
leve=${SUPORTE_COMPILACAO_LEVE:-$leve}
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUPORTE_SANITIZADORES="${SUPORTE_SANITIZADORES:-ON}" -DSUPORTE_TESTES=ON -DSUPORTE_PORTA_PROGRAMA_TESTE="$porta" \
  -DSUPORTE_COMPILACAO_LEVE="$leve" \
  ${SUPORTE_AVISOS_COMO_ERROS:+-DCMAKE_COMPILE_WARNING_AS_ERROR=ON}
alvos=()
[ -z "${SUPORTE_FILTRO_TESTES:-}" ] || [ -n "${SUPORTE_COMANDO_TESTES:-}" ] ||
  mapfile -t alvos < <(alvos_dos_testes)
if [ "${alvos[*]}" = @nenhum ]; then
  echo "== nada a compilar: os testes escolhidos não usam o que se compila =="
elif [ ${#alvos[@]} -gt 0 ]; then
  echo "== compilando só o que os testes escolhidos rodam: ${alvos[*]} =="
  cmake --build "$compilacao" -j "$(nproc)" --target "${alvos[@]}"
else
  cmake --build "$compilacao" -j "$(nproc)"
fi
fi
# SUPORTE_SO_COMPILAR: the build only (scripts/testar-debian13.sh passes it
# on: a build on Debian 13 without its tests).
[ -z "${SUPORTE_SO_COMPILAR:-}" ] || exit 0

# On CI the Debian package is built and checked too (lintian, its contents,
# the desktop entry and the AppStream metadata; scripts/empacotar.sh), its
# build also the warnings check. It runs beside the tests in the idle
# scheduling class: it takes only the processor time the tests leave (they
# wait on windows, servers and the network much of the time), so that on a
# machine of two cores it neither slows a test nor waits for all of them. It
# has a process group of its own, which a run that ends early stops whole.
pacote_pid=
if [ -n "$etapa_pacote" ]; then
  pacote_log=$ambiente/pacote.log
  SUPORTE_AVISOS_COMO_ERROS=1 setsid chrt --idle 0 bash scripts/empacotar.sh --rapido >"$pacote_log" 2>&1 &
  pacote_pid=$!
  pids+=("$pacote_pid")
fi
# The headless GNOME and KDE Plasma Wayland desktops (scripts/wayland-testes.sh,
# scripts/kde-testes.sh) start once the build is done (during a long build on
# a busy machine their own waits ran out), beside the services below; the
# tests start once both are ready (esperar_bancadas).
declare -A pid_bancada=() inicio_bancada=()
iniciar_bancada() { # name: wayland (GNOME) or kde
  local script=wayland-testes.sh
  [ "$1" = kde ] && script=kde-testes.sh
  bash "scripts/$script" "$ambiente/$1" >"$ambiente/$1.log" 2>&1 &
  pid_bancada[$1]=$!
  inicio_bancada[$1]=$SECONDS
  pids+=($!)
}
# SUPORTE_SEM_BANCADAS: no desktop in this run (scripts/testar-debian13.sh):
# their tests skip, saying so.
# A run of some tests starts them only when one of its tests uses them (the
# lock `bancada_wayland` their tests hold).
bancadas=(wayland kde)
[ -z "${SUPORTE_SEM_BANCADAS:-}" ] || bancadas=()
sem_bancadas_motivo=
if [ ${#bancadas[@]} -gt 0 ] && [ -n "${SUPORTE_FILTRO_TESTES:-}" ] &&
  [ -z "${SUPORTE_COMANDO_TESTES:-}" ] && testes_escolhidos "$ambiente/testes-escolhidos.json" &&
  /usr/bin/python3 - "$ambiente/testes-escolhidos.json" <<'FIM'
import json, sys

with open(sys.argv[1]) as arquivo:
    testes = json.load(arquivo).get("tests", [])
for teste in testes:
    for propriedade in teste.get("properties", []):
        if propriedade.get("name") == "RESOURCE_LOCK" and "bancada_wayland" in propriedade.get("value", []):
            sys.exit(1)
FIM
then
  bancadas=()
  sem_bancadas_motivo="não iniciada: nenhum teste desta execução a usa"
fi
for bancada in "${bancadas[@]}"; do iniciar_bancada "$bancada"; done

# Test environment: everything started here is stopped on exit.

# Private X servers for the window tests, one per processor so that they run
# side by side, each with a notification-area host (the main window's icon
# tests). Each display is one CTest resource "telas" (id: its number) of 4
# slots (SUPORTE_VAGAS_TELA in cmake/Suporte.cmake), written to the resource
# spec given to ctest. The first one is DISPLAY for every other test.
iniciar_telas() {
  local quantas=$1 vagas=4 n
  local -a candidatos=() numeros=() xvfbs=()
  # A server listens on an abstract socket too, which a run in a root of
  # another release (its own /tmp, this machine's network) also sees taken.
  local abstratos
  abstratos=$(grep -o '@/tmp/.X11-unix/X[0-9]*' /proc/net/unix 2>/dev/null || true)
  for n in $(seq 90 200); do
    [ "${#candidatos[@]}" -lt "$quantas" ] || break
    [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] || continue
    ! grep -qx "@/tmp/.X11-unix/X$n" <<<"$abstratos" || continue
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

# The desktops are part of the run: one not ready SUPORTE_ESPERA_BANCADA
# seconds after its start (300 by default), or that reported itself absent, is started once
# more; not ready again, the run fails with its log, and its tests fail
# (SUPORTE_BANCADAS_EXIGIDAS) rather than skip.
bancada_pronta() { # name: waits until its state is "pronto" (0) or it cannot be
  local pasta=$ambiente/$1 limite=$((${inicio_bancada[$1]} + ${SUPORTE_ESPERA_BANCADA:-300})) estado
  while [ "$SECONDS" -lt "$limite" ]; do
    estado=$(cat "$pasta/estado" 2>/dev/null || true)
    case "$estado" in
      pronto) return 0 ;;
      ausente*) return 1 ;;
    esac
    kill -0 "${pid_bancada[$1]}" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}
motivo_bancada() { # name
  local estado
  estado=$(sed 's/^ausente: //' "$ambiente/$1/estado" 2>/dev/null || true)
  echo "${estado:-não ficou pronta em ${SUPORTE_ESPERA_BANCADA:-300} s}"
}
mostrar_bancada() { # name: the desktop's output and the end of each of its logs
  local f
  echo "---- $ambiente/$1.log ----"
  cat "$ambiente/$1.log" 2>/dev/null || true
  for f in "$ambiente/$1"/logs/*.log; do
    [ -s "$f" ] || continue
    echo "---- $f (fim) ----"
    tail -n 25 "$f"
  done
}
parar_bancada() { # name
  kill "${pid_bancada[$1]}" 2>/dev/null || true
  wait "${pid_bancada[$1]}" 2>/dev/null || true
}
nome_bancada() { if [ "$1" = kde ]; then echo "KDE"; else echo "Wayland (gnome)"; fi; }
falhas_bancadas=()
for bancada in "${bancadas[@]}"; do
  bancada_pronta "$bancada" && continue
  echo "aviso: bancada $(nome_bancada "$bancada") não está pronta: $(motivo_bancada "$bancada");" \
    "iniciando-a de novo" >&2
  mostrar_bancada "$bancada" >&2
  parar_bancada "$bancada"
  iniciar_bancada "$bancada"
done
for bancada in "${bancadas[@]}"; do
  bancada_pronta "$bancada" && continue
  motivo=$(motivo_bancada "$bancada")
  falha="bancada $(nome_bancada "$bancada") ausente: $motivo"
  echo "FALHA: $falha (pela segunda vez; o registro dela segue)" >&2
  mostrar_bancada "$bancada" >&2
  falhas_bancadas+=("$falha")
  if [ "$bancada" = kde ]; then
    export SUPORTE_KDE_AUSENTE="$motivo"
  else
    export SUPORTE_WAYLAND_AUSENTE="$motivo"
  fi
done
if [ -n "${SUPORTE_SEM_BANCADAS:-}" ]; then
  export SUPORTE_WAYLAND_AUSENTE="não iniciada nesta execução (SUPORTE_SEM_BANCADAS)"
  export SUPORTE_KDE_AUSENTE="$SUPORTE_WAYLAND_AUSENTE"
elif [ -n "$sem_bancadas_motivo" ]; then
  export SUPORTE_WAYLAND_AUSENTE="$sem_bancadas_motivo"
  export SUPORTE_KDE_AUSENTE="$sem_bancadas_motivo"
else
  export SUPORTE_BANCADAS_EXIGIDAS=1
fi
# Each desktop's bus, display and runtime folder; XWayland's X display is in
# its runtime folder (the GNOME one given to the tests here).
export SUPORTE_WAYLAND_DBUS="unix:path=$bancada_wayland/run/bus"
export SUPORTE_WAYLAND_DISPLAY=wayland-suporte
export SUPORTE_WAYLAND_RUNTIME="$bancada_wayland/run"
if [ -s "$bancada_wayland/run/x11" ]; then
  export SUPORTE_WAYLAND_X11
  SUPORTE_WAYLAND_X11=$(cat "$bancada_wayland/run/x11")
fi
export SUPORTE_KDE_DBUS="unix:path=$bancada_kde/run/bus"
export SUPORTE_KDE_DISPLAY=wayland-suporte
export SUPORTE_KDE_RUNTIME="$bancada_kde/run"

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

# The package stage started beside the tests: its end (it has the whole
# machine now) and its log.
if [ -n "$pacote_pid" ]; then
  echo "== pacote Debian (scripts/empacotar.sh --rapido; avisos do compilador são erros) =="
  inicio_espera=$SECONDS
  pacote_resultado=0
  wait "$pacote_pid" || pacote_resultado=$?
  cat "$pacote_log"
  echo "(etapa do pacote: $((SECONDS - inicio_espera)) s de espera depois dos testes)"
  [ "$pacote_resultado" -eq 0 ] || { echo "FALHA: pacote Debian (código $pacote_resultado)" >&2; resultado=1; }
fi

# Function names by result kind (.clang-tidy): listed as warnings, never a
# failure; not on CI (on two cores the listing alone takes its five minutes).
if [ -z "${SUPORTE_FILTRO_TESTES:-}${SUPORTE_COMANDO_TESTES:-}${SUPORTE_SEM_LISTA_NOMES:-}" ] &&
  [ "${CI:-}" != true ] &&
  command -v run-clang-tidy >/dev/null 2>&1; then
  echo "== nomes de funções fora do padrão xl/xa/xn/xo/x (clang-tidy; só aviso) =="
  timeout 300 run-clang-tidy -p "$compilacao" -quiet -j "$(nproc)" \
    "$raiz/(app|backup|base|chat|contratante|midia|recursos|servidor|tela|voz)/" 2>/dev/null |
    grep -E "warning: invalid case style" | sort -u || true
fi
for falha in "${falhas_bancadas[@]}"; do
  echo "FALHA: $falha (o registro dela está acima, antes dos testes)" >&2
  resultado=1
done
exit "$resultado"
