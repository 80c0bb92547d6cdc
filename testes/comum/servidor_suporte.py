"""Scripted stand-in for the support server, for the tests.

Run with /usr/bin/python3 (Debian's aiohttp). One HTTPS port on localhost
(127.0.0.1 and, where possible, ::1 on the same port) with the certificate
given on the command line. Every test process starts its own copy through
testes/comum/ServidorTeste.h and steers it over stdin/stdout:

  - first stdout line: {"porta": N} once the server listens;
  - then each JSON line written to stdin is a command, answered by exactly one
    JSON line on stdout: {"ok": true, ...} or {"ok": false, "erro": "..."};
  - end of stdin ends the server at once (so a crashed test leaves nothing).

Commands:
  {"cmd": "responder", ...regra}   scripts an HTTP answer (see Regra below)
  {"cmd": "recebidos"}             {"ok": true, "recebidos": [requisição, ...]}
  {"cmd": "limpar"}                forgets rules and received requests

A received request is recorded, before any scripted delay, as
  {"metodo", "caminho", "consulta", "cabecalhos": [[nome, valor], ...] (as
   sent, in order), "corpo_hex", and for multipart/form-data "partes":
   [{"nome", "arquivo" (or null), "tipo" (or null), "corpo_hex"}]}.

To extend (WebSocket "/ws", tus "/arquivos/", "/baixar"): add a route before
the catch-all in `criar_aplicacao`, record what it receives with
`self.registrar`, and add commands as methods named `cmd_<nome>` (a
coroutine taking the command dict and returning the reply dict).
"""

import argparse
import asyncio
import json
import os
import socket
import ssl
import sys
import threading

from aiohttp import web


def corpo_padrao(tamanho):
    """Body of `tamanho` bytes: byte i is i % 256 (ServidorTeste.h mirrors it)."""
    bloco = bytes(range(256))
    return (bloco * (tamanho // 256 + 1))[:tamanho]


class Regra:
    """One scripted answer. Keys of the command:

    caminho      path to match exactly (required); metodo: optional method
    vezes        how many requests it answers (default: all)
    status       HTTP status (default 200); cabecalhos: {nome: valor}
    corpo | corpo_hex | tamanho   body as text, as hex, or corpo_padrao(tamanho)
    anunciar     Content-Length to announce instead of the body's size
    sem_tamanho  true: chunked, no Content-Length
    atraso       seconds to wait before answering
    derrubar     true: drop the connection without answering
    derrubar_apos  send that many body bytes, then drop the connection
    parar_apos   send that many body bytes, then send nothing more (the
                 connection stays open until the client gives up)
    """

    def __init__(self, comando):
        if not isinstance(comando.get("caminho"), str):
            raise ValueError("regra sem caminho")
        self.caminho = comando["caminho"]
        self.metodo = comando.get("metodo")
        self.vezes = comando.get("vezes")
        self.status = int(comando.get("status", 200))
        self.cabecalhos = dict(comando.get("cabecalhos", {}))
        if "corpo_hex" in comando:
            self.corpo = bytes.fromhex(comando["corpo_hex"])
        elif "tamanho" in comando:
            self.corpo = corpo_padrao(int(comando["tamanho"]))
        else:
            self.corpo = comando.get("corpo", "").encode("utf-8")
        self.anunciar = comando.get("anunciar")
        self.sem_tamanho = bool(comando.get("sem_tamanho", False))
        self.atraso = float(comando.get("atraso", 0))
        self.derrubar = bool(comando.get("derrubar", False))
        self.derrubar_apos = comando.get("derrubar_apos")
        self.parar_apos = comando.get("parar_apos")

    def serve(self, request):
        if self.caminho != request.path:
            return False
        if self.metodo is not None and self.metodo != request.method:
            return False
        return self.vezes is None or self.vezes > 0

    async def responder(self, request):
        if self.vezes is not None:
            self.vezes -= 1
        if self.atraso > 0:
            await asyncio.sleep(self.atraso)
        if self.derrubar:
            request.transport.abort()
            raise asyncio.CancelledError()
        resposta = web.StreamResponse(status=self.status, headers=self.cabecalhos)
        if self.sem_tamanho:
            resposta.enable_chunked_encoding()
        elif self.anunciar is not None:
            resposta.content_length = int(self.anunciar)
        else:
            resposta.content_length = len(self.corpo)
        await resposta.prepare(request)
        corte = len(self.corpo)
        for limite in (self.derrubar_apos, self.parar_apos):
            if limite is not None:
                corte = min(corte, int(limite))
        for inicio in range(0, corte, 16384):
            await resposta.write(self.corpo[inicio:min(corte, inicio + 16384)])
        if self.derrubar_apos is not None:
            request.transport.abort()
            raise asyncio.CancelledError()
        if self.parar_apos is not None:
            await asyncio.sleep(3600)
        await resposta.write_eof()
        return resposta


def partes_multipart(tipo, corpo):
    """Splits a multipart/form-data body exactly, byte for byte."""
    fronteira = None
    for parametro in tipo.split(";")[1:]:
        nome, _, valor = parametro.strip().partition("=")
        if nome.lower() == "boundary":
            fronteira = valor.strip('"').encode("latin-1")
    if not fronteira:
        return None
    delimitador = b"--" + fronteira
    partes = []
    pedacos = corpo.split(b"\r\n" + delimitador)
    # The first piece starts with the first delimiter; the last one is "--\r\n".
    primeiro = pedacos[0]
    if not primeiro.startswith(delimitador):
        return None
    pedacos[0] = primeiro[len(delimitador):]
    for pedaco in pedacos:
        if pedaco.startswith(b"--"):
            break
        if not pedaco.startswith(b"\r\n"):
            return None
        cabeca, separador, conteudo = pedaco[2:].partition(b"\r\n\r\n")
        if not separador:
            return None
        parte = {"nome": None, "arquivo": None, "tipo": None, "corpo_hex": conteudo.hex()}
        for linha in cabeca.split(b"\r\n"):
            nome, _, valor = linha.decode("utf-8", "replace").partition(":")
            nome = nome.strip().lower()
            valor = valor.strip()
            if nome == "content-type":
                parte["tipo"] = valor
            elif nome == "content-disposition":
                for item in valor.split(";")[1:]:
                    chave, _, texto = item.strip().partition("=")
                    texto = texto.strip('"')
                    if chave == "name":
                        parte["nome"] = texto
                    elif chave == "filename":
                        parte["arquivo"] = texto
        partes.append(parte)
    return partes


class ServidorSuporte:
    def __init__(self):
        self.regras = []
        self.recebidos = []

    def registrar(self, registro):
        self.recebidos.append(registro)

    async def tratar(self, request):
        corpo = await request.read()
        registro = {
            "metodo": request.method,
            "caminho": request.path,
            "consulta": request.query_string,
            "cabecalhos": [[n.decode("latin-1"), v.decode("latin-1")] for n, v in request.raw_headers],
            "corpo_hex": corpo.hex(),
        }
        tipo = request.headers.get("Content-Type", "")
        if tipo.lower().startswith("multipart/form-data"):
            registro["partes"] = partes_multipart(tipo, corpo)
        self.registrar(registro)
        for regra in self.regras:
            if regra.serve(request):
                return await regra.responder(request)
        return web.Response(status=404, text="sem resposta programada")

    async def cmd_responder(self, comando):
        self.regras.append(Regra(comando))
        return {}

    async def cmd_recebidos(self, comando):
        return {"recebidos": self.recebidos}

    async def cmd_limpar(self, comando):
        self.regras.clear()
        self.recebidos.clear()
        return {}

    async def executar(self, comando):
        metodo = getattr(self, "cmd_" + str(comando.get("cmd")), None)
        if metodo is None:
            return {"ok": False, "erro": "comando desconhecido"}
        try:
            resposta = await metodo(comando)
        except Exception as erro:  # the test sees it as a failed command
            return {"ok": False, "erro": repr(erro)}
        resposta["ok"] = True
        return resposta

    def criar_aplicacao(self):
        app = web.Application(client_max_size=256 * 1024 * 1024)
        app.router.add_route("*", "/{caminho:.*}", self.tratar)
        return app


def escrever(dados):
    sys.stdout.write(json.dumps(dados) + "\n")
    sys.stdout.flush()


def ler_comandos(servidor, laco):
    for linha in sys.stdin:
        linha = linha.strip()
        if not linha:
            continue
        try:
            comando = json.loads(linha)
        except ValueError:
            escrever({"ok": False, "erro": "JSON inválido"})
            continue
        futuro = asyncio.run_coroutine_threadsafe(servidor.executar(comando), laco)
        escrever(futuro.result())
    os._exit(0)


async def principal(argumentos):
    contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contexto.load_cert_chain(argumentos.certificado, argumentos.chave)
    servidor = ServidorSuporte()
    runner = web.AppRunner(servidor.criar_aplicacao(), handle_signals=False)
    await runner.setup()
    soquete4 = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    soquete4.bind(("127.0.0.1", 0))
    porta = soquete4.getsockname()[1]
    sites = [web.SockSite(runner, soquete4, ssl_context=contexto)]
    try:
        soquete6 = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        soquete6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        soquete6.bind(("::1", porta))
        sites.append(web.SockSite(runner, soquete6, ssl_context=contexto))
    except OSError:
        pass  # no IPv6 loopback here: clients fall back to 127.0.0.1
    for site in sites:
        await site.start()
    escrever({"porta": porta})
    leitor = threading.Thread(target=ler_comandos, args=(servidor, asyncio.get_running_loop()),
                              daemon=True)
    leitor.start()
    await asyncio.Event().wait()


if __name__ == "__main__":
    analisador = argparse.ArgumentParser()
    analisador.add_argument("--certificado", required=True)
    analisador.add_argument("--chave", required=True)
    asyncio.run(principal(analisador.parse_args()))
