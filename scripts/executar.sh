#!/usr/bin/env bash
# Installs what is missing, builds the client and starts it on the current
# X display. Arguments are passed on to the client (for example --bandeja).
#
#   bash scripts/executar.sh [CLIENT OPTIONS]
#       the client built for the server set at build time (build/)
#   bash scripts/executar.sh --servidor-teste [CLIENT OPTIONS]
#       the client built for the tests' local support server
#       (testes/comum/servidor_suporte.py), which this script starts on
#       loopback with the test CA's certificate and stops when the client
#       ends; the client's build, settings and the server's files live in
#       build-servidor-teste/ (README.md, "Trying it against the test server")
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

servidor_teste=
if [ "${1:-}" = --servidor-teste ]; then
  servidor_teste=1
  shift
fi

bash scripts/instalar-dependencias.sh

if [ -z "$servidor_teste" ]; then
  compilacao=${SUPORTE_PASTA_COMPILACAO:-$raiz/build}
  # Configured only while the folder has no build: from then on cmake --build
  # configures again by itself when a CMakeLists.txt (or a folder's list of
  # sources) changed, and a start with nothing to build skips the configure's
  # half a minute (README.md).
  if [ ! -f "$compilacao/build.ninja" ]; then
    cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPORTE_TESTES=OFF
  fi
  cmake --build "$compilacao" -j "$(nproc)" --target SuporteVantor
  exec "$compilacao/SuporteVantor" "$@"
fi

# ---- against the tests' local support server -------------------------------
pasta=${SUPORTE_PASTA_SERVIDOR_TESTE:-$raiz/build-servidor-teste}
mkdir -p "$pasta"
# The test CA in the system's store and a certificate for localhost signed by
# it (the same as the tests', scripts/ca-testes.sh).
tls=$(bash scripts/ca-testes.sh)

# The server's URL is compiled into the client: the port of the last build
# while it is free, else a free one (the client is then built again).
porta_antiga=$(sed -n 's|^SUPORTE_URL_SERVIDOR:STRING=https://localhost:\([0-9]*\)$|\1|p' \
  "$pasta/CMakeCache.txt" 2>/dev/null || true)
porta=$(/usr/bin/python3 scripts/porta-livre.py "$porta_antiga")
if [ ! -f "$pasta/build.ninja" ] || [ "$porta" != "$porta_antiga" ]; then
  cmake -S . -B "$pasta" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPORTE_TESTES=OFF \
    -DSUPORTE_URL_SERVIDOR="https://localhost:$porta"
fi
cmake --build "$pasta" -j "$(nproc)" --target SuporteVantor

# The server reads its commands from the named pipe `comandos` (one JSON line
# each, from this script or anyone playing the attendant) and writes each
# answer as one line to `respostas`. This script holds the pipe open for
# writing (fd 9, not handed to the client): the server sees the end of its
# input, and ends, only once this script has gone, however it ended.
atendente=$pasta/atendente
mkdir -p "$atendente"
rm -f "$atendente/comandos"
mkfifo -m 600 "$atendente/comandos"
: >"$atendente/respostas"
exec 9<>"$atendente/comandos"
# A session of its own: Ctrl+C in the terminal reaches the client, which
# ends, and then this script stops the server.
setsid /usr/bin/python3 testes/comum/servidor_suporte.py --certificado "$tls/localhost.crt" \
  --chave "$tls/localhost.key" --porta "$porta" <"$atendente/comandos" 9>&- >>"$atendente/respostas" \
  2>"$atendente/servidor.log" &
pid_servidor=$!
encerrar() {
  kill "$pid_servidor" 2>/dev/null || true
  wait "$pid_servidor" 2>/dev/null || true
  exec 9>&-
  rm -f "$atendente/comandos"
}
trap encerrar EXIT
trap 'exit 143' TERM HUP
for _ in $(seq 1 300); do
  [ -s "$atendente/respostas" ] && break
  kill -0 "$pid_servidor" 2>/dev/null || break
  sleep 0.1
done
grep -q '"porta"' "$atendente/respostas" || {
  echo "executar: o servidor de teste não iniciou ($atendente/servidor.log):" >&2
  cat "$atendente/servidor.log" >&2
  exit 1
}
# The enrolment's answer (any customer code and any key of 64 hexadecimal
# digits are taken), and a protocol ping every 15 s on the WebSocket, as the
# real server keeps a quiet connection alive.
printf '%s\n' '{"cmd": "ws_configurar", "ping_segundos": 15}' \
  '{"cmd": "responder", "caminho": "/api/cliente/ativar", "json": {"token": "'"$(printf 'c%.0s' {1..64})"'", "clienteId": 7, "nomeCliente": "Cliente de Teste", "senhaZip": "senha-do-zip"}}' >&9

echo "executar: servidor de teste em https://localhost:$porta; comandos da atendente em" \
  "$atendente/comandos, respostas em $atendente/respostas (README.md)"
# The client's settings, data and cache in folders of their own: the
# enrolment with the test server stays apart from the user's real one, and
# is kept for the next start.
casa=$pasta/casa
mkdir -p "$casa/config" "$casa/dados" "$casa/cache"
status=0
XDG_CONFIG_HOME=$casa/config XDG_DATA_HOME=$casa/dados XDG_CACHE_HOME=$casa/cache \
  NO_PROXY="${NO_PROXY:+$NO_PROXY,}localhost,127.0.0.1,::1" \
  no_proxy="${no_proxy:+$no_proxy,}localhost,127.0.0.1,::1" \
  "$pasta/SuporteVantor" "$@" 9>&- || status=$?
exit "$status"
