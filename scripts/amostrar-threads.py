#!/usr/bin/python3
"""Samples the threads of the program under test every 100 ms, for the soak
(scripts/chamadas-tela-carga.sh -t): one line per thread and look, to the file
given, until the file given as the second argument exists (or 2 hours pass):

  <monotonic s> <pid> <tid> <name> <state> <nice> <wchan> <cpu ns> <waited for a CPU ns>

The program is every process named SuporteVantorTe whose executable is under
the folder given as the third argument (this build's copy, not another
test's). Runs in the real-time class (it is root's): a sampler at the usual
priority on a loaded machine misses exactly the moments it is for. Each
thread's CPU time and time runnable but waiting for a CPU grow between two
looks by what it did and waited then; its state and wait channel say what it
was doing at the look (S in poll: waiting for its sockets; S in futex:
waiting for a lock or a condition; R: running or waiting for a CPU)."""
import os
import sys
import time

PASSO = 0.1
LIMITE = 2 * 3600


def ler(caminho):
    try:
        with open(caminho) as f:
            return f.read()
    except OSError:
        return ""


def programas(pasta):
    achados = []
    for nome in os.listdir("/proc"):
        if nome.isdigit() and ler("/proc/%s/comm" % nome).strip() == "SuporteVantorTe":
            try:
                if os.readlink("/proc/%s/exe" % nome).startswith(pasta):
                    achados.append(nome)
            except OSError:
                pass
    return achados


def main():
    saida, fim, pasta = sys.argv[1], sys.argv[2], os.path.realpath(sys.argv[3])
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except OSError:
        pass
    inicio = time.monotonic()
    pids, procura = [], 0.0
    with open(saida, "w", buffering=1 << 16) as f:
        while not os.path.exists(fim) and time.monotonic() - inicio < LIMITE:
            agora = time.monotonic()
            if agora - procura >= 1.0:
                pids, procura = programas(pasta), agora
            for pid in pids:
                try:
                    tarefas = os.listdir("/proc/%s/task" % pid)
                except OSError:
                    continue
                for tid in tarefas:
                    base = "/proc/%s/task/%s/" % (pid, tid)
                    stat = ler(base + "stat")
                    if not stat:
                        continue
                    nome = stat[stat.index("(") + 1:stat.rindex(")")].replace(" ", "_")
                    campos = stat[stat.rindex(")") + 2:].split()
                    sched = ler(base + "schedstat").split()
                    f.write("%.3f %s %s %s %s %s %s %s\n" % (
                        agora, pid, tid, nome, campos[0], campos[16], ler(base + "wchan") or "-",
                        " ".join(sched[:2])))
            time.sleep(max(0.0, PASSO - (time.monotonic() - agora)))


if __name__ == "__main__":
    sys.exit(main())
