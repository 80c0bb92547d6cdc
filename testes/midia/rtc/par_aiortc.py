#!/usr/bin/python3
"""An independent WebRTC peer for the tests: aiortc playing the attendant's
side (it answers our offer). Driven over stdin/stdout, one JSON object a line.

Held to 127.0.0.1: aioice gathers only there, and candidates for any other
address are dropped, so nothing leaves loopback.

Commands (stdin):
  {"cmd":"oferta","sdp":...}              -> {"ev":"resposta","sdp":...}
  {"cmd":"candidato","candidato":...,"mid":...}
  {"cmd":"enviar","canal":...,"texto":...} or "b64":... ; "repetir":n sends n
        texts "<texto><i>" in order
  {"cmd":"eco","ativo":bool}               echo every message on its channel
  {"cmd":"tom","frequencia":f}            send a sine tone on the audio track
  {"cmd":"frequencia"}                    -> {"ev":"frequencia","hz":..,"quadros":..}
  {"cmd":"contar"}                        -> {"ev":"contagem","bytes":n,"quadros":q} received
        so far (q: frames completed on "video" while its decoder is on)
  {"cmd":"relatorios"}                    -> {"ev":"relatorios","quantos":n} RTCP sender
        reports seen on the audio track
  {"cmd":"video","ativo":bool}            reassemble the "video" channel's pieces and
        decode them with PyAV's VP8 decoder instead of reporting each message:
        {"ev":"quadro","t":monotonic clock,"chegada":monotonic clock when its last
         piece came (before decoding),"largura":..,"altura":..,"chave":..,"pts":..,
         "vermelho":[r,g,b] at (w/8, h/8),"azul":[r,g,b] at (3w/4, 3h/4)}, or
        {"ev":"erro_video","texto":..} for a frame that does not decode; with
        "decodificar":false the frames are only counted (see "contar")
  {"cmd":"fechar"}                        close the peer connection
Events (stdout): {"ev":"pronto","pid":..} once it reads commands,
  {"ev":"canal","rotulo":..}, {"ev":"aberto","rotulo":..},
  {"ev":"mensagem","canal":..,"texto"|"b64":..}, {"ev":"fechado","canal":..},
  {"ev":"estado","estado":..}, {"ev":"erro","texto":..}
Set "silencioso":true in "eco" to stop message events while echoing.
  {"ev":"verificacao","t":..,"s":..,"ok":..,"consentimento":..,"laco":..} once
        for each connectivity check (STUN binding request) this side sends to
        the other: "t" when it left, "s" the seconds to the answer (however
        late: aioice itself waits 0.5 s for a consent check), "ok" whether it
        was a success; unanswered 30 s after it left or when the connection
        closed: "s":null, "ok":false, "espera": the seconds it had waited
        (a check that left just before the close had no time to be
        answered). "consentimento": one of ICE's periodic
        consent checks (else a check while connecting); "laco": the longest
        stall of this process's own event loop while it waited (s), the part
        of "s" that may be this side's own delay; "conexao": which peer
        connection of this process sent it (1, 2, ...). All on this
        process's monotonic clock.
  {"ev":"verificacao_atrasada","t":..,"conexao":..} a check still unanswered
        0.5 s after it left (its "verificacao" comes later); with
        SUPORTE_PAR_AO_ATRASO set, that shell command is also started then
        (one at a time, not waited for): a hook to record the other side's
        state while the answer is late.

Through the support server's relay (testes/comum/servidor_suporte.py,
"par_ligar" with tipos ["sinalTela"] and/or ["sinalVoz"]) the peer is the
attendant's side of the signalling:
  {"cmd":"ws","mensagem":m}   a client's WebSocket text. Reported as
        {"ev":"ws","mensagem":m}; for "sinalTela"/"sinalVoz": "oferta" is
        answered with {"ws":{"tipo":same,"chamadoId":same,"dados":{"tipo":
        "resposta","sdp":...}}} (a fresh peer connection when the previous one
        was used), "candidato" is added, "fim" (screen) and "desligar"
        (voice) close the peer connection.
  {"cmd":"ws_binario","b64":...}  a client's binary WebSocket message: the
        relayed screen (0x01, chamadoId low 32 bits LE, piece) goes to the
        decoder of "video" (quadro events with "via":"ws"; other messages
        give {"ev":"binario_invalido"})
  {"cmd":"sinal","dados":d[,"tipo":t,"chamadoId":n]}  sends d to the client
        as that signal (default: the type and call of the last signal seen)
Decoded frames carry "via": "canal" (data channel) or "ws" (relay) and
"chamado" (the relay's 32-bit id, ws only).

The voice connection's "camera" channel (same pieces, control texts
{"t":"camera",...} and {"t":"chave"}):
  {"cmd":"camera","referencias":[{"arquivo":raw RGB24 file,"largura":w,"altura":h},..]}
        decode the customer's camera: {"ev":"quadro_camera",...as "quadro"...,
        "psnr":[dB against each reference of the same size, else null]};
        frames more than a second behind the camera are skipped up to a key
        frame, asked for with {"t":"chave"} (see Video.ATRASO_MAXIMO);
        its texts still come as "mensagem" events
  {"cmd":"enviar_camera","largura":w,"altura":h,"esquerda":[r,g,b],"direita":[r,g,b]}
        the attendant's camera on: the camera-on text, then a picture of two
        halves encoded with PyAV's VP8 encoder about 15 times a second (a key
        frame first and when the customer asks); {"cmd":"parar_camera"} sends
        the camera-off text and stops; with "quadros":n it stops by itself
        after n frames
  {"cmd":"camera_ao_abrir",...as "enviar_camera"...}
        given before the offer: the same camera starts the moment the
        "camera" channel is there, before anything else is heard from it
"""

import asyncio
import base64
import fractions
import json
import math
import os
import subprocess
import sys
import time

import av
import numpy
from aioice import ice, stun

ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection, RTCSessionDescription  # noqa: E402
from aiortc import rtcdtlstransport  # noqa: E402
from aiortc.mediastreams import MediaStreamTrack  # noqa: E402
from aiortc.sdp import candidate_from_sdp  # noqa: E402
from av import AudioFrame  # noqa: E402

# DTLS with only the ECDHE-ECDSA suites, whatever this aiortc's own list:
# aiortc 1.10 and later offer nothing else, so a peer whose certificate is RSA
# finds no cipher in common with them (the same on every release).
_contexto_dtls = rtcdtlstransport.RTCCertificate._create_ssl_context


def _contexto_so_ecdsa(self, *args, **kwargs):
    contexto = _contexto_dtls(self, *args, **kwargs)
    contexto.set_cipher_list(
        b"ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
        b"ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA"
    )
    return contexto


rtcdtlstransport.RTCCertificate._create_ssl_context = _contexto_so_ecdsa



class Verificacoes:
    """The connectivity checks this side sends (see "verificacao" above),
    timed from aioice's own request to the answer's arrival in its socket's
    protocol; an answer that comes after aioice gave up is still timed."""

    ESPERA = 30.0
    ATRASO = 0.5
    PASSO_LACO = 0.05

    def __init__(self):
        # transaction id -> [sent, consent check, longest stall, timer, connection]
        self.pendentes = {}
        self.laco = None
        self.conexao = 0  # the peer connection now
        self.gancho = None  # the late-check command running, if any

    def vigiar_laco(self):
        """Starts measuring the event loop's stalls (from inside it)."""
        if self.laco is None:
            self.laco = asyncio.ensure_future(self._laco())

    async def _laco(self):
        while True:
            antes = time.monotonic()
            await asyncio.sleep(self.PASSO_LACO)
            parada = time.monotonic() - antes - self.PASSO_LACO
            for pendente in self.pendentes.values():
                pendente[2] = max(pendente[2], parada)

    def enviada(self, transacao, consentimento):
        laco = asyncio.get_event_loop()
        limite = laco.call_later(self.ESPERA, self.sem_resposta, transacao)
        laco.call_later(self.ATRASO, self.atrasada, transacao)
        self.pendentes[transacao] = [time.monotonic(), consentimento, 0.0, limite, self.conexao]

    def atrasada(self, transacao):
        pendente = self.pendentes.get(transacao)
        if pendente is None:
            return
        emitir({"ev": "verificacao_atrasada", "t": pendente[0], "conexao": pendente[4]})
        comando = os.environ.get("SUPORTE_PAR_AO_ATRASO")
        if comando and (self.gancho is None or self.gancho.poll() is not None):
            self.gancho = subprocess.Popen(comando, shell=True, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL)

    def respondida(self, transacao, sucesso):
        pendente = self.pendentes.pop(transacao, None)
        if pendente is None:
            return
        pendente[3].cancel()
        self._emitir(pendente, time.monotonic() - pendente[0], sucesso)

    def sem_resposta(self, transacao=None):
        """That check unanswered, or every one waiting (the connection closed)."""
        for t in [transacao] if transacao is not None else list(self.pendentes):
            pendente = self.pendentes.pop(t, None)
            if pendente is not None:
                pendente[3].cancel()
                self._emitir(pendente, None, False)

    @staticmethod
    def _emitir(pendente, segundos, sucesso):
        evento = {"ev": "verificacao", "t": pendente[0], "s": segundos, "ok": sucesso,
                  "consentimento": pendente[1], "laco": pendente[2], "conexao": pendente[4]}
        if segundos is None:
            evento["espera"] = time.monotonic() - pendente[0]
        emitir(evento)


verificacoes = Verificacoes()
_pedido_stun = ice.StunProtocol.request
_datagrama_stun = ice.StunProtocol.datagram_received


async def _pedido_medido(self, request, addr, integrity_key=None, retransmissions=None):
    # The request leaves inside the call below, with no wait before it.
    if (request.message_method == stun.Method.BINDING
            and request.message_class == stun.Class.REQUEST):
        verificacoes.enviada(request.transaction_id, retransmissions == 0)
    return await _pedido_stun(self, request, addr, integrity_key, retransmissions)


def _datagrama_medido(self, data, addr):
    # A STUN answer (magic cookie, class bits 0x0100 success / 0x0110 error)
    # to a check of ours, before aioice, which drops the late ones.
    if verificacoes.pendentes and len(data) >= 20 and data[4:8] == b"\x21\x12\xa4\x42":
        classe = int.from_bytes(data[0:2], "big") & 0x0110
        if classe in (0x0100, 0x0110):
            verificacoes.respondida(bytes(data[8:20]), classe == 0x0100)
    _datagrama_stun(self, data, addr)


ice.StunProtocol.request = _pedido_medido
ice.StunProtocol.datagram_received = _datagrama_medido

TAXA = 48000
AMOSTRAS = 960


def emitir(evento):
    sys.stdout.write(json.dumps(evento) + "\n")
    sys.stdout.flush()


class Tom(MediaStreamTrack):
    kind = "audio"

    def __init__(self):
        super().__init__()
        self.frequencia = 0.0
        self.pts = 0
        self.inicio = None

    async def recv(self):
        loop = asyncio.get_event_loop()
        if self.inicio is None:
            self.inicio = loop.time()
        espera = self.inicio + self.pts / TAXA - loop.time()
        if espera > 0:
            await asyncio.sleep(espera)
        t = (numpy.arange(AMOSTRAS) + self.pts) / TAXA
        onda = (numpy.sin(2 * math.pi * self.frequencia * t) * 12000).astype(numpy.int16)
        quadro = AudioFrame.from_ndarray(onda.reshape(1, -1), format="s16", layout="mono")
        quadro.sample_rate = TAXA
        quadro.pts = self.pts
        quadro.time_base = fractions.Fraction(1, TAXA)
        self.pts += AMOSTRAS
        return quadro


class Video:
    """The screen as the attendant sees it: video pieces (flags, pts, payload;
    bit 1 of the flags ends a frame) put together and decoded."""

    # With pedir_chave (a function that asks the sender for a key frame), a
    # decoder that falls this far behind the sender's clock (the frames' pts,
    # in ms) skips frames up to a fresh key frame instead, as a real
    # receiver does: on a loaded machine this process decodes far fewer
    # frames a second than a camera sends, and what comes after the frames
    # (a text on the same channel) would otherwise wait behind all of them.
    ATRASO_MAXIMO = 1.0

    def __init__(self, evento="quadro", referencias=(), decodificar=True, pedir_chave=None):
        self.decodificador = av.CodecContext.create("vp8", "r")
        self.montagem = bytearray()
        self.decodificar = decodificar
        self.quadros = 0
        self.evento = evento
        self.referencias = [
            numpy.fromfile(r["arquivo"], numpy.uint8).reshape(r["altura"], r["largura"], 3)
            for r in referencias]
        self.pedir_chave = pedir_chave
        self.base = None  # least (arrival - pts) seen, in s
        self.pulando = False

    def atrasado(self, chave, pts):
        """Whether this frame is skipped to catch up with the sender."""
        if self.pedir_chave is None:
            return False
        diferenca = time.monotonic() - pts / 1000.0
        if self.base is None or diferenca < self.base:
            self.base = diferenca
        atraso = diferenca - self.base
        if self.pulando and chave and atraso < self.ATRASO_MAXIMO:
            self.pulando = False
        elif not self.pulando and atraso >= self.ATRASO_MAXIMO:
            self.pulando = True
            self.pedir_chave()
        elif self.pulando and chave:
            self.pedir_chave()  # still behind at this key frame: another one later
        return self.pulando

    def adicionar(self, peca, via="canal", chamado=None):
        if len(peca) < 5:
            self.montagem = bytearray()
            return
        self.montagem += peca[5:]
        if not peca[0] & 2:
            return
        chegada = time.monotonic()
        dados, self.montagem = bytes(self.montagem), bytearray()
        if not dados:
            return
        self.quadros += 1
        if not self.decodificar or self.atrasado(bool(peca[0] & 1), int.from_bytes(peca[1:5], "little")):
            return
        try:
            imagens = self.decodificador.decode(av.Packet(dados))
        except Exception as e:
            emitir({"ev": "erro_video", "texto": repr(e)})
            return
        for imagem in imagens:
            rgb = imagem.to_ndarray(format="rgb24")
            a, l = rgb.shape[0], rgb.shape[1]
            evento = {"ev": self.evento, "t": time.monotonic(), "chegada": chegada,
                      "largura": l, "altura": a,
                      "chave": bool(peca[0] & 1), "via": via, "chamado": chamado,
                      "pts": int.from_bytes(peca[1:5], "little"),
                      "vermelho": [int(v) for v in rgb[a // 8, l // 8]],
                      "azul": [int(v) for v in rgb[3 * a // 4, 3 * l // 4]]}
            if self.referencias:
                evento["psnr"] = [psnr(rgb, r) for r in self.referencias]
            emitir(evento)


def psnr(imagem, referencia):
    """Peak signal-to-noise ratio in dB over the three colours (99 when equal),
    on every other pixel of every other row."""
    if imagem.shape != referencia.shape:
        return None
    # Every other pixel of every other row: a quarter of the work, same verdict.
    a = imagem[::2, ::2].astype(numpy.float32)
    b = referencia[::2, ::2].astype(numpy.float32)
    erro = float(numpy.mean((a - b) ** 2))
    return 99.0 if erro == 0 else float(10 * math.log10(255.0 ** 2 / erro))


def pedacos(dados, chave, pts, carga=61440):
    """An encoded frame as pieces: flags (bit 0 key, bit 1 last), pts LE, payload."""
    partes = [dados[i:i + carga] for i in range(0, len(dados), carga)] or [b""]
    saida = []
    for i, parte in enumerate(partes):
        flags = (1 if chave else 0) | (2 if i == len(partes) - 1 else 0)
        saida.append(bytes([flags]) + (pts & 0xFFFFFFFF).to_bytes(4, "little") + parte)
    return saida


class CameraAtendente:
    """The attendant's camera: a picture of two halves, VP8 with PyAV."""

    def __init__(self, canal, largura, altura, esquerda, direita, quadros=None):
        self.canal = canal
        self.quadros = quadros
        self.largura, self.altura = largura, altura
        self.rgb = numpy.zeros((altura, largura, 3), numpy.uint8)
        self.rgb[:, :largura // 2] = esquerda
        self.rgb[:, largura // 2:] = direita
        self.codificador = av.CodecContext.create("libvpx", "w")
        self.codificador.width, self.codificador.height = largura, altura
        self.codificador.pix_fmt = "yuv420p"
        self.codificador.bit_rate = 400000
        self.codificador.time_base = fractions.Fraction(1, 1000)
        self.chave = True
        self.tarefa = asyncio.ensure_future(self.enviar())

    async def enviar(self):
        try:
            await self.enviar_sempre()
        except asyncio.CancelledError:
            raise
        except Exception as e:  # reported, the peer goes on
            emitir({"ev": "erro", "texto": "camera: " + repr(e)})

    async def enviar_sempre(self):
        self.canal.send(json.dumps({"ativa": True, "h": self.altura, "t": "camera",
                                    "w": self.largura}, separators=(",", ":")))
        inicio = time.monotonic()
        enviados = 0
        while self.quadros is None or enviados < self.quadros:
            enviados += 1
            quadro = av.VideoFrame.from_ndarray(self.rgb, format="rgb24").reformat(format="yuv420p")
            quadro.pts = int((time.monotonic() - inicio) * 1000)
            if self.chave:
                quadro.pict_type = av.video.frame.PictureType.I
                self.chave = False
            for pacote in self.codificador.encode(quadro):
                for peca in pedacos(bytes(pacote), pacote.is_keyframe, quadro.pts):
                    self.canal.send(peca)
            await asyncio.sleep(0.066)

    def parar(self):
        self.tarefa.cancel()
        self.canal.send(json.dumps({"ativa": False, "t": "camera"}, separators=(",", ":")))


class Par:
    def __init__(self):
        self.pc = None
        self.eco = False
        self.silencioso = False
        self.recebido = []
        self.bytes_recebidos = 0
        self.video = None
        self.camera = None
        self.camera_atendente = None
        self.camera_armada = None
        # The relay: type and call of the last signal the client sent.
        self.sinal = None
        self.chamado = None
        self.novo_pc()

    async def fechar_pc(self):
        await self.pc.close()
        verificacoes.sem_resposta()  # its socket is gone: no answer can come

    def novo_pc(self):
        self.pc = RTCPeerConnection()
        verificacoes.conexao += 1
        self.canais = {}
        self.tom = Tom()
        self.usado = False

        @self.pc.on("datachannel")
        def ao_canal(canal):
            self.canais[canal.label] = canal
            emitir({"ev": "canal", "rotulo": canal.label})
            if canal.readyState == "open":
                emitir({"ev": "aberto", "rotulo": canal.label})
            if canal.label == "camera" and self.camera_armada is not None:
                c, self.camera_armada = self.camera_armada, None
                self.camera_atendente = self.nova_camera(canal, c)

            @canal.on("open")
            def ao_abrir():
                emitir({"ev": "aberto", "rotulo": canal.label})

            @canal.on("close")
            def ao_fechar():
                emitir({"ev": "fechado", "canal": canal.label})

            @canal.on("message")
            def ao_mensagem(m):
                self.bytes_recebidos += len(m)
                if canal.label == "video" and self.video is not None and not isinstance(m, str):
                    self.video.adicionar(m)
                    return
                if canal.label == "camera" and not isinstance(m, str) and self.camera is not None:
                    self.camera.adicionar(m)
                    return
                if (canal.label == "camera" and isinstance(m, str) and '"chave"' in m
                        and self.camera_atendente is not None):
                    self.camera_atendente.chave = True
                if self.eco:
                    canal.send(m)
                if self.eco and self.silencioso:
                    return
                if isinstance(m, str):
                    emitir({"ev": "mensagem", "canal": canal.label, "texto": m})
                else:
                    emitir({"ev": "mensagem", "canal": canal.label,
                            "b64": base64.b64encode(m).decode()})

        pc = self.pc

        @pc.on("connectionstatechange")
        async def ao_estado():
            emitir({"ev": "estado", "estado": pc.connectionState})

        @self.pc.on("track")
        def ao_faixa(faixa):
            if faixa.kind == "audio":
                asyncio.ensure_future(self.ouvir(faixa))

    @staticmethod
    def nova_camera(canal, c):
        return CameraAtendente(canal, c["largura"], c["altura"], c["esquerda"], c["direita"],
                               c.get("quadros"))

    async def ouvir(self, faixa):
        try:
            while True:
                quadro = await faixa.recv()
                dados = quadro.to_ndarray().astype(numpy.float64)
                canais = len(quadro.layout.channels)
                mono = dados.reshape(-1, canais)[:, 0] if dados.ndim == 2 and canais > 1 else dados.reshape(-1)
                self.recebido.append((quadro.sample_rate, mono))
                if len(self.recebido) > 100:
                    self.recebido.pop(0)
        except Exception:
            pass

    def frequencia(self):
        if not self.recebido:
            return 0.0, 0
        taxa = self.recebido[-1][0]
        sinal = numpy.concatenate([m for _, m in self.recebido[-50:]])
        if not sinal.any():
            return 0.0, len(self.recebido)
        espectro = numpy.abs(numpy.fft.rfft(sinal * numpy.hanning(len(sinal))))
        pico = int(numpy.argmax(espectro))
        return pico * taxa / len(sinal), len(self.recebido)

    async def responder(self, sdp):
        if self.usado:
            await self.fechar_pc()
            self.novo_pc()
        self.usado = True
        await self.pc.setRemoteDescription(RTCSessionDescription(sdp, "offer"))
        if "\nm=audio " in sdp:
            self.pc.addTrack(self.tom)  # on the offered transceiver
        resposta = await self.pc.createAnswer()
        await self.pc.setLocalDescription(resposta)
        return self.pc.localDescription.sdp

    async def candidato(self, texto, mid):
        if texto.startswith("a="):
            texto = texto[2:]
        if not texto:
            return  # end of candidates
        candidato = candidate_from_sdp(texto.split(":", 1)[1])
        if candidato.ip != "127.0.0.1":
            return
        candidato.sdpMid = mid
        await self.pc.addIceCandidate(candidato)

    def ao_cliente(self, dados, tipo=None, chamado=None):
        emitir({"ws": {"tipo": tipo or self.sinal, "chamadoId": chamado or self.chamado,
                       "dados": dados}})

    async def do_cliente(self, m):
        emitir({"ev": "ws", "mensagem": m})
        tipo = m.get("tipo")
        if tipo not in ("sinalTela", "sinalVoz"):
            return
        self.sinal, self.chamado = tipo, m.get("chamadoId")
        dados = m.get("dados", {})
        if dados.get("tipo") == "oferta":
            self.ao_cliente({"tipo": "resposta", "sdp": await self.responder(dados["sdp"])})
        elif dados.get("tipo") == "candidato":
            await self.candidato(dados.get("candidato", ""), dados.get("mid"))
        elif dados.get("tipo") in ("fim", "desligar"):
            await self.fechar_pc()

    def do_cliente_binario(self, dados):
        if len(dados) < 10 or dados[0] != 1 or self.video is None:
            emitir({"ev": "binario_invalido", "tamanho": len(dados)})
            return
        self.bytes_recebidos += len(dados)
        self.video.adicionar(dados[5:], "ws", int.from_bytes(dados[1:5], "little"))

    async def comando(self, c):
        cmd = c.get("cmd")
        if cmd == "oferta":
            emitir({"ev": "resposta", "sdp": await self.responder(c["sdp"])})
        elif cmd == "candidato":
            await self.candidato(c["candidato"], c.get("mid"))
        elif cmd == "ws":
            await self.do_cliente(c["mensagem"])
        elif cmd == "ws_binario":
            self.do_cliente_binario(base64.b64decode(c["b64"]))
        elif cmd == "sinal":
            self.ao_cliente(c["dados"], c.get("tipo"), c.get("chamadoId"))
        elif cmd == "enviar":
            canal = self.canais[c["canal"]]
            if "b64" in c:
                canal.send(base64.b64decode(c["b64"]))
            elif "repetir" in c:
                for i in range(c["repetir"]):
                    canal.send(c["texto"] + str(i))
            else:
                canal.send(c["texto"])
        elif cmd == "eco":
            self.eco = c["ativo"]
            self.silencioso = c.get("silencioso", False)
        elif cmd == "tom":
            self.tom.frequencia = float(c["frequencia"])
        elif cmd == "frequencia":
            hz, n = self.frequencia()
            emitir({"ev": "frequencia", "hz": hz, "quadros": n})
        elif cmd == "contar":
            emitir({"ev": "contagem", "bytes": self.bytes_recebidos,
                    "quadros": self.video.quadros if self.video is not None else 0})
        elif cmd == "relatorios":
            recebidos = 0
            for receptor in self.pc.getReceivers():
                estatisticas = await receptor.getStats()
                for e in estatisticas.values():
                    if e.type == "remote-outbound-rtp":
                        recebidos += 1
            emitir({"ev": "relatorios", "quantos": recebidos})
        elif cmd == "video":
            self.video = Video(decodificar=c.get("decodificar", True)) if c["ativo"] else None
        elif cmd == "camera":
            self.camera = Video("quadro_camera", c.get("referencias", ()),
                                pedir_chave=lambda: self.canais["camera"].send('{"t":"chave"}'))
        elif cmd == "enviar_camera":
            self.camera_atendente = self.nova_camera(self.canais["camera"], c)
        elif cmd == "camera_ao_abrir":
            self.camera_armada = c
        elif cmd == "parar_camera":
            if self.camera_atendente is not None:
                self.camera_atendente.parar()
                self.camera_atendente = None
        elif cmd == "fechar":
            await self.fechar_pc()


async def principal():
    par = Par()
    loop = asyncio.get_event_loop()
    leitor = asyncio.StreamReader(limit=1 << 24)
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(leitor), sys.stdin)
    verificacoes.vigiar_laco()
    emitir({"ev": "pronto", "pid": os.getpid()})
    while True:
        linha = await leitor.readline()
        if not linha:
            break
        try:
            await par.comando(json.loads(linha))
        except Exception as e:  # reported, the peer goes on
            emitir({"ev": "erro", "texto": repr(e)})
    await par.fechar_pc()


async def bancada(segundos_max=20):
    """aiortc talking to itself on loopback: round trip of 200 small
    messages one after the other and throughput of 20 MB in 61,445-byte
    messages, the same measures the C++ benchmark takes."""
    a, b = RTCPeerConnection(), RTCPeerConnection()
    canal = a.createDataChannel("video")
    aberto = asyncio.Event()
    canal.on("open", lambda: aberto.set())
    fila = asyncio.Queue()
    recebidos = [0]

    @b.on("datachannel")
    def ao_canal(c):
        @c.on("message")
        def ao_mensagem(m):
            recebidos[0] += len(m)
            if isinstance(m, str):
                c.send(m)

    canal.on("message", lambda m: fila.put_nowait(m))
    await a.setLocalDescription(await a.createOffer())
    await b.setRemoteDescription(a.localDescription)
    await b.setLocalDescription(await b.createAnswer())
    await a.setRemoteDescription(b.localDescription)
    await asyncio.wait_for(aberto.wait(), segundos_max)
    loop = asyncio.get_event_loop()
    inicio = loop.time()
    for i in range(200):
        canal.send("p%d" % i)
        await asyncio.wait_for(fila.get(), segundos_max)
    ida_volta = (loop.time() - inicio) / 200 * 1000
    bloco = bytes(61445)
    total = 20 * 1024 * 1024
    recebidos[0] = 0
    inicio = loop.time()
    enviado = 0
    while enviado < total:
        while canal.bufferedAmount > 4 * 1024 * 1024:
            await asyncio.sleep(0.001)
        canal.send(bloco)
        enviado += len(bloco)
    while recebidos[0] < enviado:
        await asyncio.sleep(0.005)
    mbps = enviado * 8 / (loop.time() - inicio) / 1e6
    emitir({"ev": "bancada", "ida_volta_ms": ida_volta, "mbps": mbps})
    await a.close()
    await b.close()


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--bancada":
        asyncio.run(bancada())
    else:
        asyncio.run(principal())
