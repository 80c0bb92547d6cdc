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
CC=clang CXX=clang++ cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUPORTE_SANITIZADORES=ON -DSUPORTE_TESTES=ON -DSUPORTE_FUZZ=ON
cmake --build "$compilacao" -j "$(nproc)" --target fuzz_entrada

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# target  seeds  dictionary
alvos=(
  "testes/tela/fuzz_entrada testes/tela/fuzz/sementes-entrada testes/tela/fuzz/entrada.dict"
)
for linha in "${alvos[@]}"; do
  read -r alvo sementes dicionario <<<"$linha"
  mkdir -p "$corpus/$(basename "$alvo")"
  "$compilacao/$alvo" -max_total_time="$segundos" -max_len=512 -timeout=10 \
    -dict="$raiz/$dicionario" -artifact_prefix="$compilacao/" \
    "$corpus/$(basename "$alvo")" "$raiz/$sementes"
done
