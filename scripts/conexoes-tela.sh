#!/usr/bin/env bash
# Many screen connections one after another in one program, as consecutive
# calls make them: the remote-screen engine against the aiortc attendant
# behind the local support server (MotorWebrtcAiortc.ConexoesSeguidas*),
# beside a CPU load of its own (stress-ng). Uses the build that
# scripts/testar.sh left in build-testes (nothing is built here) and the
# environment testar.sh sets up; not part of the default run. Prints the
# test's figures: connections, refused or failed ones, the ones where the
# attendant learnt of "video" before "entrada", the time to the first frame.
#
#   bash scripts/conexoes-tela.sh [-n conexões] [-c trabalhadores]
#
#   -n  connections (500)     -c  stress-ng CPU workers (4; 0 for no load)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)

conexoes=500
trabalhadores=4
while getopts "n:c:" opcao; do
  case $opcao in
    n) conexoes=$OPTARG ;;
    c) trabalhadores=$OPTARG ;;
    *) sed -n '2,13p' "$0" >&2; exit 2 ;;
  esac
done
for numero in "$conexoes" "$trabalhadores"; do
  [[ $numero =~ ^[0-9]+$ ]] || { echo "conexoes-tela: número inválido: $numero" >&2; exit 2; }
done

# Inside testar.sh's environment (SUPORTE_COMANDO_TESTES below).
if [ "${CONEXOES_TELA_DENTRO:-}" = 1 ]; then
  compilacao=$SUPORTE_PASTA_TESTES
  saida="$compilacao/conexoes-tela/$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$saida"
  # shellcheck source=scripts/carga-comum.sh
  source "$raiz/scripts/carga-comum.sh"
  carga_iniciar "$trabalhadores" "$saida/carga.txt"
  resultado=0
  # A connection takes a few seconds on a loaded machine: no time limit of
  # CTest's own.
  SUPORTE_CONEXOES_SEGUIDAS=$conexoes ctest --test-dir "$compilacao" -V \
    -R '^MotorWebrtcAiortc\.ConexoesSeguidas' --timeout 0 \
    --resource-spec-file "$SUPORTE_TELAS_JSON" >"$saida/ctest.log" 2>&1 || resultado=$?
  carga_parar
  echo "== $conexoes conexões ao lado de stress-ng --cpu $trabalhadores (registro: $saida/ctest.log) =="
  grep -a -o 'conexões seguidas: .*' "$saida/ctest.log" || echo "sem o resumo do teste"
  grep -a -E 'Failure|conexão [0-9]+ de' "$saida/ctest.log" | head -20 || true
  carga_resumo "$saida/carga.txt"
  [ "$resultado" -eq 0 ] && echo "passou" || echo "FALHOU"
  exit "$resultado"
fi

[ -f "${SUPORTE_PASTA_TESTES:-$raiz/build-testes}/CTestTestfile.cmake" ] ||
  { echo "conexoes-tela: falta build-testes/ (rode scripts/testar.sh antes)" >&2; exit 1; }
printf -v comando '%q ' env CONEXOES_TELA_DENTRO=1 bash "$raiz/scripts/conexoes-tela.sh" \
  -n "$conexoes" -c "$trabalhadores"
SUPORTE_SEM_COMPILAR=1 SUPORTE_SEM_BANCADAS=1 SUPORTE_COMANDO_TESTES="$comando" \
  exec bash "$raiz/scripts/testar.sh"
