#!/usr/bin/env bash
# Runs the tests whose CTest names match a regular expression N times under
# a CPU load of its own (stress-ng, one worker per core), against the build
# that scripts/testar.sh left in build-testes (nothing is built here), in the
# environment testar.sh sets up. Prints each test's passed/failed runs and
# the load average seen; each round's ctest output stays in
# build-testes/sob-carga/<date>/.
#
#   bash scripts/sob-carga.sh [-n vezes] [-j paralelos] [-c trabalhadores] [-m minutos] REGEX
#
#   -n  rounds (10)           -j  tests run at once by ctest (1)
#   -c  stress-ng CPU workers (nproc; 0 for no load of ours)
#   -m  time limit of the whole run in minutes (120): no round starts after
#       it, and the load stops with it
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)

vezes=10
paralelos=1
trabalhadores=$(nproc)
minutos=120
while getopts "n:j:c:m:" opcao; do
  case $opcao in
    n) vezes=$OPTARG ;;
    j) paralelos=$OPTARG ;;
    c) trabalhadores=$OPTARG ;;
    m) minutos=$OPTARG ;;
    *) sed -n '2,14p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ] || [ -z "$1" ]; then
  sed -n '2,14p' "$0" >&2
  exit 2
fi
for numero in "$vezes" "$paralelos" "$trabalhadores" "$minutos"; do
  [[ $numero =~ ^[0-9]+$ ]] || { echo "sob-carga: número inválido: $numero" >&2; exit 2; }
done
regex=$1

# Inside testar.sh's environment (SUPORTE_COMANDO_TESTES below).
if [ "${SOB_CARGA_DENTRO:-}" = 1 ]; then
  compilacao=$SUPORTE_PASTA_TESTES
  saida="$compilacao/sob-carga/$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$saida"
  prazo=$(($(date +%s) + minutos * 60))
  carga=""
  amostrador=""
  testes=""
  parado=0
  parar() {
    for p in $testes $carga $amostrador; do kill "$p" 2>/dev/null || true; done
    for p in $testes $carga $amostrador; do wait "$p" 2>/dev/null || true; done
  }
  trap parar EXIT
  # Stopped by hand: the round under way ends and the rounds done are summed up.
  trap 'parado=1; [ -z "$testes" ] || kill "$testes" 2>/dev/null || true' INT TERM
  if [ "$trabalhadores" -gt 0 ]; then
    stress-ng --cpu "$trabalhadores" --timeout "$((minutos * 60))s" --quiet &
    carga=$!
  fi
  # The 1-minute load average every 5 s.
  (while :; do cut -d' ' -f1 /proc/loadavg; sleep 5; done) >"$saida/carga.txt" &
  amostrador=$!

  resultado=0
  for rodada in $(seq 1 "$vezes"); do
    if [ "$(date +%s)" -ge "$prazo" ]; then
      echo "sob-carga: limite de $minutos min; $((rodada - 1)) rodadas feitas" >&2
      break
    fi
    echo "== rodada $rodada/$vezes (carga $(cut -d' ' -f1-3 /proc/loadavg)) =="
    ctest --test-dir "$compilacao" -R "$regex" -j "$paralelos" --timeout 300 \
      --resource-spec-file "$SUPORTE_TELAS_JSON" --output-on-failure --output-junit "$saida/rodada-$rodada.xml" \
      >"$saida/rodada-$rodada.log" 2>&1 &
    testes=$!
    wait "$testes" || resultado=1
    wait "$testes" 2>/dev/null || true
    testes=""
    grep -E '^ *[0-9]+/[0-9]+ Test +#' "$saida/rodada-$rodada.log" || true
    if [ "$parado" = 1 ]; then
      rm -f "$saida/rodada-$rodada.xml"
      echo "sob-carga: interrompido na rodada $rodada" >&2
      break
    fi
  done
  parar
  trap - EXIT

  /usr/bin/python3 - "$saida" <<'FIM'
import glob, os, sys
import xml.etree.ElementTree as ET

pasta = sys.argv[1]
contagem = {}
falhas = []
pulados = set()
rodadas = sorted(glob.glob(os.path.join(pasta, "rodada-*.xml")),
                 key=lambda c: int(c.rsplit("-", 1)[1].split(".")[0]))
for arquivo in rodadas:
    for caso in ET.parse(arquivo).getroot().iter("testcase"):
        nome = caso.get("name")
        # A test that skips itself (no camera here, say) neither passed nor failed.
        if caso.find("skipped") is not None:
            pulados.add(nome)
            continue
        passou = caso.get("status") == "run" and caso.find("failure") is None and caso.find("error") is None
        ok, nao = contagem.get(nome, (0, 0))
        contagem[nome] = (ok + passou, nao + (not passou))
        if not passou:
            falhas.append((os.path.basename(arquivo).replace(".xml", ".log"), nome))
cargas = []
with open(os.path.join(pasta, "carga.txt")) as f:
    for linha in f:
        try:
            cargas.append(float(linha))
        except ValueError:
            pass
print("== resultado: %d rodadas em %s ==" % (len(rodadas), pasta))
if cargas:
    print("carga média de 1 min: mínima %.1f, média %.1f, máxima %.1f (%d amostras)"
          % (min(cargas), sum(cargas) / len(cargas), max(cargas), len(cargas)))
largura = max([len(n) for n in contagem] + [5])
for nome in sorted(contagem):
    ok, nao = contagem[nome]
    print("%-*s  passou %3d  falhou %3d" % (largura, nome, ok, nao))
for rodada, nome in falhas:
    print("falhou: %s (%s)" % (nome, rodada))
for nome in sorted(pulados - set(contagem)):
    print("pulado em toda rodada: %s" % nome)
if not contagem and not pulados:
    print("nenhum teste casou com a expressão")
    sys.exit(1)
FIM
  exit "$resultado"
fi

[ -f "${SUPORTE_PASTA_TESTES:-$raiz/build-testes}/CTestTestfile.cmake" ] ||
  { echo "sob-carga: falta build-testes/ (rode scripts/testar.sh antes)" >&2; exit 1; }
printf -v comando '%q ' env SOB_CARGA_DENTRO=1 bash "$raiz/scripts/sob-carga.sh" \
  -n "$vezes" -j "$paralelos" -c "$trabalhadores" -m "$minutos" "$regex"
SUPORTE_SEM_COMPILAR=1 SUPORTE_COMANDO_TESTES="$comando" exec bash "$raiz/scripts/testar.sh"
