#!/usr/bin/env bash
# Installs what is missing, builds the client and starts it on the current
# X display. Arguments are passed on to the client (for example --bandeja).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

bash scripts/instalar-dependencias.sh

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
