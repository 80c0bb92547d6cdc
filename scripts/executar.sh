#!/usr/bin/env bash
# Installs what is missing, builds the client and starts it on the current
# X display. Arguments are passed on to the client (for example --bandeja).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

bash scripts/instalar-dependencias.sh

compilacao=${SUPORTE_PASTA_COMPILACAO:-$raiz/build}
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPORTE_TESTES=OFF
cmake --build "$compilacao" -j "$(nproc)" --target SuporteVantor

exec "$compilacao/SuporteVantor" "$@"
