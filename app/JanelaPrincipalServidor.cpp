// The main window's link with the support server: the WebSocket client, the
// messages that are the window's own (the call flow, the attendants, the
// remote screen's signals; the rest go to the parts through the router), and
// the one-second tick.

#include <wx/app.h>

#include "app/JanelaPrincipal.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Log.h"
#include "servidor/Mensagens.h"

namespace vantor {

// Carries server events into the window's call state and turns the resulting decisions into
// actions. Events arrive on the connection thread and are posted as copies to the UI thread, where
// xAoEstadoWs and xAoMensagem feed `chamado`; clicks and ticks feed the same machine. It answers
// with an AcaoChamado, and xAplicar carries that out: cancel calls on the server, set notices, end
// or start the remote screen. The state is touched on the UI thread alone, so it needs no lock,
// and posts that arrive after `encerrando` is set are dropped.
void JanelaPrincipal::xIniciarWs() {
  ClienteWs::Eventos eventos;
  // Both run on the connection thread: only a copy posted to the UI thread.
  eventos.aoReceberMensagem = [this](const MensagemServidor& msg) {
    postagem.xPostar([this, msg] { xAoMensagem(msg); });
  };
  eventos.aoMudarEstado = [this](EstadoWs estado, const std::string& texto) {
    postagem.xPostar([this, estado, texto] { xAoEstadoWs(estado, texto); });
  };
  // The old client goes before the new one is built; a plain assignment would construct the second
  // while the first still existed.
  clienteWs.reset();
  // The connection's times run on the system clock even under a test clock:
  // the window's tests talk to a real server, with `temposWs` shortened.
  clienteWs = std::make_unique<ClienteWs>(xaUrlWebSocket(fabrica), config.xoDadosAtivacao().token,
                                          config.xoCatalogo(), std::move(eventos),
                                          dependencias.temposWs, nullptr, xoRelogioSistema());
  clienteWs->xIniciar();
}

void JanelaPrincipal::xAoEstadoWs(EstadoWs estado, const std::string& /*texto*/) {
  xExigirThreadUi("JanelaPrincipal::xAoEstadoWs");
  if (encerrando) return;
  const EstadoWs anterior = estadoWs;
  estadoWs = estado;
  // Only a repeated "autenticado" is skipped, since it would run the reconnection steps twice.
  // Each other report reaches the machine, even one between two unauthenticated states, so
  // xoAoMudarWs may get `false` several times in a row.
  if (!(anterior == EstadoWs::autenticado && estado == EstadoWs::autenticado)) {
    const bool autenticado = estado == EstadoWs::autenticado;
    xAplicar(chamado.xoAoMudarWs(autenticado, xnAgora()),
             autenticado ? "reconexão" : "queda do servidor");
    // After xAplicar, so the cancellations carried by the action are sent before the parts react
    // to the new login.
    if (autenticado) complementos->xAoAutenticar();
  }
  xAtualizarStatus();
  xAtualizarAtendentes();
}

void JanelaPrincipal::xAoMensagem(const MensagemServidor& msg) {
  xExigirThreadUi("JanelaPrincipal::xAoMensagem");
  if (encerrando) return;
  const std::string id = std::to_string(msg.chamadoId);
  bool atualizar = true;
  switch (msg.tipo) {
    case TipoMensagem::autenticado:
    case TipoMensagem::ping:
      break;
    case TipoMensagem::listaAtendentes:
      atendentes = msg.atendentes;
      break;
    case TipoMensagem::chamadoAceito: {
      // Comes before xoAoAceito changes `chamado`, and so also runs when the acceptance is refused
      // just below.
      complementos->xAoEncerrarSessao("chamadoAceito novo", xnAgora());
      const AcaoChamado acao = chamado.xoAoAceito(msg.chamadoId, msg.atendenteNome);
      // All three must hold: the machine is in service, with this very call, and asks for no
      // cancellation. An acceptance for call 8 that leaves the machine on call 7 fails the second
      // test.
      const bool aceito = chamado.estado == EstadoChamado::EmAtendimento &&
                          chamado.chamadoId == msg.chamadoId && acao.cancelar.empty();
      if (!aceito) {
        xLogAviso("chamadoAceito fora de hora (chamado " + id + "): cancelado no servidor");
      } else {
        avisoStatus.clear();
        // Stored before xAplicar below, which hands this list to the engine when it starts the
        // session.
        servidoresIce = msg.iceServers;
        complementos->xAoAceitarChamado(msg.chamadoId, msg.atendenteNome, acao.atendenteTrocou);
        if (acao.atendenteTrocou) {
          atendenteTransferida = msg.atendenteNome;
          xLogInfo("chamado " + id + " transferido para " + msg.atendenteNome +
                   "; a tela remota será refeita");
          RequestUserAttention(wxUSER_ATTENTION_INFO);
        } else {
          xLogInfo("chamado " + id + " aceito por " + msg.atendenteNome + " (" +
                   std::to_string(msg.iceServers.size()) + " servidor(es) ICE)");
        }
      }
      xAplicar(acao, "chamadoAceito fora de hora");
      break;
    }
    case TipoMensagem::chamadoEmFila: {
      const AcaoChamado acao = chamado.xoAoEmFila(msg.chamadoId, msg.posicao);
      if (!acao.cancelar.empty()) {
        xLogAviso("chamadoEmFila fora de hora (chamado " + id + "): cancelado no servidor");
      }
      xAplicar(acao, "chamadoEmFila fora de hora");
      break;
    }
    case TipoMensagem::sessaoEncerrada: {
      const bool emAtendimento =
          chamado.estado == EstadoChamado::EmAtendimento && chamado.chamadoId == msg.chamadoId;
      // The name and `emAtendimento` are read before xoAoSessaoEncerrada, which may change the
      // machine they come from.
      const std::string nome = chamado.nomeAtendente;
      const AcaoChamado acao = chamado.xoAoSessaoEncerrada(msg.chamadoId);
      if (emAtendimento) {
        const std::int64_t chamadoId = msg.chamadoId;
        // Posted rather than called, so that xAplicar below has ended the session first. Shut-down
        // may begin in between, hence the second look at `encerrando`.
        postagem.xPostar([this, chamadoId, nome] {
          if (!encerrando) complementos->xAoFimAtendimento(chamadoId, nome, xnAgora());
        });
      }
      if (acao.encerrarSessao) {
        xLogInfo("sessão " + id + " encerrada pelo servidor/atendente");
      } else {
        xLogInfo("sessaoEncerrada do chamado " + id + " (já encerrado aqui)");
      }
      xAplicar(acao, "sessaoEncerrada");
      break;
    }
    case TipoMensagem::sinalTela:
      atualizar = false;
      // Signals are matched by call number: after a transfer from call 7 to call 8, a late signal
      // of 7 must not reach the engine's session for 8.
      if (motorTela && chamado.estado == EstadoChamado::EmAtendimento &&
          chamado.chamadoId == msg.chamadoId) {
        motorTela->xAoSinal(msg.chamadoId, msg.sinalTela);
      } else {
        xLogAviso("sinalTela '" + msg.sinalTela.tipo + "' do chamado " + id +
                  " ignorado (não é o chamado em atendimento)");
      }
      break;
    case TipoMensagem::erro:
      xLogAviso("servidor informou erro " + msg.codigo + ": " + msg.mensagem);
      // The parts get the first chance at an error. One that no part takes is treated as an error
      // of the call flow.
      if (roteador.xlEntregar(msg)) {
        atualizar = false;
      } else {
        const AcaoChamado acao = chamado.xoAoErroServidor();
        xAplicar(acao, "erro do servidor");
        // Set after xAplicar, which may write a notice of its own; the server's text is the one
        // that stays.
        if (acao.erroServidor) avisoStatus = msg.mensagem;
      }
      break;
    case TipoMensagem::entradaTela:
      atualizar = false;
      if (motorTela && chamado.estado == EstadoChamado::EmAtendimento &&
          chamado.chamadoId == msg.chamadoId) {
        motorTela->xAoEntradaRetransmitida(msg.chamadoId, msg.mensagem);
      }
      break;
    default:
      // The parts' messages: each handler refreshes what it changed.
      atualizar = false;
      if (!roteador.xlEntregar(msg)) {
        xLogInfo("mensagem do servidor sem destino aqui (tipo " +
                 std::to_string(static_cast<int>(msg.tipo)) + ")");
      }
      break;
  }
  if (atualizar) {
    xAtualizarStatus();
    xAtualizarAtendentes();
  }
}

void JanelaPrincipal::xAoClicarAtendente(std::int64_t atendenteId, const std::string& nome) {
  if (encerrando || !motorTela || estadoWs != EstadoWs::autenticado) return;
  // The machine moves first and may refuse. From here on each path must either confirm the sending
  // with xChamadaEnviada or undo the step with xoFalhaAntesDeEnviar.
  if (!chamado.xlIniciarChamada()) return;
  avisoStatus.clear();
  nomeAtendenteChamada = nome;
  xLogInfo("chamando atendente " + std::to_string(atendenteId) + " (" + nome + ")");
  const std::string texto = xaMsgChamarAtendente(atendenteId);
  if (!texto.empty() && clienteWs && clienteWs->xlEnviar(texto)) {
    chamado.xChamadaEnviada(xnAgora());
  } else {
    xLogErro("chamar atendente: não foi possível enviar o chamado ao servidor");
    xAplicar(chamado.xoFalhaAntesDeEnviar(), "falha ao chamar");
    avisoStatus = "Não foi possível chamar a atendente: sem conexão com o servidor.";
  }
  xAtualizarStatus();
  xAtualizarAtendentes();
}

void JanelaPrincipal::xAoDesconectar() {
  if (encerrando) return;
  xLogInfo("cliente pediu para desconectar (chamado " + std::to_string(chamado.chamadoId) + ")");
  xAplicar(chamado.xoAoDesconectar(), "desconectar");
  xAtualizarStatus();
  xAtualizarAtendentes();
}

// Carries out one action of the call machine; `motivo` goes to the log and to the parts. The order
// matters: an action that both ends and starts a session closes the old one before the new one
// opens.
void JanelaPrincipal::xAplicar(const AcaoChamado& acao, const std::string& motivo) {
  xExigirThreadUi("JanelaPrincipal::xAplicar");
  for (const std::int64_t id : acao.cancelar) {
    const std::string texto = xaMsgCancelarChamado(id);
    if (!texto.empty() && clienteWs && clienteWs->xlEnviar(texto)) {
      xLogInfo("cancelarChamado " + std::to_string(id) + " (" + motivo + ")");
    } else {
      // An unsent cancellation is handed back to the machine, otherwise the server would keep a
      // call that this side has already given up.
      chamado.xGuardarCancelamento(id);
      xLogAviso("cancelarChamado " + std::to_string(id) + " pendente até reconectar (" + motivo +
                ")");
    }
  }
  if (acao.semResposta) {
    avisoStatus = "A atendente não respondeu. Tente chamar de novo.";
    xLogAviso("chamado sem resposta do servidor em 30 s");
  }
  if (acao.quedaNoAtendimento) {
    avisoStatus =
        "A conexão com o servidor caiu durante o suporte; o acesso remoto foi encerrado por "
        "segurança.";
    xLogAviso("servidor fora do ar por mais de 60 s com a sessão aberta; sessão encerrada");
  }
  if (acao.encerrarSessao) {
    complementos->xAoEncerrarSessao(motivo, xnAgora());
    if (motorTela) {
      motorTela->xEncerrarSessao();
      if (transmitindo) xLogInfo("tela remota fechada (" + motivo + ")");
    }
    // Outside the test above, so the flag also falls when there is no engine.
    transmitindo = false;
  }
  if (acao.iniciarSessao && motorTela && !encerrando &&
      chamado.estado == EstadoChamado::EmAtendimento) {
    motorTela->xIniciarSessao(chamado.chamadoId, servidoresIce);
  }
  // xTique calls xAplicar on each tick even when the action is empty, so xEmAtendimento runs again
  // about every second during a call and must bear repetition. Outside a call the ICE servers are
  // dropped.
  if (chamado.estado == EstadoChamado::EmAtendimento) {
    complementos->xEmAtendimento();
  } else {
    servidoresIce.clear();
  }
}

void JanelaPrincipal::xAoTemporizador(wxTimerEvent&) { xTique(); }

void JanelaPrincipal::xTique() {
  xExigirThreadUi("JanelaPrincipal::xTique");
  // A modal question opened inside a tick runs a nested event loop in which
  // the timer fires again: such an inner tick keeps the clocks of the call
  // going but never opens a question of its own.
  ++profundidadeTique;
  // The destructor lowers the depth on each way out, including the early return during shut-down.
  struct Saida {
    int& profundidade;
    ~Saida() { --profundidade; }
  } saida{profundidadeTique};

  if (encerrando) {
    xConferirEncerramento();
    return;
  }
  const EstadoChamado antes = chamado.estado;
  const AcaoChamado acao = chamado.xoAoTique(xnAgora(), estadoWs == EstadoWs::autenticado);
  xAplicar(acao,
           acao.quedaNoAtendimento ? "servidor fora do ar na sessão" : "chamado sem resposta");
  // The controls are refreshed on a change of state, not on each tick.
  if (chamado.estado != antes) {
    xAtualizarStatus();
    xAtualizarAtendentes();
  }

  // An ordinary tick has depth 1 and passes false; one fired inside a question opened by a tick
  // has depth 2 and passes true.
  complementos->xTique(xnAgora(), profundidadeTique > 1);
}

}  // namespace vantor
