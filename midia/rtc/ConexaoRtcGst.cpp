#include "midia/rtc/ConexaoRtcGst.h"

#include "base/CertificadoAutoassinado.h"
#include "base/Log.h"
#include "midia/CredenciaisUri.h"
#include "midia/ElementosMidia.h"
#include "midia/SdpRtc.h"
#include "midia/VigiaConexaoRtc.h"
#include "midia/rtc/CertificadoDtlsGst.h"
#include "midia/rtc/FechamentoGst.h"
#include "midia/rtc/FluxosSctpGst.h"
#include "midia/rtc/InternoRtcGst.h"
#include "midia/rtc/LeituraErroRtc.h"
#include "midia/rtc/LogGst.h"
#include "midia/rtc/PercursoGst.h"
#include "midia/rtc/Periodico.h"
#include "midia/rtc/ThreadsAuxiliaresGst.h"

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace vantor {

namespace {

using rtcgst::CanalGst;
using rtcgst::ContadorConexoes;
using rtcgst::FaixaGst;
using rtcgst::Ligacao;
using rtcgst::SituacaoConexaoGst;
using rtcgst::xnLigar;

constexpr int kEsperaBibliotecaMs = 5000;
// How often the far end's acknowledgements are looked at (VigiaConexaoRtc).
constexpr int kPassoVigiaMs = 250;

bool xlIniciarGst(std::string& erro) {
  static std::once_flag uma;
  static std::string falha;
  std::call_once(uma, [] {
    GError* e = nullptr;
    if (!gst_init_check(nullptr, nullptr, &e)) {
      falha = std::string("GStreamer não iniciou: ") + (e ? e->message : "?");
      if (e) g_error_free(e);
    }
  });
  erro = falha;
  return falha.empty();
}

std::string xaHostUri(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string xaPorcento(const std::string& texto) {
  static const char* hex = "0123456789ABCDEF";
  std::string saida;
  for (unsigned char c : texto) {
    const bool livre = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (livre) {
      saida += static_cast<char>(c);
    } else {
      saida += '%';
      saida += hex[c >> 4];
      saida += hex[c & 15];
    }
  }
  return saida;
}

// Every promise handed to webrtcbin stays ours to unref once the signal
// returns: the element keeps a reference of its own while the operation is
// queued. It may drop a queued operation unanswered when it stops, so a
// change function that freed the promise would never run and the promise
// would be lost; change functions here only read it.

// Waits for a GstPromise with a time limit (a plain gst_promise_wait could
// hang when the element is being torn down).
struct EsperaPromessa {
  std::mutex mutex;
  std::condition_variable cv;
  bool pronta = false;
  GstStructure* resposta = nullptr;
  ~EsperaPromessa() {
    if (resposta) gst_structure_free(resposta);
  }
  static void xAoMudar(GstPromise* promessa, gpointer dados) {
    auto* espera = static_cast<std::shared_ptr<EsperaPromessa>*>(dados);
    const GstStructure* r = gst_promise_wait(promessa) == GST_PROMISE_RESULT_REPLIED
                                ? gst_promise_get_reply(promessa)
                                : nullptr;
    {
      std::lock_guard<std::mutex> trava((*espera)->mutex);
      (*espera)->resposta = r ? gst_structure_copy(r) : nullptr;
      (*espera)->pronta = true;
    }
    (*espera)->cv.notify_all();
  }
  static void xLiberar(gpointer dados) {
    delete static_cast<std::shared_ptr<EsperaPromessa>*>(dados);
  }
  static GstPromise* xoNova(const std::shared_ptr<EsperaPromessa>& espera) {
    return gst_promise_new_with_change_func(&xAoMudar, new std::shared_ptr<EsperaPromessa>(espera),
                                            &xLiberar);
  }
  bool xlAguardar(int milissegundos) {
    std::unique_lock<std::mutex> trava(mutex);
    return cv.wait_for(trava, std::chrono::milliseconds(milissegundos), [this] { return pronta; });
  }
};

std::string xaErroResposta(const GstStructure* resposta) {
  if (!resposta) return "sem resposta da biblioteca";
  if (gst_structure_has_field(resposta, "error")) {
    GError* e = nullptr;
    gst_structure_get(resposta, "error", G_TYPE_ERROR, &e, nullptr);
    std::string texto = xaOcultarCredenciaisUri(e ? e->message : "erro");
    if (e) g_error_free(e);
    return texto;
  }
  return "";
}

EstadoRtc xoEstado(GstWebRTCPeerConnectionState estado) {
  switch (estado) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
      return EstadoRtc::nova;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
      return EstadoRtc::conectando;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
      return EstadoRtc::conectada;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
      return EstadoRtc::desconectada;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
      return EstadoRtc::falhou;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
      return EstadoRtc::fechada;
  }
  return EstadoRtc::nova;
}

class ConexaoGst;

class ConexaoGst final : public ConexaoRtc, public std::enable_shared_from_this<ConexaoGst> {
 public:
  ConexaoGst(std::shared_ptr<ContadorConexoes> contador, EventosConexaoRtc eventos,
             Relogio& relogio)
      : relogio(relogio),
        contador(std::move(contador)),
        despacho(std::make_shared<DespachoRtc>()),
        eventos(std::move(eventos)) {}
  ~ConexaoGst() override { xFechar(); }

  bool xlCriar(const OpcoesConexaoRtc& opcoes, std::string& erro);

  std::shared_ptr<CanalRtc> xoCriarCanal(const std::string& rotulo, EventosCanalRtc eventos,
                                         std::string& erro) override;
  std::shared_ptr<FaixaAudioRtc> xoAdicionarAudio(
      const OpcoesAudioRtc& opcoes, std::function<void(const std::uint8_t*, std::size_t)> aoRtp,
      std::string& erro) override;
  bool xlIniciar(std::string& erro) override;
  bool xlDefinirResposta(const std::string& sdp, std::string& erro) override;
  bool xlAdicionarCandidato(const std::string& candidato, const std::string& mid,
                            std::string& erro) override;
  std::optional<bool> xoRotaRetransmitida() override;
  void xLimparEventos() override;
  void xFechar() override;

  // A channel whose turn has come goes into the library (event thread).
  void xAnunciarCanal(CanalGst& canal);
  // The SCTP decoder webrtcbin made: the far end's first message on each
  // stream reaches OrdemCanais (any thread).
  void xOuvirSctp(GstElement* sctpdec);
  // The SCTP encoder webrtcbin made: what the channels hand to it and what
  // leaves it (ConfirmacoesSctpGst). Any thread.
  void xSondarSctp(GstElement* sctpenc) { situacao->confirmacoes->xSondarCodificador(sctpenc); }
  // A DTLS decoder started before it had our certificate: the peer will be
  // refused, so the connection is failed now, saying why (any thread).
  void xAoCertificadoTardio();
  // One look at whether the far end still acknowledges the channels and
  // what they carry (event thread); a far end that stopped fails the
  // connection, saying why.
  void xVigiar();

  // GLib threads.
  void xAoNegociar();
  void xAoOferta(GstPromise* promessa);
  void xAoCandidatoLocal(guint linha, const char* candidato);
  void xAoMudarEstado();
  void xAoPad(GstPad* pad);
  void xAoBarramento(GstMessage* mensagem);
  // What the library reports while the connection ends: kept for the one
  // notice of the end (xFechar). Any thread.
  void xQueixaFim(const std::string& texto);

 private:
  // An error of the library about this connection, at the level its
  // situation gives it.
  void xLogErroBiblioteca(GstObject* origem, const std::string& texto);

  template <typename F>
  void xChamar(F&& chamada) {
    std::weak_ptr<ConexaoGst> fraco = shared_from_this();
    despacho->xAdicionar([fraco, chamada = std::forward<F>(chamada)]() mutable {
      auto eu = fraco.lock();
      if (!eu) return;
      EventosConexaoRtc copia;
      {
        std::lock_guard<std::mutex> trava(eu->despacho->mutex());
        copia = eu->eventos;
      }
      // The owner may let go of the connection from inside the callback:
      // its teardown must not run here.
      eu.reset();
      chamada(copia);
    });
  }

  Relogio& relogio;
  std::shared_ptr<ContadorConexoes> contador;
  std::shared_ptr<DespachoRtc> despacho;
  EventosConexaoRtc eventos;  // under despacho->mutex()
  std::function<void()> aoIniciarThread;  // set before the pipeline runs
  std::function<void(std::int64_t)> aoThreadAuxiliar;  // the same
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  std::vector<gulong> ligacoes;
  std::vector<std::shared_ptr<CanalGst>> canais;
  std::shared_ptr<rtcgst::OrdemCanais> ordem = std::make_shared<rtcgst::OrdemCanais>();
  std::shared_ptr<SituacaoConexaoGst> situacao = std::make_shared<SituacaoConexaoGst>();
  std::shared_ptr<FaixaGst> faixa;
  // Of our DTLS certificate: the offer carries it (webrtcbin's own digest
  // of a certificate given with its key covers the key too, and no peer
  // would match it).
  std::string impressaoDtls;
  std::atomic<bool> iniciada{false};
  // The pipeline is playing: the offer may be made (xAoNegociar).
  std::atomic<bool> ofertaLiberada{false};
  std::atomic<bool> certificadoTardio{false};
  // Set by xFechar (owner's thread), read by the event thread's tasks.
  std::atomic<bool> fechada{false};

  // The watch over the far end: a thread that queues one look on the event
  // thread every kPassoVigiaMs of the connection's clock.
  rtcgst::Periodico vigia;
  VigiaConexaoRtc olhos;  // event thread
  bool auxiliaresAvisadas = false;  // event thread
  // When the connection first came up (ms), -1 before.
  std::atomic<std::int64_t> conectadaEm{-1};

  // The end's one notice in the log: the far end's close, or the library's
  // complaints while the connection ended (the first and how many).
  std::atomic<bool> fimAvisado{false};
  rtcgst::FimNoLogGst fimNoLog;

  std::mutex mutexSdp;
  std::condition_variable cvSdp;
  bool ofertaPedida = false;
  bool ofertaAplicada = false;
  std::vector<std::string> mids;  // of our offer, by m-line
};

template <typename T>
std::shared_ptr<T> xoAlvo(gpointer dados) {
  return static_cast<Ligacao<T>*>(dados)->alvo.lock();
}

void xAoNegociarGst(GstElement*, gpointer dados) {
  if (auto c = xoAlvo<ConexaoGst>(dados)) c->xAoNegociar();
}

void xAoCandidatoGst(GstElement*, guint linha, gchar* candidato, gpointer dados) {
  if (auto c = xoAlvo<ConexaoGst>(dados)) c->xAoCandidatoLocal(linha, candidato);
}

void xAoEstadoGst(GObject*, GParamSpec*, gpointer dados) {
  if (auto c = xoAlvo<ConexaoGst>(dados)) c->xAoMudarEstado();
}

void xAoPadGst(GstElement*, GstPad* pad, gpointer dados) {
  if (auto c = xoAlvo<ConexaoGst>(dados)) c->xAoPad(pad);
}

void xAoOfertaGst(GstPromise* promessa, gpointer dados) {
  if (auto c = static_cast<std::weak_ptr<ConexaoGst>*>(dados)->lock()) c->xAoOferta(promessa);
}

void xAoOfertaAplicadaGst(GstPromise* promessa, gpointer) {
  // A success replies with no structure at all (as for the remote answer).
  const GstStructure* resposta = gst_promise_wait(promessa) == GST_PROMISE_RESULT_REPLIED
                                     ? gst_promise_get_reply(promessa)
                                     : nullptr;
  if (resposta != nullptr) {
    const std::string erro = xaErroResposta(resposta);
    if (!erro.empty()) xLogErro("webrtc: oferta local recusada: " + erro);
  }
}

void xLiberarFraco(gpointer dados) { delete static_cast<std::weak_ptr<ConexaoGst>*>(dados); }

// Every message is handled here and dropped (a dropped message is ours to
// unref).
GstBusSyncReply xAoBarramentoGst(GstBus*, GstMessage* mensagem, gpointer dados) {
  if (auto c = static_cast<std::weak_ptr<ConexaoGst>*>(dados)->lock()) c->xAoBarramento(mensagem);
  gst_message_unref(mensagem);
  return GST_BUS_DROP;
}

GstFlowReturn xAoAmostraGst(GstAppSink* saida, gpointer dados) {
  GstSample* amostra = gst_app_sink_pull_sample(saida);
  if (!amostra) return GST_FLOW_OK;
  auto faixa = static_cast<std::weak_ptr<FaixaGst>*>(dados)->lock();
  GstBuffer* buffer = gst_sample_get_buffer(amostra);
  GstMapInfo mapa;
  if (faixa && buffer && gst_buffer_map(buffer, &mapa, GST_MAP_READ)) {
    faixa->xAoRtp(std::vector<std::uint8_t>(mapa.data, mapa.data + mapa.size));
    gst_buffer_unmap(buffer, &mapa);
  }
  gst_sample_unref(amostra);
  return GST_FLOW_OK;
}

void xLiberarFaixa(gpointer dados) { delete static_cast<std::weak_ptr<FaixaGst>*>(dados); }

// What webrtcbin adds inside itself, directly or in a bin it adds: each
// DTLS decoder gets our certificate before it starts, and the SCTP decoder
// tells us the far end's first message on each stream (OrdemCanais). Any
// thread webrtcbin adds from.
struct AoAdicionar {
  std::string pem;
  std::weak_ptr<ConexaoGst> conexao;
};

void xAoAdicionado(GstElement* adicionado, const AoAdicionar& dados) {
  rtcgst::xComDentro(adicionado, [&](GstElement* elemento) {
    if (rtcgst::xaFabricaDe(elemento) == "sctpdec") {
      if (auto c = dados.conexao.lock()) c->xOuvirSctp(elemento);
      return;
    }
    if (rtcgst::xaFabricaDe(elemento) == "sctpenc") {
      if (auto c = dados.conexao.lock()) c->xSondarSctp(elemento);
      return;
    }
    if (rtcgst::xoDarCertificadoDtls(elemento, dados.pem) == rtcgst::EntregaCertificado::tarde) {
      if (auto c = dados.conexao.lock()) c->xAoCertificadoTardio();
    }
  });
}

void xAoElementoAdicionadoGst(GstBin*, GstElement* elemento, gpointer dados) {
  xAoAdicionado(elemento, *static_cast<const AoAdicionar*>(dados));
}

void xAoElementoProfundoGst(GstBin*, GstBin*, GstElement* elemento, gpointer dados) {
  xAoAdicionado(elemento, *static_cast<const AoAdicionar*>(dados));
}

void xLiberarAoAdicionar(gpointer dados, GClosure*) { delete static_cast<AoAdicionar*>(dados); }

bool ConexaoGst::xlCriar(const OpcoesConexaoRtc& opcoes, std::string& erro) {
  pipeline = gst_pipeline_new(nullptr);
  webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (!pipeline || !webrtc) {
    erro = xaTextoElementosFaltando({{"webrtcbin", "gstreamer1.0-plugins-bad"}});
    if (webrtc) gst_object_unref(webrtc);
    webrtc = nullptr;
    return false;
  }
  gst_bin_add(GST_BIN(pipeline), webrtc);
  contador->xMais();
  aoIniciarThread = opcoes.aoIniciarThread;
  aoThreadAuxiliar = opcoes.aoThreadAuxiliar;

  std::string pem = xaCertificadoDtlsPem(erro);
  if (pem.empty()) return false;
  impressaoDtls = xaImpressaoDigitalSha256(pem);
  if (impressaoDtls.empty()) {
    erro = "certificado DTLS: impressão digital não calculada";
    return false;
  }
  for (auto [sinal, funcao] : {std::pair{"element-added", G_CALLBACK(xAoElementoAdicionadoGst)},
                               std::pair{"deep-element-added", G_CALLBACK(xAoElementoProfundoGst)}}) {
    ligacoes.push_back(g_signal_connect_data(webrtc, sinal, funcao,
                                             new AoAdicionar{pem, weak_from_this()},
                                             &xLiberarAoAdicionar, GConnectFlags(0)));
  }

  g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
  if (opcoes.somenteRetransmissao) {
    g_object_set(webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
  }
  bool temStun = false;
  for (const EnderecoIce& servidor : opcoes.configuracao.servidoresIce) {
    if (!servidor.turn) {
      if (!temStun) g_object_set(webrtc, "stun-server", xaUriStunGst(servidor).c_str(), nullptr);
      temStun = true;
      continue;
    }
    gboolean aceito = FALSE;
    g_signal_emit_by_name(webrtc, "add-turn-server", xaUriTurnGst(servidor).c_str(), &aceito);
    if (!aceito) {
      erro = "servidor TURN recusado: " + xaHostUri(servidor.host) + ":" +
             std::to_string(servidor.porta);
      return false;
    }
  }

  GstWebRTCICE* ice = nullptr;
  g_object_get(webrtc, "ice-agent", &ice, nullptr);
  if (ice) {
    GObjectClass* classe = G_OBJECT_GET_CLASS(ice);
    if (g_object_class_find_property(classe, "ice-tcp"))
      g_object_set(ice, "ice-tcp", FALSE, nullptr);
    // Keepalives that need an answer: a peer that vanishes (killed, cable
    // pulled) then fails the ICE component and the connection reports it;
    // plain keepalive indications would never notice. libnice checks every
    // few seconds and gives up 50 s after the last answer, a time it does
    // not let us set (its shorter RFC 7675 mode is fixed at construction,
    // inside webrtcbin).
    if (g_object_class_find_property(classe, "agent")) {
      GObject* agente = nullptr;
      g_object_get(ice, "agent", &agente, nullptr);
      if (agente) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agente), "keepalive-conncheck")) {
          g_object_set(agente, "keepalive-conncheck", TRUE, nullptr);
        }
        // Candidates come from the interfaces, STUN and TURN only: no UPnP
        // discovery (SSDP multicast on every interface) at each connection.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agente), "upnp")) {
          g_object_set(agente, "upnp", FALSE, nullptr);
        }
        g_object_unref(agente);
      }
    }
    if (g_object_class_find_property(classe, "min-rtp-port")) {
      g_object_set(ice, "min-rtp-port", 1024u, "max-rtp-port", 65535u, nullptr);
    }
    for (const std::string& endereco : opcoes.enderecosLocais) {
      gboolean aceito = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", endereco.c_str(), &aceito);
      if (!aceito) {
        gst_object_unref(ice);
        erro = "endereço local recusado pelo ICE: " + endereco;
        return false;
      }
    }
    gst_object_unref(ice);
  } else if (!opcoes.enderecosLocais.empty()) {
    erro = "o webrtcbin não expõe o agente ICE";
    return false;
  }

  auto eu = shared_from_this();
  ligacoes.push_back(xnLigar(webrtc, "on-negotiation-needed", G_CALLBACK(xAoNegociarGst), eu));
  ligacoes.push_back(xnLigar(webrtc, "on-ice-candidate", G_CALLBACK(xAoCandidatoGst), eu));
  ligacoes.push_back(xnLigar(webrtc, "notify::connection-state", G_CALLBACK(xAoEstadoGst), eu));
  ligacoes.push_back(xnLigar(webrtc, "pad-added", G_CALLBACK(xAoPadGst), eu));

  GstBus* barramento = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
  gst_bus_set_sync_handler(barramento, &xAoBarramentoGst, new std::weak_ptr<ConexaoGst>(eu),
                           &xLiberarFraco);
  gst_object_unref(barramento);

  // Data channels can only be made between READY and PLAYING.
  if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    erro = "o pipeline WebRTC não ficou pronto";
    return false;
  }
  return true;
}

std::shared_ptr<CanalRtc> ConexaoGst::xoCriarCanal(const std::string& rotulo,
                                                   EventosCanalRtc eventosCanal,
                                                   std::string& erro) {
  if (iniciada || fechada) {
    erro = "canais só podem ser criados antes de iniciar a conexão";
    return nullptr;
  }
  // Only the first goes into the library now (the offer needs one); the
  // others wait for their turn (OrdemCanais).
  GstWebRTCDataChannel* canal = nullptr;
  if (canais.empty()) {
    g_signal_emit_by_name(webrtc, "create-data-channel", rotulo.c_str(), nullptr, &canal);
    if (!canal) {
      erro = "o webrtcbin não criou o canal \"" + rotulo + "\"";
      return nullptr;
    }
  }
  auto novo =
      std::make_shared<CanalGst>(despacho, rotulo, std::move(eventosCanal), ordem, situacao);
  novo->xEntrarNaOrdem();
  if (canal) ordem->anunciadosEm[novo->xnIndice()] = relogio.xnAgoraMs();
  novo->xAnunciar(canal);
  canais.push_back(novo);
  return novo;
}

void ConexaoGst::xOuvirSctp(GstElement* sctpdec) {
  situacao->confirmacoes->xSondarDecodificador(sctpdec);
  std::weak_ptr<ConexaoGst> fraco = weak_from_this();
  rtcgst::xOuvirFluxosSctp(sctpdec, [fraco](unsigned fluxo) {
    auto eu = fraco.lock();
    if (!eu) return;
    std::weak_ptr<ConexaoGst> outro = eu;
    eu->despacho->xAdicionar([outro, fluxo] {
      if (auto c = outro.lock()) c->ordem->xConfirmarFluxo(fluxo);
    });
  });
}

void ConexaoGst::xAoCertificadoTardio() {
  if (certificadoTardio.exchange(true)) return;
  xLogErro("webrtc: o decodificador DTLS começou antes de receber o certificado desta conexão; "
           "o certificado da outra ponta seria recusado");
  xChamar([](EventosConexaoRtc& e) {
    if (e.aoEstado) e.aoEstado(EstadoRtc::falhou);
  });
}

void ConexaoGst::xAnunciarCanal(CanalGst& canal) {
  // The connection's end waits for this task (xLimparEventos) once it has
  // begun: from then on no channel is made.
  if (situacao->encerrando.load() || canal.xlFechadoPeloDono()) return;
  ordem->anunciadosEm[canal.xnIndice()] = relogio.xnAgoraMs();
  GstWebRTCDataChannel* novo = nullptr;
  g_signal_emit_by_name(webrtc, "create-data-channel", canal.xaRotulo().c_str(), nullptr, &novo);
  if (!novo) {
    xLogErro("webrtc: o webrtcbin não criou o canal \"" + canal.xaRotulo() + "\"");
    // As one that closed: the owner hears of it, the next ones go on.
    canal.xAoFechar();
    return;
  }
  canal.xAnunciar(novo);
}

std::shared_ptr<FaixaAudioRtc> ConexaoGst::xoAdicionarAudio(
    const OpcoesAudioRtc& opcoes, std::function<void(const std::uint8_t*, std::size_t)> aoRtp,
    std::string& erro) {
  if (iniciada || fechada || faixa) {
    erro = "a faixa de áudio só pode ser criada uma vez, antes de iniciar a conexão";
    return nullptr;
  }
  GstElement* fonte = gst_element_factory_make("appsrc", nullptr);
  if (!fonte) {
    erro = "appsrc indisponível (gstreamer1.0-plugins-base)";
    return nullptr;
  }
  GstCaps* caps = gst_caps_new_simple(
      "application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING, "OPUS",
      "payload", G_TYPE_INT, opcoes.tipoCarga, "clock-rate", G_TYPE_INT, 48000, "encoding-params",
      G_TYPE_STRING, "2", "ssrc", G_TYPE_UINT, opcoes.ssrc, "minptime", G_TYPE_STRING, "10",
      "useinbandfec", G_TYPE_STRING, "1", nullptr);
  g_object_set(fonte, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp",
               TRUE, "max-bytes", G_GUINT64_CONSTANT(256 * 1024), "block", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipeline), fonte);
  GstPad* entrada = gst_element_request_pad_simple(webrtc, "sink_%u");
  GstPad* saida = gst_element_get_static_pad(fonte, "src");
  const bool ligado = entrada && saida && gst_pad_link(saida, entrada) == GST_PAD_LINK_OK;
  if (ligado) {
    GstWebRTCRTPTransceiver* transceptor = nullptr;
    g_object_get(entrada, "transceiver", &transceptor, nullptr);
    if (transceptor) {
      // The codec goes into the offer before any packet has given the pad
      // caps, with our mid: GStreamer 1.24 and later name the section by it
      // and look the transceiver up by it when the offer is applied (1.22
      // only copies it into the offer, where xaAjustarAudioSdp puts it too).
      GstCaps* preferencias = gst_caps_copy(caps);
      gst_caps_set_simple(preferencias, "a-mid", G_TYPE_STRING, opcoes.mid.c_str(), nullptr);
      g_object_set(transceptor, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                   "codec-preferences", preferencias, nullptr);
      gst_caps_unref(preferencias);
      gst_object_unref(transceptor);
    }
  }
  gst_caps_unref(caps);
  if (saida) gst_object_unref(saida);
  if (entrada) gst_object_unref(entrada);
  if (!ligado) {
    erro = "não foi possível ligar a faixa de áudio ao webrtcbin";
    return nullptr;
  }
  gst_element_sync_state_with_parent(fonte);
  faixa = std::make_shared<FaixaGst>(despacho, fonte, opcoes, std::move(aoRtp));
  return faixa;
}

bool ConexaoGst::xlIniciar(std::string& erro) {
  if (iniciada || fechada) {
    erro = "a conexão já foi iniciada";
    return false;
  }
  iniciada = true;
  std::weak_ptr<ConexaoGst> fraco = shared_from_this();
  ordem->anunciar = [fraco](CanalGst& canal) {
    if (auto eu = fraco.lock()) eu->xAnunciarCanal(canal);
  };
  // The whole pipeline is playing before the offer is asked for: making the
  // offer makes the transports, and a state change still going through the
  // pipeline could start their DTLS decoder before it had our certificate.
  GstStateChangeReturn mudanca = gst_element_set_state(pipeline, GST_STATE_PLAYING);
  if (mudanca == GST_STATE_CHANGE_ASYNC) {
    mudanca = gst_element_get_state(pipeline, nullptr, nullptr,
                                    kEsperaBibliotecaMs * GST_MSECOND);
  }
  if (mudanca == GST_STATE_CHANGE_FAILURE || mudanca == GST_STATE_CHANGE_ASYNC) {
    erro = "o pipeline WebRTC não iniciou";
    return false;
  }
  ofertaLiberada = true;
  xAoNegociar();
  // The watch's thread holds no reference to the connection: were it to
  // hold the last one, the connection would end on that thread, whose stop
  // (xFechar) joins it. The look runs on the event thread.
  std::weak_ptr<DespachoRtc> fila = despacho;
  vigia.xIniciar(relogio, kPassoVigiaMs, [fila, fraco] {
    if (auto d = fila.lock()) {
      d->xAdicionar([fraco] {
        if (auto c = fraco.lock()) c->xVigiar();
      });
    }
  });
  return true;
}

void ConexaoGst::xVigiar() {
  if (fechada || situacao->encerrando.load() || situacao->semResposta.load()) return;
  // The library's other threads exist once the association is up (ICE's
  // since the candidates, SCTP's since the association started).
  if (!auxiliaresAvisadas && situacao->associacaoAberta.load() && aoThreadAuxiliar) {
    auxiliaresAvisadas = true;
    for (const std::int64_t tid : rtcgst::xoThreadsAuxiliares()) aoThreadAuxiliar(tid);
  }
  std::vector<CanalVigiado> vistos;
  for (const auto& canal : canais) {
    CanalVigiado v;
    v.rotulo = canal->xaRotulo();
    v.anunciado = canal->xlAnunciado();
    v.anunciadoEm = ordem->anunciadosEm[canal->xnIndice()];
    v.confirmado = ordem->confirmados[canal->xnIndice()];
    v.fechado = canal->xlFechadoPeloDono() || canal->xlFechado();
    v.pendentes = v.anunciado ? canal->xnPendentes() : 0;
    v.confirmados = v.anunciado ? canal->xnConfirmados() : 0;
    vistos.push_back(std::move(v));
  }
  const FalhaVigia falha = olhos.xoOlhar(relogio.xnAgoraMs(), conectadaEm.load(),
                                         situacao->conectada.load(), vistos);
  if (!falha.falhou) return;
  // Nothing more can be asked of the far end: the close does not wait for it.
  situacao->semResposta = true;
  xLogAviso("webrtc: " + falha.motivo);
  xChamar([](EventosConexaoRtc& e) {
    if (e.aoEstado) e.aoEstado(EstadoRtc::falhou);
  });
}

void ConexaoGst::xAoNegociar() {
  // webrtcbin already asks while channels are being created in READY, and
  // may ask again while the pipeline starts; the offer waits for the
  // pipeline to be playing, when the audio track and the channels exist.
  if (!ofertaLiberada.load()) return;
  {
    std::lock_guard<std::mutex> trava(mutexSdp);
    if (ofertaPedida) return;
    ofertaPedida = true;
  }
  GstPromise* promessa = gst_promise_new_with_change_func(
      &xAoOfertaGst, new std::weak_ptr<ConexaoGst>(shared_from_this()), &xLiberarFraco);
  g_signal_emit_by_name(webrtc, "create-offer", nullptr, promessa);
  gst_promise_unref(promessa);
}

void ConexaoGst::xAoOferta(GstPromise* promessa) {
  GstWebRTCSessionDescription* oferta = nullptr;
  if (gst_promise_wait(promessa) == GST_PROMISE_RESULT_REPLIED) {
    const GstStructure* resposta = gst_promise_get_reply(promessa);
    if (resposta && gst_structure_has_field(resposta, "offer")) {
      gst_structure_get(resposta, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &oferta, nullptr);
    } else {
      xLogErro("webrtc: oferta não criada: " + xaErroResposta(resposta));
    }
  }
  if (!oferta) return;

  gchar* texto = gst_sdp_message_as_text(oferta->sdp);
  std::string sdp = texto ? texto : "";
  g_free(texto);
  gst_webrtc_session_description_free(oferta);
  if (faixa) {
    std::string ajustado = xaAjustarAudioSdp(sdp, faixa->xoOpcoes());
    if (!ajustado.empty()) sdp = std::move(ajustado);
  }
  sdp = xaTrocarImpressaoDigitalSdp(sdp, impressaoDtls);
  GstSDPMessage* mensagem = nullptr;
  if (gst_sdp_message_new_from_text(sdp.c_str(), &mensagem) != GST_SDP_OK || !mensagem) {
    xLogErro("webrtc: oferta local ilegível");
    return;
  }
  {
    std::lock_guard<std::mutex> trava(mutexSdp);
    mids = xoMidsSdp(sdp);
  }
  // Hand the offer over first: the candidates that applying it produces
  // must not reach the far end before it.
  xChamar([sdp](EventosConexaoRtc& e) {
    if (e.aoOferta) e.aoOferta(sdp);
  });
  GstWebRTCSessionDescription* local =
      gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, mensagem);
  // We are on webrtcbin's own thread here: no waiting, only a log line when
  // the library refuses our offer.
  GstPromise* aplicada = gst_promise_new_with_change_func(&xAoOfertaAplicadaGst, nullptr, nullptr);
  g_signal_emit_by_name(webrtc, "set-local-description", local, aplicada);
  gst_promise_unref(aplicada);
  gst_webrtc_session_description_free(local);
  {
    std::lock_guard<std::mutex> trava(mutexSdp);
    ofertaAplicada = true;
  }
  cvSdp.notify_all();
}

void ConexaoGst::xAoCandidatoLocal(guint linha, const char* candidato) {
  if (!candidato || !*candidato) return;
  std::string mid;
  {
    std::lock_guard<std::mutex> trava(mutexSdp);
    if (linha < mids.size()) mid = mids[linha];
  }
  std::string texto = candidato;
  if (texto.compare(0, 2, "a=") == 0) texto.erase(0, 2);
  xChamar([texto, mid](EventosConexaoRtc& e) {
    if (e.aoCandidato) e.aoCandidato(texto, mid);
  });
}

void ConexaoGst::xAoMudarEstado() {
  GstWebRTCPeerConnectionState estado = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
  g_object_get(webrtc, "connection-state", &estado, nullptr);
  const EstadoRtc nosso = xoEstado(estado);
  situacao->conectada = nosso == EstadoRtc::conectada;
  if (nosso == EstadoRtc::conectada) {
    std::int64_t nunca = -1;
    conectadaEm.compare_exchange_strong(nunca, relogio.xnAgoraMs());
  }
  if (faixa) faixa->xDefinirAberta(nosso == EstadoRtc::conectada);
  xChamar([nosso](EventosConexaoRtc& e) {
    if (e.aoEstado) e.aoEstado(nosso);
  });
}

void ConexaoGst::xAoPad(GstPad* pad) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  GstElement* saida = gst_element_factory_make("appsink", nullptr);
  if (!saida) return;
  g_object_set(saida, "sync", FALSE, "async", FALSE, nullptr);
  GstAppSinkCallbacks chamadas{};
  chamadas.new_sample = &xAoAmostraGst;
  gst_app_sink_set_callbacks(GST_APP_SINK(saida), &chamadas, new std::weak_ptr<FaixaGst>(faixa),
                             &xLiberarFaixa);
  gst_bin_add(GST_BIN(pipeline), saida);
  gst_element_sync_state_with_parent(saida);
  GstPad* entrada = gst_element_get_static_pad(saida, "sink");
  if (gst_pad_link(pad, entrada) != GST_PAD_LINK_OK) xLogAviso("webrtc: faixa recebida não ligada");
  gst_object_unref(entrada);
}

void ConexaoGst::xAoBarramento(GstMessage* mensagem) {
  switch (GST_MESSAGE_TYPE(mensagem)) {
    case GST_MESSAGE_STREAM_STATUS: {
      // Posted by each streaming thread itself as it starts.
      GstStreamStatusType tipo;
      GstElement* dono = nullptr;
      gst_message_parse_stream_status(mensagem, &tipo, &dono);
      if (tipo == GST_STREAM_STATUS_TYPE_ENTER && aoIniciarThread) aoIniciarThread();
      break;
    }
    case GST_MESSAGE_LATENCY: {
      std::weak_ptr<ConexaoGst> fraco = shared_from_this();
      despacho->xAdicionar([fraco] {
        if (auto eu = fraco.lock()) {
          if (!eu->fechada) gst_bin_recalculate_latency(GST_BIN(eu->pipeline));
        }
      });
      break;
    }
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
      GError* e = nullptr;
      gchar* detalhe = nullptr;
      const bool erro = GST_MESSAGE_TYPE(mensagem) == GST_MESSAGE_ERROR;
      if (erro) {
        gst_message_parse_error(mensagem, &e, &detalhe);
      } else {
        gst_message_parse_warning(mensagem, &e, &detalhe);
      }
      const std::string texto = xaOcultarCredenciaisUri(e ? e->message : "?");
      if (!erro) {
        if (situacao->encerrando.load() || situacao->fimPeloPar.load()) {
          xQueixaFim(texto);
        } else {
          xLogAviso("webrtc: " + texto);
        }
      } else {
        xLogErroBiblioteca(GST_MESSAGE_SRC(mensagem), texto);
      }
      if (e) g_error_free(e);
      g_free(detalhe);
      break;
    }
    default:
      break;
  }
}

bool ConexaoGst::xlDefinirResposta(const std::string& sdp, std::string& erro) {
  if (!iniciada || fechada) {
    erro = "a conexão não está em andamento";
    return false;
  }
  std::vector<std::string> nossos;
  {
    std::unique_lock<std::mutex> trava(mutexSdp);
    if (!cvSdp.wait_for(trava, std::chrono::milliseconds(kEsperaBibliotecaMs),
                        [this] { return ofertaAplicada; })) {
      erro = "ainda não há oferta";
      return false;
    }
    nossos = mids;
  }
  if (sdp.compare(0, 4, "v=0\r") != 0 && sdp.compare(0, 4, "v=0\n") != 0) {
    erro = "a resposta não é um SDP (falta v=0)";
    return false;
  }
  if (xoMidsSdp(sdp) != nossos) {
    erro = "as mídias da resposta não correspondem às da oferta";
    return false;
  }
  GstSDPMessage* mensagem = nullptr;
  gst_sdp_message_new(&mensagem);
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()),
                                   static_cast<guint>(sdp.size()), mensagem) != GST_SDP_OK) {
    gst_sdp_message_free(mensagem);
    erro = "SDP ilegível";
    return false;
  }
  GstWebRTCSessionDescription* resposta =
      gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, mensagem);
  auto espera = std::make_shared<EsperaPromessa>();
  GstPromise* promessa = EsperaPromessa::xoNova(espera);
  g_signal_emit_by_name(webrtc, "set-remote-description", resposta, promessa);
  gst_promise_unref(promessa);
  gst_webrtc_session_description_free(resposta);
  if (!espera->xlAguardar(kEsperaBibliotecaMs)) {
    erro = "a biblioteca não respondeu";
    return false;
  }
  std::lock_guard<std::mutex> trava(espera->mutex);
  erro = xaErroResposta(espera->resposta);
  if (!espera->resposta) erro.clear();
  return erro.empty();
}

bool ConexaoGst::xlAdicionarCandidato(const std::string& candidato, const std::string& mid,
                                      std::string& erro) {
  if (!iniciada || fechada) {
    erro = "a conexão não está em andamento";
    return false;
  }
  std::string texto = candidato;
  if (texto.compare(0, 2, "a=") == 0) texto.erase(0, 2);
  if (!xlCandidatoRtcValido(texto, erro)) return false;
  guint linha = 0;
  {
    std::unique_lock<std::mutex> trava(mutexSdp);
    if (!cvSdp.wait_for(trava, std::chrono::milliseconds(kEsperaBibliotecaMs),
                        [this] { return ofertaAplicada; })) {
      erro = "ainda não há oferta";
      return false;
    }
    std::size_t i = 0;
    while (i < mids.size() && mids[i] != mid) ++i;
    if (i == mids.size()) {
      erro = "mid desconhecido: \"" + mid + "\"";
      return false;
    }
    linha = static_cast<guint>(i);
  }
  g_signal_emit_by_name(webrtc, "add-ice-candidate", linha, texto.c_str());
  return true;
}

std::optional<bool> ConexaoGst::xoRotaRetransmitida() {
  if (!iniciada || fechada) return std::nullopt;
  // webrtcbin's stats list ICE pairs only for media pads, so a connection of
  // data channels alone has none there: ask the ICE agent for the pair of
  // the (bundled) transport under the SCTP association instead.
  std::optional<bool> rota;
  GObject* sctp = nullptr;
  GObject* dtls = nullptr;
  GObject* transporte = nullptr;
  GstWebRTCICEStream* fluxo = nullptr;
  GstWebRTCICE* ice = nullptr;
  g_object_get(webrtc, "sctp-transport", &sctp, "ice-agent", &ice, nullptr);
  if (sctp) g_object_get(sctp, "transport", &dtls, nullptr);
  if (dtls) g_object_get(dtls, "transport", &transporte, nullptr);
  if (transporte && g_object_class_find_property(G_OBJECT_GET_CLASS(transporte), "stream")) {
    g_object_get(transporte, "stream", &fluxo, nullptr);
  }
  GstWebRTCICECandidateStats* local = nullptr;
  GstWebRTCICECandidateStats* remoto = nullptr;
  if (ice && fluxo && gst_webrtc_ice_get_selected_pair(ice, fluxo, &local, &remoto) && local &&
      remoto) {
    // Either side relayed is what matters (1.22 may swap the two sides'
    // types, which this test does not care about).
    auto relay = [](const GstWebRTCICECandidateStats* c) {
      return c->type && std::string(c->type) == "relay";
    };
    rota = relay(local) || relay(remoto);
  }
  if (local) gst_webrtc_ice_candidate_stats_free(local);
  if (remoto) gst_webrtc_ice_candidate_stats_free(remoto);
  for (gpointer o :
       {static_cast<gpointer>(fluxo), static_cast<gpointer>(transporte),
        static_cast<gpointer>(dtls), static_cast<gpointer>(sctp), static_cast<gpointer>(ice)}) {
    if (o) gst_object_unref(o);
  }
  return rota;
}

void ConexaoGst::xLimparEventos() {
  {
    std::lock_guard<std::mutex> trava(despacho->mutex());
    eventos = EventosConexaoRtc{};
  }
  despacho->xAguardarOcioso();
}

void ConexaoGst::xLogErroBiblioteca(GstObject* origem, const std::string& texto) {
  FatosErroRtc fatos;
  fatos.encerrando = situacao->encerrando.load();
  fatos.fimPeloPar = situacao->fimPeloPar.load();
  fatos.associacaoAberta = situacao->associacaoAberta.load();
  fatos.conectada = situacao->conectada.load();
  GstElementFactory* fabrica =
      origem && GST_IS_ELEMENT(origem) ? gst_element_get_factory(GST_ELEMENT(origem)) : nullptr;
  const char* nome = fabrica ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(fabrica)) : nullptr;
  fatos.doSctp = nome && (std::string(nome) == "sctpenc" || std::string(nome) == "sctpdec");
  switch (xoLerErroRtc(fatos)) {
    case LeituraErroRtc::erro:
      xLogErro("webrtc: " + texto);
      break;
    case LeituraErroRtc::fimPeloPar:
      // The channels report closed from now on and nothing more is sent.
      situacao->fimPeloPar = true;
      fimNoLog.xEntrar();
      // The far end's close is an ordinary end (the attendant ended the
      // call or closed her side): told once, without the library's words
      // about the sends it cut short, which read as a fault.
      if (!fimAvisado.exchange(true)) {
        xLogInfo("webrtc: a outra ponta encerrou a conexão");
      } else {
        xQueixaFim(texto);
      }
      break;
    case LeituraErroRtc::fimPeloParNoEncerramento:
      // Nothing more reaches the far end: the close waits for nothing from
      // it, and the channels report closed.
      situacao->fimPeloPar = true;
      fimNoLog.xFimPeloPar();
      xQueixaFim(texto);
      break;
    case LeituraErroRtc::encerramento:
      xQueixaFim(texto);
      break;
  }
}

void ConexaoGst::xQueixaFim(const std::string& texto) { fimNoLog.xQueixa(texto); }

void ConexaoGst::xFechar() {
  if (fechada.exchange(true)) return;
  situacao->encerrando = true;
  vigia.xParar();
  fimNoLog.xEntrar();
  xLimparEventos();
  if (faixa) {
    faixa->xLimparEventos();
    faixa->xDefinirAberta(false);
  }
  // The far end may close the association while this close waits for it:
  // the plan is read again from the facts after the wait.
  const auto planejar = [this] {
    FatosFechamentoRtc fatos;
    fatos.conectada = pipeline && situacao->conectada.load();
    fatos.fimPeloPar = situacao->fimPeloPar.load();
    fatos.semResposta = situacao->semResposta.load();
    return xoPlanejarFechamentoRtc(fatos);
  };
  rtcgst::xFecharCanaisGst(webrtc, canais, planejar, relogio);
  if (pipeline) {
    for (gulong id : ligacoes) g_signal_handler_disconnect(webrtc, id);
    ligacoes.clear();
    rtcgst::xPararPipelineGst(pipeline, webrtc);
  }
  despacho->xParar();
  for (auto& canal : canais) canal->xDesligar();
  canais.clear();
  faixa.reset();
  if (pipeline) {
    GstBus* barramento = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(barramento, nullptr, nullptr, nullptr);
    gst_object_unref(barramento);
    gst_object_unref(pipeline);
    pipeline = nullptr;
    webrtc = nullptr;
    contador->xMenos();
  }
  // The bus is quiet now: what the library said while the connection ended
  // becomes one notice, unless the far end's close already gave it.
  fimNoLog.xSair();
  const AvisoFimRtc aviso = xoAvisoFimRtc(fimNoLog.xoQueixas());
  if (aviso.nivel != NivelAvisoFimRtc::nenhum && !fimAvisado.exchange(true)) {
    if (aviso.nivel == NivelAvisoFimRtc::aviso) {
      xLogAviso(aviso.texto);
    } else {
      xLogInfo(aviso.texto);
    }
  }
}

class FabricaGst final : public FabricaRtc {
 public:
  explicit FabricaGst(Relogio& relogio) : relogio(relogio) {}

  std::shared_ptr<ConexaoRtc> xoCriar(const OpcoesConexaoRtc& opcoes, EventosConexaoRtc eventos,
                                      std::string& erro) override {
    if (!xlIniciarGst(erro)) return nullptr;
    auto conexao = std::make_shared<ConexaoGst>(contador, std::move(eventos), relogio);
    if (!conexao->xlCriar(opcoes, erro)) {
      conexao->xFechar();
      return nullptr;
    }
    return conexao;
  }

  // The library's version needs no initialisation (which scans the plugins
  // and may take seconds on a first start): callable on the UI thread. What
  // is installed of it is the start's check (xIniciarLog).
  std::string xaDescricao() const override {
    guint maior = 0, menor = 0, micro = 0, nano = 0;
    gst_version(&maior, &menor, &micro, &nano);
    return "GStreamer " + std::to_string(maior) + "." + std::to_string(menor) + "." +
           std::to_string(micro);
  }

  bool xlConferirElementos(std::string& falta) override {
    if (!xlIniciarGst(falta)) return false;
    falta = xaTextoElementosFaltando(xoElementosFaltando([](const char* nome) {
      GstElementFactory* fabrica = gst_element_factory_find(nome);
      if (fabrica == nullptr) return false;
      gst_object_unref(fabrica);
      return true;
    }));
    return falta.empty();
  }

  void xIniciarLog() override {
    static std::once_flag uma;
    std::call_once(uma, [this] {
      std::string erro;
      if (!xlIniciarGst(erro)) {
        xLogErro(erro);
        return;
      }
      std::string falta;
      if (xlConferirElementos(falta)) {
        xLogInfo(xaDescricao() + ": os " + std::to_string(xoElementosMidia().size()) +
                 " elementos das chamadas estão instalados");
      } else {
        xLogErro(xaDescricao() + ": " + falta + "; sem eles as chamadas não funcionam");
      }
      rtcgst::xDesviarLogGst();
    });
  }

  bool xlAguardarEncerramento(int milissegundos) override {
    std::unique_lock<std::mutex> trava(contador->mutex);
    return contador->cv.wait_for(trava, std::chrono::milliseconds(milissegundos),
                                 [this] { return contador->vivas == 0; });
  }

 private:
  Relogio& relogio;
  std::shared_ptr<ContadorConexoes> contador = std::make_shared<ContadorConexoes>();
};

}  // namespace

std::shared_ptr<FabricaRtc> xoFabricaRtcGst(Relogio& relogio) {
  return std::make_shared<FabricaGst>(relogio);
}

std::string xaUriStunGst(const EnderecoIce& endereco) {
  return "stun://" + xaHostUri(endereco.host) + ":" + std::to_string(endereco.porta);
}

std::string xaUriTurnGst(const EnderecoIce& endereco) {
  return "turn://" + xaPorcento(endereco.usuario) + ":" + xaPorcento(endereco.credencial) + "@" +
         xaHostUri(endereco.host) + ":" + std::to_string(endereco.porta);
}

}  // namespace vantor
