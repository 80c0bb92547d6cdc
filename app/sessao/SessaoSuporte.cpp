// The support session: the connection with the server, its messages (the
// session's own, registered on the router like a part's), the call flow and
// the one-second tick.

#include "app/sessao/SessaoSuporte.h"

#include <string.h>  // explicit_bzero
#include <unistd.h>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Log.h"
#include "base/Sistema.h"
#include "servidor/Mensagens.h"

namespace vantor {

// The dependencies are moved into the member first, so the later initialisers read `dependencias`,
// not the emptied parameter. This relies on the declaration order in the class: `dependencias`,
// then `sequencias`, then `tarefa`, which refers to the task worker inside the sequences.
SessaoSuporte::SessaoSuporte(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                             DependenciasSessao deps, std::unique_ptr<Postagem> postagem,
                             Agenda& agenda)
    : fabrica(fabrica),
      config(config),
      dependencias(std::move(deps)),
      postagem(std::move(postagem)),
      agenda(agenda),
      sequencias(dependencias.sequencias ? dependencias.sequencias
                                         : std::make_shared<Sequencias>()),
      tarefa(sequencias->tarefa) {
  if (!dependencias.sairAgora) dependencias.sairAgora = [] { _exit(0); };
  if (!dependencias.etapasInadiaveis) {
    dependencias.etapasInadiaveis = std::make_shared<EtapasInadiaveis>();
  }
  sistemasCliente = config.xoSistemasClienteGravados();
  std::string erro;
  pastaTemporaria = xoPastaTemporariaApp(erro);
  // An empty set of parts until xDefinirComplementos brings the real one, so the hooks can be
  // called through the pointer without a null check.
  complementos = std::make_unique<ComplementosJanela>();
  // Done while the session is built, so for a given message type its own handlers run before those
  // that parts register later.
  xRegistrarMensagens();
}

SessaoSuporte::~SessaoSuporte() { xFinalizar(); }

void SessaoSuporte::xDefinirComplementos(std::unique_ptr<ComplementosJanela> partes) {
  // Null is ignored: `complementos` must keep pointing to something, because the session calls it
  // unchecked.
  if (partes) complementos = std::move(partes);
}

void SessaoSuporte::xIniciar() {
  // The connection comes before the engine, which keeps its address, and the tick starts last,
  // once both steps are done.
  xIniciarWs();
  xCriarMotor();
  tique = agenda.xnACada(dependencias.periodoTiqueMs, [this] { xAoTique(); });
}

void SessaoSuporte::xMudou(MudancaSessao mudanca) {
  // The transferred attendant's name shows until the transmission starts or
  // the call leaves service: forgotten with the change, so that showing the
  // status changes nothing.
  if (vantor::xoTextosStatus(xoEntradaStatus()).limparTransferida) atendenteTransferida.clear();
  complementos->xAoMudarSessao(xoTextosStatus());
  // A transfer leaves its request for attention in `atencaoPendente`; it joins the first refresh
  // that follows and is cleared, so one transfer asks only once.
  mudanca.atencao = mudanca.atencao || atencaoPendente;
  atencaoPendente = false;
  if (vista != nullptr) vista->xAoMudar(mudanca);
}

void SessaoSuporte::xIniciarWs() {
  ClienteWs::Eventos eventosWs;
  // Both run on the connection thread: only a copy posted to the UI thread.
  eventosWs.aoReceberMensagem = [this](const MensagemServidor& msg) {
    postagem->xPostar([this, msg] { xAoMensagem(msg); });
  };
  eventosWs.aoMudarEstado = [this](EstadoWs estado, const std::string& texto) {
    postagem->xPostar([this, estado, texto] { xAoEstadoWs(estado, texto); });
  };
  // Destroy any earlier client before its successor is built; the assignment alone would construct
  // the new one while the old still existed.
  clienteWs.reset();
  clienteWs = std::make_unique<ClienteWs>(
      xaUrlWebSocket(fabrica), config.xoDadosAtivacao().token, config.xoCatalogo(),
      std::move(eventosWs), dependencias.temposWs,
      dependencias.criarTransporteWs ? dependencias.criarTransporteWs() : nullptr,
      dependencias.relogioWs != nullptr ? *dependencias.relogioWs : agenda.xoRelogio());
  clienteWs->xIniciar();
}

void SessaoSuporte::xReconectar() {
  xLogInfo("reativado; conectando com a ativação nova");
  // Forget the old login at once. xAoEstadoWs skips a change from authenticated to authenticated,
  // so without this the login with the new token could pass as a repeat and the parts would not
  // hear of it.
  estadoWs = EstadoWs::parado;
  if (clienteWs) {
    DadosAtivacao dados = config.xoDadosAtivacao();
    clienteWs->xReconectarComToken(dados.token);
    // Wipes this local copy of the token once the client has been given it; explicit_bzero is used
    // because the compiler may drop a plain memset on an object about to die.
    explicit_bzero(dados.token.data(), dados.token.size());
  } else {
    xIniciarWs();
  }
  xMudou({.atendentes = true});
}

bool SessaoSuporte::xlEnviar(const std::string& texto) {
  // The client lives as long as the session (a new enrolment reconnects it).
  return clienteWs != nullptr && clienteWs->xlEnviar(texto);
}

void SessaoSuporte::xAoEstadoWs(EstadoWs estado, const std::string& /*texto*/) {
  xExigirThreadUi("SessaoSuporte::xAoEstadoWs");
  if (encerrando) return;
  const EstadoWs anterior = estadoWs;
  estadoWs = estado;
  // Only a repeated "authenticated" is skipped. Any other report reaches the machine, even the
  // same disconnected state twice. On a login, the cancellations the machine returns are sent
  // before the parts react.
  if (!(anterior == EstadoWs::autenticado && estado == EstadoWs::autenticado)) {
    const bool autenticado = estado == EstadoWs::autenticado;
    xAplicar(chamado.xoAoMudarWs(autenticado, xnAgora()),
             autenticado ? "reconexão" : "queda do servidor");
    if (autenticado) complementos->xAoAutenticar();
  }
  xMudou({.atendentes = true});
}

void SessaoSuporte::xRegistrarMensagens() {
  // The session's own messages show in the status and the attendant list.
  const auto eMostrar = [this](void (SessaoSuporte::*tratar)(const MensagemServidor&)) {
    return [this, tratar](const MensagemServidor& msg) {
      if (tratar != nullptr) (this->*tratar)(msg);
      xMudou({.atendentes = true});
    };
  };
  roteador.xRegistrar(TipoMensagem::autenticado, eMostrar(nullptr));
  roteador.xRegistrar(TipoMensagem::listaAtendentes, [this](const MensagemServidor& msg) {
    atendentes = msg.atendentes;
    xMudou({.atendentes = true});
  });
  roteador.xRegistrar(TipoMensagem::chamadoAceito, eMostrar(&SessaoSuporte::xAoChamadoAceito));
  roteador.xRegistrar(TipoMensagem::chamadoEmFila, eMostrar(&SessaoSuporte::xAoChamadoEmFila));
  roteador.xRegistrar(TipoMensagem::sessaoEncerrada, eMostrar(&SessaoSuporte::xAoSessaoEncerrada));
  roteador.xRegistrarTodosErros([](const MensagemServidor& msg) {
    xLogAviso("servidor informou erro " + msg.codigo + ": " + msg.mensagem);
  });
  // Reached only by errors that no handler by code or prefix took; xAoErro then treats them as the
  // server's answer to the call request.
  roteador.xRegistrarErrosRestantes(eMostrar(&SessaoSuporte::xAoErro));
  // The remote screen's signals and relayed input go to the engine, for the
  // call in service only.
  roteador.xRegistrar(TipoMensagem::sinalTela, [this](const MensagemServidor& msg) {
    if (xlDoChamadoEmAtendimento(msg)) {
      motorTela->xAoSinal(msg.chamadoId, msg.sinalTela);
    } else {
      xLogAviso("sinalTela '" + msg.sinalTela.tipo + "' do chamado " +
                std::to_string(msg.chamadoId) + " ignorado (não é o chamado em atendimento)");
    }
  });
  roteador.xRegistrar(TipoMensagem::entradaTela, [this](const MensagemServidor& msg) {
    if (xlDoChamadoEmAtendimento(msg)) {
      motorTela->xAoEntradaRetransmitida(msg.chamadoId, msg.mensagem);
    }
  });
}

// Also tests the engine, so callers may use `motorTela` without a check of their own. With call 7
// in service, a late signal for call 5 gives false and is dropped.
bool SessaoSuporte::xlDoChamadoEmAtendimento(const MensagemServidor& msg) const {
  return motorTela && chamado.estado == EstadoChamado::EmAtendimento &&
         chamado.chamadoId == msg.chamadoId;
}

void SessaoSuporte::xAoMensagem(const MensagemServidor& msg) {
  xExigirThreadUi("SessaoSuporte::xAoMensagem");
  // A message posted before the shut-down began may still arrive after it; it is dropped here.
  if (encerrando) return;
  // Each handler shows what it changed.
  if (!roteador.xlEntregar(msg)) {
    xLogInfo("mensagem do servidor sem destino aqui (tipo " +
             std::to_string(static_cast<int>(msg.tipo)) + ")");
  }
}

void SessaoSuporte::xAoChamadoAceito(const MensagemServidor& msg) {
  const std::string id = std::to_string(msg.chamadoId);
  // The parts end what they had before the machine takes the new call, and this happens even if
  // the acceptance then proves to be out of time.
  complementos->xAoEncerrarSessao("chamadoAceito novo", xnAgora());
  const AcaoChamado acao = chamado.xoAoAceito(msg.chamadoId, msg.atendenteNome);
  // In service with this id is not enough: an action that also cancels something means the
  // acceptance was not taken.
  const bool aceito = chamado.estado == EstadoChamado::EmAtendimento &&
                      chamado.chamadoId == msg.chamadoId && acao.cancelar.empty();
  if (!aceito) {
    xLogAviso("chamadoAceito fora de hora (chamado " + id + "): cancelado no servidor");
  } else {
    avisoStatus.clear();
    // Must be stored before xAplicar below, which hands this list to the engine when it starts the
    // session.
    servidoresIce = msg.iceServers;
    complementos->xAoAceitarChamado(msg.chamadoId, msg.atendenteNome, acao.atendenteTrocou);
    if (acao.atendenteTrocou) {
      atendenteTransferida = msg.atendenteNome;
      xLogInfo("chamado " + id + " transferido para " + msg.atendenteNome +
               "; a tela remota será refeita");
      // Asked for with the refresh that follows the message.
      atencaoPendente = true;
    } else {
      xLogInfo("chamado " + id + " aceito por " + msg.atendenteNome + " (" +
               std::to_string(msg.iceServers.size()) + " servidor(es) ICE)");
    }
  }
  xAplicar(acao, "chamadoAceito fora de hora");
}

void SessaoSuporte::xAoChamadoEmFila(const MensagemServidor& msg) {
  const AcaoChamado acao = chamado.xoAoEmFila(msg.chamadoId, msg.posicao);
  if (!acao.cancelar.empty()) {
    xLogAviso("chamadoEmFila fora de hora (chamado " + std::to_string(msg.chamadoId) +
              "): cancelado no servidor");
  }
  xAplicar(acao, "chamadoEmFila fora de hora");
}

void SessaoSuporte::xAoSessaoEncerrada(const MensagemServidor& msg) {
  const std::string id = std::to_string(msg.chamadoId);
  // The state and the name are read before the machine handles the end, since that may reset both.
  const bool emAtendimento =
      chamado.estado == EstadoChamado::EmAtendimento && chamado.chamadoId == msg.chamadoId;
  const std::string nome = chamado.nomeAtendente;
  const AcaoChamado acao = chamado.xoAoSessaoEncerrada(msg.chamadoId);
  if (emAtendimento) {
    const std::int64_t chamadoId = msg.chamadoId;
    // Posted, so the parts hear of the end after this handler and its refresh are done. The
    // shut-down may begin in between, hence the second check; id and name are captured by value
    // because the message will be gone.
    postagem->xPostar([this, chamadoId, nome] {
      if (!encerrando) complementos->xAoFimAtendimento(chamadoId, nome, xnAgora());
    });
  }
  if (acao.encerrarSessao) {
    xLogInfo("sessão " + id + " encerrada pelo servidor/atendente");
  } else {
    xLogInfo("sessaoEncerrada do chamado " + id + " (já encerrado aqui)");
  }
  xAplicar(acao, "sessaoEncerrada");
}

void SessaoSuporte::xAoErro(const MensagemServidor& msg) {
  const AcaoChamado acao = chamado.xoAoErroServidor();
  xAplicar(acao, "erro do servidor");
  // Set after xAplicar, which may write a notice of its own, and only when the machine reports a
  // refused request; another error leaves the notice as it was.
  if (acao.erroServidor) avisoStatus = msg.mensagem;
}

void SessaoSuporte::xAoClicarAtendente(std::int64_t atendenteId, const std::string& nome) {
  if (encerrando || !motorTela || estadoWs != EstadoWs::autenticado) return;
  // Last of the checks because it changes the machine: from here on the request must end in
  // xChamadaEnviada or xoFalhaAntesDeEnviar.
  if (!chamado.xlIniciarChamada()) return;
  avisoStatus.clear();
  nomeAtendenteChamada = nome;
  xLogInfo("chamando atendente " + std::to_string(atendenteId) + " (" + nome + ")");
  const std::string texto = xaMsgChamarAtendente(atendenteId);
  if (!texto.empty() && clienteWs && clienteWs->xlEnviar(texto)) {
    // The wait for the first answer counts from this instant. Sent at 5000 ms, the request is
    // still within its limit at 35000 and exceeds it from 35001, noticed at the next tick.
    chamado.xChamadaEnviada(xnAgora());
  } else {
    xLogErro("chamar atendente: não foi possível enviar o chamado ao servidor");
    xAplicar(chamado.xoFalhaAntesDeEnviar(), "falha ao chamar");
    avisoStatus = kAvisoChamarSemConexao;
  }
  xMudou({.atendentes = true});
}

void SessaoSuporte::xAoDesconectar() {
  if (encerrando) return;
  xLogInfo("cliente pediu para desconectar (chamado " + std::to_string(chamado.chamadoId) + ")");
  xAplicar(chamado.xoAoDesconectar(), "desconectar");
  xMudou({.atendentes = true});
}

// Turns the machine's decisions into effects, in a fixed order: cancellations, notices, the end of
// a session, then the start of one. Callers run the machine first, so `chamado` already holds the
// new state here.
void SessaoSuporte::xAplicar(const AcaoChamado& acao, const std::string& motivo) {
  xExigirThreadUi("SessaoSuporte::xAplicar");
  for (const std::int64_t id : acao.cancelar) {
    const std::string texto = xaMsgCancelarChamado(id);
    if (!texto.empty() && clienteWs && clienteWs->xlEnviar(texto)) {
      xLogInfo("cancelarChamado " + std::to_string(id) + " (" + motivo + ")");
    } else {
      // No connection, or not queued: the id goes back to the machine, which keeps it for the next
      // login. `acao` is separate from the machine's own list, so this loop is not disturbed.
      chamado.xGuardarCancelamento(id);
      xLogAviso("cancelarChamado " + std::to_string(id) + " pendente até reconectar (" + motivo +
                ")");
    }
  }
  if (acao.semResposta) {
    avisoStatus = kAvisoSemResposta;
    xLogAviso("chamado sem resposta do servidor em 30 s");
  }
  if (acao.quedaNoAtendimento) {
    avisoStatus = kAvisoQuedaNoAtendimento;
    xLogAviso("servidor fora do ar por mais de 60 s com a sessão aberta; sessão encerrada");
  }
  // Ending comes before starting, so an action that asks for both closes the old remote screen
  // before the new one opens.
  if (acao.encerrarSessao) {
    complementos->xAoEncerrarSessao(motivo, xnAgora());
    if (motorTela) {
      motorTela->xEncerrarSessao();
      if (transmitindo) xLogInfo("tela remota fechada (" + motivo + ")");
    }
    transmitindo = false;
    falhaTela.clear();
  }
  if (acao.iniciarSessao && motorTela && !encerrando &&
      chamado.estado == EstadoChamado::EmAtendimento) {
    motorTela->xIniciarSessao(chamado.chamadoId, servidoresIce);
  }
  // Runs after every action, even an empty one. As each ordinary tick applies an action, the parts
  // get xEmAtendimento about once a period during service, and the ICE servers do not outlast the
  // call.
  if (chamado.estado == EstadoChamado::EmAtendimento) {
    complementos->xEmAtendimento();
  } else {
    servidoresIce.clear();
  }
}

void SessaoSuporte::xAoTique() {
  xExigirThreadUi("SessaoSuporte::xAoTique");
  ++profundidadeTique;
  // Lowers the depth however the function is left, by exception too. A tick that arrives while a
  // modal question of an outer tick is open finds the depth at 2 and runs as nested; a plain one
  // sees 1.
  struct Saida {
    int& profundidade;
    ~Saida() { --profundidade; }
  } saida{profundidadeTique};
  if (encerrando) {
    if (vista != nullptr) vista->xAoTiqueEncerramento();
  } else {
    xTique(profundidadeTique > 1);
  }
}

void SessaoSuporte::xTique(bool aninhado) {
  xExigirThreadUi("SessaoSuporte::xTique");
  // Kept to refresh the view only when the tick moved the call, such as a request given up for
  // lack of an answer, and not every second.
  const EstadoChamado antes = chamado.estado;
  const AcaoChamado acao = chamado.xoAoTique(xnAgora(), estadoWs == EstadoWs::autenticado);
  xAplicar(acao,
           acao.quedaNoAtendimento ? "servidor fora do ar na sessão" : "chamado sem resposta");
  if (chamado.estado != antes) xMudou({.atendentes = true});
  // The parts get their tick whether or not the call changed; `aninhado` tells them not to open a
  // question inside another.
  complementos->xTique(xnAgora(), aninhado);
}

EntradaStatus SessaoSuporte::xoEntradaStatus() const {
  EntradaStatus entrada;
  entrada.estado = chamado.estado;
  entrada.estadoWs = estadoWs;
  entrada.encerrando = encerrando;
  entrada.transmitindo = transmitindo;
  entrada.falhaTela = falhaTela;
  entrada.chamadoId = chamado.chamadoId;
  entrada.posicao = chamado.posicao;
  entrada.nomeAtendente = chamado.nomeAtendente;
  entrada.atendenteTransferida = atendenteTransferida;
  entrada.avisoStatus = avisoStatus;
  // Two names go in: the attendant the customer clicked, and the one who accepted the call, who
  // may differ; the call's state is passed along to choose between them.
  entrada.atendenteChat =
      xaAtendenteChat(chamado.estado, nomeAtendenteChamada, chamado.nomeAtendente);
  return entrada;
}

// The `vantor::` qualifier is needed: inside the class the plain name finds this member, which
// takes no argument, and hides the free function. The same holds for xlPodeChamar below.
TextosStatus SessaoSuporte::xoTextosStatus() const { return vantor::xoTextosStatus(xoEntradaStatus()); }

bool SessaoSuporte::xlPodeChamar() const {
  return vantor::xlPodeChamar(encerrando, motorTela != nullptr, estadoWs, chamado.estado);
}

}  // namespace vantor
