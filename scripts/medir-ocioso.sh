#!/usr/bin/env bash
# Measures the idle connected client (not a test): builds the program
# against the local support server without sanitizers, starts it enrolled on
# a private X server, lets it sit connected for 60 s (SEGUNDOS changes it)
# and prints its CPU share and resident memory.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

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
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$tubo"' EXIT
read -r numero <"$tubo"
export DISPLAY=":$numero"

"$compilacao/testes/app/bancada_ociosa" "${SEGUNDOS:-60}"
