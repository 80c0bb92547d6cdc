/*
 * Runs one voice call at a time: 20 ms microphone blocks are encoded with Opus and sent on a
 * WebRTC track, received packets go through a queue that the speaker drains, and a data channel
 * carries both cameras. Starting or ending a call records it in chamadoAtual, raises a generation
 * number and queues a task, which checks chamadoAtual again before it changes EstadoVoz. WebRTC
 * callbacks carry the generation they were made with and stop once it has moved on. The track,
 * receive queue and channel are copied out under a short lock, so encoding, sending and closing
 * run without it.
 */
#include "voz/MotorVozRtc.h"

#include <opus.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

#include "base/FilaTarefas.h"
#include "base/Vida.h"
#include "base/Log.h"
#include "base/Relogio.h"
#include "base/TipoSinal.h"
#include "base/ValidacaoSinal.h"
#include "midia/ConfiguracaoRtc.h"
#include "midia/ControleCamera.h"
#include "voz/CameraVoz.h"
#include "voz/CapturaVoz.h"
#include "voz/FilaRecepcaoVoz.h"
#include "voz/ReproducaoVoz.h"

namespace vantor {

namespace {

constexpr int kTipoOpus = 111;
// One block is 20 ms of mono audio at the encoder's 48 kHz: 48000 * 0.020 = 960 samples. Capture,
// playback and the timestamp step rely on this same size.
constexpr int kAmostras = 960;

// Everything the WebRTC, capture and playback threads reach, shared by the
// engine, its tasks (strong references) and the callbacks (weak ones).
struct EstadoVoz {
  explicit EstadoVoz(AmbienteMotorVoz ambiente) : ambiente(std::move(ambiente)) {}
  MotorVoz::Eventos eventos;
  AmbienteMotorVoz ambiente;

  // Task queue only.
  std::int64_t chamadoId = 0;
  std::vector<ServidorIce> servidores;
  std::shared_ptr<ConexaoRtc> conexao;
  std::unique_ptr<ReproducaoVoz> reproducao;
  std::unique_ptr<CapturaVoz> captura;
  OpusEncoder* codificador = nullptr;

  std::mutex mutex;  // guards the five below
  std::shared_ptr<FaixaAudioRtc> faixa;
  std::shared_ptr<FilaRecepcaoVoz> recepcao;
  std::shared_ptr<CanalRtc> canalCamera;
  EstatisticaRecepcao acumulado;

  // Names the current connection. Starting or ending a call raises it at once on the owner's
  // thread; closing or building a connection raises it on the task queue. A callback with an older
  // number is dropped by xoSeAtual, and xAoQuadro uses the change to restart the encoder.
  std::atomic<std::int32_t> geracao{0};
  std::atomic<bool> mudo{false};
  std::atomic<bool> semMicrofoneAvisado{false};
  std::atomic<std::uint64_t> pacotesEnviados{0};
  std::unique_ptr<EnvioCameraVoz> envioCamera;  // task queue only; the customer's camera
  std::atomic<bool> pedirChaveCamera{false};

  // Capture thread only (reset by the start task before the capture runs).
  std::int32_t geracaoCodificada = 0;
  std::int64_t quadrosAudio = 0;
  std::array<std::uint8_t, 1500> pacoteOpus{};
  std::array<float, kAmostras> silencio{};

  // Capture stops before the encoder is destroyed, because xAoQuadro uses codificador without a
  // lock. The attendant is not told about the camera here, but aoCameraPropria still fires if it
  // was on.
  ~EstadoVoz() {
    xPararCameraPropria(false);
    if (captura) captura->xParar();
    captura.reset();
    if (reproducao) reproducao->xParar();
    reproducao.reset();
    if (codificador != nullptr) opus_encoder_destroy(codificador);
    if (conexao) conexao->xFechar();
  }

  std::shared_ptr<CanalRtc> xoCanal() {
    std::lock_guard<std::mutex> trava(mutex);
    return canalCamera;
  }

  // Switches the customer's camera off; `avisar`: the attendant is told.
  void xPararCameraPropria(bool avisar) {
    if (!envioCamera) return;
    // Stopped before it is freed: the frame callback set in xLigarCamera holds a raw pointer to
    // this object.
    envioCamera->camera.xParar();
    envioCamera.reset();
    if (avisar) {
      if (auto canal = xoCanal()) {
        std::string erro;
        canal->xlEnviarTexto(xaMsgCamera(false, 0, 0), erro);
      }
    }
    xLogInfo("câmera do cliente desligada");
    if (eventos.aoCameraPropria) eventos.aoCameraPropria(chamadoId, false, "");
  }

  void xEnviarSinal(std::int64_t id, const DadosVoz& dados) {
    if (!xlDadosVozValidos(dados)) {
      xLogAviso("voz: sinal '" + dados.tipo + "' fora dos limites do protocolo; não enviado");
      return;
    }
    if (eventos.aoSinalVoz) eventos.aoSinalVoz(id, dados);
  }

  void xAoQuadro(const float* bloco, CapturaVoz* fonte, std::int64_t id) {
    // The exchange lets a single block win, so the notice goes out once until the next start task
    // clears the flag.
    if (fonte->enviandoSilencio && !semMicrofoneAvisado.exchange(true)) {
      xLogAviso("voz: sem microfone utilizável (" + fonte->xaModo() +
                "); a chamada segue só ouvindo");
      if (eventos.aoSemMicrofone) eventos.aoSemMicrofone(id);
    }
    if (codificador == nullptr) return;
    std::shared_ptr<FaixaAudioRtc> f;
    {
      std::lock_guard<std::mutex> trava(mutex);
      f = faixa;
    }
    if (!f || !f->xlAberta()) return;
    const std::int32_t g = geracao.load();
    // A new connection brings a new track with its own first timestamp, and its receiver has no
    // decoder history, so the encoder state and the block count both start over.
    if (geracaoCodificada != g) {
      geracaoCodificada = g;
      opus_encoder_ctl(codificador, OPUS_RESET_STATE);
      quadrosAudio = 0;
    }
    // Muting still encodes and sends a block of zeros, so packets and timestamps keep their 20 ms
    // rhythm.
    const float* entrada = mudo ? silencio.data() : bloco;
    const opus_int32 n = opus_encode_float(codificador, entrada, kAmostras, pacoteOpus.data(),
                                           static_cast<opus_int32>(pacoteOpus.size()));
    if (n <= 0) return;
    // RTP time counts samples: with a start of 5000, the first three blocks get 5000, 5960 and
    // 6920. The sum wraps at 32 bits, as RTP expects. The count moves on before sending, so a
    // failed send leaves a gap in time instead of reusing a timestamp.
    const std::uint32_t timestamp =
        f->xnTimestampInicial() + static_cast<std::uint32_t>(kAmostras * quadrosAudio);
    ++quadrosAudio;
    std::string erro;
    if (f->xlEnviarOpus(pacoteOpus.data(), static_cast<std::size_t>(n), timestamp, erro)) {
      ++pacotesEnviados;
    }
  }

  void xPedirBloco(float* bloco) {
    std::shared_ptr<FilaRecepcaoVoz> fila;
    {
      std::lock_guard<std::mutex> trava(mutex);
      fila = recepcao;
    }
    if (fila) {
      fila->xLer20ms(bloco);
    } else {
      std::fill(bloco, bloco + kAmostras, 0.0f);
    }
  }
};

// Runs a callback of connection `g` only while the state lives and that
// connection is still the current one.
std::shared_ptr<EstadoVoz> xoSeAtual(const std::weak_ptr<EstadoVoz>& fraco, std::int32_t g) {
  auto estado = fraco.lock();
  if (!estado || estado->geracao.load() != g) return nullptr;
  return estado;
}

// Takes the shared members out under the lock and closes them outside it, since capture, playback
// and xoCanal use the same mutex. Devices, encoder and chamadoId stay, so a new connection can
// follow for the same call. With nothing open the generation is left alone.
void xFecharConexao(EstadoVoz& e) {
  std::shared_ptr<CanalRtc> canal;
  std::shared_ptr<FaixaAudioRtc> faixa;
  std::shared_ptr<FilaRecepcaoVoz> fila;
  {
    std::lock_guard<std::mutex> trava(e.mutex);
    canal = std::move(e.canalCamera);
    faixa = std::move(e.faixa);
    fila = std::move(e.recepcao);
    e.canalCamera.reset();
    e.faixa.reset();
    e.recepcao.reset();
  }
  if (!faixa && !e.conexao) return;
  // Raised before anything is closed, so events caused by the closing itself no longer pass
  // xoSeAtual.
  ++e.geracao;
  // The queue's counts would go with it; adding them here keeps the call's totals across
  // reconnections.
  if (fila) {
    const EstatisticaRecepcao s = fila->xoEstatistica();
    std::lock_guard<std::mutex> trava(e.mutex);
    e.acumulado.recebidos += s.recebidos;
    e.acumulado.perdidos += s.perdidos;
    e.acumulado.recuperadosFec += s.recuperadosFec;
    e.acumulado.ocultados += s.ocultados;
  }
  if (canal) {
    canal->xLimparEventos();
    canal->xFechar();
    if (e.eventos.aoCameraAtendente) e.eventos.aoCameraAtendente(e.chamadoId, false, 0, 0);
  }
  if (faixa) faixa->xLimparEventos();
  if (e.conexao) {
    e.conexao->xLimparEventos();
    e.conexao->xFechar();
    e.conexao.reset();
  }
}

// Builds a connection for the call in e.chamadoId, on the task queue: close the old one, create
// the new one, add the track and the camera channel, publish them, then start. When one of these
// steps fails, `falhar` undoes what was built and reports false.
void xCriarConexao(const std::shared_ptr<EstadoVoz>& estado) {
  EstadoVoz& e = *estado;
  xFecharConexao(e);
  // Raised again because xFecharConexao leaves the number alone when nothing was open.
  const std::int32_t g = ++e.geracao;
  const std::int64_t id = e.chamadoId;
  const std::weak_ptr<EstadoVoz> fraco = estado;

  const auto falhar = [&](const std::string& texto) {
    xLogErro("voz: não foi possível criar a conexão de áudio: " + texto);
    xFecharConexao(e);
    if (e.eventos.aoConexaoAudio) e.eventos.aoConexaoAudio(id, false);
  };

  std::string resumo;
  OpcoesConexaoRtc opcoes;
  opcoes.configuracao = xoConfiguracaoRtc(e.servidores, resumo);
  opcoes.enderecosLocais = e.ambiente.enderecosLocais;

  EventosConexaoRtc eventos;
  eventos.aoOferta = [fraco, g, id](const std::string& sdp) {
    if (auto s = xoSeAtual(fraco, g)) {
      DadosVoz dados;
      dados.tipo = xaTipoSinal(TipoSinal::oferta);
      dados.sdp = sdp;
      s->xEnviarSinal(id, dados);
    }
  };
  eventos.aoCandidato = [fraco, g, id](const std::string& candidato, const std::string& mid) {
    if (auto s = xoSeAtual(fraco, g)) {
      DadosVoz dados;
      dados.tipo = xaTipoSinal(TipoSinal::candidato);
      dados.candidato = candidato;
      dados.mid = mid;
      s->xEnviarSinal(id, dados);
    }
  };
  // The connection itself, for the route; filled below, read on the event thread.
  auto conexaoFraca = std::make_shared<std::weak_ptr<ConexaoRtc>>();
  // The handlers are handed over before the connection exists, hence the shared box filled after
  // xoCriar. The weak pointer in it keeps the connection from holding itself alive through its own
  // handler.
  eventos.aoEstado = [fraco, g, id, conexaoFraca](EstadoRtc estadoRtc) {
    auto s = xoSeAtual(fraco, g);
    if (!s) return;
    if (estadoRtc == EstadoRtc::conectada) {
      std::string rota = "?";
      if (auto c = conexaoFraca->lock()) {
        if (const std::optional<bool> retransmitida = c->xoRotaRetransmitida()) {
          rota = *retransmitida ? "via retransmissão (TURN)" : "direto";
        }
      }
      xLogInfo("voz: conexão de áudio estabelecida (" + rota + ")");
      if (s->eventos.aoConexaoAudio) s->eventos.aoConexaoAudio(id, true);
      return;
    }
    const char* texto = estadoRtc == EstadoRtc::desconectada ? "interrompida"
                        : estadoRtc == EstadoRtc::falhou     ? "falhou"
                        : estadoRtc == EstadoRtc::fechada    ? "fechada pela atendente"
                                                             : nullptr;
    if (texto == nullptr) return;
    xLogAviso(std::string("voz: conexão de áudio ") + texto);
    if (s->eventos.aoConexaoAudio) s->eventos.aoConexaoAudio(id, false);
  };

  std::string erro;
  std::shared_ptr<ConexaoRtc> conexao =
      e.ambiente.fabrica->xoCriar(opcoes, std::move(eventos), erro);
  if (!conexao) return falhar(erro);
  *conexaoFraca = conexao;
  e.conexao = conexao;  // closed by xFecharConexao should a later step fail

  std::random_device aleatorio;
  OpcoesAudioRtc audio;
  // The low bit is forced on so the identifier is never zero: a random 0 becomes 1, 6 becomes 7.
  audio.ssrc = static_cast<std::uint32_t>(aleatorio()) | 1u;
  auto fila = std::make_shared<FilaRecepcaoVoz>();
  std::string erroFila;
  if (!fila->xlIniciar(kTipoOpus, erroFila)) xLogErro("voz: " + erroFila);
  // The packet handler owns a share of the queue, so a packet arriving while xFecharConexao drops
  // e.recepcao still has a live queue to go to.
  std::shared_ptr<FaixaAudioRtc> faixa = conexao->xoAdicionarAudio(
      audio,
      [fila](const std::uint8_t* dados, std::size_t tamanho) {
        fila->xReceberRtp(dados, static_cast<std::uint32_t>(tamanho));
      },
      erro);
  if (!faixa) return falhar(erro);

  // The attendant's camera on this connection; its callbacks run inside the
  // channel's handler, which already checked the generation.
  auto recepcaoCamera = std::make_shared<RecepcaoCameraVoz>(
      [fraco, id](bool ligada, std::int32_t largura, std::int32_t altura) {
        auto s = fraco.lock();
        if (s && s->eventos.aoCameraAtendente)
          s->eventos.aoCameraAtendente(id, ligada, largura, altura);
      },
      [fraco, id](std::shared_ptr<const ImagemRgb> imagem) {
        auto s = fraco.lock();
        if (s && s->eventos.aoQuadroCamera) s->eventos.aoQuadroCamera(id, std::move(imagem));
      },
      [fraco](const std::string& texto) {
        auto s = fraco.lock();
        if (auto canal = s ? s->xoCanal() : nullptr) {
          std::string erroEnvio;
          canal->xlEnviarTexto(texto, erroEnvio);
        }
      },
      e.ambiente.relogio);
  EventosCanalRtc eventosCanal;
  eventosCanal.aoMensagem = [fraco, g, recepcaoCamera](std::string&& dados, bool binario) {
    auto s = xoSeAtual(fraco, g);
    if (!s) return;
    if (binario) {
      recepcaoCamera->xAoPedaco(reinterpret_cast<const std::uint8_t*>(dados.data()), dados.size());
    } else {
      recepcaoCamera->xAoTexto(dados, s->pedirChaveCamera);
    }
  };
  std::shared_ptr<CanalRtc> canal = conexao->xoCriarCanal("camera", std::move(eventosCanal), erro);
  if (!canal) return falhar(erro);
  {
    // Published before xlIniciar so that, if starting fails, xFecharConexao finds and closes them.
    // xAoQuadro can see the track from here on and drops blocks until it is open.
    std::lock_guard<std::mutex> trava(e.mutex);
    e.faixa = faixa;
    e.recepcao = fila;
    e.canalCamera = canal;
  }
  if (!conexao->xlIniciar(erro)) return falhar(erro);
  xLogInfo("voz: oferta enviada (" + resumo + ")");
}

// Lost packets as a percentage of received plus lost: 980 and 20 give "2.0". With no packets it
// gives "0.0" instead of dividing by zero.
std::string xaPerda(std::uint64_t recebidos, std::uint64_t perdidos) {
  const std::uint64_t soma = recebidos + perdidos;
  char texto[32];
  std::snprintf(
      texto, sizeof texto, "%.1f",
      soma == 0 ? 0.0 : static_cast<double>(perdidos) * 100.0 / static_cast<double>(soma));
  return texto;
}

// Closes the whole call on the task queue. The camera goes first, while the channel can still
// carry the message to the attendant; capture stops before the encoder is destroyed, because its
// thread uses it. With nothing open it does nothing.
void xFecharTudo(EstadoVoz& e) {
  e.xPararCameraPropria(true);
  if (e.chamadoId == 0 && !e.conexao && !e.captura && !e.reproducao) return;
  xFecharConexao(e);
  if (e.captura) e.captura->xParar();
  e.captura.reset();
  if (e.reproducao) e.reproducao->xParar();
  e.reproducao.reset();
  if (e.codificador != nullptr) opus_encoder_destroy(e.codificador);
  e.codificador = nullptr;
  EstatisticaRecepcao a;
  {
    std::lock_guard<std::mutex> trava(e.mutex);
    a = e.acumulado;
    e.acumulado = EstatisticaRecepcao{};
  }
  xLogInfo("voz: áudio fechado (chamado " + std::to_string(e.chamadoId) +
           "): " + std::to_string(e.pacotesEnviados.load()) + " pacotes enviados, " +
           std::to_string(a.recebidos) + " recebidos, " + std::to_string(a.perdidos) +
           " perdidos (" + xaPerda(a.recebidos, a.perdidos) + "%), FEC " +
           std::to_string(a.recuperadosFec) + ", PLC " + std::to_string(a.ocultados));
  // Cleared last, because the camera callbacks and the log line above report this id.
  e.chamadoId = 0;
  e.servidores.clear();
}

// Returns null on failure; xAoQuadro then drops its blocks and the call goes on listening. The
// caller owns the result and frees it with opus_encoder_destroy.
OpusEncoder* xoCriarCodificador(std::int32_t kbps) {
  int erro = OPUS_OK;
  OpusEncoder* c = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &erro);
  if (erro != OPUS_OK || c == nullptr) {
    xLogErro(std::string("voz: opus_encoder_create: ") + opus_strerror(erro));
    if (c != nullptr) opus_encoder_destroy(c);
    return nullptr;
  }
  opus_encoder_ctl(c, OPUS_SET_BITRATE(kbps * 1000));
  opus_encoder_ctl(c, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  opus_encoder_ctl(c, OPUS_SET_COMPLEXITY(8));
  opus_encoder_ctl(c, OPUS_SET_INBAND_FEC(1));
  // In-band FEC adds its redundancy only when the encoder expects loss, so the 10 percent here is
  // what makes the line above take effect.
  opus_encoder_ctl(c, OPUS_SET_PACKET_LOSS_PERC(10));
  opus_encoder_ctl(c, OPUS_SET_DTX(0));
  return c;
}

// Checks and updates atomics on the caller's thread and leaves the rest to tasks. chamadoAtual is
// the call last asked for, estado->chamadoId the one the queue has open; they differ while a start
// or an end waits, which is why tasks check again.
class MotorVozRtc final : public MotorVoz {
 public:
  MotorVozRtc(AmbienteMotorVoz ambiente, Eventos eventos, Opcoes opcoes)
      : opcoes(opcoes),
        estado(std::make_shared<EstadoVoz>(std::move(ambiente))),
        fila(std::make_unique<FilaTarefas>()) {
    this->opcoes.kbps = std::clamp(opcoes.kbps, 8, 128);
    estado->eventos = std::move(eventos);
    estado->ambiente.fabrica->xIniciarLog();
  }

  ~MotorVozRtc() override {
    xFinalizar();
    fila.reset();
  }

  void xIniciarChamada(std::int64_t chamadoId,
                       const std::vector<ServidorIce>& servidores) override {
    if (chamadoId < 1 || finalizando) return;
    // Set right away, not in the task: callbacks of the previous connection fall silent at once,
    // and starts still queued for other ids see they were overtaken.
    chamadoAtual = chamadoId;
    ++estado->geracao;
    xEnfileirar([this, e = estado, chamadoId, servidores, o = opcoes] {
      if (chamadoAtual != chamadoId) return;
      xFecharTudo(*e);
      e->chamadoId = chamadoId;
      e->servidores = servidores;
      e->pacotesEnviados = 0;
      e->semMicrofoneAvisado = false;
      e->geracaoCodificada = 0;
      e->quadrosAudio = 0;
      // The encoder and the counters must be in place before the capture starts, since its thread
      // uses them without a lock.
      e->codificador = xoCriarCodificador(o.kbps);

      e->reproducao = std::make_unique<ReproducaoVoz>(e->ambiente.dispositivos);
      // A raw pointer, because the state owns both devices and a strong reference in their
      // callbacks would form a cycle. They are stopped before the state goes.
      EstadoVoz* s = e.get();
      e->reproducao->xIniciar([s](float* bloco) { s->xPedirBloco(bloco); }, o.usarDispositivos);
      xLogInfo("voz: alto-falante: " + e->reproducao->xaDispositivo() + " | " +
               e->reproducao->xaModo());

      e->captura = std::make_unique<CapturaVoz>(e->ambiente.dispositivos);
      CapturaVoz* c = e->captura.get();
      e->captura->xIniciar(
          o.cancelarEco,
          [s, c, chamadoId](const float* bloco) { s->xAoQuadro(bloco, c, chamadoId); },
          o.usarDispositivos);
      xLogInfo("voz: microfone: " + c->xaDispositivo() + " | " + c->xaModo() +
               " | cancelamento de eco: " + (c->dspEmUso ? "ativo" : "inativo"));

      // Opening devices can take a while. If a start for another id or an end came in meanwhile,
      // no connection is built and the devices just opened are closed again.
      if (chamadoAtual == chamadoId) {
        xCriarConexao(e);
      } else {
        xFecharTudo(*e);
      }
    });
  }

  void xAoSinal(std::int64_t chamadoId, const DadosVoz& dados) override {
    if (chamadoId < 1 || finalizando || chamadoId != chamadoAtual) return;
    xEnfileirar([this, e = estado, chamadoId, dados] {
      if (chamadoId != chamadoAtual || chamadoId != e->chamadoId || !e->conexao) return;
      std::string erro;
      if (const TipoSinal tipo = xoTipoSinal(dados.tipo); tipo == TipoSinal::resposta) {
        if (!e->conexao->xlDefinirResposta(dados.sdp, erro)) {
          xLogAviso("voz: resposta recusada: " + erro);
          // Devices and call id stay, so xRefazerConexao can still build another connection for
          // this call.
          xFecharConexao(*e);
          if (e->eventos.aoConexaoAudio) e->eventos.aoConexaoAudio(chamadoId, false);
        }
      } else if (tipo == TipoSinal::candidato && !dados.candidato.empty()) {
        if (!xlCandidatoUdp(dados.candidato)) return;
        if (!e->conexao->xlAdicionarCandidato(dados.candidato, dados.mid, erro)) {
          xLogAviso("voz: candidato recusado: " + erro);
        }
      }
    });
  }

  void xRefazerConexao() override {
    const std::int64_t id = chamadoAtual;
    if (finalizando || id == 0) return;
    xEnfileirar([this, e = estado, id] {
      if (id == chamadoAtual && id == e->chamadoId) xCriarConexao(e);
    });
  }

  void xDefinirMudo(bool mudo) override {
    if (estado->mudo.exchange(mudo) != mudo) {
      xLogInfo(std::string("voz: mudo ") + (mudo ? "ligado" : "desligado"));
    }
  }

  void xLigarCamera(bool ligar) override {
    if (finalizando) return;
    xEnfileirar([this, e = estado, ligar] {
      if (!ligar) return e->xPararCameraPropria(true);
      if (e->envioCamera) return;
      const std::int64_t id = e->chamadoId;
      const auto falhar = [&](const std::string& texto) {
        xLogAviso("câmera do cliente: " + texto);
        if (e->eventos.aoCameraPropria) e->eventos.aoCameraPropria(id, false, texto);
      };
      if (id == 0 || id != chamadoAtual) return falhar("sem chamada de voz");
      const std::shared_ptr<CanalRtc> canal = e->xoCanal();
      if (!canal || !canal->xlAberto()) {
        return falhar("a conexão de vídeo ainda não está pronta; tente de novo em alguns segundos");
      }
      auto envio = std::make_unique<EnvioCameraVoz>(e->ambiente.cameras);
      EnvioCameraVoz* remetente = envio.get();
      const std::weak_ptr<EstadoVoz> fraco = e;
      std::string erro;
      // `remetente` stays valid because the camera is stopped before its sender is freed; the
      // state is held weakly because it owns that sender. The channel is looked up at each frame,
      // so after xRefazerConexao the camera carries on over the new one without a restart.
      const bool ligou = envio->camera.xlIniciar(
          [fraco, remetente](const std::uint8_t* bgra, std::int32_t largura, std::int32_t altura) {
            if (auto s = fraco.lock()) {
              remetente->xEnviarQuadro(s->xoCanal(), bgra, largura, altura, s->pedirChaveCamera);
            }
          },
          erro);
      if (!ligou) return falhar(erro);
      xLogInfo("câmera do cliente ligada (" + envio->camera.xaNome() + ")");
      e->envioCamera = std::move(envio);
      if (e->eventos.aoCameraPropria) e->eventos.aoCameraPropria(id, true, "");
    });
  }

  void xEncerrarChamada() override {
    if (finalizando) return;
    chamadoAtual = 0;
    ++estado->geracao;
    // A mute does not carry over into a call started after this one has ended.
    estado->mudo = false;
    xEnfileirar([this, e = estado] {
      // If a new start came first, its own task does the closing, so this one leaves everything
      // alone.
      if (chamadoAtual == 0) xFecharTudo(*e);
    });
  }

  // The first caller does the work; a second one waits on mutexFinal and returns. Setting
  // finalizando and chamadoAtual first turns new requests away and makes queued starts return
  // early, which shortens the wait.
  void xFinalizar() override {
    std::lock_guard<std::mutex> trava(mutexFinal);
    if (finalizado) return;
    finalizado = true;
    finalizando = true;
    chamadoAtual = 0;
    ++estado->geracao;
    fila->xAdicionar([e = estado] { xFecharTudo(*e); });
    fila->xParar();
  }

  std::string xaDescricao() const override {
    return "voz: WebRTC (" + estado->ambiente.fabrica->xaDescricao() + ", SRTP) + Opus (" +
           opus_get_version_string() + ", " + std::to_string(opcoes.kbps) +
           " kbps, 20 ms, FEC), microfone pelo processamento de voz WebRTC" +
           (opcoes.cancelarEco ? "" : " (desligado)") + " ou PulseAudio";
  }

  // Adds the totals of closed connections to those of the live queue: 500 accumulated and 120 live
  // give 620. The queue is copied out so that its statistics are read outside the lock.
  EstatisticaVoz xoEstatistica() const override {
    EstatisticaVoz r;
    r.enviados = estado->pacotesEnviados;
    std::shared_ptr<FilaRecepcaoVoz> f;
    {
      std::lock_guard<std::mutex> trava(estado->mutex);
      r.recebidos = estado->acumulado.recebidos;
      r.perdidos = estado->acumulado.perdidos;
      f = estado->recepcao;
    }
    if (f) {
      const EstatisticaRecepcao s = f->xoEstatistica();
      r.recebidos += s.recebidos;
      r.perdidos += s.perdidos;
    }
    return r;
  }

  bool xlTemCamera() override {
    return estado->ambiente.cameras && estado->ambiente.cameras->xlTemCamera();
  }

 private:
  // Queues `tarefa` under the engine's life: once the engine is gone it
  // never runs, whenever the queue gets to it.
  void xEnfileirar(std::function<void()> tarefa) {
    fila->xAdicionar(vida.xoFicha().xoTarefa(std::move(tarefa)));
  }

  Opcoes opcoes;
  std::shared_ptr<EstadoVoz> estado;
  std::unique_ptr<FilaTarefas> fila;
  std::atomic<std::int64_t> chamadoAtual{0};
  std::atomic<bool> finalizando{false};
  std::mutex mutexFinal;
  bool finalizado = false;
  // Last, so ended first: what the engine queued holds its address.
  Vida vida;
};

}  // namespace

std::unique_ptr<MotorVoz> xoMotorVozRtc(AmbienteMotorVoz ambiente, MotorVoz::Eventos eventos,
                                        MotorVoz::Opcoes opcoes) {
  // The constructor calls the factory straight away, so a missing one is turned down here; the
  // caller must handle null.
  if (!ambiente.fabrica) return nullptr;
  return std::make_unique<MotorVozRtc>(std::move(ambiente), std::move(eventos), opcoes);
}

}  // namespace vantor
