"""tus 1.0.0 endpoint of the local support server (core protocol and the
creation extension), with fault injection, and the backup-state answers.

Routes (added by servidor_suporte.py before its catch-all):
  POST  /arquivos/       creation: Upload-Length and Upload-Metadata required;
                         201 with Location "/arquivos/<id>" (or the
                         "localizacao" of a fault, "{id}" replaced)
  HEAD  /arquivos/<id>   200 with Upload-Offset and Upload-Length
  PATCH /arquivos/<id>   appends at Upload-Offset (409 when it is not the
                         server's offset); 204 with the new Upload-Offset
  GET   /api/backup/situacao?pedidoId=N  with "situacao_automatica" on:
                         "recebido" once a finished upload of that pedidoId
                         has the SHA-256 its metadata announced, "erro" when
                         it differs, "pendente" before; otherwise the request
                         goes to the scripted rules like any other.

The bytes of each upload go to a file of its own (never kept in memory), so
uploads of hundreds of megabytes are fine. Requests are recorded without
their bodies: {"metodo", "caminho", "consulta", "cabecalhos", "tus": true}.

Commands:
  {"cmd": "tus_falhas", "falhas": [falha, ...]}   queues faults; each is used
      by the first request of its "metodo" (POST, PATCH or HEAD) and dropped:
        status: N (with optional "corpo" and "cabecalhos"): that answer,
                nothing stored (a PATCH body is read and dropped first)
        cortar: N       PATCH: stores N more bytes of the body, then drops
                        the connection without an answer
        parcial: N      PATCH: reads the whole body, stores only its first N
                        bytes and acknowledges them
        offset: "txt"   PATCH: stores nothing and answers 204 with that
                        Upload-Offset; HEAD: answers with it
        sem_offset: true  the same without any Upload-Offset header
        comprimento: "txt"  HEAD: that Upload-Length
        atraso: s       waits before handling the request (a PATCH before
                        reading its body)
        derrubar: true  drops the connection without an answer
        localizacao: "txt"  POST: this Location ("{id}" becomes the id)
  {"cmd": "tus_estado"}  {"uploads": [{"id", "comprimento", "offset",
      "metadados": {chave: valor decodificado}, "metadados_brutos", "sha256"
      (of the bytes stored), "arquivo" (their path)}, ...]} in creation order
  {"cmd": "tus_configurar", "situacao_automatica": bool}
  {"cmd": "tus_descartar"}  removes every stored upload and its file (a
      benchmark frees the disk and the page cache between its rounds)
"""

import asyncio
import base64
import hashlib
import json
import os
import shutil
import tempfile

from aiohttp import web


class ServidorTus:
    def __init__(self, registrar, tratar_comum):
        base = os.environ.get("SUPORTE_AMBIENTE_TESTES") or None
        self.pasta = tempfile.mkdtemp(prefix="tus-", dir=base)
        self.registrar = registrar
        self.tratar_comum = tratar_comum
        self.uploads = {}
        self.ordem = []
        self.falhas = []
        self.situacao_automatica = False
        self.proximo = 0

    def encerrar(self):
        shutil.rmtree(self.pasta, ignore_errors=True)

    def rotas(self, app):
        app.router.add_route("POST", "/arquivos/", self.criar)
        app.router.add_route("HEAD", "/arquivos/{id}", self.consultar)
        app.router.add_route("PATCH", "/arquivos/{id}", self.anexar)
        app.router.add_route("GET", "/api/backup/situacao", self.situacao)

    def registrar_requisicao(self, request):
        self.registrar({
            "metodo": request.method,
            "caminho": request.path,
            "consulta": request.query_string,
            "cabecalhos": [[n.decode("latin-1"), v.decode("latin-1")] for n, v in request.raw_headers],
            "tus": True,
        })

    def falha(self, metodo):
        for indice, falha in enumerate(self.falhas):
            if falha.get("metodo") == metodo:
                del self.falhas[indice]
                return falha
        return None

    @staticmethod
    def derrubar(request):
        request.transport.abort()
        raise asyncio.CancelledError()

    @staticmethod
    def resposta_status(falha):
        return web.Response(status=int(falha["status"]), text=falha.get("corpo", ""),
                            headers=dict(falha.get("cabecalhos", {})))

    async def criar(self, request):
        self.registrar_requisicao(request)
        await request.read()
        falha = self.falha("POST") or {}
        if falha.get("atraso"):
            await asyncio.sleep(float(falha["atraso"]))
        if falha.get("derrubar"):
            self.derrubar(request)
        if "status" in falha:
            return self.resposta_status(falha)
        if request.headers.get("Tus-Resumable") != "1.0.0":
            return web.Response(status=412, text="Tus-Resumable ausente")
        comprimento = request.headers.get("Upload-Length", "")
        if not comprimento.isdigit():
            return web.Response(status=400, text="Upload-Length inválido")
        brutos = request.headers.get("Upload-Metadata", "")
        metadados = {}
        for par in brutos.split(","):
            chave, _, valor = par.partition(" ")
            try:
                metadados[chave] = base64.b64decode(valor, validate=True).decode("utf-8")
            except Exception:
                return web.Response(status=400, text="Upload-Metadata inválido")
        self.proximo += 1
        ident = "u%04d%s" % (self.proximo, os.urandom(6).hex())
        arquivo = os.path.join(self.pasta, ident)
        open(arquivo, "wb").close()
        self.uploads[ident] = {"id": ident, "comprimento": int(comprimento), "offset": 0,
                               "metadados": metadados, "metadados_brutos": brutos,
                               "arquivo": arquivo}
        self.ordem.append(ident)
        local = falha.get("localizacao", "/arquivos/{id}").replace("{id}", ident)
        return web.Response(status=201, headers={"Location": local, "Tus-Resumable": "1.0.0"})

    async def consultar(self, request):
        self.registrar_requisicao(request)
        falha = self.falha("HEAD") or {}
        if falha.get("atraso"):
            await asyncio.sleep(float(falha["atraso"]))
        if falha.get("derrubar"):
            self.derrubar(request)
        if "status" in falha:
            return web.Response(status=int(falha["status"]),
                                headers=dict(falha.get("cabecalhos", {})))
        upload = self.uploads.get(request.match_info["id"])
        if upload is None:
            return web.Response(status=404)
        cabecalhos = {"Tus-Resumable": "1.0.0", "Cache-Control": "no-store",
                      "Upload-Offset": str(upload["offset"]),
                      "Upload-Length": str(upload["comprimento"])}
        if "offset" in falha:
            cabecalhos["Upload-Offset"] = falha["offset"]
        if falha.get("sem_offset"):
            del cabecalhos["Upload-Offset"]
        if "comprimento" in falha:
            if falha["comprimento"] is None:
                del cabecalhos["Upload-Length"]
            else:
                cabecalhos["Upload-Length"] = falha["comprimento"]
        return web.Response(status=200, headers=cabecalhos)

    async def anexar(self, request):
        self.registrar_requisicao(request)
        falha = self.falha("PATCH") or {}
        if falha.get("atraso"):
            await asyncio.sleep(float(falha["atraso"]))
        if falha.get("derrubar"):
            self.derrubar(request)
        upload = self.uploads.get(request.match_info["id"])
        if "status" in falha or "offset" in falha or falha.get("sem_offset") or upload is None:
            await self.descartar_corpo(request)
            if "status" in falha:
                return self.resposta_status(falha)
            if upload is None:
                return web.Response(status=404)
            cabecalhos = {"Tus-Resumable": "1.0.0"}
            if "offset" in falha:
                cabecalhos["Upload-Offset"] = falha["offset"]
            return web.Response(status=204, headers=cabecalhos)
        if request.headers.get("Content-Type") != "application/offset+octet-stream":
            await self.descartar_corpo(request)
            return web.Response(status=415)
        if request.headers.get("Upload-Offset") != str(upload["offset"]):
            await self.descartar_corpo(request)
            return web.Response(status=409, text="Upload-Offset não confere")
        limite = upload["comprimento"] - upload["offset"]
        if "cortar" in falha:
            limite = min(limite, int(falha["cortar"]))
        if "parcial" in falha:
            limite = min(limite, int(falha["parcial"]))
        gravados = 0
        with open(upload["arquivo"], "r+b") as saida:
            saida.seek(upload["offset"])
            while True:
                bloco = await request.content.read(262144)
                if not bloco:
                    break
                if gravados < limite:
                    parte = bloco[:limite - gravados]
                    saida.write(parte)
                    gravados += len(parte)
                if "cortar" in falha and gravados >= limite:
                    break
        upload["offset"] += gravados
        if "cortar" in falha:
            self.derrubar(request)
        return web.Response(status=204, headers={"Tus-Resumable": "1.0.0",
                                                 "Upload-Offset": str(upload["offset"])})

    @staticmethod
    async def descartar_corpo(request):
        while await request.content.read(262144):
            pass

    async def situacao(self, request):
        if not self.situacao_automatica:
            return await self.tratar_comum(request)
        self.registrar_requisicao(request)
        pedido = request.query.get("pedidoId", "")
        resposta = {"pedidoId": int(pedido) if pedido.isdigit() else 0, "status": "pendente"}
        for ident in self.ordem:
            upload = self.uploads[ident]
            if upload["metadados"].get("pedidoId") != pedido:
                continue
            if upload["offset"] != upload["comprimento"]:
                continue
            if self.sha256(upload) == upload["metadados"].get("sha256"):
                resposta["status"] = "recebido"
            else:
                resposta.update({"status": "erro", "mensagem": "o arquivo recebido não confere"})
        return web.Response(status=200, text=json.dumps(resposta),
                            content_type="application/json")

    @staticmethod
    def sha256(upload):
        resumo = hashlib.sha256()
        with open(upload["arquivo"], "rb") as entrada:
            for bloco in iter(lambda: entrada.read(1 << 20), b""):
                resumo.update(bloco)
        return resumo.hexdigest()

    async def cmd_tus_falhas(self, comando):
        self.falhas.extend(comando.get("falhas", []))
        return {}

    async def cmd_tus_configurar(self, comando):
        if "situacao_automatica" in comando:
            self.situacao_automatica = bool(comando["situacao_automatica"])
        return {}

    async def cmd_tus_descartar(self, comando):
        for ident in self.ordem:
            try:
                os.remove(self.uploads[ident]["arquivo"])
            except FileNotFoundError:
                pass
        self.uploads.clear()
        self.ordem.clear()
        return {}

    async def cmd_tus_estado(self, comando):
        lista = []
        for ident in self.ordem:
            upload = dict(self.uploads[ident])
            upload["sha256"] = self.sha256(upload)
            lista.append(upload)
        return {"uploads": lista}
