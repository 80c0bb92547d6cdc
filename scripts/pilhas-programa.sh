#!/usr/bin/env bash
# Records what the program under test is doing, for the soak's hook on a
# late check (scripts/chamadas-tela-carga.sh -p): started by the attendant's
# peer while one of her connectivity checks is unanswered, in the test's own
# network. Finds the program in that same network (other tests may run
# copies of it elsewhere) and writes into $SUPORTE_REGISTROS_CARGA (else
# /tmp) a file pilhas-<monotonic s>.txt with, per thread: name, state, the
# kernel's wait channel and stack, CPU time and time spent runnable but
# waiting for a CPU, twice 0.3 s apart (what each thread did meanwhile);
# then every thread's stack from gdb (which stops the program while it
# reads them: the answer is later by that much). SUPORTE_PILHAS_SEM_GDB=1
# leaves gdb out.
set -uo pipefail
pasta=${SUPORTE_REGISTROS_CARGA:-/tmp}
minha_rede=$(readlink /proc/self/ns/net)
pid=""
for candidato in $(pgrep -x SuporteVantorTe); do
  [ "$(readlink "/proc/$candidato/ns/net" 2>/dev/null)" = "$minha_rede" ] && pid=$candidato
done
[ -n "$pid" ] || exit 0
agora=$(cut -d' ' -f1 /proc/uptime)
arquivo="$pasta/pilhas-$agora.txt"

threads() {
  echo "-- $(cut -d' ' -f1 /proc/uptime) s (tid nome estado nice wchan cpu_ns espera_cpu_ns trocas_voluntarias trocas_forcadas)"
  for tarefa in /proc/"$pid"/task/*; do
    local tid=${tarefa##*/} stat nome resto
    stat=$(cat "$tarefa/stat" 2>/dev/null) || continue
    nome=${stat#*(}
    nome=${nome%)*}
    resto=${stat##*) }
    # shellcheck disable=SC2086
    set -- $resto
    printf '%s %s %s %s %s %s %s %s\n' "$tid" "${nome// /_}" "$1" "${17}" \
      "$(cat "$tarefa/wchan" 2>/dev/null)" \
      "$(cut -d' ' -f1-2 "$tarefa/schedstat" 2>/dev/null)" \
      "$(awk '/^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {n=$2} END {print v, n}' \
        "$tarefa/status" 2>/dev/null)"
  done
}

{
  echo "programa $pid, carga $(cat /proc/loadavg)"
  threads
  sleep 0.3
  threads
  echo "-- pilhas do núcleo"
  for tarefa in /proc/"$pid"/task/*; do
    echo "# ${tarefa##*/} $(cat "$tarefa/comm" 2>/dev/null)"
    cat "$tarefa/stack" 2>/dev/null
  done
  if [ -z "${SUPORTE_PILHAS_SEM_GDB:-}" ]; then
    echo "-- gdb em $(cut -d' ' -f1 /proc/uptime) s"
    timeout 60 gdb -p "$pid" -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 2>&1
    echo "-- gdb terminou em $(cut -d' ' -f1 /proc/uptime) s"
  fi
} >"$arquivo" 2>&1
