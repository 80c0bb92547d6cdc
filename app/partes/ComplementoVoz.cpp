/*
 * Runs the voice call by feeding button clicks, server messages, engine reports and ticks into the
 * call machine and carrying out the AcaoVoz it returns in xAplicarVoz. The engine and the device
 * notices work on other threads, so their reports are posted to the UI thread and checked again
 * there against the current call. The attendant's frames take a shorter path, through a locked
 * one-frame slot that the UI thread empties. Recording is tracked apart from the machine, by the
 * id of the call being recorded and a flag for a stop already requested.
 */
#include "app/partes/ComplementoVoz.h"

#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Log.h"
#include "base/ThreadUi.h"
#include "midia/Vp8.h"
#include "servidor/Mensagens.h"
#include "voz/ToqueDuracao.h"

namespace vantor {

// The button handler is set first, then the engine is built and the messages registered.
// xCriarMotor already refreshes the panel at its end, so the view has to be in place by then.
ComplementoVoz::ComplementoVoz(SessaoComplementos& sessaoSuporte, AnfitriaoComplementos& anfitriao,
                               DependenciasVoz deps, std::unique_ptr<VistaVoz> vistaVoz)
    : sessao(sessaoSuporte),
      janela(anfitriao),
      dependencias(std::move(deps)),
      vista(std::move(vistaVoz)) {
  vista->xDefinirAoBotao([this](BotaoVoz botao) { xAoBotao(botao); });
  xCriarMotor();
  xRegistrarMensagens();
}

// Turns a click into a request to the machine, whose answer goes through xAplicarVoz. Just ligar
// checks the session here, because it needs the call's id and the attendant's name from it; the
// camera and recording buttons have their own handling outside the machine.
void ComplementoVoz::xAoBotao(BotaoVoz botao) {
  if (sessao.xlEncerrando()) return;
  switch (botao) {
    case BotaoVoz::ligar: {
      if (sessao.xoEstadoWs() != EstadoWs::autenticado) return;
      const MaquinaChamado& chamado = sessao.xoChamado();
      if (chamado.estado != EstadoChamado::EmAtendimento) return;
      xAplicarVoz(maquina.xoLigar(chamado.chamadoId, chamado.nomeAtendente, sessao.xnAgora()));
      return;
    }
    case BotaoVoz::atender:
      xAplicarVoz(maquina.xoAtender(sessao.xnAgora()));
      return;
    case BotaoVoz::recusar:
      xAplicarVoz(maquina.xoRecusar());
      return;
    case BotaoVoz::mudo:
      xAplicarVoz(maquina.xoAlternarMudo());
      return;
    case BotaoVoz::desligar:
      xAplicarVoz(maquina.xoDesligar(sessao.xnAgora()));
      return;
    case BotaoVoz::verCamera:
      if (cameraAtendenteLigada) vista->xMostrarCamera("Câmera de " + maquina.nomeAtendente);
      return;
    case BotaoVoz::minhaCamera:
      xAoMinhaCamera();
      return;
    case BotaoVoz::pararGravacao:
      xAoPararGravacao();
      return;
  }
}

void ComplementoVoz::xRegistrarMensagens() {
  RoteadorMensagens& roteador = sessao.xoRoteador();
  roteador.xRegistrar(TipoMensagem::sinalVoz,
                      [this](const MensagemServidor& msg) { xAoSinalVoz(msg); });
  // A signal the server turned down is reported to the machine with the id of its call, so the
  // machine decides what becomes of the call.
  roteador.xRegistrarErro("sinalVozInvalido", [this](const MensagemServidor& msg) {
    xAplicarVoz(maquina.xoAoErroServidor(msg.chamadoId, sessao.xnAgora()));
  });
  // xConciliar follows at once, so that the question just opened is held against the session's
  // present state.
  roteador.xRegistrar(TipoMensagem::pedidoGravacao, [this](const MensagemServidor& msg) {
    xAoPedidoGravacao(msg);
    xConciliar();
    janela.xAtualizarStatus();
  });
  roteador.xRegistrar(TipoMensagem::situacaoGravacao, [this](const MensagemServidor& msg) {
    xAoSituacaoGravacao(msg);
    janela.xAtualizarStatus();
  });
}

ComplementoVoz::~ComplementoVoz() {
  // First: no engine or device report reaches the part any more, and none
  // still posted runs. Then the window is closing: the call ends without a
  // word to the attendant, the ring stops, device notices stop and the
  // engine closes everything.
  vida.xEncerrar();
  // The action isn't given to xAplicarVoz, so any signals in it are not sent; only its log line is
  // used, and the steps below stop the ring and the engine directly.
  const AcaoVoz acao = maquina.xoEncerrarSemAviso("encerramento", sessao.xnAgora());
  if (!acao.linhaLog.empty()) xLogInfo(acao.linhaLog);
  xPararToque();
  avisoAudio.reset();
  // The engine may be gone already, if xFinalizar went through its engine step.
  if (motor) {
    motor->xFinalizar();
    motor.reset();
  }
  vista->xFecharPedidoGravacao();
  vista->xFecharCamera();
}

void ComplementoVoz::xAoIniciarEncerramento(std::int64_t) {
  xPararToque();
  vista->xFecharPedidoGravacao();
}

// Each final step ends one thing and leaves its pointer null, so neither a repeated step nor the
// destructor ends it twice.
void ComplementoVoz::xFinalizar(EtapaFinal etapa) {
  if (etapa == EtapaFinal::avisosDispositivos) {
    avisoAudio.reset();
  } else if (etapa == EtapaFinal::motores && motor) {
    xLogInfo("encerrando: voz");
    motor->xFinalizar();
    motor.reset();
  }
}

// Builds the engine with its callbacks, subscribes to device changes and takes a first look at the
// audio devices. Without a factory, or if it returns null, motor stays null, and the code that
// uses it checks for that.
void ComplementoVoz::xCriarMotor() {
  // The engine's and the devices' threads reach the session, never this
  // part, but through what they post under the part's life.
  auto* alvo = &sessao;
  const Ficha ficha = vida.xoFicha();
  MotorVoz::Eventos eventos;
  // Signals go out from the UI thread, where the WebSocket client lives and
  // may be replaced; the engine's thread only posts them, in order.
  eventos.aoSinalVoz = [this, alvo, ficha](std::int64_t chamadoId, const DadosVoz& dados) {
    alvo->xPostar(ficha.xoGuardar([this, chamadoId, dados] { xEnviarSinal(chamadoId, dados); }));
  };
  eventos.aoConexaoAudio = [this, alvo, ficha](std::int64_t chamadoId, bool conectado) {
    alvo->xPostar(ficha.xoGuardar([this, chamadoId, conectado] {
      // Checked when the posted call runs, not when it was posted: by then the call may have ended
      // or given way to another, and a late report must not touch the new one.
      if (sessao.xlEncerrando() || !xlAtual(chamadoId)) return;
      xAplicarVoz(maquina.xoAoConexao(conectado, sessao.xnAgora()));
    }));
  };
  eventos.aoSemMicrofone = [this, alvo, ficha](std::int64_t chamadoId) {
    alvo->xPostar(ficha.xoGuardar([this, chamadoId] {
      if (sessao.xlEncerrando() || !xlAtual(chamadoId)) return;
      xAplicarVoz(maquina.xoAoSemMicrofone());
    }));
  };
  eventos.aoCameraAtendente = [this, alvo, ficha](std::int64_t chamadoId, bool ligada,
                                                  std::int32_t, std::int32_t) {
    alvo->xPostar(
        ficha.xoGuardar([this, chamadoId, ligada] { xAoCameraAtendente(chamadoId, ligada); }));
  };
  // The mailbox is the part's: the frame goes in as a guarded call of its
  // own, on the engine's thread.
  eventos.aoQuadroCamera = [this, ficha](std::int64_t, std::shared_ptr<const ImagemRgb> quadro) {
    // The guarded call is invoked on the spot by the trailing parentheses, which is why it may
    // capture the frame by reference.
    ficha.xoGuardar([this, &quadro] { xGuardarQuadroCamera(std::move(quadro)); })();
  };
  eventos.aoCameraPropria = [this, alvo, ficha](std::int64_t chamadoId, bool ligada,
                                                const std::string& erro) {
    alvo->xPostar(ficha.xoGuardar([this, chamadoId, ligada, erro] {
      if (sessao.xlEncerrando() || !xlAtual(chamadoId)) return;
      // Only this report, when it belongs to the current call, settles a camera click here; until
      // it comes xAoMinhaCamera ignores further clicks.
      cameraPropriaPendente = false;
      cameraPropriaLigada = ligada;
      erroCameraPropria = erro;
      xAtualizarVoz();
    }));
  };

  motor.reset();
  if (dependencias.criarMotor) {
    MotorVoz::Opcoes opcoes;
    opcoes.usarDispositivos = true;
    opcoes.cancelarEco = true;
    opcoes.kbps = 32;
    motor = dependencias.criarMotor(std::move(eventos), opcoes);
  }
  if (motor) xLogInfo("motor de voz: " + motor->xaDescricao());

  avisoAudio.reset();
  if (dependencias.dispositivos) {
    avisoAudio = dependencias.dispositivos->xoAvisar(
        [this, alvo, ficha] { alvo->xPostar(ficha.xoGuardar([this] { xConferirAudio(); })); });
  }
  // The part goes on without notices: the devices are still looked at below and whenever a call is
  // accepted.
  if (!avisoAudio || !avisoAudio->xlAtivo()) {
    xLogAviso(
        "voz: sem aviso de troca de dispositivo de áudio (o botão Ligar só é conferido ao abrir "
        "a sessão)");
  }
  xConferirAudio();
}

bool ComplementoVoz::xlAtual(std::int64_t chamadoId) const {
  return chamadoId == maquina.chamadoId;
}

// A signal that can't be built or sent is logged and dropped; it is not queued for another try.
void ComplementoVoz::xEnviarSinal(std::int64_t chamadoId, const DadosVoz& dados) {
  const std::string texto = xaMsgSinalVoz(chamadoId, dados);
  if (texto.empty() || !sessao.xlEnviar(texto)) {
    xLogAviso("sinalVoz '" + dados.tipo + "' não enviado (servidor fora do ar?)");
  }
}

// Audio counts as present when there is both a microphone and an output; with no device service it
// is absent. A log line is written when that changes, but the panel is refreshed in either case.
void ComplementoVoz::xConferirAudio() {
  if (sessao.xlEncerrando()) return;
  const bool v = dependencias.dispositivos && dependencias.dispositivos->xlTemMicrofoneESaida();
  if (v != temAudio) {
    xLogInfo(std::string("voz: ") + (v ? "microfone e saída de som disponíveis"
                                       : "sem microfone ou sem saída de som (botão Ligar oculto)"));
  }
  temAudio = v;
  xAtualizarVoz();
}

void ComplementoVoz::xAoEncerrarSessao(const std::string& motivo, std::int64_t agora) {
  xAplicarVoz(maquina.xoEncerrarSemAviso(motivo, agora));
}

// Takes a signal only for the call in service on an authenticated connection; others are logged
// and dropped before they reach the machine.
void ComplementoVoz::xAoSinalVoz(const MensagemServidor& msg) {
  const MaquinaChamado& chamado = sessao.xoChamado();
  if (chamado.estado != EstadoChamado::EmAtendimento || chamado.chamadoId != msg.chamadoId ||
      sessao.xoEstadoWs() != EstadoWs::autenticado) {
    xLogAviso("sinalVoz '" + msg.sinalVoz.tipo + "' do chamado " + std::to_string(msg.chamadoId) +
              " ignorado (não é o chamado em atendimento)");
    return;
  }
  const AcaoVoz acao =
      maquina.xoAoSinal(msg.chamadoId, chamado.nomeAtendente, msg.sinalVoz, sessao.xnAgora());
  // The action comes before the engine gets the signal, since it may be what starts the engine's
  // call that the signal is meant for.
  xAplicarVoz(acao);
  if (acao.repassarAoMotor && motor && !sessao.xlEncerrando()) {
    motor->xAoSinal(msg.chamadoId, msg.sinalVoz);
  }
}

void ComplementoVoz::xTique(std::int64_t agora, bool) { xAplicarVoz(maquina.xoAoTique(agora)); }

// Carries out one action of the machine. The order of the steps matters: signals go out first, an
// old call ends before a new one starts, and the mute state is applied once the new call exists.
// During shut-down nothing new starts or rings, while stopping the ring and ending the call still
// work.
void ComplementoVoz::xAplicarVoz(const AcaoVoz& acao) {
  xExigirThreadUi("ComplementoVoz::xAplicarVoz");
  if (!acao.linhaLog.empty()) xLogInfo(acao.linhaLog);
  for (const DadosVoz& sinal : acao.sinais) xEnviarSinal(acao.chamadoId, sinal);
  if (acao.pararToque) xPararToque();
  if (acao.encerrarMotor && motor) motor->xEncerrarChamada();
  if (acao.iniciarMotor && motor && !sessao.xlEncerrando()) {
    motor->xIniciarChamada(maquina.chamadoId, sessao.xoServidoresIce());
  }
  if (acao.refazerConexao && motor && !sessao.xlEncerrando()) motor->xRefazerConexao();
  if (acao.aplicarMudo && motor) motor->xDefinirMudo(maquina.mudo);
  // One branch sets the status line: ringing clears it, otherwise a text from the machine replaces
  // it, and only without a text does a starting call or limparStatus clear it. An action that
  // starts the engine and brings a text therefore keeps the text.
  if (acao.tocar && !sessao.xlEncerrando()) {
    textoStatusVoz.clear();
    xTocarToque();
    xChamarAtencaoVoz();
  } else if (!acao.textoStatus.empty()) {
    textoStatusVoz = acao.textoStatus;
  } else if (acao.iniciarMotor || acao.limparStatus) {
    textoStatusVoz.clear();
  }
  if (acao.atualizar) xAtualizarVoz();
}

// Switches the user's own camera on or off during a call. The request asks for the opposite of
// cameraPropriaLigada, but that flag changes only when the engine reports back, and the pending
// flag blocks a second click until then.
void ComplementoVoz::xAoMinhaCamera() {
  if (!motor || cameraPropriaPendente || maquina.estado != EstadoVoz::VozEmChamada) return;
  cameraPropriaPendente = true;
  erroCameraPropria.clear();
  motor->xLigarCamera(!cameraPropriaLigada);
  xAtualizarVoz();
}

void ComplementoVoz::xAoCameraAtendente(std::int64_t chamadoId, bool ligada) {
  if (sessao.xlEncerrando() || !xlAtual(chamadoId)) return;
  if (ligada) {
    cameraAtendenteLigada = true;
    vista->xMostrarCamera("Câmera de " + maquina.nomeAtendente);
  } else {
    xFecharCamera();
  }
  xAtualizarVoz();
}

// Stores the frame first and then makes sure a display call is queued. If three frames arrive
// before the UI thread gets to run, the first posts the call, the other two replace the slot's
// content and the third is the one shown.
void ComplementoVoz::xGuardarQuadroCamera(std::shared_ptr<const ImagemRgb> quadro) {
  {
    std::lock_guard<std::mutex> trava(travaQuadroCamera);
    quadroCamera = std::move(quadro);  // an older frame not yet shown is dropped
  }
  // exchange returns the former value, so of several threads arriving together just one sees false
  // and posts.
  if (!quadroCameraPostado.exchange(true)) {
    sessao.xPostar(vida.xoFicha().xoGuardar([this] { xMostrarQuadroCamera(); }));
  }
}

void ComplementoVoz::xMostrarQuadroCamera() {
  ++exibicoesQuadro;
  // Lowered before the slot is emptied. The other way round, a frame stored between the two steps
  // would find the flag still up, post nothing and stay in the slot unseen.
  quadroCameraPostado = false;
  std::shared_ptr<const ImagemRgb> quadro;
  {
    std::lock_guard<std::mutex> trava(travaQuadroCamera);
    quadro = std::move(quadroCamera);
    quadroCamera.reset();
  }
  // The frame has left the slot even if it isn't shown, so one that comes after the camera closed
  // is released here.
  if (!sessao.xlEncerrando() && cameraAtendenteLigada) {
    vista->xMostrarQuadroCamera(std::move(quadro));
  }
}

// The flag goes down first, so a display call still queued shows nothing; the slot is cleared
// under the lock because the engine's thread may be writing to it.
void ComplementoVoz::xFecharCamera() {
  cameraAtendenteLigada = false;
  {
    std::lock_guard<std::mutex> trava(travaQuadroCamera);
    quadroCamera.reset();
  }
  vista->xFecharCamera();
}

// The tone is generated at the first ring and kept for later ones. With no player or a failed
// start, tocando stays false and a warning is logged, but the call itself goes on.
void ComplementoVoz::xTocarToque() {
  if (toqueWav.empty()) toqueWav = xoGerarToqueWav();
  std::string erro;
  tocando = dependencias.tocador && dependencias.tocador->xlTocar(toqueWav, erro);
  if (!tocando) xLogAviso("voz: não foi possível tocar o toque da chamada");
}

// Can be called at any time: the player is stopped only if this part's ring was started.
void ComplementoVoz::xPararToque() {
  if (tocando && dependencias.tocador) dependencias.tocador->xParar();
  tocando = false;
}

void ComplementoVoz::xChamarAtencaoVoz() { vista->xChamarAtencao(); }

// Recording of the call.

void ComplementoVoz::xAoPedidoGravacao(const MensagemServidor& msg) {
  if (sessao.xlEncerrando()) return;
  // A repeated request for the same call draws attention to the question already open instead of
  // opening a second one; a question left from another call is closed before the new one appears.
  if (vista->xlPedidoGravacaoAberto(msg.chamadoId)) {
    vista->xChamarAtencaoPedidoGravacao();
    return;
  }
  vista->xFecharPedidoGravacao();
  xLogInfo("a atendente " + msg.atendenteNome + " pediu para gravar a chamada " +
           std::to_string(msg.chamadoId));
  vista->xAbrirPedidoGravacao(sessao.xoFabrica().nomeMarca, msg.chamadoId, msg.atendenteNome,
                              msg.segundos, [this](std::int64_t chamadoId, bool autorizado) {
                                return xlResponderGravacao(chamadoId, autorizado);
                              });
}

// Returns true only if the answer was built and the session accepted it for sending, so the dialog
// that calls this learns whether it went out.
bool ComplementoVoz::xlResponderGravacao(std::int64_t chamadoId, bool autorizado) {
  if (sessao.xlEncerrando()) return false;
  const std::string texto = xaMsgRespostaGravacao(chamadoId, autorizado);
  return !texto.empty() && sessao.xlEnviar(texto);
}

// Follows the server's word on a recording. "gravando" marks the call as recorded; any other
// status clears the mark if it concerns that same call, and one for a different call leaves it
// alone.
void ComplementoVoz::xAoSituacaoGravacao(const MensagemServidor& msg) {
  if (sessao.xlEncerrando()) return;
  const std::string id = std::to_string(msg.chamadoId);
  // Once the server reports a status for the call, its consent question has no more use.
  if (vista->xlPedidoGravacaoAberto(msg.chamadoId)) vista->xFecharPedidoGravacao();
  if (msg.situacao == "gravando") {
    chamadoGravando = msg.chamadoId;
    xLogInfo("gravação da chamada " + id + " iniciada (gravação " + std::to_string(msg.gravacaoId) +
             ")");
  } else if (msg.chamadoId == chamadoGravando) {
    xLogInfo("gravação da chamada " + id + " " + msg.situacao +
             (msg.motivo.empty() ? "" : " (" + msg.motivo + ")"));
    chamadoGravando = 0;
  }
  // Cleared on any status, so the stop button can be used again even if the recording goes on.
  pararGravacaoPedido = false;
  xAtualizarVoz();
}

// Asks the server to stop the recording, once until its next status; a chamadoGravando of 0 means
// nothing is being recorded. The mark itself stays until the server confirms through
// xAoSituacaoGravacao.
void ComplementoVoz::xAoPararGravacao() {
  if (sessao.xlEncerrando() || chamadoGravando == 0 || pararGravacaoPedido) return;
  const std::string texto = xaMsgPararGravacao(chamadoGravando);
  if (texto.empty() || !sessao.xlEnviar(texto)) return;
  // Set only after a successful send, so that a click that failed to go out can be repeated.
  pararGravacaoPedido = true;
  xLogInfo("cliente pediu para parar a gravação da chamada " + std::to_string(chamadoGravando));
  xAtualizarVoz();
}

}  // namespace vantor
