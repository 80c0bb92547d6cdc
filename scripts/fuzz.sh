#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each one for
# FUZZ_SEGUNDOS seconds (default 60). New inputs go to a temporary corpus;
# the seeds under testes/*/fuzz/ are only read.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

segundos=${FUZZ_SEGUNDOS:-60}
compilacao=${SUPORTE_PASTA_FUZZ:-$raiz/build-fuzz}

# target  folder  seeds (- for none)  dictionary  longest input
alvos=(
  "fuzz_entrada testes/tela testes/tela/fuzz/sementes-entrada testes/tela/fuzz/entrada.dict 512"
  "fuzz_chat testes/chat - testes/chat/fuzz/chat.dict 4096"
  "fuzz_mensagens testes/servidor testes/servidor/mensagens testes/servidor/fuzz/mensagens.dict 8192"
  "fuzz_portal testes/tela/wayland testes/tela/wayland/fuzz/sementes-portal testes/tela/wayland/fuzz/portal.dict 4096"
  "fuzz_quadro_pipewire testes/tela/wayland testes/tela/wayland/fuzz/sementes-quadro testes/tela/wayland/fuzz/quadro.dict 16384"
)

nomes=()
for linha in "${alvos[@]}"; do
  read -r alvo _ <<<"$linha"
  nomes+=("$alvo")
done
CC=clang CXX=clang++ cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUPORTE_SANITIZADORES=ON -DSUPORTE_TESTES=ON -DSUPORTE_FUZZ=ON
cmake --build "$compilacao" -j "$(nproc)" --target "${nomes[@]}"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for linha in "${alvos[@]}"; do
  read -r alvo pasta sementes dicionario maximo <<<"$linha"
  mkdir -p "$corpus/$alvo"
  entradas=("$corpus/$alvo")
  [ "$sementes" != "-" ] && entradas+=("$raiz/$sementes")
  "$compilacao/$pasta/$alvo" -max_total_time="$segundos" -max_len="$maximo" -timeout=10 \
    -dict="$raiz/$dicionario" -artifact_prefix="$compilacao/" "${entradas[@]}"
done
