#!/usr/bin/env bash
# Measures the idle connected client (not a test): builds the program
# against the local support server without sanitizers, starts it enrolled on
# a private X server, lets it sit connected for 60 s (SEGUNDOS changes it)
# and prints its CPU share and resident memory. Run as root, the client
# (and the benchmark that starts it) runs as an ordinary user
# (scripts/bancada-usuario.sh, with no way to raise a thread: an idle client
# asks for none); run as an ordinary user, as that user.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
# shellcheck source=scripts/bancada-usuario.sh
source "$raiz/scripts/bancada-usuario.sh"

bash scripts/instalar-dependencias.sh
compilacao="$raiz/build-bancada"
porta=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUPORTE_TESTES=ON \
  -DSUPORTE_PORTA_PROGRAMA_TESTE="$porta" >/dev/null
cmake --build "$compilacao" --target bancada_ociosa

export SUPORTE_TESTES_TLS
SUPORTE_TESTES_TLS=$(bash scripts/ca-testes.sh)
for variavel in NO_PROXY no_proxy; do
  export "$variavel=${!variavel:+${!variavel},}localhost,127.0.0.1,::1"
done

# A private X server, picked by Xvfb itself.
tubo=$(mktemp -u)
mkfifo "$tubo"
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$tubo" >/dev/null 2>&1 &
xvfb=$!
limpar() {
  kill "$xvfb" 2>/dev/null || true
  rm -f "$tubo"
  usuario_encerrar
  [ -z "$usuario_pasta" ] || rm -rf "$usuario_pasta"
}
trap limpar EXIT
read -r numero <"$tubo"
export DISPLAY=":$numero"

if [ "$(id -u)" -ne 0 ]; then
  exec "$compilacao/testes/app/bancada_ociosa" "${SEGUNDOS:-60}"
fi
usuario_preparar
usuario_iniciar nenhum
echo "== usuário comum ($usuario_bancada), sem como elevar"
usuario_executar DISPLAY="$DISPLAY" SUPORTE_TESTES_TLS="$SUPORTE_TESTES_TLS" \
  NO_PROXY="${NO_PROXY:-}" no_proxy="${no_proxy:-}" \
  "$compilacao/testes/app/bancada_ociosa" "${SEGUNDOS:-60}"
