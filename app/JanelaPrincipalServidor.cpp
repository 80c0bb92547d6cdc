// The main window's link with the support server: the WebSocket client, the
// dispatch of every server message by its type, the call flow and the
// one-second tick.

#include <wx/app.h>

#include "app/JanelaPrincipal.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Log.h"
#include "servidor/Mensagens.h"

namespace vantor {

namespace {

constexpr std::int64_t kIntervaloConsultaVersaoMs = 21600000;

}  // namespace

void JanelaPrincipal::xIniciarWs() {
  ClienteWs::Eventos eventos;
  // Both run on the connection thread: only a copy posted to the UI thread.
  eventos.aoReceberMensagem = [this](const MensagemServidor& msg) {
    postagem.xPostar([this, msg] { xAoMensagem(msg); });
  };
  eventos.aoMudarEstado = [this](EstadoWs estado, const std::string& texto) {
    postagem.xPostar([this, estado, texto] { xAoEstadoWs(estado, texto); });
  };
  clienteWs.reset();
  clienteWs = std::make_unique<ClienteWs>(xaUrlWebSocket(fabrica), config.xoDadosAtivacao().token,
                                          std::move(eventos), dependencias.temposWs, nullptr);
  clienteWs->xIniciar();
}

void JanelaPrincipal::xAoEstadoWs(EstadoWs estado, const std::string& /*texto*/) {
  xExigirThreadUi("JanelaPrincipal::xAoEstadoWs");
  if (encerrando) return;
  const EstadoWs anterior = estadoWs;
  estadoWs = estado;
  if (!(anterior == EstadoWs::autenticado && estado == EstadoWs::autenticado)) {
    const bool autenticado = estado == EstadoWs::autenticado;
    xAplicar(chamado.xoAoMudarWs(autenticado, xnAgora()),
             autenticado ? "reconexão" : "queda do servidor");
    if (autenticado) complementos->xEnviarAvaliacoes();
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
      complementos->xEncerrarVozSemAviso("chamadoAceito novo", xnAgora());
      const AcaoChamado acao = chamado.xoAoAceito(msg.chamadoId, msg.atendenteNome);
      const bool aceito = chamado.estado == EstadoChamado::EmAtendimento &&
                          chamado.chamadoId == msg.chamadoId && acao.cancelar.empty();
      if (!aceito) {
        xLogAviso("chamadoAceito fora de hora (chamado " + id + "): cancelado no servidor");
      } else {
        avisoStatus.clear();
        servidoresIce = msg.iceServers;
        complementos->xConferirAudio();
        if (acao.atendenteTrocou) {
          atendenteTransferida = msg.atendenteNome;
          xLogInfo("chamado " + id + " transferido para " + msg.atendenteNome +
                   "; a tela remota será refeita");
          complementos->xTrocarAtendenteChat(msg.chamadoId, msg.atendenteNome);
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
      const std::string nome = chamado.nomeAtendente;
      const AcaoChamado acao = chamado.xoAoSessaoEncerrada(msg.chamadoId);
      if (emAtendimento) {
        const std::int64_t chamadoId = msg.chamadoId;
        postagem.xPostar([this, chamadoId, nome] {
          if (!encerrando) complementos->xPedirAvaliacao(chamadoId, nome, xnAgora());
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
    case TipoMensagem::gerarBackup:
      if (tarefa.xlEmAndamento()) {
        clienteWs->xlEnviar(
            xaMsgErroBackup(msg.pedidoId, "já existe um backup em andamento neste computador"));
      } else if (!xlSistemaNoCliente(sistemasCliente, msg.sistema)) {
        clienteWs->xlEnviar(xaMsgErroBackup(
            msg.pedidoId, "o " + xaNomeSistema(msg.sistema) +
                              " não está instalado neste computador (cadastro do cliente)"));
      } else {
        complementos->xIniciarBackup(msg.pedidoId, msg.sistema, msg.modalidade);
      }
      break;
    case TipoMensagem::sinalTela:
      atualizar = false;
      if (motorTela && chamado.estado == EstadoChamado::EmAtendimento &&
          chamado.chamadoId == msg.chamadoId) {
        motorTela->xAoSinal(msg.chamadoId, msg.sinalTela);
      } else {
        xLogAviso("sinalTela '" + msg.sinalTela.tipo + "' do chamado " + id +
                  " ignorado (não é o chamado em atendimento)");
      }
      break;
    case TipoMensagem::sinalVoz:
      atualizar = false;
      if (chamado.estado == EstadoChamado::EmAtendimento && chamado.chamadoId == msg.chamadoId &&
          estadoWs == EstadoWs::autenticado) {
        complementos->xAoSinalVoz(msg, chamado.nomeAtendente, xnAgora());
      } else {
        xLogAviso("sinalVoz '" + msg.sinalVoz.tipo + "' do chamado " + id +
                  " ignorado (não é o chamado em atendimento)");
      }
      break;
    case TipoMensagem::avaliacaoRegistrada:
      if (complementos->xlRemoverAvaliacao(msg.chamadoId)) {
        xLogInfo("avaliação do chamado " + id + " registrada");
        if (chamado.estado == EstadoChamado::Livre) avisoStatus = "Obrigado pela avaliação!";
      } else {
        xLogAviso("avaliacaoRegistrada de um chamado sem avaliação pendente ignorada");
      }
      break;
    case TipoMensagem::erro:
      xLogAviso("servidor informou erro " + msg.codigo + ": " + msg.mensagem);
      if (msg.codigo == "avaliacaoInvalida") {
        complementos->xlRemoverAvaliacao(msg.chamadoId);
        atualizar = false;
      } else if (msg.codigo == "sinalVozInvalido") {
        complementos->xAoErroSinalVoz(msg.chamadoId, xnAgora());
        atualizar = false;
      } else if (msg.codigo.rfind("chat", 0) == 0) {
        complementos->xlAoErroChat(
            msg.codigo == "chatLimite"
                ? "Muitas mensagens seguidas. Aguarde alguns segundos e envie de novo."
                : "O servidor recusou a mensagem: " + msg.mensagem);
        atualizar = false;
      } else {
        const AcaoChamado acao = chamado.xoAoErroServidor();
        xAplicar(acao, "erro do servidor");
        if (acao.erroServidor) avisoStatus = msg.mensagem;
      }
      break;
    case TipoMensagem::mensagemChat:
    case TipoMensagem::historicoChat:
      complementos->xAoMensagemChat(msg);
      atualizar = false;
      break;
    case TipoMensagem::atualizarVersao:
      complementos->xAoPedidoVersao(msg.chamadoId, msg.pedidoId, msg.sistema, msg.acao);
      break;
    case TipoMensagem::sistemasCliente:
      complementos->xAoSistemasCliente(msg);
      break;
    case TipoMensagem::entradaTela:
      atualizar = false;
      if (motorTela && chamado.estado == EstadoChamado::EmAtendimento &&
          chamado.chamadoId == msg.chamadoId) {
        motorTela->xAoEntradaRetransmitida(msg.chamadoId, msg.mensagem);
      }
      break;
    case TipoMensagem::confirmarBackup:
      complementos->xAoConfirmarBackup(msg);
      break;
    case TipoMensagem::confirmacaoBackupEncerrada:
      xLogInfo("pedido de backup " + std::to_string(msg.lote) +
               " encerrado pelo servidor: " + msg.motivo);
      complementos->xEncerrarPedidoBackup(msg.lote);
      break;
    case TipoMensagem::pedidoGravacao:
      complementos->xAoPedidoGravacao(msg);
      break;
    case TipoMensagem::situacaoGravacao:
      complementos->xAoSituacaoGravacao(msg);
      break;
  }
  if (atualizar) {
    xAtualizarStatus();
    xAtualizarAtendentes();
  }
}

void JanelaPrincipal::xAoClicarAtendente(std::int64_t atendenteId, const std::string& nome) {
  if (encerrando || !motorTela || estadoWs != EstadoWs::autenticado) return;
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

void JanelaPrincipal::xAplicar(const AcaoChamado& acao, const std::string& motivo) {
  xExigirThreadUi("JanelaPrincipal::xAplicar");
  for (const std::int64_t id : acao.cancelar) {
    const std::string texto = xaMsgCancelarChamado(id);
    if (!texto.empty() && clienteWs && clienteWs->xlEnviar(texto)) {
      xLogInfo("cancelarChamado " + std::to_string(id) + " (" + motivo + ")");
    } else {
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
    complementos->xEncerrarVozSemAviso(motivo, xnAgora());
    if (motorTela) {
      motorTela->xEncerrarSessao();
      if (transmitindo) xLogInfo("tela remota fechada (" + motivo + ")");
    }
    transmitindo = false;
  }
  if (acao.iniciarSessao && motorTela && !encerrando &&
      chamado.estado == EstadoChamado::EmAtendimento) {
    motorTela->xIniciarSessao(chamado.chamadoId, servidoresIce);
  }
  if (chamado.estado == EstadoChamado::EmAtendimento) {
    complementos->xEnviarParaAtendente();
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
  struct Saida {
    int& profundidade;
    ~Saida() { --profundidade; }
  } saida{profundidadeTique};

  if (encerrando) {
    xConferirEncerramento();
    return;
  }
  complementos->xAplicarSistemasCliente();

  const EstadoChamado antes = chamado.estado;
  const AcaoChamado acao = chamado.xoAoTique(xnAgora(), estadoWs == EstadoWs::autenticado);
  xAplicar(acao,
           acao.quedaNoAtendimento ? "servidor fora do ar na sessão" : "chamado sem resposta");
  complementos->xTiqueVoz(xnAgora());
  if (chamado.estado != antes) {
    xAtualizarStatus();
    xAtualizarAtendentes();
  }

  if (estadoWs == EstadoWs::autenticado) {
    const std::int64_t agora = xnAgora();
    if (proximaConsultaVersao == 0) {
      proximaConsultaVersao = agora + fabrica.primeiraConsultaVersaoMs;
    } else if (agora >= proximaConsultaVersao && !complementos->xlConsultandoVersao()) {
      proximaConsultaVersao = agora + kIntervaloConsultaVersaoMs;
      complementos->xConsultarVersaoApp();
    }
  }
  if (profundidadeTique == 1) complementos->xTalvezPerguntarAtualizacao();
}

}  // namespace vantor
