/*
 * Follows one support call through Livre, Chamando, EmFila and EmAtendimento, driven by the user's
 * requests, the server's answers, connection changes and ticks. Nothing is sent from here: an
 * event that needs work returns an AcaoChamado with the ids to cancel and the flags for the caller
 * to carry out. Two things survive the end of a call: respostasOrfas, the answers still due to
 * requests given up, and cancelamentosPendentes, the ids to cancel at the next login.
 */
#include "app/sessao/MaquinaChamado.h"

#include <algorithm>
#include <utility>

namespace vantor {

namespace {

bool xlIdConhecido(int64_t id) { return id > 0; }

AcaoChamado xoCancelarSo(int64_t id) {
  AcaoChamado acao;
  acao.cancelar.push_back(id);
  return acao;
}

}  // namespace

void MaquinaChamado::xVoltarLivre() {
  // Pending cancellations and answers still due outlive the call.
  estado = EstadoChamado::Livre;
  pedidoEnviado = false;
  instanteEnvio = 0;
  chamadoId = 0;
  posicao = 0;
  nomeAtendente.clear();
  conexaoCaida = false;
  instanteQueda = 0;
}

AcaoChamado MaquinaChamado::xoDesistir(bool contarOrfa) {
  // An orphan is counted only when the request went out and its answer can still arrive; callers
  // pass false when the connection is gone or the server itself ended the call.
  if (estado == EstadoChamado::Chamando && pedidoEnviado && contarOrfa) ++respostasOrfas;
  AcaoChamado acao;
  if (xlIdConhecido(chamadoId)) acao.cancelar.push_back(chamadoId);
  acao.encerrarSessao = true;
  xVoltarLivre();
  return acao;
}

// Gives the call up while the server can't be told: its id waits for the
// next login instead of going into the action.
AcaoChamado MaquinaChamado::xoDesistirGuardandoCancelamento() {
  // Read first, because xoDesistir resets chamadoId to 0.
  const int64_t anterior = chamadoId;
  AcaoChamado acao = xoDesistir(false);
  acao.cancelar.clear();
  xGuardarCancelamento(anterior);
  return acao;
}

bool MaquinaChamado::xlIniciarChamada() {
  if (estado != EstadoChamado::Livre) return false;
  xVoltarLivre();
  estado = EstadoChamado::Chamando;
  return true;
}

void MaquinaChamado::xChamadaEnviada(int64_t agora) {
  // A repeated notice is ignored, so it cannot push back the deadline counted from instanteEnvio.
  if (estado != EstadoChamado::Chamando || pedidoEnviado) return;
  pedidoEnviado = true;
  instanteEnvio = agora;
}

AcaoChamado MaquinaChamado::xoFalhaAntesDeEnviar() {
  // Once the request was sent this does nothing: the call then waits for an answer or the time
  // limit.
  if (estado == EstadoChamado::Chamando && !pedidoEnviado) xVoltarLivre();
  return {};
}

void MaquinaChamado::xGuardarCancelamento(int64_t id) {
  if (!xlIdConhecido(id)) return;
  if (std::find(cancelamentosPendentes.begin(), cancelamentosPendentes.end(), id) !=
      cancelamentosPendentes.end())
    return;
  cancelamentosPendentes.push_back(id);
}

AcaoChamado MaquinaChamado::xoAoTique(int64_t agora, bool autenticado) {
  // The comparison is strict, so a wait of exactly kLimiteRespostaMs still goes on. Before the
  // sending, instanteEnvio is 0 and means nothing, hence the test of pedidoEnviado.
  if (estado == EstadoChamado::Chamando && pedidoEnviado &&
      agora - instanteEnvio > kLimiteRespostaMs) {
    AcaoChamado acao = xoDesistir(true);
    acao.semResposta = true;
    return acao;
  }
  if (estado == EstadoChamado::EmAtendimento && !autenticado && conexaoCaida &&
      agora - instanteQueda > kLimiteQuedaMs) {
    AcaoChamado acao = xoDesistirGuardandoCancelamento();
    acao.quedaNoAtendimento = true;
    return acao;
  }
  return {};
}

AcaoChamado MaquinaChamado::xoAoMudarWs(bool autenticado, int64_t agora) {
  AcaoChamado acao;
  if (autenticado) {
    // Worked out before conexaoCaida is cleared below: a login starts the session again only when
    // a call in service had lost its connection.
    acao.iniciarSessao = estado == EstadoChamado::EmAtendimento && conexaoCaida;
    respostasOrfas = 0;
    conexaoCaida = false;
    instanteQueda = 0;
    acao.cancelar = std::move(cancelamentosPendentes);
    cancelamentosPendentes.clear();
    return acao;
  }
  switch (estado) {
    case EstadoChamado::EmFila:
      return xoDesistirGuardandoCancelamento();
    case EstadoChamado::EmAtendimento:
      // Only the first notice of a drop sets the instant; later ones would otherwise keep
      // restarting the kLimiteQuedaMs count in xoAoTique.
      if (!conexaoCaida) {
        conexaoCaida = true;
        instanteQueda = agora;
      }
      acao.encerrarSessao = true;
      return acao;
    case EstadoChamado::Chamando:
      // A request not yet sent stays in Chamando through the drop.
      if (pedidoEnviado) return xoDesistir(false);
      return acao;
    case EstadoChamado::Livre:
      return acao;
  }
  return acao;
}

AcaoChamado MaquinaChamado::xoAoEmFila(int64_t id, int64_t novaPosicao) {
  // Answers are matched to abandoned requests by order, as the id is new to this side. With one
  // orphan and a second request waiting, an answer with id 7 is cancelled and the count falls to
  // 0; the next, id 8, becomes the call.
  if (respostasOrfas > 0 && (estado == EstadoChamado::Livre || estado == EstadoChamado::Chamando)) {
    --respostasOrfas;
    return xoCancelarSo(id);
  }
  if (estado == EstadoChamado::Chamando) {
    estado = EstadoChamado::EmFila;
    chamadoId = id;
    posicao = novaPosicao;
    return {};
  }
  if (estado == EstadoChamado::EmFila && id == chamadoId) {
    posicao = novaPosicao;
    return {};
  }
  if (estado == EstadoChamado::EmAtendimento && id == chamadoId) return {};
  return xoCancelarSo(id);
}

AcaoChamado MaquinaChamado::xoAoAceito(int64_t id, const std::string& nome) {
  if (respostasOrfas > 0 && (estado == EstadoChamado::Livre || estado == EstadoChamado::Chamando)) {
    --respostasOrfas;
    return xoCancelarSo(id);
  }
  AcaoChamado acao;
  // From Chamando any id is taken, since a call may be accepted without having been queued; from
  // EmFila only the queued one.
  if (estado == EstadoChamado::Chamando || (estado == EstadoChamado::EmFila && id == chamadoId)) {
    estado = EstadoChamado::EmAtendimento;
    chamadoId = id;
    nomeAtendente = nome;
    posicao = 0;
    acao.iniciarSessao = true;
    return acao;
  }
  if (estado == EstadoChamado::EmAtendimento && id == chamadoId) {
    acao.iniciarSessao = true;
    // Same call under another name: both encerrarSessao and iniciarSessao are set, so the session
    // is replaced while the state stays EmAtendimento.
    if (nome != nomeAtendente) {
      nomeAtendente = nome;
      acao.encerrarSessao = true;
      acao.atendenteTrocou = true;
    }
    return acao;
  }
  return xoCancelarSo(id);
}

AcaoChamado MaquinaChamado::xoAoSessaoEncerrada(int64_t id) {
  if (xlIdConhecido(id) && id == chamadoId &&
      (estado == EstadoChamado::EmFila || estado == EstadoChamado::EmAtendimento)) {
    // The server ended the call itself: nothing to cancel.
    AcaoChamado acao = xoDesistir(false);
    acao.cancelar.clear();
    return acao;
  }
  return {};
}

AcaoChamado MaquinaChamado::xoAoErroServidor() {
  if (estado != EstadoChamado::Chamando) return {};
  if (respostasOrfas > 0 && pedidoEnviado) {
    // The error answers a request given up earlier, not this one.
    --respostasOrfas;
    return {};
  }
  xVoltarLivre();
  AcaoChamado acao;
  acao.encerrarSessao = true;
  acao.erroServidor = true;
  return acao;
}

AcaoChamado MaquinaChamado::xoAoDesconectar() {
  if (estado == EstadoChamado::Livre) return {};
  // Counts the orphan, so a late answer to a request dropped here is cancelled instead of opening
  // a call.
  return xoDesistir(true);
}

}  // namespace vantor
