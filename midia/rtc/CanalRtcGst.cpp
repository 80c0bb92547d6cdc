// Data channels and the audio track of the webrtcbin connection.

#include "midia/rtc/InternoRtcGst.h"

#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace vantor::rtcgst {

namespace {

template <typename T>
std::shared_ptr<T> xoAlvo(gpointer dados) {
  // The signal's data holds only a weak pointer to the target. A signal that arrives after the
  // channel is gone gets null here and is ignored; one that gets the channel keeps it alive until
  // the handler returns.
  return static_cast<Ligacao<T>*>(dados)->alvo.lock();
}

void xAoAbrirCanal(GstWebRTCDataChannel*, gpointer dados) {
  if (auto canal = xoAlvo<CanalGst>(dados)) canal->xAoAbrir();
}

void xAoFecharCanal(GstWebRTCDataChannel*, gpointer dados) {
  if (auto canal = xoAlvo<CanalGst>(dados)) canal->xAoFechar();
}

void xAoTextoCanal(GstWebRTCDataChannel*, gchar* texto, gpointer dados) {
  if (auto canal = xoAlvo<CanalGst>(dados))
    canal->xAoMensagem(texto ? std::string(texto) : std::string(), false);
}

void xAoDadosCanal(GstWebRTCDataChannel*, GBytes* bytes, gpointer dados) {
  auto canal = xoAlvo<CanalGst>(dados);
  if (!canal) return;
  gsize tamanho = 0;
  // g_bytes_get_data may return null for an empty block, and a std::string cannot be built from
  // null: an empty message is delivered as an empty string.
  const void* p = bytes ? g_bytes_get_data(bytes, &tamanho) : nullptr;
  canal->xAoMensagem(std::string(static_cast<const char*>(p ? p : ""), p ? tamanho : 0), true);
}

}  // namespace

void ContadorConexoes::xMais() {
  std::lock_guard<std::mutex> trava(mutex);
  ++vivas;
}

void ContadorConexoes::xMenos() {
  {
    std::lock_guard<std::mutex> trava(mutex);
    --vivas;
  }
  cv.notify_all();
}

std::uint32_t xnAleatorio32() {
  std::random_device fonte;
  return static_cast<std::uint32_t>(fonte());
}

// ---- Data channel ----

void OrdemCanais::xEntregar() {
  // Walks the channels in creation order and stops at the first one not yet open or not yet
  // confirmed, so that openings reach the owners in that order. With channels 0, 1 and 2, channel
  // 1 is made only once 0 is delivered and confirmed, even if 2 could go ahead. Each call starts
  // from 0 again and passes over what is settled, so repeated calls do no harm. It takes no lock
  // of its own.
  for (std::size_t i = 0; i < estados.size(); ++i) {
    auto canal = canais[i].lock();
    if (!canal || canal->xlFechadoPeloDono()) {
      // Its owner is done with it: whether made or not, it holds no one back.
      estados[i] = entregue;
      confirmados[i] = true;
      continue;
    }
    if (estados[i] == esperando) {
      // Every one before it is open and known to the far end (or closed):
      // its turn to be made.
      if (!canal->xlAnunciado() && anunciar) anunciar(*canal);
      return;
    }
    if (estados[i] == aberto) {
      // Marked before the owner is told, so that another pass through this loop does not deliver
      // the opening twice.
      estados[i] = entregue;
      canal->xEntregarAbertura();
    }
    if (!confirmados[i]) {
      // The confirmation may have come before this channel was seen open, so it is looked up among
      // those kept. A channel without a stream number yet (-1) matches none. The one used is
      // erased: it serves a single channel.
      const int fluxo = canal->xnFluxo();
      const auto ouvido = fluxo < 0 ? fluxosOuvidos.end()
                                    : std::find(fluxosOuvidos.begin(), fluxosOuvidos.end(),
                                                static_cast<unsigned>(fluxo));
      if (ouvido != fluxosOuvidos.end()) {
        fluxosOuvidos.erase(ouvido);
        confirmados[i] = true;
      }
    }
    if (!confirmados[i]) return;
  }
}

void OrdemCanais::xConfirmarFluxo(unsigned fluxo) {
  // Kept even when no channel matches it yet. If stream 3 is confirmed while its channel still
  // waits to be marked open, the 3 stays in the list, and the pass that delivers that opening
  // finds it.
  fluxosOuvidos.push_back(fluxo);
  xEntregar();
}

void OrdemCanais::xAoFecharCanal(std::size_t i, int fluxo) {
  // Confirmations left over for this stream are forgotten, or a later channel given the same
  // number would pass as confirmed by the old one's.
  if (fluxo >= 0) std::erase(fluxosOuvidos, static_cast<unsigned>(fluxo));
  if (estados[i] != entregue || !confirmados[i]) {
    estados[i] = entregue;
    confirmados[i] = true;
  }
  xEntregar();
}

CanalGst::CanalGst(std::shared_ptr<DespachoRtc> despacho, std::string rotulo,
                   EventosCanalRtc eventos, std::shared_ptr<OrdemCanais> ordem,
                   std::shared_ptr<SituacaoConexaoGst> situacao)
    : despacho(std::move(despacho)),
      rotulo(std::move(rotulo)),
      eventos(std::move(eventos)),
      ordem(std::move(ordem)),
      situacao(std::move(situacao)),
      indice(this->ordem->estados.size()) {
  // The four lists are parallel and grow together: `indice`, taken from the size before this push,
  // must point at the same channel in each of them. The constructor's parameter was moved from,
  // hence this->ordem.
  this->ordem->estados.push_back(OrdemCanais::esperando);
  this->ordem->confirmados.push_back(false);
  this->ordem->anunciadosEm.push_back(-1);
  this->ordem->canais.emplace_back();
}

CanalGst::~CanalGst() {
  // The handlers go first: disconnecting them needs the object that the unref may free.
  xDesligar();
  if (GstWebRTCDataChannel* c = canal.load()) gst_object_unref(c);
}

// Apart from the constructor because shared_from_this needs an existing shared_ptr. It must run
// before the order's next xEntregar, which takes an empty entry for a channel whose owner is done
// and marks it delivered.
void CanalGst::xEntrarNaOrdem() { ordem->canais[indice] = shared_from_this(); }

int CanalGst::xnFluxo() const {
  GstWebRTCDataChannel* c = canal.load();
  if (c == nullptr) return -1;
  gint id = -1;
  g_object_get(c, "id", &id, nullptr);
  return id;
}

void CanalGst::xAnunciar(GstWebRTCDataChannel* novo) {
  if (novo == nullptr) return;
  auto eu = shared_from_this();
  ligacoes.push_back(xnLigar(novo, "on-open", G_CALLBACK(xAoAbrirCanal), eu));
  ligacoes.push_back(xnLigar(novo, "on-close", G_CALLBACK(xAoFecharCanal), eu));
  ligacoes.push_back(xnLigar(novo, "on-message-string", G_CALLBACK(xAoTextoCanal), eu));
  ligacoes.push_back(xnLigar(novo, "on-message-data", G_CALLBACK(xAoDadosCanal), eu));
  // No reference is added here, yet the destructor drops one: `novo` must come with a reference
  // that passes to this object.
  canal.store(novo);
  // Made while SCTP is up, it may have opened (or closed) before the
  // signals above were there; told twice is told once (the order's state).
  GstWebRTCDataChannelState estado = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
  g_object_get(novo, "ready-state", &estado, nullptr);
  if (estado == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) xAoAbrir();
  if (estado == GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED) xAoFechar();
}

void CanalGst::xDesligar() {
  GstWebRTCDataChannel* c = canal.load();
  // With no channel made the list is empty too, so the null pointer is never used. Clearing the
  // list makes a second call harmless.
  for (gulong id : ligacoes) g_signal_handler_disconnect(c, id);
  ligacoes.clear();
}

bool CanalGst::xlAberto() const {
  GstWebRTCDataChannel* c = canal.load();
  // The far end's closing counts at once, even while the channel's own state still reads open.
  if (c == nullptr || situacao->fimPeloPar.load()) return false;
  GstWebRTCDataChannelState estado = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
  g_object_get(c, "ready-state", &estado, nullptr);
  return estado == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

namespace {

// What waits in the channel's appsrc, and whether the channel is open.
guint64 xnNoAppsrc(GstWebRTCDataChannel* c, bool& aberto) {
  guint64 pendentes = 0;
  GstWebRTCDataChannelState estado = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
  g_object_get(c, "buffered-amount", &pendentes, "ready-state", &estado, nullptr);
  aberto = estado == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
  return pendentes;
}

}  // namespace

std::uint64_t CanalGst::xnPendentes() const {
  GstWebRTCDataChannel* c = canal.load();
  if (c == nullptr) return 0;
  bool aberto = false;
  const guint64 noAppsrc = xnNoAppsrc(c, aberto);
  const auto noSctp = situacao->confirmacoes->xoPendentes(xnFluxo(), aberto);
  // The two amounts are successive stages of the same path: 3000 bytes in the appsrc and 2000 in
  // SCTP give 5000 pending. When no SCTP figure is available only the appsrc counts.
  return noAppsrc + noSctp.value_or(0);
}

std::uint64_t CanalGst::xnConfirmados() const {
  GstWebRTCDataChannel* c = canal.load();
  if (c == nullptr) return 0;
  bool aberto = false;
  const guint64 noAppsrc = xnNoAppsrc(c, aberto);
  // SCTP's own count is preferred. Without it, the estimate is what was handed over minus what
  // still waits in the appsrc: 10000 - 3000 = 7000, which counts bytes that left the appsrc, not
  // those acknowledged.
  if (const auto n = situacao->confirmacoes->xoConfirmados(xnFluxo(), aberto)) return *n;
  const std::uint64_t e = entregues.load();
  // `entregues` grows only after a send returns, so the appsrc may briefly hold more than it
  // counts; the unsigned subtraction would then wrap to a huge number.
  return e > noAppsrc ? e - noAppsrc : 0;
}

bool CanalGst::xlEnviarTexto(const std::string& texto, std::string& erro) {
  if (texto.size() > kMaximoMensagemRtc) {
    erro = "mensagem de " + std::to_string(texto.size()) + " bytes acima do limite do canal";
    return false;
  }
  // The send takes a C string, which would end at the first null byte and silently lose the rest.
  if (texto.find('\0') != std::string::npos) {
    erro = "texto com byte nulo";
    return false;
  }
  if (!xlAberto()) {
    erro = "o canal \"" + rotulo + "\" não está aberto";
    return false;
  }
  GError* falha = nullptr;
  if (!gst_webrtc_data_channel_send_string_full(canal.load(), texto.c_str(), &falha)) {
    erro = falha ? falha->message : "envio recusado";
    if (falha) g_error_free(falha);
    return false;
  }
  // Counted only once the send was accepted, as xnConfirmados subtracts from this total. The
  // channel may close after the check above; the send's own error covers that.
  entregues += texto.size();
  return true;
}

bool CanalGst::xlEnviarBinario(const void* dados, std::size_t tamanho, std::string& erro) {
  if (tamanho > kMaximoMensagemRtc) {
    erro = "mensagem de " + std::to_string(tamanho) + " bytes acima do limite do canal";
    return false;
  }
  if (!xlAberto()) {
    erro = "o canal \"" + rotulo + "\" não está aberto";
    return false;
  }
  // g_bytes_new copies the data, so the caller may reuse its buffer as soon as this returns.
  GBytes* bytes = g_bytes_new(dados, tamanho);
  GError* falha = nullptr;
  const bool ok = gst_webrtc_data_channel_send_data_full(canal.load(), bytes, &falha);
  g_bytes_unref(bytes);
  if (!ok) {
    erro = falha ? falha->message : "envio recusado";
    if (falha) g_error_free(falha);
    return false;
  }
  entregues += tamanho;
  return true;
}

void CanalGst::xLimparEventos() {
  {
    // Swapping the callbacks under the mutex stops later deliveries, but one already copied out
    // may still be running without it. The wait that follows is for that one, and it is made with
    // the mutex released.
    std::lock_guard<std::mutex> trava(despacho->mutex());
    eventos = EventosCanalRtc{};
  }
  despacho->xAguardarOcioso();
}

bool CanalGst::xlFechado() {
  std::lock_guard<std::mutex> trava(mutexFechado);
  return fechado;
}

void CanalGst::xFechar() {
  // Set before the task below is queued, since that pass of xEntregar reads it to step over this
  // channel.
  fechadoPeloDono = true;
  xLimparEventos();
  // One still waiting for its turn is never made; the next ones go on.
  std::weak_ptr<OrdemCanais> fraca = ordem;
  despacho->xAdicionar([fraca] {
    if (auto o = fraca.lock()) o->xEntregar();
  });
  GstWebRTCDataChannel* c = canal.load();
  GstWebRTCDataChannelState estado = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
  if (c != nullptr) g_object_get(c, "ready-state", &estado, nullptr);
  if (estado == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) {
    gst_webrtc_data_channel_close(c);
  } else if (estado != GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING) {
    // Reached with no channel made, or with one still connecting or already closed. An open
    // channel is left alone here: its on-close signal sets `fechado` through xAoFechar.
    std::lock_guard<std::mutex> trava(mutexFechado);
    fechado = true;  // nothing to wait for
  }
  // Closing: asked before (its owner closes its channels before the
  // connection, which closes them again), and its end is still to come.
}

bool CanalGst::xlAguardarFechado(Relogio& relogio, std::int64_t limite) {
  // `limite` is an instant on `relogio`, in milliseconds, not a duration. With 20 ms left the wait
  // is 20 ms, with 1000 left it is 50. A channel already closed gives true even past the limit.
  std::unique_lock<std::mutex> trava(mutexFechado);
  // The limit is the clock's: the wait wakes at least every 50 ms to read it,
  // and whether the far end has closed the association (no confirmation
  // comes then).
  while (!fechado) {
    if (situacao->fimPeloPar.load()) return false;
    const std::int64_t falta = limite - relogio.xnAgoraMs();
    if (falta <= 0) return false;
    cvFechado.wait_for(trava, std::chrono::milliseconds(std::min<std::int64_t>(falta, 50)));
  }
  return true;
}

void CanalGst::xAoAbrir() {
  situacao->associacaoAberta = true;
  // The order's state is changed in a despacho task, not in the signal handler. The weak pointer
  // keeps a queued task from prolonging the channel's life.
  std::weak_ptr<CanalGst> fraco = shared_from_this();
  despacho->xAdicionar([fraco] {
    auto eu = fraco.lock();
    // Only a waiting channel can become open. A second notice, or one that comes after the closing
    // was handled, finds another state and is dropped.
    if (!eu || eu->ordem->estados[eu->indice] != OrdemCanais::esperando) return;
    eu->ordem->estados[eu->indice] = OrdemCanais::aberto;
    eu->ordem->xEntregar();
  });
}

void CanalGst::xEntregarAbertura() {
  std::function<void()> f;
  {
    // The callback is copied under the mutex and called outside it: std::mutex is not recursive,
    // and a callback leading back to code that locks it would deadlock.
    std::lock_guard<std::mutex> trava(despacho->mutex());
    f = eventos.aoAbrir;
  }
  if (f) f();
}

void CanalGst::xAoFechar() {
  {
    // Set here and not in the task below, so that xlAguardarFechado wakes without depending on how
    // far the despacho queue has got.
    std::lock_guard<std::mutex> trava(mutexFechado);
    fechado = true;
  }
  cvFechado.notify_all();
  std::weak_ptr<CanalGst> fraco = shared_from_this();
  despacho->xAdicionar([fraco] {
    auto eu = fraco.lock();
    if (!eu) return;
    // A channel that closes before its turn to open no longer holds the
    // others back.
    eu->ordem->xAoFecharCanal(eu->indice, eu->xnFluxo());
    std::function<void()> f;
    {
      std::lock_guard<std::mutex> trava(eu->despacho->mutex());
      f = eu->eventos.aoFechar;
    }
    if (f) f();
  });
}

void CanalGst::xAoMensagem(std::string&& dados, bool binario) {
  std::weak_ptr<CanalGst> fraco = shared_from_this();
  // The lambda is mutable so that the text captured by move can be moved on to the callback
  // without a copy.
  despacho->xAdicionar([fraco, dados = std::move(dados), binario]() mutable {
    auto eu = fraco.lock();
    if (!eu) return;
    std::function<void(std::string&&, bool)> f;
    {
      std::lock_guard<std::mutex> trava(eu->despacho->mutex());
      f = eu->eventos.aoMensagem;
    }
    if (f) f(std::move(dados), binario);
  });
}

// ---- Audio track ----

FaixaGst::FaixaGst(std::shared_ptr<DespachoRtc> despacho, GstElement* fonte,
                   const OpcoesAudioRtc& opcoes,
                   std::function<void(const std::uint8_t*, std::size_t)> aoRtp)
    : despacho(std::move(despacho)),
      fonte(GST_ELEMENT(gst_object_ref(fonte))),
      opcoes(opcoes),
      aoRtp(std::move(aoRtp)),
      sequencia(static_cast<std::uint16_t>(xnAleatorio32())),
      timestampInicial(xnAleatorio32()) {}

FaixaGst::~FaixaGst() { gst_object_unref(fonte); }

bool FaixaGst::xlEnviarOpus(const std::uint8_t* dados, std::size_t tamanho, std::uint32_t timestamp,
                            std::string& erro) {
  if (!aberta.load()) {
    erro = "a faixa de áudio não está aberta";
    return false;
  }
  if (tamanho == 0 || tamanho > 1500) {
    erro = "quadro Opus de " + std::to_string(tamanho) + " bytes";
    return false;
  }
  // Covers the numbering and the push together, so that packets from several threads enter the
  // appsrc in sequence order.
  std::lock_guard<std::mutex> trava(mutexEnvio);
  GstBuffer* pacote = gst_buffer_new_allocate(nullptr, 12 + tamanho, nullptr);
  GstMapInfo mapa;
  gst_buffer_map(pacote, &mapa, GST_MAP_WRITE);
  std::uint8_t* p = mapa.data;
  const std::uint32_t ssrc = opcoes.ssrc;
  // The fixed 12-byte RTP header, in network byte order. This byte says version 2, with no
  // padding, extension or contributing sources; the next leaves the marker bit at 0 above the
  // 7-bit payload type.
  p[0] = 0x80;
  p[1] = static_cast<std::uint8_t>(opcoes.tipoCarga & 0x7F);
  p[2] = static_cast<std::uint8_t>(sequencia >> 8);
  p[3] = static_cast<std::uint8_t>(sequencia);
  for (int i = 0; i < 4; ++i) {
    // The shifts are 24, 16, 8 and 0, highest byte first: timestamp 960 (0x000003C0) is written as
    // 00 00 03 C0. It goes out as the caller gave it, with no offset added here.
    p[4 + i] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * i));
    p[8 + i] = static_cast<std::uint8_t>(ssrc >> (24 - 8 * i));
  }
  std::copy(dados, dados + tamanho, p + 12);
  gst_buffer_unmap(pacote, &mapa);
  // Advanced before the result is known, so a refused packet also uses up a number.
  ++sequencia;
  // The push takes ownership of the packet even when it fails, so there is no unref on either
  // path.
  const GstFlowReturn r = gst_app_src_push_buffer(GST_APP_SRC(fonte), pacote);
  if (r != GST_FLOW_OK) {
    erro = std::string("envio de RTP recusado: ") + gst_flow_get_name(r);
    return false;
  }
  return true;
}

void FaixaGst::xLimparEventos() {
  {
    // The same two steps as in the channel: no new delivery takes the callback, then one already
    // under way is waited for.
    std::lock_guard<std::mutex> trava(despacho->mutex());
    aoRtp = nullptr;
  }
  despacho->xAguardarOcioso();
}

void FaixaGst::xAoRtp(std::vector<std::uint8_t>&& pacote) {
  std::weak_ptr<FaixaGst> fraco = shared_from_this();
  despacho->xAdicionar([fraco, pacote = std::move(pacote)] {
    auto eu = fraco.lock();
    if (!eu) return;
    std::function<void(const std::uint8_t*, std::size_t)> f;
    {
      std::lock_guard<std::mutex> trava(eu->despacho->mutex());
      f = eu->aoRtp;
    }
    // The bytes belong to the task and go with it: the callback must copy what it wants to keep.
    if (f) f(pacote.data(), pacote.size());
  });
}

}  // namespace vantor::rtcgst
