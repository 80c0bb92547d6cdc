#!/usr/bin/env bash
# bancada_motor_tela under full CPU load (not a test), run as root: builds it
# without sanitizers in build-bancada/, starts stress-ng with one CPU worker
# per core and runs the benchmark as an ordinary user (scripts/bancada-usuario.sh),
# once with RealtimeKit as a Debian desktop has it and once with no way to
# raise a thread. The benchmark's Xvfb and aiortc attendant are kept out of
# the load's way (all their threads at nice -15), so that the figures are the
# engine's; the engine raises its own threads as far as the session allows
# and the benchmark prints what each thread kind got. Prints the load
# average before and after each run.
#
#   [SUPORTE_NUCLEOS_BANCADA=2-7] bash scripts/bancada-tela-carga.sh [trabalhadores] [rtkit|nenhum]...
#   (everything on the cores given, all by default; one worker per core of
#   those by default, 0: no load; both modes by default)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
# shellcheck source=scripts/bancada-usuario.sh
source "$raiz/scripts/bancada-usuario.sh"
usuario_fixar_nucleos "$raiz/scripts/$(basename "$0")" "$@"
trabalhadores=${1:-$(nproc)}
[[ $trabalhadores =~ ^[0-9]+$ ]] || { echo "bancada-tela-carga: número inválido: $trabalhadores" >&2; exit 2; }
shift || true
modos=("$@")
[ ${#modos[@]} -gt 0 ] || modos=(rtkit nenhum)
for modo in "${modos[@]}"; do
  [[ $modo == rtkit || $modo == nenhum ]] || { echo "bancada-tela-carga: modo inválido: $modo" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "bancada-tela-carga: execute como root (cria o usuário e o barramento)" >&2; exit 2; }
bash scripts/instalar-dependencias.sh
compilacao="$raiz/build-bancada"
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUPORTE_TESTES=ON >/dev/null
cmake --build "$compilacao" --target bancada_motor_tela

carga=""
elevador=""
encerrar() {
  kill $elevador $carga 2>/dev/null || true
  wait $elevador $carga 2>/dev/null || true
  usuario_encerrar
  [ -z "$usuario_pasta" ] || rm -rf "$usuario_pasta"
}
trap encerrar EXIT
usuario_preparar
usuario_carga "$trabalhadores"
status=0
for modo in "${modos[@]}"; do
  usuario_titulo "$modo" "$trabalhadores"
  usuario_iniciar "$modo"
  echo "carga média antes: $(cut -d' ' -f1-3 /proc/loadavg)"
  usuario_executar "$compilacao/testes/tela/rtc/bancada_motor_tela" &
  bancada=$!
  # The benchmark's children (Xvfb, the attendant) and every thread they
  # start; the benchmark itself is the engine and keeps what it got.
  (
    while kill -0 "$bancada" 2>/dev/null; do
      motor=$(pgrep -u "$usuario_bancada" -x bancada_motor_t || true)
      for filho in $([ -z "$motor" ] || pgrep -P "$motor" || true); do
        for tarefa in /proc/"$filho"/task/*; do
          renice -n -15 -p "${tarefa##*/}" >/dev/null 2>&1 || true
        done
      done
      sleep 0.5
    done
  ) &
  elevador=$!
  wait "$bancada" || status=$?
  kill $elevador 2>/dev/null || true
  wait $elevador 2>/dev/null || true
  elevador=""
  echo "carga média depois: $(cut -d' ' -f1-3 /proc/loadavg)"
  usuario_encerrar
done
exit "$status"
