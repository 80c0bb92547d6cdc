#!/usr/bin/env bash
# Consecutive support calls of the whole program with the screen changing,
# beside a CPU load of its own (stress-ng): the program under test against
# the aiortc attendant behind the local support server, on X11 (its private
# Xvfb) and on the headless GNOME desktop (CenarioPrograma.ChamadasSeguidasSobCarga,
# CenarioProgramaWayland.ChamadasSeguidasSobCarga). Uses the build that
# scripts/testar.sh left in build-testes (nothing is built here) and the
# environment testar.sh sets up; not part of the default run. Prints, per
# desktop, each call's and the whole run's figures: calls whose picture
# flowed to the end (no gap over 5 s), calls the program ended in words, the
# longest gap, the closes' longest time, the attendant's connectivity checks
# (how many, the slowest answer, how many over 0.5 s, how many unanswered),
# the end on SIGTERM, and the load seen.
#
#   bash scripts/chamadas-tela-carga.sh [-n chamadas] [-s segundos] [-i ms] [-c trabalhadores]
#                                       [-d x11|gnome|ambas]
#
#   -n  calls per desktop (20)   -s  seconds of changes per call (60)
#   -i  milliseconds between changes (1000)
#   -c  stress-ng CPU workers (4; 0 for no load)   -d  desktops (ambas)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)

chamadas=20
segundos=60
intervalo=1000
trabalhadores=4
areas=ambas
while getopts "n:s:i:c:d:" opcao; do
  case $opcao in
    n) chamadas=$OPTARG ;;
    s) segundos=$OPTARG ;;
    i) intervalo=$OPTARG ;;
    c) trabalhadores=$OPTARG ;;
    d) areas=$OPTARG ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done
for numero in "$chamadas" "$segundos" "$intervalo" "$trabalhadores"; do
  [[ $numero =~ ^[0-9]+$ ]] || { echo "chamadas-tela-carga: número inválido: $numero" >&2; exit 2; }
done
if [ "$chamadas" -eq 0 ] || [ "$segundos" -eq 0 ] || [ "$intervalo" -eq 0 ]; then
  echo "chamadas-tela-carga: -n, -s e -i devem ser maiores que zero" >&2
  exit 2
fi
case $areas in
  x11) testes=(x11) ;;
  gnome) testes=(gnome) ;;
  ambas) testes=(x11 gnome) ;;
  *) echo "chamadas-tela-carga: área de trabalho inválida: $areas (x11, gnome ou ambas)" >&2; exit 2 ;;
esac

# Inside testar.sh's environment (SUPORTE_COMANDO_TESTES below).
if [ "${CHAMADAS_TELA_DENTRO:-}" = 1 ]; then
  compilacao=$SUPORTE_PASTA_TESTES
  saida="$compilacao/chamadas-tela-carga/$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$saida"
  # shellcheck source=scripts/carga-comum.sh
  source "$raiz/scripts/carga-comum.sh"
  resultado=0
  for area in "${testes[@]}"; do
    if [ "$area" = gnome ]; then
      nome=GNOME
      teste='^CenarioProgramaWayland\.ChamadasSeguidasSobCarga$'
    else
      nome=X11
      teste='^CenarioPrograma\.ChamadasSeguidasSobCarga$'
    fi
    carga_iniciar "$trabalhadores" "$saida/carga-$area.txt"
    rm -f "$compilacao/capturas/ChamadasCarga-$nome-"*
    estado=0
    SUPORTE_CHAMADAS_TELA_CARGA=$chamadas SUPORTE_CHAMADAS_TELA_SEGUNDOS=$segundos \
      SUPORTE_CHAMADAS_TELA_INTERVALO_MS=$intervalo \
      ctest --test-dir "$compilacao" -V -R "$teste" \
      --resource-spec-file "$SUPORTE_TELAS_JSON" >"$saida/ctest-$area.log" 2>&1 || estado=$?
    carga_parar
    cp "$compilacao/capturas/ChamadasCarga-$nome-"* "$saida/" 2>/dev/null || true
    echo "== $nome: $chamadas chamadas de $segundos s (uma mudança a cada $intervalo ms)" \
      "ao lado de stress-ng --cpu $trabalhadores" \
      "(registros: $saida) =="
    grep -a -o -E 'chamada [0-9]+ \(.*' "$saida/ctest-$area.log" || true
    grep -a -o 'chamadas sob carga (.*' "$saida/ctest-$area.log" || echo "sem o resumo do teste"
    grep -a -E 'Failure|Skipped|SKIPPED|passo que falhou' "$saida/ctest-$area.log" | head -20 || true
    carga_resumo "$saida/carga-$area.txt"
    if [ "$estado" -eq 0 ]; then echo "$nome: passou"; else echo "$nome: FALHOU"; resultado=1; fi
  done
  exit "$resultado"
fi

[ -f "${SUPORTE_PASTA_TESTES:-$raiz/build-testes}/CTestTestfile.cmake" ] ||
  { echo "chamadas-tela-carga: falta build-testes/ (rode scripts/testar.sh antes)" >&2; exit 1; }
printf -v comando '%q ' env CHAMADAS_TELA_DENTRO=1 bash "$raiz/scripts/chamadas-tela-carga.sh" \
  -n "$chamadas" -s "$segundos" -i "$intervalo" -c "$trabalhadores" -d "$areas"
# The GNOME desktop is started only when it is asked for.
sem_bancadas=
[ "$areas" = x11 ] && sem_bancadas=1
SUPORTE_SEM_COMPILAR=1 SUPORTE_SEM_BANCADAS=$sem_bancadas SUPORTE_COMANDO_TESTES="$comando" \
  exec bash "$raiz/scripts/testar.sh"
