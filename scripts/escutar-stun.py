#!/usr/bin/python3
"""Notes every STUN packet that crosses the loopback of the network it runs in
(nsenter -n into the soak's network: scripts/chamadas-tela-carga.sh -t) as
the kernel delivers it to the receiving side, with the machine's monotonic
clock (the attendant's peer's own), until the file given as the second
argument exists:

  <monotonic s> entrada <source port> <destination port> <pedido|resposta> <transaction id>

On loopback a packet is seen once, in the receive path (the softirq that
hands it to the receiving socket, in its sender's call or, on a loaded
machine, later in ksoftirqd). So for one of the attendant's checks: her
request's line says when it reached the program's socket, our answer's when
it reached hers; against her own times ("verificacao": sent, answered) the
wait splits into her side and the kernel's delivery, the program, and the
way back. Runs in the real-time class."""
import os
import socket
import struct
import sys
import time


def main():
    saida, fim = sys.argv[1], sys.argv[2]
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(20))
    except OSError:
        pass
    s = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
    s.bind(("lo", 0))
    s.settimeout(0.5)
    with open(saida, "w", buffering=1) as f:
        while not os.path.exists(fim):
            try:
                dados, endereco = s.recvfrom(2048)
            except socket.timeout:
                continue
            agora = time.monotonic()
            if len(dados) < 28 or dados[9] != 17:
                continue
            ihl = (dados[0] & 0x0F) * 4
            udp = dados[ihl:]
            if len(udp) < 28 or udp[12:16] != b"\x21\x12\xa4\x42":
                continue
            origem, destino = struct.unpack("!HH", udp[0:4])
            tipo = struct.unpack("!H", udp[8:10])[0]
            classe = "resposta" if tipo & 0x0100 else "pedido"
            direcao = "saída" if endereco[2] == socket.PACKET_OUTGOING else "entrada"
            f.write("%.4f %s %d %d %s %s\n" % (agora, direcao, origem, destino, classe,
                                               udp[16:28].hex()))


if __name__ == "__main__":
    sys.exit(main())
