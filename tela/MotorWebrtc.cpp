/*
 * Runs the sessions and peer connections of the remote screen, from the host's calls and the
 * library's callbacks to the teardown. Public calls check their arguments, update the atomic call
 * id and generation at once, and queue the rest, so a task already waiting can see that it has
 * been overtaken. The attendant's "pronto" builds a connection whose video channel, once open,
 * starts the transmission. Endings go through one closing routine, which stops the transmitter
 * before the channels, the peer connection and the input injector. The capture test and the
 * descriptions bypass the queue and answer their caller directly.
 */
#include "tela/MotorWebrtc.h"

#include <vpx/vpx_codec.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

#include "base/Log.h"
#include "midia/ElementosMidia.h"
#include "midia/Vp8.h"
#include "tela/MotorWebrtcConexao.h"

namespace vantor {

// Out-of-range settings are pulled to the nearest limit, not refused: 0 frames per second becomes
// 1 and 90 becomes 60. The screen keeper is built from the environment member, not from the
// parameter, which has been moved from by then.
MotorWebrtc::MotorWebrtc(Eventos e, int q, int k, AmbienteMotorTela a)
    : eventos(std::move(e)),
      quadrosPorSegundo(std::clamp(q, 1, 60)),
      kbps(std::clamp(k, 100, 20000)),
      ambiente(std::move(a)),
      telaAcordada(ambiente.inibidor),
      fila(std::make_unique<FilaTarefas>()) {
  // On the engine's own thread: the library's first initialisation may take
  // seconds, and the host builds the engine on its UI thread.
  if (ambiente.fabrica) xEnfileirar([this] { ambiente.fabrica->xIniciarLog(); });
}

MotorWebrtc::~MotorWebrtc() { xFinalizar(); }

void MotorWebrtc::xEnfileirar(std::function<void()> tarefa) {
  fila->xAdicionar(vida.xoFicha().xoTarefa(std::move(tarefa)));
}

// The task bypasses the engine's life token and goes straight to the queue. Calling this from a
// queue task would make that task wait for one that can only run after it.
void MotorWebrtc::xSincronizar() {
  auto promessa = std::make_shared<std::promise<void>>();
  std::future<void> pronto = promessa->get_future();
  // A stopped queue drops the task, and with it the promise: the wait ends.
  fila->xAdicionar([p = std::move(promessa)] { p->set_value(); });
  // Destroying an unfulfilled promise also makes its future ready, and wait, unlike get, does not
  // throw for it.
  pronto.wait();
}

// ---------------------------------------------------------------------------
// Sessions.

void MotorWebrtc::xIniciarSessao(std::int64_t chamadoId,
                                 const std::vector<ServidorIce>& servidores) {
  if (finalizando.load() || chamadoId <= 0) return;
  // The id changes here and not in the task, so signals arriving right after this call are already
  // accepted; their tasks queue up behind the one that opens the session.
  const std::int64_t antigo = chamadoAtual.exchange(chamadoId);
  const bool mudou = antigo != chamadoId;
  if (mudou) ++geracao;
  xEnfileirar([this, chamadoId, servidores, mudou] {
    if (chamadoAtual.load() != chamadoId) return;  // a later start or end came first
    // The second condition matters when call 7 is ended and started again before the queue runs.
    // The ending task sees 7 as current and leaves, so 7 is still the open call, and only the
    // change noted above closes the old connection.
    if (chamadoAberto != chamadoId || mudou) {
      xFecharConexao("nova sessão");
      chamadoAberto = chamadoId;
      if (ambiente.tela) ambiente.tela->xDefinirChamado(chamadoId);
      xLogInfo("tela remota: sessão do chamado " + std::to_string(chamadoId) +
               " aberta; aguardando a atendente");
    }
    // A repeated start of the same call only refreshes the servers; a running connection keeps
    // those it was made with.
    servidoresIce = servidores;
  });
}

void MotorWebrtc::xEncerrarSessao() {
  if (finalizando.load()) return;
  const std::int64_t antigo = chamadoAtual.exchange(0);
  // From here callbacks of the open connection are out of date, even before the task below closes
  // it.
  ++geracao;
  xEnfileirar([this, antigo] {
    if (chamadoAtual.load() != 0) return;  // a new session started meanwhile
    xFecharConexao("sessão encerrada");
    if (antigo != 0 || chamadoAberto != 0) {
      xLogInfo("tela remota: sessão do chamado " + std::to_string(antigo) + " encerrada");
    }
    if (chamadoAberto != 0 && ambiente.tela) ambiente.tela->xDefinirChamado(0);
    chamadoAberto = 0;
    servidoresIce.clear();
  });
}

// The call is checked here and again in the task, since the session may end or change while the
// signal waits in the queue.
void MotorWebrtc::xAoSinal(std::int64_t chamadoId, const DadosSinal& dados) {
  if (chamadoId <= 0 || finalizando.load() || chamadoId != chamadoAtual.load()) {
    xLogAviso("tela remota: sinal '" + dados.tipo + "' de um chamado sem sessão aberta ignorado");
    return;
  }
  xEnfileirar([this, chamadoId, dados] { xTratarSinal(chamadoId, dados); });
}

void MotorWebrtc::xAoEntradaRetransmitida(std::int64_t chamadoId, const std::string& json) {
  if (chamadoId <= 0 || finalizando.load() || chamadoId != chamadoAtual.load()) return;
  xEnfileirar([this, chamadoId, json] {
    // Relayed input counts only while the current connection is a relay; with a peer connection,
    // input arrives on its "entrada" channel instead.
    if (!conexao || !conexao->retransmitindo || conexao->chamadoId != chamadoId ||
        !xlAtual(conexao->geracao)) {
      return;
    }
    xExecutarEntrada(conexao, json);
  });
}

void MotorWebrtc::xEnviarAoPainel(const std::string& json) {
  // Texts above 256 bytes are dropped whole, without a log line, because a cut JSON text would be
  // unreadable.
  if (finalizando.load() || json.empty() || json.size() > 256) return;
  xEnfileirar([this, json] { xEnviarTextoPainel(json); });
}

// ---------------------------------------------------------------------------
// Signalling.

void MotorWebrtc::xTratarSinal(std::int64_t chamadoId, const DadosSinal& dados) {
  if (chamadoId != chamadoAtual.load() || chamadoId != chamadoAberto) return;
  const std::string& tipo = dados.tipo;
  // These three types come before the connection check because they make sense without one:
  // "pronto" and "retransmitir" start something new, and "fim" with nothing open does nothing.
  if (tipo == "pronto") {
    xCriarConexao();
    return;
  }
  if (tipo == "fim") {
    xFecharConexao("a atendente fechou a tela");
    return;
  }
  if (tipo == "retransmitir") {
    xIniciarRetransmissao();
    return;
  }
  if (!conexao || !conexao->pc) {
    xLogAviso("tela remota: sinal '" + tipo + "' sem conexão (falta o \"pronto\")");
    return;
  }
  std::string erro;
  if (tipo == "resposta") {
    // Without a valid answer the connection cannot be set up, so it is closed. A refused candidate
    // is only logged, since other candidates may still connect.
    if (!conexao->pc->xlDefinirResposta(dados.sdp, erro)) {
      xLogAviso("tela remota: resposta recusada: " + erro);
      xFecharConexao("resposta inválida");
    }
  } else if (tipo == "candidato") {
    if (dados.candidato.empty() || !xlCandidatoUdp(dados.candidato)) return;
    if (!conexao->pc->xlAdicionarCandidato(dados.candidato, dados.mid, erro)) {
      xLogAviso("tela remota: candidato recusado: " + erro);
    }
  }
}

// Outgoing signals pass the protocol's limits here, so one that breaks them is logged and dropped
// before it reaches the host. Runs on the queue and on the library's threads, and therefore
// touches no queue-only state.
void MotorWebrtc::xEnviarSinal(std::int64_t chamadoId, const DadosSinal& dados) {
  if (!xlDadosSinalValidos(dados)) {
    xLogAviso("tela remota: sinal '" + dados.tipo + "' fora dos limites do protocolo; não enviado");
    return;
  }
  if (eventos.aoSinalTela) eventos.aoSinalTela(chamadoId, dados);
}

void MotorWebrtc::xCriarConexao() {
  // The old connection goes first, while its generation may still be current; the new number is
  // taken only after its transmitter has ended.
  xFecharConexao("nova conexão pedida pela atendente");
  const unsigned g = ++geracao;
  std::string resumo;
  OpcoesConexaoRtc opcoes;
  opcoes.configuracao = xoConfiguracaoRtc(servidoresIce, resumo);
  opcoes.enderecosLocais = ambiente.enderecosLocais;
  if (ambiente.prioridade) {
    // The connection's threads may outlive the engine's last look at them:
    // the hook holds what it uses. The first one's result is logged.
    opcoes.aoIniciarThread = [sistema = ambiente.prioridade,
                              registrado = std::make_shared<std::atomic<bool>>(false)] {
      // The exchange returns false just once, so only the first thread's result is logged, however
      // many threads start.
      xElevarThreadTela(*sistema, "envio (WebRTC)", !registrado->exchange(true));
    };
    // ICE's and SCTP's own threads (their timers, the answers they wait
    // for) run beside the raised sending threads at the same priority.
    opcoes.aoThreadAuxiliar = [sistema = ambiente.prioridade,
                               registrado = std::make_shared<std::atomic<bool>>(false)](
                                  std::int64_t tid) {
      xElevarThreadTela(*sistema, tid, "ICE e SCTP (WebRTC)", !registrado->exchange(true));
    };
  }
  const std::int64_t chamado = chamadoAberto;
  auto nova = std::make_shared<Conexao>(g, chamado, false);
  // The callbacks are kept by the peer connection, which this object owns; a strong pointer in
  // them would form a cycle and keep both alive.
  std::weak_ptr<Conexao> fraca = nova;

  EventosConexaoRtc ev;
  ev.aoOferta = [this, g, chamado](const std::string& sdp) {
    if (!xlAtual(g)) return;
    DadosSinal s;
    s.tipo = "oferta";
    s.sdp = sdp;
    xEnviarSinal(chamado, s);
  };
  ev.aoCandidato = [this, g, chamado](const std::string& candidato, const std::string& mid) {
    if (!xlAtual(g)) return;
    DadosSinal s;
    s.tipo = "candidato";
    s.candidato = candidato;
    s.mid = mid;
    xEnviarSinal(chamado, s);
  };
  ev.aoEstado = [this, g, fraca](EstadoRtc estado) {
    if (!xlAtual(g)) return;
    if (estado == EstadoRtc::conectada) {
      std::string rota = "?";
      if (auto c = fraca.lock()) {
        if (auto r = c->pc->xoRotaRetransmitida())
          rota = *r ? "via retransmissão (TURN)" : "direto";
      }
      xLogInfo("tela remota: conectada à atendente (" + rota + ")");
    } else if (estado == EstadoRtc::falhou) {
      // A share that failed is never silent: the attendant hears of it
      // through the server (her side of the connection may be what
      // failed), the customer in the window, both in the same words.
      xEnfileirar([this, g] {
        if (!conexao || conexao->geracao != g) return;
        const std::int64_t chamado = conexao->chamadoId;
        DadosSinal fim;
        fim.tipo = "fim";
        xEnviarSinal(chamado, fim);
        if (eventos.aoFalhaTela) eventos.aoFalhaTela(chamado, "conexão falhou");
        xFecharConexao("conexão falhou");
      });
    } else if (estado == EstadoRtc::fechada) {
      xEnfileirar([this, g] {
        if (conexao && conexao->geracao == g) xFecharConexao("conexão fechada pela atendente");
      });
    }
  };

  std::string erro;
  bool ok = false;
  nova->pc = ambiente.fabrica->xoCriar(opcoes, std::move(ev), erro);
  if (nova->pc) {
    EventosCanalRtc entrada;
    entrada.aoAbrir = [this, g, fraca] {
      if (!xlAtual(g)) return;
      if (auto c = fraca.lock()) {
        c->entradaAberta = true;
        // Asks for the screen's details to be sent, now that the channel that carries them is
        // open.
        c->enviarTela = true;
      }
    };
    entrada.aoFechar = [fraca] {
      if (auto c = fraca.lock()) c->entradaAberta = false;
    };
    entrada.aoMensagem = [this, g, fraca](std::string&& dados, bool binario) {
      if (binario || !xlAtual(g)) return;
      if (auto c = fraca.lock()) xExecutarEntrada(c, dados);
    };
    // Both channels are created before the connection starts, so that the offer already covers
    // them.
    nova->canalEntrada = nova->pc->xoCriarCanal("entrada", std::move(entrada), erro);
    if (nova->canalEntrada) {
      EventosCanalRtc video;
      video.aoAbrir = [this, g] {
        // This function itself runs on the queue, so the task cannot run before the connection has
        // been stored in the member below.
        if (xlAtual(g)) xEnfileirar([this, g] { xIniciarTransmissao(g); });
      };
      video.aoFechar = [this, g] {
        if (xlAtual(g)) xEnfileirar([this, g] { xPararTransmissao(g); });
      };
      nova->canalVideo = nova->pc->xoCriarCanal("video", std::move(video), erro);
      if (nova->canalVideo) ok = nova->pc->xlIniciar(erro);
    }
  }
  if (!ok) {
    xLogErro("tela remota: não foi possível criar a conexão: " + erro);
    // The events are cleared before each close, so that closing a half-built connection calls
    // nothing back. It was never stored, so there is no transmitter or injector to stop.
    for (auto* canal : {&nova->canalVideo, &nova->canalEntrada}) {
      if (*canal) {
        (*canal)->xLimparEventos();
        (*canal)->xFechar();
      }
    }
    if (nova->pc) {
      nova->pc->xLimparEventos();
      nova->pc->xFechar();
    }
    return;
  }
  conexao = std::move(nova);
  xLogInfo("tela remota: atendente pronta; oferta enviada (" + resumo + ")");
}

// Runs on the queue and does nothing without a connection, so callers need not check first. The
// order matters: wake and join the transmitter, then close what it was using, then release the
// input, and last report the end.
void MotorWebrtc::xFecharConexao(const std::string& motivo) {
  if (!conexao) return;
  const std::shared_ptr<Conexao> c = std::move(conexao);
  conexao.reset();
  unsigned esperado = c->geracao;
  // Moves the generation on only if it is still this connection's. With connection 4 and
  // generation 4 it becomes 5; if ending the session already made it 5, it stays.
  geracao.compare_exchange_strong(esperado, esperado + 1);
  {
    // The flag changes under the mutex of the wait, so the transmitter cannot miss the
    // notification between testing the flag and going to sleep.
    std::lock_guard<std::mutex> trava(c->mutexEspera);
    c->transmitir = false;
  }
  c->esperaParada.notify_all();
  {
    // A transmitter blocked inside a capture would not see the flag, and the join below would wait
    // for it. The lock guards the capture pointer, which belongs to that thread's work.
    std::lock_guard<std::mutex> trava(c->mutexCaptura);
    if (c->captura) c->captura->xInterromper();
  }
  if (c->transmissor.joinable()) c->transmissor.join();
  for (auto* canal : {&c->canalVideo, &c->canalEntrada}) {
    if (*canal) {
      (*canal)->xLimparEventos();
      (*canal)->xFechar();
    }
  }
  if (c->pc) {
    c->pc->xLimparEventos();
    c->pc->xFechar();
  }
  {
    // Nothing the attendant pressed stays down: "soltar" if input was used,
    // and the injector's end releases whatever it still holds.
    std::lock_guard<std::mutex> trava(c->mutexInjetor);
    if (c->entradaUsada.load() && c->injetor) {
      ComandoEntrada soltar;
      soltar.tipo = kEntradaSoltar;
      c->injetor->xnExecutar(soltar, nullptr);
    }
    c->injetor.reset();
  }
  telaAcordada.xAoTransmissao(false);
  // The exchange lets only one side report the stop: if transmission was already marked as off,
  // the host is not told again.
  if (transmitindo.exchange(false) && eventos.aoTransmissao)
    eventos.aoTransmissao(c->chamadoId, false);
  xLogInfo("tela remota: conexão fechada (" + motivo + ")");
}

// ---------------------------------------------------------------------------
// End, description, capture test.

void MotorWebrtc::xFinalizar() {
  // A second caller, such as the destructor after an explicit end, waits for the first to finish
  // and then returns.
  std::lock_guard<std::mutex> trava(mutexFinal);
  if (finalizado) return;
  finalizado = true;
  finalizando = true;
  // Starts and signals still waiting in the queue compare their call with this 0 and leave, so
  // none of them opens anything before the last task.
  chamadoAtual = 0;
  ++geracao;
  xEnfileirar([this] {
    xFecharConexao("app fechando");
    if (chamadoAberto != 0 && ambiente.tela) ambiente.tela->xDefinirChamado(0);
    chamadoAberto = 0;
  });
  // The closing task is queued before the queue is stopped. The wait for the library comes after,
  // when that task has given up the connection.
  fila->xParar();
  if (ambiente.fabrica &&
      !ambiente.fabrica->xlAguardarEncerramento(ambiente.esperaEncerramentoMs)) {
    xLogAviso("tela remota: o GStreamer (webrtcbin) não terminou em " +
              std::to_string(ambiente.esperaEncerramentoMs / 1000) + " s");
  }
}

// Reads no queue-only state, so the diagnosis can call it from its worker.
std::string MotorWebrtc::xaDescricao() const {
  return "motor próprio: WebRTC (" +
         (ambiente.fabrica ? ambiente.fabrica->xaDescricao() : std::string("?")) +
         ") + VP8 (libvpx " + vpx_codec_version_str() + "), " +
         (ambiente.tela ? ambiente.tela->xaDescricao() : std::string("sem tela")) + ", " +
         std::to_string(quadrosPorSegundo) + " quadros/s, " + std::to_string(kbps) + " kbps";
}

bool MotorWebrtc::xlConferirMidia(std::string& texto) {
  if (!ambiente.fabrica) {
    texto = "sem WebRTC";
    return false;
  }
  std::string falta;
  if (!ambiente.fabrica->xlConferirElementos(falta)) {
    texto = falta;
    return false;
  }
  texto = ambiente.fabrica->xaDescricao() + ": os " + std::to_string(xoElementosMidia().size()) +
          " elementos das chamadas estão instalados";
  return true;
}

// Uses a capture and an encoder of its own, apart from those of a running transmission. Each
// failing step fills in the text and returns false, with the underlying error added when there is
// one.
bool MotorWebrtc::xlTestarCaptura(std::string& texto) {
  // Device pacing: what is measured is the capture's and the encoder's speed.
  const auto inicio = std::chrono::steady_clock::now();
  std::string erro;
  auto captura = ambiente.tela ? ambiente.tela->xoNovaCaptura() : nullptr;
  if (!captura || !xlIniciarCapturaPrincipal(*ambiente.tela, *captura, erro) ||
      !captura->xlCapturar()) {
    texto = "captura da tela falhou";
    if (!erro.empty()) texto += ": " + erro;
    return false;
  }
  const int largura = captura->xnLargura();
  const int altura = captura->xnAltura();
  CodificadorVp8 codificador;
  OpcoesVp8 opcoes;
  opcoes.largura = largura;
  opcoes.altura = altura;
  opcoes.kbps = kbps;
  opcoes.threads = 1;
  opcoes.cpuUsed = 10;
  if (!codificador.xlIniciar(opcoes, erro)) {
    texto = "VP8: " + erro;
    return false;
  }
  xPreencherImagemVp8(captura->xoPixels(), largura, altura, *codificador.xoImagem());
  std::uint64_t bytes = 0;
  bool marcaChave = false;
  const bool ok = codificador.xlCodificar(
      0, 66, true,
      [&](const std::uint8_t*, unsigned tamanho, bool chave, std::int64_t) {
        // The output may come in more than one piece, so sizes are added up and a key mark on any
        // piece counts.
        bytes += tamanho;
        marcaChave = marcaChave || chave;
      },
      erro);
  // An encoder that reports success but gives no bytes has produced no picture, so that fails as
  // well.
  if (!ok || bytes == 0) {
    texto = "VP8 não codificou o quadro";
    if (!erro.empty()) texto += ": " + erro;
    return false;
  }
  // The capture's and the encoder's own speed, as the devices took it.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - inicio)
                      .count();
  // The time covers opening the capture, one picture, the conversion and the encoding. The size is
  // in whole KB: 51,200 bytes show as 50, and anything under 1,024 as 0.
  texto = "tela " + std::to_string(largura) + "x" + std::to_string(altura) +
          " capturada e codificada em " + std::to_string(ms) + " ms (quadro-chave de " +
          std::to_string(bytes / 1024) + " KB)" +
          (marcaChave ? "" : " [sem marca de quadro-chave]") + "; " + xaDescricao() +
          (transmitindo.load() ? "; transmitindo agora" : "");
  return true;
}

}  // namespace vantor
