#!/usr/bin/env bash
# bancada_audio under full CPU load (not a test), run as root: builds it
# without sanitizers in build-bancada/, starts stress-ng with one CPU worker
# per core and runs the benchmark as an ordinary user
# (scripts/bancada-usuario.sh), once with RealtimeKit as a Debian desktop has
# it (the benchmark's private sound server raises itself through it too, as a
# desktop's does) and once with no way to raise a thread. The benchmark
# prints the priority each audio thread obtained. Prints the load average
# before and after each run.
#
#   [SUPORTE_NUCLEOS_BANCADA=2-7] bash scripts/bancada-voz-carga.sh [trabalhadores] [segundos] [rtkit|nenhum]...
#   (everything on the cores given, all by default; one worker per core of
#   those by default, 0: no load; 12 s per latency run; both modes)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
# shellcheck source=scripts/bancada-usuario.sh
source "$raiz/scripts/bancada-usuario.sh"
usuario_fixar_nucleos "$raiz/scripts/$(basename "$0")" "$@"
trabalhadores=${1:-$(nproc)}
segundos=${2:-12}
[[ $trabalhadores =~ ^[0-9]+$ && $segundos =~ ^[0-9]+$ ]] ||
  { echo "bancada-voz-carga: número inválido" >&2; exit 2; }
shift 2 || shift $# || true
modos=("$@")
[ ${#modos[@]} -gt 0 ] || modos=(rtkit nenhum)
for modo in "${modos[@]}"; do
  [[ $modo == rtkit || $modo == nenhum ]] || { echo "bancada-voz-carga: modo inválido: $modo" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "bancada-voz-carga: execute como root (cria o usuário e o barramento)" >&2; exit 2; }
compilacao="$raiz/build-bancada"
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUPORTE_TESTES=ON >/dev/null
cmake --build "$compilacao" --target bancada_audio

carga=""
encerrar() {
  kill $carga 2>/dev/null || true
  wait $carga 2>/dev/null || true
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
  elevar=0
  [ "$modo" = nenhum ] || elevar=1
  usuario_executar SUPORTE_PULSE_ELEVADO=$elevar "$compilacao/testes/voz/bancada_audio" "$segundos" &
  bancada=$!
  # What the sound server's threads got, seen from outside while it runs
  # (the benchmark starts a server for each latency run).
  vistos=$usuario_pasta/servidor-som
  : >"$vistos"
  (
    while kill -0 "$bancada" 2>/dev/null; do
      for servidor in $(pgrep -u "$usuario_bancada" -x pulseaudio || true); do
        ps -L -o pid=,tid=,comm=,cls=,rtprio=,ni= -p "$servidor" >>"$vistos" 2>/dev/null || true
      done
      sleep 0.5
    done
  ) &
  vigia=$!
  wait "$bancada" || status=$?
  wait "$vigia" 2>/dev/null || true
  # Each thread as last seen (a thread raises itself once it runs).
  echo "servidor de som (servidor, linha de execução, política, prioridade de tempo real, nice):"
  awk '{ ultimo[$1 " " $2] = $3 " " $4 " " $5 " " $6; servidor[$1 " " $2] = $1 }
       END { for (t in ultimo) print "  " servidor[t] " " ultimo[t] }' "$vistos" | sort
  echo "carga média depois: $(cut -d' ' -f1-3 /proc/loadavg)"
  usuario_encerrar
done
exit "$status"
