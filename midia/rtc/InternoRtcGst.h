#pragma once

// Inside vantor_midia_rtc only: the webrtcbin objects behind ConexaoRtc.

#include "base/Relogio.h"
#include "midia/ConexaoRtc.h"
#include "midia/DespachoRtc.h"
#include "midia/rtc/ConfirmacoesSctpGst.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor::rtcgst {

// A GLib signal handler's data: a weak reference to one of our objects,
// freed by GLib when the handler goes.
template <typename T>
struct Ligacao {
  std::weak_ptr<T> alvo;
  static void xLiberar(gpointer dados, GClosure*) { delete static_cast<Ligacao*>(dados); }
};

template <typename T>
gulong xnLigar(gpointer objeto, const char* sinal, GCallback funcao,
               const std::shared_ptr<T>& alvo) {
  return g_signal_connect_data(objeto, sinal, funcao, new Ligacao<T>{alvo}, &Ligacao<T>::xLiberar,
                               GConnectFlags(0));
}

class CanalGst;

// What the adaptor knows of one connection's life, for reading what the
// library reports about it (midia/rtc/LeituraErroRtc.h). Any thread.
struct SituacaoConexaoGst {
  std::atomic<bool> encerrando{false};        // xFechar has begun
  std::atomic<bool> fimPeloPar{false};        // the far end closed the association
  std::atomic<bool> associacaoAberta{false};  // a channel opened: SCTP was up
  std::atomic<bool> conectada{false};         // last connection state: connected
  // The far end stopped acknowledging (VigiaConexaoRtc): the connection was
  // failed, and its close asks nothing more of the far end.
  std::atomic<bool> semResposta{false};
  // What the far end acknowledged of each channel's stream.
  const std::shared_ptr<ConfirmacoesSctpGst> confirmacoes =
      std::make_shared<ConfirmacoesSctpGst>();
};

// The channels of one connection in creation order. webrtcbin tells the far
// end of every channel it holds once SCTP is up, each from a thread of its
// own, so the far end could learn of them in any order; and it reports a
// channel of ours open as soon as it has sent the announcement. So only the
// first is made in the library before the connection starts, and each next
// one once the one before it is open here and the far end has acknowledged
// it (its first message on the channel's stream), or once it closed. A
// channel its owner closed (or let go of) before its turn is never made.
// Their "open" reaches the owner in the same order. Touched only on the
// event thread (and before the connection starts).
struct OrdemCanais {
  enum Estado { esperando, aberto, entregue };
  std::vector<std::weak_ptr<CanalGst>> canais;
  std::vector<Estado> estados;
  // The far end has the channel (or it closed): the next one may be made.
  std::vector<bool> confirmados;
  // When each went into the library (ms of the connection's clock), -1 before.
  std::vector<std::int64_t> anunciadosEm;
  // Streams the far end has spoken on that no channel has taken yet: heard
  // before their channel was known. Each counts for one channel only: a
  // stream id used again after its channel closed needs its own first
  // message.
  std::vector<unsigned> fluxosOuvidos;
  // Makes the library's channel of one that waits for its turn (event
  // thread); set by the connection before it starts.
  std::function<void(CanalGst&)> anunciar;
  void xEntregar();
  // The far end's first message on SCTP stream `fluxo`.
  void xConfirmarFluxo(unsigned fluxo);
  // Channel `indice` closed: it holds no one back, and nothing heard on its
  // stream is left for the next channel given that stream.
  void xAoFecharCanal(std::size_t indice, int fluxo);
};

class CanalGst final : public CanalRtc, public std::enable_shared_from_this<CanalGst> {
 public:
  // Without the library's channel yet: it comes with xAnunciar.
  CanalGst(std::shared_ptr<DespachoRtc> despacho, std::string rotulo, EventosCanalRtc eventos,
           std::shared_ptr<OrdemCanais> ordem, std::shared_ptr<SituacaoConexaoGst> situacao);
  ~CanalGst() override;

  // Right after it is made (shared): its place among the connection's channels.
  void xEntrarNaOrdem();
  // The SCTP stream of the channel, once the library has given it one; -1
  // before (or before it is announced).
  int xnFluxo() const;
  // Takes the library's channel (its reference) and its signals: at
  // creation, or on the event thread when its turn comes.
  void xAnunciar(GstWebRTCDataChannel* novo);
  bool xlAnunciado() const { return canal.load() != nullptr; }
  const std::string& xaRotulo() const override { return rotulo; }
  bool xlAberto() const override;
  // What waits in the channel's appsrc, plus what it handed to the SCTP
  // stack and the far end has not acknowledged (ConfirmacoesSctpGst; that
  // part is left out when it cannot be read).
  std::uint64_t xnPendentes() const override;
  // Bytes of the channel the far end has acknowledged so far (grows while
  // it takes them); without the SCTP reading, the bytes that left the
  // channel's appsrc for the SCTP stack. Any thread.
  std::uint64_t xnConfirmados() const;
  // Not open once the far end has closed the association: nothing more can
  // go out (the library would only fail each message).
  bool xlEnviarTexto(const std::string& texto, std::string& erro) override;
  bool xlEnviarBinario(const void* dados, std::size_t tamanho, std::string& erro) override;
  void xLimparEventos() override;
  void xFechar() override;
  // After xFechar, while the connection closes: waits until the far end
  // has confirmed the close (true), or has closed the association, or the
  // time limit (ms of `relogio`).
  bool xlAguardarFechado(Relogio& relogio, std::int64_t limite);
  // Its owner closed it (xFechar) or let go of it: never made if it was
  // still waiting for its turn. Any thread.
  bool xlFechadoPeloDono() const { return fechadoPeloDono.load(); }
  // Closed by either side (the library said so, or it never got made).
  bool xlFechado();
  std::size_t xnIndice() const { return indice; }
  void xDesligar();

  // Called from GLib threads.
  void xAoAbrir();
  void xEntregarAbertura();  // event thread
  void xAoFechar();
  void xAoMensagem(std::string&& dados, bool binario);

 private:
  std::shared_ptr<DespachoRtc> despacho;
  // Null until the channel is announced; set once, then kept to the end.
  std::atomic<GstWebRTCDataChannel*> canal{nullptr};
  std::string rotulo;
  EventosCanalRtc eventos;  // under despacho->mutex()
  std::vector<gulong> ligacoes;
  std::shared_ptr<OrdemCanais> ordem;
  std::shared_ptr<SituacaoConexaoGst> situacao;
  std::size_t indice;
  std::atomic<std::uint64_t> entregues{0};  // bytes of the messages the library took
  std::atomic<bool> fechadoPeloDono{false};
  std::mutex mutexFechado;
  std::condition_variable cvFechado;
  bool fechado = false;
};

class FaixaGst final : public FaixaAudioRtc, public std::enable_shared_from_this<FaixaGst> {
 public:
  FaixaGst(std::shared_ptr<DespachoRtc> despacho, GstElement* fonte, const OpcoesAudioRtc& opcoes,
           std::function<void(const std::uint8_t*, std::size_t)> aoRtp);
  ~FaixaGst() override;

  bool xlAberta() const override { return aberta.load(); }
  std::uint32_t xnTimestampInicial() const override { return timestampInicial; }
  bool xlEnviarOpus(const std::uint8_t* dados, std::size_t tamanho, std::uint32_t timestamp,
                    std::string& erro) override;
  void xLimparEventos() override;

  void xAoRtp(std::vector<std::uint8_t>&& pacote);  // GLib threads
  void xDefinirAberta(bool valor) { aberta.store(valor); }
  const OpcoesAudioRtc& xoOpcoes() const { return opcoes; }

 private:
  std::shared_ptr<DespachoRtc> despacho;
  GstElement* fonte;  // appsrc, owned by the pipeline (we hold a reference)
  OpcoesAudioRtc opcoes;
  std::function<void(const std::uint8_t*, std::size_t)> aoRtp;  // under despacho->mutex()
  std::atomic<bool> aberta{false};
  std::mutex mutexEnvio;
  std::uint16_t sequencia;
  std::uint32_t timestampInicial;
};

// Counts the connections whose pipeline is still alive.
struct ContadorConexoes {
  std::mutex mutex;
  std::condition_variable cv;
  int vivas = 0;
  void xMais();
  void xMenos();
};

std::uint32_t xnAleatorio32();

}  // namespace vantor::rtcgst
