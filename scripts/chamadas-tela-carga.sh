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
# By default it is a customer's loaded afternoon: GNOME's screen (1920×1080)
# changing every 0.35–0.5 s with a region of noise on it (960×540, 20
# pictures a second, like a video), the attendant moving the pointer and
# pressing a key at every change, and twice as many CPU workers as the
# machine has processors.
#
#   bash scripts/chamadas-tela-carga.sh [-n chamadas] [-s segundos] [-i ms[-ms]] [-c trabalhadores]
#                                       [-d x11|gnome|ambas] [-r LxA|0] [-e 0|1]
#                                       [-l taxa] [-q segundos] [-u] [-p comando] [-t]
#
#   -n  calls per desktop (20)   -s  seconds of changes per call (60)
#   -i  milliseconds between changes, or the shortest and longest of a
#       random wait (350-500)
#   -c  stress-ng CPU workers (twice the processors; 0 for no load)
#   -d  desktops (gnome)
#   -r  the noise region on GNOME's screen (960x540; 0 for none; X11 has none)
#   -e  the attendant's pointer and key at every change (1)
#   -l  the call over a link of that rate (`tc` rate: 1mbit, 300kbit), a
#       token bucket on the test's own network (none by default)
#   -q  the link drops everything for that many seconds in the middle of each
#       call's changes (0)
#   -u  the program without the right to raise its threads' priority
#       (CAP_SYS_NICE dropped, as an ordinary user without RealtimeKit)
#   -p  a shell command the attendant's peer starts whenever a check of
#       hers is still unanswered after 0.5 s (one at a time): e.g.
#       scripts/pilhas-programa.py, which records the program's threads
#   -t  the program's threads sampled every 100 ms through the calls
#       (scripts/amostrar-threads.py) into the run's folder, threads-*.txt,
#       and every STUN packet on the scenario's loopback as the kernel
#       delivers it (scripts/escutar-stun.py), stun-*.txt; then each of the
#       attendant's checks split into the program's answer time and hers
#       (scripts/verificacoes-no-fio.py)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)

chamadas=20
segundos=60
intervalos=350-500
trabalhadores=$((2 * $(nproc)))
areas=gnome
ruido=960x540
entrada=1
enlace=""
corte=0
sem_elevar=0
gancho=""
amostrar=0
while getopts "n:s:i:c:d:r:e:l:q:up:t" opcao; do
  case $opcao in
    n) chamadas=$OPTARG ;;
    s) segundos=$OPTARG ;;
    i) intervalos=$OPTARG ;;
    c) trabalhadores=$OPTARG ;;
    d) areas=$OPTARG ;;
    r) ruido=$OPTARG ;;
    e) entrada=$OPTARG ;;
    l) enlace=$OPTARG ;;
    q) corte=$OPTARG ;;
    u) sem_elevar=1 ;;
    p) gancho=$OPTARG ;;
    t) amostrar=1 ;;
    *) sed -n '2,48p' "$0" >&2; exit 2 ;;
  esac
done
intervalo=${intervalos%-*}
intervalo_maximo=${intervalos#*-}
for numero in "$chamadas" "$segundos" "$intervalo" "$intervalo_maximo" "$trabalhadores" "$corte"; do
  [[ $numero =~ ^[0-9]+$ ]] || { echo "chamadas-tela-carga: número inválido: $numero" >&2; exit 2; }
done
if [ "$chamadas" -eq 0 ] || [ "$segundos" -eq 0 ] || [ "$intervalo" -eq 0 ] ||
  [ "$intervalo_maximo" -lt "$intervalo" ]; then
  echo "chamadas-tela-carga: -n, -s e -i devem ser maiores que zero (-i menor-maior)" >&2
  exit 2
fi
[[ $ruido = 0 || $ruido =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] ||
  { echo "chamadas-tela-carga: região de ruído inválida: $ruido (LxA ou 0)" >&2; exit 2; }
[[ $entrada = [01] ]] || { echo "chamadas-tela-carga: -e 0 ou 1" >&2; exit 2; }
[[ -z $enlace || $enlace =~ ^[0-9]+(bit|kbit|mbit)$ ]] ||
  { echo "chamadas-tela-carga: taxa inválida: $enlace (por exemplo 1mbit, 300kbit)" >&2; exit 2; }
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
    # The test runs stress-ng itself once the program is up (its start is not
    # what is measured); here only the load average is recorded.
    carga_iniciar 0 "$saida/carga-$area.txt"
    rm -f "$compilacao/capturas/ChamadasCarga-$nome-"*
    # Without CAP_SYS_NICE in the bounding set nothing below can get it back.
    prefixo=()
    # (capsh runs bash with what follows "--".)
    [ "$sem_elevar" = 1 ] && prefixo=(capsh --drop=cap_sys_nice -- -c 'exec "$@"' sem-cap-sys-nice)
    regiao=$ruido
    [ "$ruido" = 0 ] && regiao=""
    amostrador=""
    if [ "$amostrar" = 1 ]; then
      /usr/bin/python3 "$raiz/scripts/amostrar-threads.py" "$saida/threads-$area.txt" \
        "$saida/threads-$area.fim" "$compilacao" &
      amostrador=$!
      # The STUN packets, in the scenario's network once its program runs.
      (
        for _ in $(seq 600); do
          for p in $(pgrep -x SuporteVantorTe); do
            case $(readlink "/proc/$p/exe") in
              "$compilacao"/*)
                exec nsenter -t "$p" -n /usr/bin/python3 "$raiz/scripts/escutar-stun.py" \
                  "$saida/stun-$area.txt" "$saida/threads-$area.fim" ;;
            esac
          done
          sleep 1
        done
      ) &
      escuta=$!
    fi
    estado=0
    SUPORTE_CHAMADAS_TELA_CARGA=$chamadas SUPORTE_CHAMADAS_TELA_SEGUNDOS=$segundos \
      SUPORTE_CHAMADAS_TELA_CARGA_CPU=$trabalhadores \
      SUPORTE_CHAMADAS_TELA_INTERVALO_MS=$intervalo \
      SUPORTE_CHAMADAS_TELA_INTERVALO_MAX_MS=$intervalo_maximo \
      SUPORTE_CHAMADAS_TELA_RUIDO=$regiao SUPORTE_CHAMADAS_TELA_ENTRADA=$entrada \
      SUPORTE_CHAMADAS_TELA_ENLACE=$enlace SUPORTE_CHAMADAS_TELA_CORTE_S=$corte \
      SUPORTE_PAR_AO_ATRASO=$gancho SUPORTE_REGISTROS_CARGA=$saida \
      "${prefixo[@]}" ctest --test-dir "$compilacao" -V -R "$teste" \
      --resource-spec-file "$SUPORTE_TELAS_JSON" >"$saida/ctest-$area.log" 2>&1 || estado=$?
    carga_parar
    if [ -n "$amostrador" ]; then
      touch "$saida/threads-$area.fim"
      wait "$amostrador" "$escuta" || true
    fi
    cp "$compilacao/capturas/ChamadasCarga-$nome-"* "$saida/" 2>/dev/null || true
    condicoes="uma mudança a cada $intervalo–$intervalo_maximo ms"
    [ "$area" = gnome ] && [ -n "$regiao" ] && condicoes+=", ruído $regiao"
    [ "$entrada" = 1 ] && condicoes+=", ponteiro e tecla a cada mudança"
    [ -n "$enlace" ] && condicoes+=", enlace de $enlace"
    [ "$corte" -gt 0 ] && condicoes+=", enlace parado $corte s no meio"
    [ "$sem_elevar" = 1 ] && condicoes+=", sem CAP_SYS_NICE"
    echo "== $nome: $chamadas chamadas de $segundos s ($condicoes)" \
      "ao lado de stress-ng --cpu $trabalhadores durante as chamadas" \
      "(registros: $saida) =="
    grep -a -o -E 'chamada [0-9]+ \(.*' "$saida/ctest-$area.log" || true
    grep -a -o 'chamadas sob carga (.*' "$saida/ctest-$area.log" || echo "sem o resumo do teste"
    grep -a -o 'enlace parado no meio de .*' "$saida/ctest-$area.log" || true
    if [ "$amostrar" = 1 ] && [ -s "$saida/stun-$area.txt" ] &&
      [ -f "$saida/ChamadasCarga-$nome-atendente.jsonl" ]; then
      /usr/bin/python3 "$raiz/scripts/verificacoes-no-fio.py" "$saida" "$nome" || true
    fi
    grep -a -E 'Failure|Skipped|SKIPPED|passo que falhou' "$saida/ctest-$area.log" | head -20 || true
    carga_resumo "$saida/carga-$area.txt"
    if [ "$estado" -eq 0 ]; then echo "$nome: passou"; else echo "$nome: FALHOU"; resultado=1; fi
  done
  exit "$resultado"
fi

[ -f "${SUPORTE_PASTA_TESTES:-$raiz/build-testes}/CTestTestfile.cmake" ] ||
  { echo "chamadas-tela-carga: falta build-testes/ (rode scripts/testar.sh antes)" >&2; exit 1; }
argumentos=(-n "$chamadas" -s "$segundos" -i "$intervalos" -c "$trabalhadores" -d "$areas"
  -r "$ruido" -e "$entrada" -q "$corte")
[ -n "$enlace" ] && argumentos+=(-l "$enlace")
[ "$sem_elevar" = 1 ] && argumentos+=(-u)
[ -n "$gancho" ] && argumentos+=(-p "$gancho")
[ "$amostrar" = 1 ] && argumentos+=(-t)
printf -v comando '%q ' env CHAMADAS_TELA_DENTRO=1 bash "$raiz/scripts/chamadas-tela-carga.sh" \
  "${argumentos[@]}"
# The GNOME desktop is started only when it is asked for.
sem_bancadas=
[ "$areas" = x11 ] && sem_bancadas=1
SUPORTE_SEM_COMPILAR=1 SUPORTE_SEM_BANCADAS=$sem_bancadas SUPORTE_COMANDO_TESTES="$comando" \
  exec bash "$raiz/scripts/testar.sh"
