"""A restart of the local support server as its clients meet it, for
servidor_suporte.py: the listening sockets close, every open connection (HTTP,
tus, WebSocket) is dropped without an answer, connections are refused for a
while, then the server listens again on the same port. What the server keeps
(scripted rules, received requests, tus uploads and their offsets) survives,
as a real server's storage survives its restart.

Command:
  {"cmd": "reiniciar", "segundos": s}   drops everything now and listens again
      after s seconds (default 2); answers at once: {"ok": true}
"""

import asyncio
import socket


class ReinicioServidor:
    def __init__(self, runner, contexto, sites):
        # The started sites (web.SockSite) whose addresses listen again.
        self.runner = runner
        self.contexto = contexto
        self.sites = list(sites)
        self.enderecos = [(site._sock.family,) + site._sock.getsockname()[:2] for site in sites]
        self.servidores = []
        self.tarefa = None

    async def escutar(self):
        laco = asyncio.get_running_loop()
        for familia, host, porta in self.enderecos:
            soquete = socket.socket(familia, socket.SOCK_STREAM)
            soquete.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            if familia == socket.AF_INET6:
                soquete.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            soquete.bind((host, porta))
            self.servidores.append(await laco.create_server(
                self.runner.server, sock=soquete, ssl=self.contexto, backlog=128))

    async def parar(self):
        for site in self.sites:
            site._server.close()
        self.sites = []
        for servidor in self.servidores:
            servidor.close()
        self.servidores = []
        for transporte in list(self.runner.server._connections.values()):
            transporte.abort()

    async def cmd_reiniciar(self, comando):
        if self.tarefa is not None and not self.tarefa.done():
            raise ValueError("reinício em andamento")
        await self.parar()
        segundos = float(comando.get("segundos", 2))

        async def voltar():
            await asyncio.sleep(segundos)
            await self.escutar()

        self.tarefa = asyncio.ensure_future(voltar())
        return {}
