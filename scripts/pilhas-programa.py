#!/usr/bin/python3
"""Records what the program under test is doing, for the soak's hook on a late
check (scripts/chamadas-tela-carga.sh -p): started by the attendant's peer
while one of her connectivity checks is unanswered, in the test's own network.

Finds the program in that same network (other tests may run copies of it
elsewhere) and writes into $SUPORTE_REGISTROS_CARGA (else /tmp) a file
pilhas-<monotonic s>.txt with, per thread: name, state, nice, the kernel's
wait channel, CPU time and time spent runnable but waiting for a CPU, twice
0.3 s apart (what each thread did meanwhile), each thread's kernel stack, then
every thread's user stack from eu-stack (which stops the program while it
reads them, well under a second). It runs first in the real-time class (it
is root's): on a loaded machine a recorder at the usual priority comes too
late to see the wait. SUPORTE_PILHAS_SEM_USUARIO=1 leaves eu-stack out."""
import os
import subprocess
import sys
import time


def elevar():
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except OSError:
        try:
            os.setpriority(os.PRIO_PROCESS, 0, -20)
        except OSError:
            pass


def ler(caminho):
    try:
        with open(caminho) as f:
            return f.read()
    except OSError:
        return ""


def programa():
    minha = os.readlink("/proc/self/ns/net")
    for nome in os.listdir("/proc"):
        if not nome.isdigit():
            continue
        if ler("/proc/%s/comm" % nome).strip() != "SuporteVantorTe":
            continue
        try:
            if os.readlink("/proc/%s/ns/net" % nome) == minha:
                return int(nome)
        except OSError:
            pass
    return None


def threads(pid):
    linhas = ["-- %.3f s (tid nome estado nice wchan cpu_ns espera_cpu_ns)" % time.monotonic()]
    for tid in sorted(os.listdir("/proc/%d/task" % pid), key=int):
        base = "/proc/%d/task/%s/" % (pid, tid)
        stat = ler(base + "stat")
        if not stat:
            continue
        nome = stat[stat.index("(") + 1:stat.rindex(")")].replace(" ", "_")
        campos = stat[stat.rindex(")") + 2:].split()
        sched = ler(base + "schedstat").split()[:2]
        linhas.append("%s %s %s %s %s %s" % (tid, nome, campos[0], campos[16],
                                             ler(base + "wchan") or "-", " ".join(sched)))
    return linhas


def main():
    elevar()
    pid = programa()
    if pid is None:
        return
    pasta = os.environ.get("SUPORTE_REGISTROS_CARGA") or "/tmp"
    agora = time.monotonic()
    saida = ["programa %d, carga %s" % (pid, ler("/proc/loadavg").strip())]
    saida += threads(pid)
    time.sleep(0.3)
    saida += threads(pid)
    saida.append("-- pilhas do núcleo em %.3f s" % time.monotonic())
    for tid in sorted(os.listdir("/proc/%d/task" % pid), key=int):
        base = "/proc/%d/task/%s/" % (pid, tid)
        saida.append("# %s %s" % (tid, ler(base + "comm").strip()))
        saida += [l for l in ler(base + "stack").splitlines()
                  if "entry_SYSCALL" not in l and "do_syscall" not in l]
    if not os.environ.get("SUPORTE_PILHAS_SEM_USUARIO"):
        inicio = time.monotonic()
        try:
            pilhas = subprocess.run(["eu-stack", "-p", str(pid)], capture_output=True, text=True,
                                    timeout=60)
            texto = pilhas.stdout + pilhas.stderr
        except (OSError, subprocess.TimeoutExpired) as e:
            texto = "eu-stack: %s" % e
        saida.append("-- eu-stack de %.3f s a %.3f s" % (inicio, time.monotonic()))
        saida.append(texto)
    with open(os.path.join(pasta, "pilhas-%.2f.txt" % agora), "w") as f:
        f.write("\n".join(saida) + "\n")


if __name__ == "__main__":
    sys.exit(main())
