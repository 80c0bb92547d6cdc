/*
 * Each fake keeps what the engine passes in as plain fields and vectors, and keeps the engine's
 * callbacks until the test fires them by hand. FabricaFalsa builds ConexaoFalsa objects and holds
 * a shared pointer to each, and a connection does the same with its channels and its latest audio
 * track, so test and engine look at the same objects. A test usually takes the connection from
 * xoUltima, then drives it with xOferta, xCandidato and xEstado, and its channels through xoCanal.
 * Callbacks are copied out under the object's mutex and called after it is released. After
 * xLimparEventos those copies are empty and the triggers call nothing.
 */
#pragma once

// A stand-in for the WebRTC library in engine tests: connections that record
// what the engine asked for and let the test play the library's side (the
// offer, candidates, states, channel events, incoming RTP). Callbacks are
// called on the test's own thread, when the test says so.

#include "midia/ConexaoRtc.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace vantor::testes {

// Starts closed, so sends are refused until the test calls xAbrir.
class CanalFalso final : public CanalRtc {
 public:
  CanalFalso(std::string rotulo, EventosCanalRtc eventos)
      : rotulo(std::move(rotulo)), eventos(std::move(eventos)) {}
  const std::string& xaRotulo() const override { return rotulo; }
  bool xlAberto() const override {
    std::lock_guard<std::mutex> trava(mutex);
    return aberto;
  }
  std::uint64_t xnPendentes() const override {
    // Counted even though the method is const, so a test can tell how often the engine polled the
    // backlog.
    ++consultas;
    return pendentes;
  }
  bool xlEnviarTexto(const std::string& texto, std::string& erro) override {
    return xlEnviar(texto, false, erro);
  }
  bool xlEnviarBinario(const void* dados, std::size_t tamanho, std::string& erro) override {
    // Built from pointer and length, so zero bytes inside the payload are kept.
    return xlEnviar(std::string(static_cast<const char*>(dados), tamanho), true, erro);
  }
  void xLimparEventos() override {
    std::lock_guard<std::mutex> trava(mutex);
    eventos = {};
  }
  void xFechar() override {
    // Must come before the lock below: xLimparEventos takes the same mutex, which is not
    // recursive. With the callbacks gone, a close by the owner fires no aoFechar.
    xLimparEventos();
    std::lock_guard<std::mutex> trava(mutex);
    aberto = false;
    fechadoPeloDono = true;
  }

  // The test's side.
  void xAbrir() {
    EventosCanalRtc e;
    {
      std::lock_guard<std::mutex> trava(mutex);
      aberto = true;
      // Copied so that aoAbrir runs with the mutex free. A callback that sends at once goes
      // through xlEnviar, which locks the same mutex and would deadlock here.
      e = eventos;
    }
    if (e.aoAbrir) e.aoAbrir();
  }
  // Closing from the far end keeps the callbacks, so aoFechar does fire, and fechadoPeloDono stays
  // as it was. That flag tells the two kinds of close apart.
  void xFecharDeLa() {
    EventosCanalRtc e;
    {
      std::lock_guard<std::mutex> trava(mutex);
      aberto = false;
      e = eventos;
    }
    if (e.aoFechar) e.aoFechar();
  }
  // Does not look at aberto: a message can be delivered before xAbrir or after a close, as long as
  // the callbacks are still set.
  void xReceber(std::string dados, bool binario) {
    EventosCanalRtc e;
    {
      std::lock_guard<std::mutex> trava(mutex);
      e = eventos;
    }
    if (e.aoMensagem) e.aoMensagem(std::move(dados), binario);
  }
  std::vector<std::pair<std::string, bool>> xoEnviadas() const {
    std::lock_guard<std::mutex> trava(mutex);
    return enviadas;
  }

  // Bytes the test says are waiting; how often the engine asked.
  std::atomic<std::uint64_t> pendentes{0};
  mutable std::atomic<int> consultas{0};
  bool recusarEnvio = false;
  bool fechadoPeloDono = false;

 private:
  bool xlEnviar(std::string dados, bool binario, std::string& erro) {
    std::lock_guard<std::mutex> trava(mutex);
    // A message of exactly kMaximoMensagemRtc bytes still goes through; one byte more is refused.
    // The three causes share one error text, and a refused message is not recorded.
    if (!aberto || recusarEnvio || dados.size() > kMaximoMensagemRtc) {
      erro = "canal fechado";
      return false;
    }
    enviadas.emplace_back(std::move(dados), binario);
    return true;
  }

  std::string rotulo;
  mutable std::mutex mutex;
  EventosCanalRtc eventos;
  bool aberto = false;
  std::vector<std::pair<std::string, bool>> enviadas;
};

// Does not open by itself: ConexaoFalsa::xEstado sets aberta, and until then xlEnviarOpus fails.
class FaixaFalsa final : public FaixaAudioRtc {
 public:
  FaixaFalsa(OpcoesAudioRtc opcoes, std::function<void(const std::uint8_t*, std::size_t)> aoRtp)
      : opcoes(std::move(opcoes)), aoRtp(std::move(aoRtp)) {}
  bool xlAberta() const override { return aberta; }
  // A fixed start, so a test can work out the timestamps it expects.
  std::uint32_t xnTimestampInicial() const override { return 1000; }
  bool xlEnviarOpus(const std::uint8_t* dados, std::size_t tamanho, std::uint32_t timestamp,
                    std::string& erro) override {
    std::lock_guard<std::mutex> trava(mutex);
    if (!aberta) {
      erro = "faixa fechada";
      return false;
    }
    // The bytes are copied because the pointer belongs to the caller and may not outlive the call.
    enviados.push_back({std::vector<std::uint8_t>(dados, dados + tamanho), timestamp});
    return true;
  }
  void xLimparEventos() override {
    std::lock_guard<std::mutex> trava(mutex);
    aoRtp = nullptr;
  }
  void xReceber(const std::vector<std::uint8_t>& pacote) {
    std::function<void(const std::uint8_t*, std::size_t)> f;
    {
      std::lock_guard<std::mutex> trava(mutex);
      f = aoRtp;
    }
    if (f) f(pacote.data(), pacote.size());
  }

  struct Enviado {
    std::vector<std::uint8_t> opus;
    std::uint32_t timestamp;
  };
  OpcoesAudioRtc opcoes;
  std::atomic<bool> aberta{false};
  std::mutex mutex;
  std::vector<Enviado> enviados;

 private:
  std::function<void(const std::uint8_t*, std::size_t)> aoRtp;
};

class ConexaoFalsa final : public ConexaoRtc {
 public:
  ConexaoFalsa(OpcoesConexaoRtc opcoes, EventosConexaoRtc eventos)
      : opcoes(std::move(opcoes)), eventos(std::move(eventos)) {}

  // Labels are not checked for duplicates: a second channel with the same label is added too, but
  // xoCanal keeps returning the first.
  std::shared_ptr<CanalRtc> xoCriarCanal(const std::string& rotulo, EventosCanalRtc e,
                                         std::string&) override {
    auto canal = std::make_shared<CanalFalso>(rotulo, std::move(e));
    canais.push_back(canal);
    return canal;
  }
  std::shared_ptr<FaixaAudioRtc> xoAdicionarAudio(
      const OpcoesAudioRtc& o, std::function<void(const std::uint8_t*, std::size_t)> aoRtp,
      std::string&) override {
    // A second call replaces the track held here, and xEstado then opens and closes only the newer
    // one.
    faixa = std::make_shared<FaixaFalsa>(o, std::move(aoRtp));
    return faixa;
  }
  bool xlIniciar(std::string& erro) override {
    // Set before the outcome is known, so a start refused through falharInicio still shows as
    // attempted.
    iniciada = true;
    if (falharInicio) erro = "início recusado";
    return !falharInicio;
  }
  bool xlDefinirResposta(const std::string& sdp, std::string& erro) override {
    // Stored before the check, so a test can also read an answer that was rejected. The check
    // looks only at the first three characters.
    resposta = sdp;
    if (sdp.rfind("v=0", 0) != 0) {
      erro = "SDP ilegível";
      return false;
    }
    return true;
  }
  bool xlAdicionarCandidato(const std::string& candidato, const std::string& mid,
                            std::string& erro) override {
    // Unlike the answer above, a refused candidate leaves no trace in candidatos.
    if (candidato.find("candidate:") == std::string::npos) {
      erro = "candidato incompleto";
      return false;
    }
    candidatos.emplace_back(candidato, mid);
    return true;
  }
  std::optional<bool> xoRotaRetransmitida() override { return rota; }
  void xLimparEventos() override {
    std::lock_guard<std::mutex> trava(mutex);
    eventos = {};
  }
  void xFechar() override {
    xLimparEventos();
    // Each channel drops its own callbacks as it closes, so the engine hears nothing back from its
    // own close. The audio track is left as it is.
    for (auto& c : canais) c->xFechar();
    fechada = true;
  }

  // The library's side.
  EventosConexaoRtc xoEventos() {
    std::lock_guard<std::mutex> trava(mutex);
    return eventos;
  }
  void xOferta(const std::string& sdp) {
    if (auto f = xoEventos().aoOferta) f(sdp);
  }
  void xCandidato(const std::string& candidato, const std::string& mid) {
    if (auto f = xoEventos().aoCandidato) f(candidato, mid);
  }
  void xEstado(EstadoRtc estado) {
    // Done before the callback so that an engine reacting to conectada can already send audio from
    // inside it. Every other state closes the track.
    if (faixa) faixa->aberta = estado == EstadoRtc::conectada;
    if (auto f = xoEventos().aoEstado) f(estado);
  }
  std::shared_ptr<CanalFalso> xoCanal(const std::string& rotulo) {
    for (auto& c : canais) {
      if (c->xaRotulo() == rotulo) return c;
    }
    return nullptr;
  }

  OpcoesConexaoRtc opcoes;
  std::vector<std::shared_ptr<CanalFalso>> canais;
  std::shared_ptr<FaixaFalsa> faixa;
  std::vector<std::pair<std::string, std::string>> candidatos;
  std::string resposta;
  std::optional<bool> rota;
  bool falharInicio = false;
  bool iniciada = false;
  bool fechada = false;

 private:
  std::mutex mutex;
  EventosConexaoRtc eventos;
};

class FabricaFalsa final : public FabricaRtc {
 public:
  std::shared_ptr<ConexaoRtc> xoCriar(const OpcoesConexaoRtc& opcoes, EventosConexaoRtc eventos,
                                      std::string& erro) override {
    // Called before the mutex is taken: while a test holds the caller in here, another thread can
    // still use xoUltima.
    if (aoCriar) aoCriar();
    std::lock_guard<std::mutex> trava(mutex);
    // A refused creation adds nothing to criadas, so xoUltima still gives the previous connection,
    // or null if there was none.
    if (falharCriacao) {
      erro = "criação recusada";
      return nullptr;
    }
    criadas.push_back(std::make_shared<ConexaoFalsa>(opcoes, std::move(eventos)));
    return criadas.back();
  }
  std::string xaDescricao() const override { return "WebRTC de teste"; }
  void xIniciarLog() override { ++logIniciado; }
  bool xlConferirElementos(std::string& falta) override {
    // Overwrites the caller's text on success too; an empty text means nothing is missing.
    falta = faltaElementos;
    return falta.empty();
  }
  bool xlAguardarEncerramento(int) override { return true; }

  std::shared_ptr<ConexaoFalsa> xoUltima() {
    std::lock_guard<std::mutex> trava(mutex);
    return criadas.empty() ? nullptr : criadas.back();
  }

  std::mutex mutex;
  std::vector<std::shared_ptr<ConexaoFalsa>> criadas;
  std::string faltaElementos;  // what xlConferirElementos reports missing
  bool falharCriacao = false;
  int logIniciado = 0;
  // Runs first in every xoCriar, on the caller's thread (set it before any
  // connection is made): a test can hold the caller inside a build.
  std::function<void()> aoCriar;
};

}  // namespace vantor::testes
