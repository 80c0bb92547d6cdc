#!/usr/bin/python3
"""A WebRTC connection between two webrtcbins of one process, as the program
makes them: an audio transceiver fed by appsrc with Opus RTP and a data
channel, on loopback only. Run where the package is installed
(scripts/empacotar.sh, in a network of its own), with
GST_DEBUG=2, it makes webrtcbin create every element a call needs (ICE, DTLS,
SRTP, SCTP, RTP); the script then reads the log for a missing one.

Ends with 0 once the message crossed the data channel and the audio reached
the other side; 1 after 30 s without, or on a pipeline error."""

import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstSdp", "1.0")
gi.require_version("GstWebRTC", "1.0")
from gi.repository import GLib, Gst, GstSdp, GstWebRTC  # noqa: E402

Gst.init(None)
CAPS = ("application/x-rtp,media=audio,encoding-name=OPUS,payload=111,"
        "clock-rate=48000,encoding-params=(string)2")

laco = GLib.MainLoop()
estado = {"mensagem": False, "audio": False, "erro": None, "seq": 0}

tubo = Gst.Pipeline.new("conferir-rtc")
a = Gst.ElementFactory.make("webrtcbin", "a")
b = Gst.ElementFactory.make("webrtcbin", "b")
fonte = Gst.ElementFactory.make("appsrc", "fonte")
saida = Gst.ElementFactory.make("appsink", "saida")
for elemento, nome in ((a, "webrtcbin"), (b, "webrtcbin"), (fonte, "appsrc"), (saida, "appsink")):
    if elemento is None:
        print(f"conferir_rtc: elemento {nome} ausente", file=sys.stderr)
        sys.exit(1)
# The ICE agents, held for the life of the pipeline: GStreamer 1.22's
# webrtcbin (Debian 12) keeps its agent as a floating reference, which
# PyGObject takes over when the property is read; dropped, the agent would be
# freed under webrtcbin.
agentes = []
for w in (a, b):
    w.set_property("bundle-policy", GstWebRTC.WebRTCBundlePolicy.MAX_BUNDLE)
    # Candidates on loopback only, as the program's tests ask (the check runs
    # in a network namespace of its own, where loopback is all there is).
    agentes.append(w.get_property("ice-agent"))
    if not agentes[-1].emit("add-local-ip-address", "127.0.0.1"):
        print("conferir_rtc: o ICE recusou o endereço 127.0.0.1", file=sys.stderr)
        sys.exit(1)
fonte.set_property("caps", Gst.Caps.from_string(CAPS))
fonte.set_property("is-live", True)
fonte.set_property("format", Gst.Format.TIME)
fonte.set_property("do-timestamp", True)
saida.set_property("emit-signals", True)
saida.set_property("sync", False)
for elemento in (a, b, fonte, saida):
    tubo.add(elemento)
fonte.link(a)
transceptor = a.emit("get-transceiver", 0)
if transceptor is None:
    print("conferir_rtc: webrtcbin não criou o transceptor de áudio", file=sys.stderr)
    sys.exit(1)
transceptor.set_property("direction", GstWebRTC.WebRTCRTPTransceiverDirection.SENDONLY)
transceptor.set_property("codec-preferences", Gst.Caps.from_string(CAPS))


def concluir():
    if estado["mensagem"] and estado["audio"]:
        laco.quit()


def amostra(_sink):
    saida.emit("pull-sample")
    if not estado["audio"]:
        estado["audio"] = True
        GLib.idle_add(concluir)
    return Gst.FlowReturn.OK


saida.connect("new-sample", amostra)


def pad_novo(_w, pad):
    if pad.get_direction() == Gst.PadDirection.SRC:
        pad.link(saida.get_static_pad("sink"))


b.connect("pad-added", pad_novo)
a.connect("on-ice-candidate", lambda _w, linha, c: b.emit("add-ice-candidate", linha, c))
b.connect("on-ice-candidate", lambda _w, linha, c: a.emit("add-ice-candidate", linha, c))


def valor(promessa, nome):
    """The promise's answer, or None (the failure noted) when it has none."""
    promessa.wait()
    resposta = promessa.get_reply()
    if resposta is None or not resposta.has_field(nome):
        estado["erro"] = f"sem {nome}: {resposta.to_string() if resposta else 'nada'}"
        GLib.idle_add(laco.quit)
        return None
    # Only its text is kept: each side gets a description of its own made of
    # it, as through the signalling.
    return resposta.get_value(nome).sdp.as_text()


def copia(texto, tipo):
    _, mensagem_sdp = GstSdp.SDPMessage.new_from_text(texto)
    return GstWebRTC.WebRTCSessionDescription.new(tipo, mensagem_sdp)


def trocar(promessa, passo):
    """The offer (a to b, then b answers) or the answer (b to a)."""
    nome, tipo, local, remoto = passo
    texto = valor(promessa, nome)
    if texto is None:
        return
    local.emit("set-local-description", copia(texto, tipo), None)
    remoto.emit("set-remote-description", copia(texto, tipo), None)
    if nome == "offer":
        resposta = ("answer", GstWebRTC.WebRTCSDPType.ANSWER, b, a)
        b.emit("create-answer", None, Gst.Promise.new_with_change_func(trocar, resposta))


def negociar(_w):
    oferta = ("offer", GstWebRTC.WebRTCSDPType.OFFER, a, b)
    a.emit("create-offer", None, Gst.Promise.new_with_change_func(trocar, oferta))


a.connect("on-negotiation-needed", negociar)


def mensagem(_canal, texto):
    if texto == "ola":
        estado["mensagem"] = True
        GLib.idle_add(concluir)


def canal_novo(_w, canal):
    canal.connect("on-message-string", mensagem)


b.connect("on-data-channel", canal_novo)


def pacote_rtp():
    """One RTP packet of Opus silence, every 20 ms."""
    estado["seq"] = (estado["seq"] + 1) & 0xFFFF
    seq = estado["seq"]
    ts = (seq * 960) & 0xFFFFFFFF
    cabecalho = bytes([0x80, 111, seq >> 8, seq & 0xFF]) + ts.to_bytes(4, "big") + \
        (0x5350A7E1).to_bytes(4, "big")
    fonte.emit("push-buffer", Gst.Buffer.new_wrapped(cabecalho + bytes([0xF8, 0xFF, 0xFE])))
    return True


def barramento(_b, msg):
    if msg.type == Gst.MessageType.ERROR:
        erro, detalhe = msg.parse_error()
        estado["erro"] = f"{erro.message} ({detalhe})"
        laco.quit()


tubo.get_bus().add_signal_watch()
tubo.get_bus().connect("message", barramento)
tubo.set_state(Gst.State.PLAYING)
canal = a.emit("create-data-channel", "conferir", None)
canal.connect("on-open", lambda c: c.emit("send-string", "ola"))
GLib.timeout_add(20, pacote_rtp)
GLib.timeout_add_seconds(30, laco.quit)
laco.run()
tubo.set_state(Gst.State.NULL)

if estado["erro"] or not (estado["mensagem"] and estado["audio"]):
    print("conferir_rtc: falhou: " + (estado["erro"] or
          f"mensagem pelo canal: {estado['mensagem']}, áudio recebido: {estado['audio']}"),
          file=sys.stderr)
    sys.exit(1)
print("conferir_rtc: canal de dados e áudio atravessaram a conexão")
