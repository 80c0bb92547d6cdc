#!/usr/bin/env python3
"""Prints a free TCP port on 127.0.0.1: the one given while it is free, else
one the system picks (several runs may share this machine).

    python3 scripts/porta-livre.py [PORTA]
"""
import socket
import sys


def livre(porta):
    soquete = socket.socket()
    try:
        soquete.bind(("127.0.0.1", porta))
        return True
    except OSError:
        return False
    finally:
        soquete.close()


pedida = sys.argv[1] if len(sys.argv) > 1 else ""
porta = int(pedida) if pedida.isdigit() else 0
if porta == 0 or not livre(porta):
    soquete = socket.socket()
    soquete.bind(("127.0.0.1", 0))
    porta = soquete.getsockname()[1]
    soquete.close()
print(porta)
