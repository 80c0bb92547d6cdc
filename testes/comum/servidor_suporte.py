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
  {"cmd": "ws_configurar", ...}    WebSocket behaviour (see ServidorSuporte.ws_config)
  {"cmd": "ws_enviar", ...}        sends on the newest open WebSocket (see cmd_ws_enviar)
  {"cmd": "ws_estado"}             {"ok": true, "conexoes": opened so far, "abertas": open now,
                                    "bytes_binarios": binary bytes received}
  {"cmd": "ws_mensagens", "desde": i}
                                   {"ok": true, "mensagens": [the client's texts parsed as JSON,
                                    from the i-th on (0: all)], "total": how many so far}
  {"cmd": "ws_esperar", "tipo": t, "desde": i, "segundos": s}
                                   waits up to s seconds (default 10) for the client's text
                                   number >= i whose "tipo" is t (any when absent):
                                   {"ok": true, "mensagem": ..., "indice": its number} or
                                   {"ok": false, "erro": "tempo esgotado"}
  Acting as the attendant: "ws_enviar" with "mensagem" (any JSON value) sends it as
  one text; "responder" scripts the HTTP API (status, "json" body, "atraso").

Relay to a peer process (an independent WebRTC peer playing the attendant,
e.g. testes/midia/rtc/par_aiortc.py), several at once, each by name:
  {"cmd": "par_ligar", "nome": n, "argv": [...], "tipos": [t, ...], "binario": false,
   "env": {k: v}}   starts argv (env added to the server's) and from then on
                    writes each client text whose "tipo" is in tipos to its stdin
                    as one line {"cmd": "ws", "mensagem": <the text parsed>}; with
                    "binario" also each binary message as {"cmd": "ws_binario",
                    "b64": <base64>}
  {"cmd": "par_enviar", "nome": n, "linha": v}   writes v (any JSON) as one line
  {"cmd": "par_saida", "nome": n, "desde": i, "segundos": s}
                    waits up to s seconds (default 10) until the peer has printed
                    more than i kept lines: {"ok": true, "linhas": [from the i-th
                    on], "total": n} (an empty list when none came)
  {"cmd": "par_parar", "nome": n}   ends it (otherwise it ends with the server)
  Each line the peer prints that is an object with the single key "ws" is sent
  to the client as one text on the newest open WebSocket (compact JSON);
  every other line is kept for par_saida (parsed JSON, or {"ev": "texto",
  "texto": line} when not JSON); the server adds {"ev": "relay_erro", "texto":
  ...} when a "ws" line found no open WebSocket and {"ev": "saiu", "codigo": rc}
  when the peer ends. The peer's stderr is the server's.

Options: --porta N listens on that port instead of a free one (the whole
program is built against a fixed URL).

tus "/arquivos/" and "/api/backup/situacao": see tus_servidor.py (commands
"tus_falhas", "tus_estado", "tus_configurar"). A restart that keeps what the
server holds: see reinicio_servidor.py (command "reiniciar").

WebSocket "/ws": the upgrade request is recorded like any request (with
"ws": "upgrade"); then each message received is recorded as {"caminho": "/ws",
"conexao": n (1 for the first connection), "ws": "texto" | "binario" | "pong"
| "fechamento", "texto" (texts), "tamanho" (binary), "dados_hex" (pong),
"codigo" (close)}. A text whose "tipo" is "autenticarCliente" is answered as
ws_config["login"] says.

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
import base64
import ctypes
import json
import os
import signal
import socket
import ssl
import sys
import struct
import threading

from aiohttp import WSMsgType, web

from reinicio_servidor import ReinicioServidor
from tus_servidor import ServidorTus


def corpo_padrao(tamanho):
    """Body of `tamanho` bytes: byte i is i % 256 (ServidorTeste.h mirrors it)."""
    bloco = bytes(range(256))
    return (bloco * (tamanho // 256 + 1))[:tamanho]


class Regra:
    """One scripted answer. Keys of the command:

    caminho      path to match exactly (required); metodo: optional method;
                 consulta: optional query string to match exactly ("" for none)
    vezes        how many requests it answers (default: all)
    status       HTTP status (default 200); cabecalhos: {nome: valor}
    corpo | corpo_hex | tamanho | json | arquivo   body as text, as hex, corpo_padrao(tamanho),
                 a JSON value written compactly (Content-Type application/json), or the
                 bytes of a local file (read when the rule is made)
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
        self.consulta = comando.get("consulta")
        self.vezes = comando.get("vezes")
        self.status = int(comando.get("status", 200))
        self.cabecalhos = dict(comando.get("cabecalhos", {}))
        if "corpo_hex" in comando:
            self.corpo = bytes.fromhex(comando["corpo_hex"])
        elif "arquivo" in comando:
            with open(comando["arquivo"], "rb") as arquivo:
                self.corpo = arquivo.read()
        elif "tamanho" in comando:
            self.corpo = corpo_padrao(int(comando["tamanho"]))
        elif "json" in comando:
            self.corpo = json.dumps(comando["json"], separators=(",", ":"),
                                    ensure_ascii=False).encode("utf-8")
            self.cabecalhos.setdefault("Content-Type", "application/json")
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
        if self.consulta is not None and self.consulta != request.query_string:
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


def quadro_ws(opcode, dados, fim=True):
    """One unmasked server frame."""
    primeiro = (0x80 if fim else 0) | opcode
    if len(dados) < 126:
        cabeca = struct.pack("!BB", primeiro, len(dados))
    elif len(dados) < 65536:
        cabeca = struct.pack("!BBH", primeiro, 126, len(dados))
    else:
        cabeca = struct.pack("!BBQ", primeiro, 127, len(dados))
    return cabeca + dados


class ParRelay:
    """One peer process of the relay (see the module's text)."""

    def __init__(self, servidor, processo, tipos, binario):
        self.servidor = servidor
        self.processo = processo
        self.tipos = set(tipos)
        self.binario = binario
        self.linhas = []
        self.chegou = asyncio.Condition()
        self.leitura = asyncio.ensure_future(self.ler())

    async def guardar(self, linha):
        async with self.chegou:
            self.linhas.append(linha)
            self.chegou.notify_all()

    async def ler(self):
        while True:
            try:
                bruta = await self.processo.stdout.readline()
            except ValueError:  # a line over the limit: kept as a note
                await self.guardar({"ev": "texto", "texto": "linha longa demais"})
                continue
            if not bruta:
                break
            texto = bruta.decode("utf-8", "replace").rstrip("\n")
            if not texto.strip():
                continue
            try:
                linha = json.loads(texto)
            except ValueError:
                await self.guardar({"ev": "texto", "texto": texto})
                continue
            if isinstance(linha, dict) and list(linha.keys()) == ["ws"]:
                if not await self.servidor.enviar_ao_cliente(linha["ws"]):
                    await self.guardar({"ev": "relay_erro", "texto": "nenhum WebSocket aberto",
                                        "ws": linha["ws"]})
                continue
            await self.guardar(linha)
        codigo = await self.processo.wait()
        await self.guardar({"ev": "saiu", "codigo": codigo})

    async def escrever(self, valor):
        if self.processo.returncode is not None or self.processo.stdin.is_closing():
            return False
        try:
            self.processo.stdin.write((json.dumps(valor, separators=(",", ":"),
                                                  ensure_ascii=False) + "\n").encode("utf-8"))
            await self.processo.stdin.drain()
        except (BrokenPipeError, ConnectionResetError):
            return False
        return True

    async def saida(self, desde, segundos):
        try:
            async with self.chegou:
                await asyncio.wait_for(self.chegou.wait_for(lambda: len(self.linhas) > desde),
                                       segundos)
        except asyncio.TimeoutError:
            pass
        return self.linhas[desde:]

    def terminar(self):
        if self.processo.returncode is None:
            try:
                self.processo.kill()
            except ProcessLookupError:
                pass


class ServidorSuporte:
    def __init__(self):
        self.regras = []
        self.recebidos = []
        # login: "aceitar" (answers "autenticado"), "recusar" (answers "erro"
        # "autenticacaoFalhou"), "ignorar" (no answer).
        # eco: answer every other text that has a "chamadoId" with
        # {"tipo": "sessaoEncerrada", "chamadoId": same}.
        # upgrade: "aceitar", "recusar" (403), "aceite_errado" (a 101 with a
        # wrong Sec-WebSocket-Accept) or "calar" (no answer at all).
        # registrar_binario: false records no binary message (only counts bytes).
        # ping_segundos: > 0 sends a protocol ping that often on every open
        # connection, as the real server keeps a quiet connection alive.
        self.ws_config = {"login": "aceitar", "clienteId": 7, "nomeCliente": "Cliente de Teste",
                          "eco": False, "upgrade": "aceitar", "registrar_binario": True,
                          "ping_segundos": 0}
        self.ws_abertas = []
        self.ws_conexoes = 0
        self.ws_bytes_binarios = 0
        # The client's WebSocket texts parsed as JSON (null when not JSON), in
        # arrival order over every connection; ws_esperar waits on the condition.
        self.ws_mensagens = []
        self.ws_chegou = None
        # tus "/arquivos/" and the backup-state answers (tus_servidor.py).
        self.tus = ServidorTus(self.registrar, self.tratar)
        # Peer processes of the relay, by name.
        self.pares = {}
        # The "reiniciar" command (reinicio_servidor.py), once the server listens.
        self.reinicio = None

    def registrar(self, registro):
        self.recebidos.append(registro)
        if registro.get("ws") == "texto":
            try:
                self.ws_mensagens.append(json.loads(registro["texto"]))
            except ValueError:
                self.ws_mensagens.append(None)
            if self.ws_chegou is None:
                self.ws_chegou = asyncio.Condition()
            self._avisar = asyncio.ensure_future(self._notificar())

    async def _notificar(self):
        async with self.ws_chegou:
            self.ws_chegou.notify_all()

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

    async def tratar_ws(self, request):
        self.registrar({
            "metodo": request.method,
            "caminho": request.path,
            "consulta": request.query_string,
            "cabecalhos": [[n.decode("latin-1"), v.decode("latin-1")] for n, v in request.raw_headers],
            "ws": "upgrade",
        })
        modo = self.ws_config["upgrade"]
        if modo == "calar":
            await asyncio.sleep(3600)
        if modo == "recusar":
            return web.Response(status=403, text="recusado")
        if modo == "aceite_errado":
            resposta = web.StreamResponse(status=101, headers={
                "Upgrade": "websocket", "Connection": "Upgrade",
                "Sec-WebSocket-Accept": "AAAAAAAAAAAAAAAAAAAAAAAAAAA="})
            await resposta.prepare(request)
            await asyncio.sleep(3600)
            return resposta
        ws = web.WebSocketResponse(autoping=False, autoclose=False, max_msg_size=0)
        await ws.prepare(request)
        self.ws_conexoes += 1
        numero = self.ws_conexoes
        self.ws_abertas.append(ws)
        codigo = None
        vigia = asyncio.ensure_future(self.pingar(ws))
        try:
            while True:
                msg = await ws.receive()
                registro = {"caminho": "/ws", "conexao": numero}
                if msg.type == WSMsgType.TEXT:
                    registro.update({"ws": "texto", "texto": msg.data})
                    self.registrar(registro)
                    await self.responder_ws(ws, msg.data)
                    await self.repassar_texto(msg.data)
                elif msg.type == WSMsgType.BINARY:
                    self.ws_bytes_binarios += len(msg.data)
                    await self.repassar_binario(msg.data)
                    if self.ws_config["registrar_binario"]:
                        registro.update({"ws": "binario", "tamanho": len(msg.data)})
                        self.registrar(registro)
                elif msg.type == WSMsgType.PONG:
                    registro.update({"ws": "pong", "dados_hex": msg.data.hex()})
                    self.registrar(registro)
                elif msg.type == WSMsgType.PING:
                    await ws.pong(msg.data)
                elif msg.type == WSMsgType.CLOSE:
                    codigo = msg.data  # the code the client sent
                    break
                else:  # CLOSING, CLOSED, ERROR: no close frame from the client
                    codigo = ws.close_code if ws.close_code is not None else 1006
                    break
        finally:
            vigia.cancel()
            self.registrar({"caminho": "/ws", "conexao": numero, "ws": "fechamento", "codigo": codigo})
            if ws in self.ws_abertas:
                self.ws_abertas.remove(ws)
        try:
            await asyncio.wait_for(ws.close(), 2)
        except Exception:
            pass
        return ws

    async def pingar(self, ws):
        while not ws.closed:
            segundos = float(self.ws_config.get("ping_segundos") or 0)
            await asyncio.sleep(segundos if segundos > 0 else 1)
            if segundos > 0 and not ws.closed:
                try:
                    await ws.ping(b"vivo")
                except Exception:
                    return

    async def responder_ws(self, ws, texto):
        try:
            mensagem = json.loads(texto)
        except ValueError:
            return
        if not isinstance(mensagem, dict):
            return
        if mensagem.get("tipo") == "autenticarCliente":
            login = self.ws_config["login"]
            if login == "aceitar":
                await ws.send_str(json.dumps({"tipo": "autenticado",
                                              "clienteId": self.ws_config["clienteId"],
                                              "nomeCliente": self.ws_config["nomeCliente"]}))
            elif login == "recusar":
                await ws.send_str(json.dumps({"tipo": "erro", "codigo": "autenticacaoFalhou",
                                              "mensagem": "token inválido"}))
        elif self.ws_config["eco"] and "chamadoId" in mensagem:
            await ws.send_str(json.dumps({"tipo": "sessaoEncerrada",
                                          "chamadoId": mensagem["chamadoId"]}))

    async def repassar_texto(self, texto):
        if not self.pares:
            return
        try:
            mensagem = json.loads(texto)
        except ValueError:
            return
        if not isinstance(mensagem, dict):
            return
        for par in list(self.pares.values()):
            if mensagem.get("tipo") in par.tipos:
                await par.escrever({"cmd": "ws", "mensagem": mensagem})

    async def repassar_binario(self, dados):
        for par in list(self.pares.values()):
            if par.binario:
                await par.escrever({"cmd": "ws_binario", "b64": base64.b64encode(dados).decode()})

    async def enviar_ao_cliente(self, mensagem):
        if not self.ws_abertas:
            return False
        try:
            await self.ws_abertas[-1].send_str(json.dumps(mensagem, separators=(",", ":"),
                                                          ensure_ascii=False))
        except (ConnectionError, RuntimeError):
            return False
        return True

    def par(self, comando):
        par = self.pares.get(comando.get("nome"))
        if par is None:
            raise ValueError("par desconhecido")
        return par

    async def cmd_par_ligar(self, comando):
        nome = comando.get("nome")
        argv = comando.get("argv")
        if not isinstance(nome, str) or not isinstance(argv, list) or not argv:
            raise ValueError("par_ligar sem nome ou argv")
        if nome in self.pares:
            raise ValueError("já existe um par com esse nome")
        ambiente = dict(os.environ)
        ambiente.update({str(k): str(v) for k, v in comando.get("env", {}).items()})
        processo = await asyncio.create_subprocess_exec(
            *[str(a) for a in argv], stdin=asyncio.subprocess.PIPE,
            stdout=asyncio.subprocess.PIPE, env=ambiente, limit=1 << 24)
        self.pares[nome] = ParRelay(self, processo, comando.get("tipos", []),
                                    bool(comando.get("binario", False)))
        return {"pid": processo.pid}

    async def cmd_par_enviar(self, comando):
        if not await self.par(comando).escrever(comando.get("linha")):
            raise ValueError("o par não está recebendo")
        return {}

    async def cmd_par_saida(self, comando):
        par = self.par(comando)
        desde = int(comando.get("desde", 0))
        linhas = await par.saida(desde, float(comando.get("segundos", 10)))
        return {"linhas": linhas, "total": len(par.linhas)}

    async def cmd_par_parar(self, comando):
        par = self.par(comando)
        par.terminar()
        await par.processo.wait()
        return {"codigo": par.processo.returncode}

    def terminar_pares(self):
        for par in list(self.pares.values()):
            if par.processo.returncode is not None:
                continue
            try:
                os.kill(par.processo.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    async def cmd_ws_configurar(self, comando):
        for chave, valor in comando.items():
            if chave != "cmd":
                self.ws_config[chave] = valor
        return {}

    async def cmd_ws_estado(self, comando):
        return {"conexoes": self.ws_conexoes, "abertas": len(self.ws_abertas),
                "bytes_binarios": self.ws_bytes_binarios}

    async def cmd_ws_mensagens(self, comando):
        desde = int(comando.get("desde", 0))
        return {"mensagens": self.ws_mensagens[desde:], "total": len(self.ws_mensagens)}

    async def cmd_ws_esperar(self, comando):
        desde = int(comando.get("desde", 0))
        tipo = comando.get("tipo")
        if self.ws_chegou is None:
            self.ws_chegou = asyncio.Condition()

        def achar():
            for indice in range(desde, len(self.ws_mensagens)):
                mensagem = self.ws_mensagens[indice]
                if tipo is None or (isinstance(mensagem, dict) and mensagem.get("tipo") == tipo):
                    return indice
            return None

        async def esperar():
            async with self.ws_chegou:
                await self.ws_chegou.wait_for(lambda: achar() is not None)

        try:
            await asyncio.wait_for(esperar(), float(comando.get("segundos", 10)))
        except asyncio.TimeoutError:
            raise ValueError("tempo esgotado")
        indice = achar()
        return {"mensagem": self.ws_mensagens[indice], "indice": indice}

    async def cmd_ws_enviar(self, comando):
        """On the newest open WebSocket, in this order, what the command has:
        mensagem (any JSON value, sent compactly as one text),
        texto (one text message; with "pedacos": n, split into n fragments),
        texto_tamanho (a text of that many bytes: {"tipo":"ping","x":"aaa..."}
        padded, so exactly that size), binario_tamanho (one binary message),
        ping (a protocol ping with that text), fechar (a close frame, code
        1000), derrubar (drop the TCP connection)."""
        if not self.ws_abertas:
            raise ValueError("nenhum WebSocket aberto")
        ws = self.ws_abertas[-1]
        transporte = ws._writer.transport
        if "mensagem" in comando:
            await ws.send_str(json.dumps(comando["mensagem"], separators=(",", ":"),
                                         ensure_ascii=False))
        texto = comando.get("texto")
        if "texto_tamanho" in comando:
            base = '{"tipo":"ping","x":""}'
            texto = base[:-2] + "a" * (int(comando["texto_tamanho"]) - len(base)) + base[-2:]
        if texto is not None:
            dados = texto.encode("utf-8")
            pedacos = int(comando.get("pedacos", 1))
            passo = max(1, -(-len(dados) // pedacos))
            partes = [dados[i:i + passo] for i in range(0, len(dados), passo)] or [b""]
            for indice, parte in enumerate(partes):
                opcode = 0x1 if indice == 0 else 0x0
                transporte.write(quadro_ws(opcode, parte, indice == len(partes) - 1))
        if "binario_tamanho" in comando:
            transporte.write(quadro_ws(0x2, corpo_padrao(int(comando["binario_tamanho"]))))
        if "ping" in comando:
            await ws.ping(comando["ping"].encode("utf-8"))
        if comando.get("fechar"):
            await ws.close()
        if comando.get("derrubar"):
            transporte.abort()
        return {}

    async def cmd_responder(self, comando):
        self.regras.append(Regra(comando))
        return {}

    async def cmd_recebidos(self, comando):
        return {"recebidos": self.recebidos}

    async def cmd_limpar(self, comando):
        self.regras.clear()
        self.recebidos.clear()
        self.ws_mensagens.clear()
        return {}

    async def executar(self, comando):
        nome = "cmd_" + str(comando.get("cmd"))
        metodo = (getattr(self, nome, None) or getattr(self.tus, nome, None)
                  or getattr(self.reinicio, nome, None))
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
        app.router.add_route("GET", "/ws", self.tratar_ws)
        self.tus.rotas(app)
        app.router.add_route("*", "/{caminho:.*}", self.tratar)
        return app


def reter_memoria_livre():
    """Keeps freed memory in the process instead of handing it back to the
    system: request bodies pass through buffers of a few hundred kilobytes,
    which glibc otherwise maps and unmaps (or trims) again and again, and the
    page faults on the fresh pages took a large share of the server's
    processor time in big uploads, most of all in uploads of many chunks."""
    try:
        libc = ctypes.CDLL(None)
        libc.mallopt(-3, 32 * 1024 * 1024)    # M_MMAP_THRESHOLD (its maximum)
        libc.mallopt(-1, 1024 * 1024 * 1024)  # M_TRIM_THRESHOLD
    except (OSError, AttributeError):
        pass  # another C library: its allocator keeps its own behaviour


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
    servidor.tus.encerrar()
    servidor.terminar_pares()
    os._exit(0)


async def principal(argumentos):
    reter_memoria_livre()
    contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contexto.load_cert_chain(argumentos.certificado, argumentos.chave)
    servidor = ServidorSuporte()
    runner = web.AppRunner(servidor.criar_aplicacao(), handle_signals=False)
    await runner.setup()
    soquete4 = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    soquete4.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    soquete4.bind(("127.0.0.1", argumentos.porta))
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
    servidor.reinicio = ReinicioServidor(runner, contexto, sites)
    escrever({"porta": porta})
    leitor = threading.Thread(target=ler_comandos, args=(servidor, asyncio.get_running_loop()),
                              daemon=True)
    leitor.start()
    await asyncio.Event().wait()


if __name__ == "__main__":
    analisador = argparse.ArgumentParser()
    analisador.add_argument("--certificado", required=True)
    analisador.add_argument("--chave", required=True)
    analisador.add_argument("--porta", type=int, default=0)
    asyncio.run(principal(analisador.parse_args()))
