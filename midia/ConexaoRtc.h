#pragma once

// The WebRTC peer connection as the engines see it: our offer with data
// channels and at most one Opus audio track whose RTP the program makes and
// reads itself, trickled ICE candidates, connection states and the route of
// the selected candidate pair. Nothing here names the library underneath; the
// real one lives in vantor_midia_rtc (midia/rtc/ConexaoRtcGst.h), tests use a double.
//
// Thread rules, for every object below:
// - Creation, xlIniciar, xFechar and the destructor belong to the owner's
//   thread (the engine's task thread); never call them from a callback.
//   Call xFechar before letting go of the last reference: the destructor
//   closes too, but it may then run on whichever thread held the last one.
// - Every callback of one connection (its own, its channels' and its audio
//   track's) is delivered on that connection's event thread, one at a time,
//   in the order things happened. So a channel's messages never overlap, and
//   a callback may call any other operation of the connection, its channels
//   and its track.
// - After xLimparEventos returns, no callback of that object starts; called
//   from within a callback of the same connection it only waits for nothing
//   (the current callback is the one running).
// - The senders and queries (xlEnviar*, xlAberto, xnPendentes, xlAberta,
//   xoRotaRetransmitida) may be called from any thread.
// Expected failures come back as false (or an empty result) with `erro`;
// nothing throws.

#include "midia/ConfiguracaoRtc.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor {

// Largest message a data channel sends; larger ones would reach the other
// side in pieces.
constexpr std::size_t kMaximoMensagemRtc = 61445;

enum class EstadoRtc { nova, conectando, conectada, desconectada, falhou, fechada };

const char* xaEstadoRtc(EstadoRtc estado);

struct EventosCanalRtc {
  std::function<void()> aoAbrir;
  std::function<void()> aoFechar;
  // One whole message; `binario` false for a text message.
  std::function<void(std::string&& dados, bool binario)> aoMensagem;
};

// One data channel (reliable, ordered, negotiated in band, no sub-protocol).
class CanalRtc {
 public:
  virtual ~CanalRtc() = default;
  virtual const std::string& xaRotulo() const = 0;
  virtual bool xlAberto() const = 0;
  // Bytes handed to the channel that the far end has not yet acknowledged:
  // those still waiting to be sent and those on their way, unconfirmed (a
  // network slower than the sender, or a far end that stopped taking them,
  // shows here at once). Where the library does not let that be read, the
  // bytes not yet handed on to its transport.
  virtual std::uint64_t xnPendentes() const = 0;
  // One message of at most kMaximoMensagemRtc bytes; false when the channel
  // is not open, the message is too long or the library refuses it.
  virtual bool xlEnviarTexto(const std::string& texto, std::string& erro) = 0;
  virtual bool xlEnviarBinario(const void* dados, std::size_t tamanho, std::string& erro) = 0;
  virtual void xLimparEventos() = 0;
  // Closes the channel without any further callback (owner's thread).
  virtual void xFechar() = 0;
};

// The media description of the audio track (Opus, 48 kHz, both directions).
struct OpcoesAudioRtc {
  std::string mid = "voz";
  std::uint32_t ssrc = 1;
  std::string cname = "suporte-voz";
  std::string fluxo = "suporte";      // msid: media stream id
  std::string faixa = "voz-cliente";  // msid: track id
  int tipoCarga = 111;
  std::string fmtp = "minptime=10;useinbandfec=1";
};

class FaixaAudioRtc {
 public:
  virtual ~FaixaAudioRtc() = default;
  // True while packets can go out (the connection is connected).
  virtual bool xlAberta() const = 0;
  // RTP timestamp of the first packet of this track (random per track).
  virtual std::uint32_t xnTimestampInicial() const = 0;
  // One encoded Opus frame as one RTP packet with that timestamp; the
  // sequence number, SSRC and payload type are the track's. RTCP sender
  // reports follow from the packets sent.
  virtual bool xlEnviarOpus(const std::uint8_t* dados, std::size_t tamanho, std::uint32_t timestamp,
                            std::string& erro) = 0;
  virtual void xLimparEventos() = 0;
};

struct EventosConexaoRtc {
  // Our offer, handed over before it is applied locally (so it precedes
  // every local candidate).
  std::function<void(const std::string& sdp)> aoOferta;
  // One local candidate ("candidate:..." line) and the mid of its media.
  std::function<void(const std::string& candidato, const std::string& mid)> aoCandidato;
  std::function<void(EstadoRtc estado)> aoEstado;
};

struct OpcoesConexaoRtc {
  ConfiguracaoRtc configuracao;
  // Local addresses for ICE; empty gathers on every interface. Tests name
  // 127.0.0.1 so that nothing leaves loopback.
  std::vector<std::string> enderecosLocais;
  // Only relayed candidates (TURN); tests use it to prove the relay path.
  bool somenteRetransmissao = false;
  // Called on each of the connection's streaming threads as it starts (on
  // that thread): the owner may raise its priority there. Null: nothing.
  std::function<void()> aoIniciarThread;
  // Called once the connection's SCTP association is up, with the thread
  // id of each of the library's own threads that serve connections besides
  // the streaming ones (the ICE agents', the connections' operations, the
  // SCTP stack's timers), which no streaming thread's start reports: the
  // owner may raise them as it raises the streaming threads. On the
  // connection's event thread. Null: nothing.
  std::function<void(std::int64_t tid)> aoThreadAuxiliar;
};

class ConexaoRtc {
 public:
  // Closes the connection (xFechar) on the owner's thread.
  virtual ~ConexaoRtc() = default;

  // Before xlIniciar. Channels open in the order they were created, and the
  // far end learns of them in that order: each is announced to it once the
  // one before it is open and acknowledged by the far end (or closed).
  virtual std::shared_ptr<CanalRtc> xoCriarCanal(const std::string& rotulo, EventosCanalRtc eventos,
                                                 std::string& erro) = 0;
  // Before xlIniciar, at most once. `aoRtp` gets every RTP packet of the
  // remote track, whole.
  virtual std::shared_ptr<FaixaAudioRtc> xoAdicionarAudio(
      const OpcoesAudioRtc& opcoes, std::function<void(const std::uint8_t*, std::size_t)> aoRtp,
      std::string& erro) = 0;
  // Starts: the offer comes through aoOferta, candidates follow.
  virtual bool xlIniciar(std::string& erro) = 0;
  // The far end's answer to our offer. False when the text is not an answer
  // to it or the library refuses it.
  virtual bool xlDefinirResposta(const std::string& sdp, std::string& erro) = 0;
  // One remote candidate ("candidate:..." with or without "a=") for a mid of
  // our offer. Checked before it reaches the library.
  virtual bool xlAdicionarCandidato(const std::string& candidato, const std::string& mid,
                                    std::string& erro) = 0;
  // Whether the selected candidate pair has a relayed candidate on either
  // side; empty when no pair can be read. May wait a moment for the library.
  virtual std::optional<bool> xoRotaRetransmitida() = 0;
  virtual void xLimparEventos() = 0;
  // Closes the connection, its channels and track, without any further
  // callback, and ends its threads (owner's thread only).
  virtual void xFechar() = 0;
};

// Creates connections; one per process, shared by both engines.
class FabricaRtc {
 public:
  virtual ~FabricaRtc() = default;
  virtual std::shared_ptr<ConexaoRtc> xoCriar(const OpcoesConexaoRtc& opcoes,
                                              EventosConexaoRtc eventos, std::string& erro) = 0;
  // The library and its version, for the log and the diagnosis.
  virtual std::string xaDescricao() const = 0;
  // Routes the library's warnings and errors into our log ("webrtc: ") and
  // logs whether every element of the calls is installed (which is missing,
  // with its package); acts once per process however often it is called.
  virtual void xIniciarLog() = 0;
  // Whether every element of the calls (ElementosMidia.h) is installed;
  // otherwise false with `falta` (the missing elements and their packages,
  // or why the library did not start). Starts the library, which may take
  // seconds on a first start: not on the UI thread.
  virtual bool xlConferirElementos(std::string& falta) = 0;
  // Waits at most `milissegundos` until every connection made here has
  // released its resources; false when some are still alive.
  virtual bool xlAguardarEncerramento(int milissegundos) = 0;
};

}  // namespace vantor
