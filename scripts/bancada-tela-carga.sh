#!/usr/bin/env bash
# bancada_motor_tela under full CPU load (not a test): builds it without
# sanitizers in build-bancada/, starts stress-ng with one CPU worker per core
# and runs the benchmark, keeping its Xvfb and its aiortc attendant out of
# the load's way (all their threads at nice -15, which needs root or
# CAP_SYS_NICE), so that the figures are the engine's. The engine itself runs
# at the caller's priority and raises its own threads as far as the session
# allows. Prints the load average before and after.
#
#   bash scripts/bancada-tela-carga.sh [trabalhadores]   (nproc by default; 0: no load)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
trabalhadores=${1:-$(nproc)}
[[ $trabalhadores =~ ^[0-9]+$ ]] || { echo "bancada-tela-carga: número inválido: $trabalhadores" >&2; exit 2; }

bash scripts/instalar-dependencias.sh
compilacao="$raiz/build-bancada"
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUPORTE_TESTES=ON >/dev/null
cmake --build "$compilacao" --target bancada_motor_tela

carga=""
elevador=""
trap 'kill $elevador $carga 2>/dev/null || true; wait $elevador $carga 2>/dev/null || true' EXIT
if [ "$trabalhadores" -gt 0 ]; then
  stress-ng --cpu "$trabalhadores" --timeout 900s >/dev/null 2>&1 &
  carga=$!
  sleep 2
fi
echo "carga média antes: $(cut -d' ' -f1-3 /proc/loadavg)"
"$compilacao/testes/tela/rtc/bancada_motor_tela" &
bancada=$!
# The benchmark's children (Xvfb, the attendant) and every thread they start.
(
  while kill -0 "$bancada" 2>/dev/null; do
    for filho in $(pgrep -P "$bancada" || true); do
      for tarefa in /proc/"$filho"/task/*; do
        renice -n -15 -p "${tarefa##*/}" >/dev/null 2>&1 || true
      done
    done
    sleep 0.5
  done
) &
elevador=$!
status=0
wait "$bancada" || status=$?
echo "carga média depois: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
