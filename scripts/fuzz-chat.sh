#!/usr/bin/env bash
# Fuzzes the chat's text segmentation and link rules with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/fuzz-chat.sh [seconds, default 60]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
segundos=${1:-60}

compilacao=$raiz/build-fuzz
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSUPORTE_SANITIZADORES=ON -DSUPORTE_FUZZ=ON -DSUPORTE_TESTES=ON >/dev/null
cmake --build "$compilacao" --target fuzz_chat

corpus=$compilacao/corpus-chat
mkdir -p "$corpus"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$compilacao/testes/chat/fuzz_chat" "$corpus" \
  -dict="$raiz/testes/chat/fuzz/chat.dict" -max_len=4096 -max_total_time="$segundos" \
  -artifact_prefix="$compilacao/" -print_final_stats=1
