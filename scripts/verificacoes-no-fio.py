#!/usr/bin/python3
"""The attendant's connectivity checks of a soak run as the loopback saw them
(scripts/chamadas-tela-carga.sh -t): for each check her peer reported
("verificacao" in ChamadasCarga-<desktop>-atendente.jsonl), her request's
delivery to the program and the program's answer's delivery to her
(stun-<desktop>.txt, scripts/escutar-stun.py), all on the machine's monotonic
clock. Splits each wait into the program's part (request delivered → answer
delivered) and the rest (her own: the answer waiting in her socket behind
what came before it until her event loop read it). Prints one line per check
of a call that took her over 0.5 s and the totals.

  verificacoes-no-fio.py <run folder> [GNOME|X11]"""
import json
import os
import sys

LENTA = 0.5


def main():
    pasta = sys.argv[1]
    nome = sys.argv[2] if len(sys.argv) > 2 else "GNOME"
    area = "gnome" if nome == "GNOME" else "x11"
    vistos = {}
    with open(os.path.join(pasta, "stun-%s.txt" % area)) as f:
        for linha in f:
            p = linha.split()
            if len(p) == 6:
                vistos.setdefault(p[5], {}).setdefault(p[4], float(p[0]))
    pedidos = sorted((v["pedido"], k) for k, v in vistos.items() if "pedido" in v)
    chamadas, verificacoes = [], []
    with open(os.path.join(pasta, "ChamadasCarga-%s-atendente.jsonl" % nome)) as f:
        for linha in f:
            e = json.loads(linha)
            if "chamada" in e:
                chamadas.append((e["inicio"], e["fim"]))
            elif e.get("ev") == "verificacao":
                verificacoes.append(e)
    # A call's connection: the one that sent most of the checks inside it
    # (the previous one's last checks may leave after the next call began).
    conexoes = []
    for inicio, fim in chamadas:
        contagem = {}
        for e in verificacoes:
            if inicio <= e["t"] < fim:
                contagem[e.get("conexao")] = contagem.get(e.get("conexao"), 0) + 1
        conexoes.append(max(contagem, key=contagem.get) if contagem else None)
    total = programa_lentas = ela_lentas = sem_pedido = 0
    maior_programa = maior_ela = 0.0
    for e in verificacoes:
        t = e["t"]
        if not any(inicio <= t and t + LENTA <= fim and e.get("conexao") == conexao
                   for (inicio, fim), conexao in zip(chamadas, conexoes)):
            continue
        total += 1
        # Her request: the first one delivered from when she sent it.
        candidato = next(((pt, k) for pt, k in pedidos if t - 0.01 <= pt <= t + 60), None)
        if candidato is None:
            sem_pedido += 1
            continue
        chegada, transacao = candidato
        resposta = vistos[transacao].get("resposta")
        programa = resposta - chegada if resposta is not None else None
        ela = e.get("s")
        if programa is not None:
            maior_programa = max(maior_programa, programa)
            programa_lentas += programa > LENTA
        else:
            programa_lentas += 1
        if ela is not None:
            maior_ela = max(maior_ela, ela)
        ela_lentas += ela is None or ela > LENTA
        if ela is None or ela > LENTA or programa is None or programa > LENTA:
            print("%.2f: pedido entregue ao programa +%.3f s, resposta entregue a ela %s, "
                  "ela a leu %s" % (
                      t, chegada - t,
                      "+%.3f s (o programa levou %.3f s)" % (resposta - t, programa)
                      if programa is not None else "nunca",
                      "+%.3f s" % ela if ela is not None else "nunca"))
    print("verificações no fio (%s): %d nas chamadas; o programa respondeu em até %.3f s "
          "(acima de %.1f s ou sem resposta: %d); ela leu a resposta em até %.3f s (acima de "
          "%.1f s ou nunca: %d); pedidos não vistos: %d" % (
              nome, total, maior_programa, LENTA, programa_lentas, maior_ela, LENTA, ela_lentas,
              sem_pedido))


if __name__ == "__main__":
    sys.exit(main())
