# shellcheck shell=bash
# The CPU load of the soak scripts (scripts/conexoes-tela.sh,
# scripts/chamadas-tela-carga.sh), sourced where they run inside
# scripts/testar.sh's environment:
#   carga_iniciar TRABALHADORES ARQUIVO  stress-ng with that many CPU workers
#       (none for 0), and the 1-minute load average every 5 s into ARQUIVO
#   carga_parar                          both stopped (also on the caller's exit)
#   carga_resumo ARQUIVO                 the load seen: minimum, mean, maximum
carga_pids=""
carga_parar() {
  for p in $carga_pids; do kill "$p" 2>/dev/null || true; done
  for p in $carga_pids; do wait "$p" 2>/dev/null || true; done
  carga_pids=""
}
carga_iniciar() {
  trap carga_parar EXIT
  if [ "$1" -gt 0 ]; then
    stress-ng --cpu "$1" --quiet &
    carga_pids=$!
  fi
  (while :; do cut -d' ' -f1 /proc/loadavg; sleep 5; done) >"$2" &
  carga_pids="$carga_pids $!"
}
carga_resumo() {
  /usr/bin/python3 - "$1" <<'FIM'
import sys
cargas = []
for linha in open(sys.argv[1]):
    try:
        cargas.append(float(linha))
    except ValueError:
        pass
if cargas:
    print("carga média de 1 min: mínima %.1f, média %.1f, máxima %.1f"
          % (min(cargas), sum(cargas) / len(cargas), max(cargas)))
FIM
}
