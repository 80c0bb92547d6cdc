/*
 * Fans the window's operations out to the parts held in one vector, so the window deals with a
 * single object. Operations without a result simply run through the parts; those returning a bool
 * merge the answers, true when some part said true. With no parts added, an instance behaves like
 * the do-nothing default of the interface it shares with its parts. The calls run one after
 * another, so a slow part holds up those behind it.
 */
#include "app/ComplementosCompostos.h"

namespace vantor {

// Takes ownership; a null part is dropped here, which lets the loops call through each pointer
// unchecked. It must not be called from inside a forwarded operation: push_back may move the
// vector's storage under the running loop.
void ComplementosCompostos::xAdicionar(std::unique_ptr<ComplementosJanela> parte) {
  if (parte) partes.push_back(std::move(parte));
}

void ComplementosCompostos::xAoMensagemChat(const MensagemServidor& msg) {
  for (auto& p : partes) p->xAoMensagemChat(msg);
}
bool ComplementosCompostos::xlAoErroChat(const std::string& texto) {
  bool algum = false;
  // The call stands to the left of ||, so it runs even when algum is already true. With the
  // answers true, then false, the second step is false || true, still true; with the operands
  // swapped the second part would not hear of the error.
  for (auto& p : partes) algum = p->xlAoErroChat(texto) || algum;
  return algum;
}
void ComplementosCompostos::xSincronizarChat() {
  for (auto& p : partes) p->xSincronizarChat();
}
void ComplementosCompostos::xAbrirChat() {
  for (auto& p : partes) p->xAbrirChat();
}
void ComplementosCompostos::xTrocarAtendenteChat(std::int64_t chamadoId, const std::string& nome) {
  for (auto& p : partes) p->xTrocarAtendenteChat(chamadoId, nome);
}

void ComplementosCompostos::xEncerrarVozSemAviso(const std::string& motivo, std::int64_t agora) {
  for (auto& p : partes) p->xEncerrarVozSemAviso(motivo, agora);
}
void ComplementosCompostos::xAoSinalVoz(const MensagemServidor& msg,
                                        const std::string& nomeAtendente, std::int64_t agora) {
  for (auto& p : partes) p->xAoSinalVoz(msg, nomeAtendente, agora);
}
void ComplementosCompostos::xAoErroSinalVoz(std::int64_t chamadoId, std::int64_t agora) {
  for (auto& p : partes) p->xAoErroSinalVoz(chamadoId, agora);
}
void ComplementosCompostos::xTiqueVoz(std::int64_t agora) {
  for (auto& p : partes) p->xTiqueVoz(agora);
}
void ComplementosCompostos::xAtualizarVoz() {
  for (auto& p : partes) p->xAtualizarVoz();
}
void ComplementosCompostos::xConferirAudio() {
  for (auto& p : partes) p->xConferirAudio();
}

void ComplementosCompostos::xEnviarAvaliacoes() {
  for (auto& p : partes) p->xEnviarAvaliacoes();
}
bool ComplementosCompostos::xlRemoverAvaliacao(std::int64_t chamadoId) {
  bool algum = false;
  // As with the chat error, the call comes first so that the removal also reaches the parts after
  // the one that had the rating.
  for (auto& p : partes) algum = p->xlRemoverAvaliacao(chamadoId) || algum;
  return algum;
}
void ComplementosCompostos::xPedirAvaliacao(std::int64_t chamadoId,
                                            const std::string& nomeAtendente, std::int64_t agora) {
  for (auto& p : partes) p->xPedirAvaliacao(chamadoId, nomeAtendente, agora);
}

void ComplementosCompostos::xIniciarBackup(std::int64_t pedidoId, const std::string& sistema,
                                           const std::string& modalidade) {
  for (auto& p : partes) p->xIniciarBackup(pedidoId, sistema, modalidade);
}
void ComplementosCompostos::xAoConfirmarBackup(const MensagemServidor& msg) {
  for (auto& p : partes) p->xAoConfirmarBackup(msg);
}
void ComplementosCompostos::xEncerrarPedidoBackup(std::int64_t lote) {
  for (auto& p : partes) p->xEncerrarPedidoBackup(lote);
}

void ComplementosCompostos::xAoPedidoGravacao(const MensagemServidor& msg) {
  for (auto& p : partes) p->xAoPedidoGravacao(msg);
}
void ComplementosCompostos::xAoSituacaoGravacao(const MensagemServidor& msg) {
  for (auto& p : partes) p->xAoSituacaoGravacao(msg);
}

void ComplementosCompostos::xAoSistemasCliente(const MensagemServidor& msg) {
  for (auto& p : partes) p->xAoSistemasCliente(msg);
}
void ComplementosCompostos::xAoPedidoVersao(std::int64_t chamadoId, std::int64_t pedidoId,
                                            const std::string& sistema, const std::string& acao) {
  for (auto& p : partes) p->xAoPedidoVersao(chamadoId, pedidoId, sistema, acao);
}
void ComplementosCompostos::xAplicarSistemasCliente() {
  for (auto& p : partes) p->xAplicarSistemasCliente();
}
void ComplementosCompostos::xEnviarParaAtendente() {
  for (auto& p : partes) p->xEnviarParaAtendente();
}

void ComplementosCompostos::xAtualizarSistemas() {
  for (auto& p : partes) p->xAtualizarSistemas();
}

void ComplementosCompostos::xConsultarVersaoApp() {
  for (auto& p : partes) p->xConsultarVersaoApp();
}
bool ComplementosCompostos::xlConsultandoVersao() const {
  for (const auto& p : partes) {
    // A const question with nothing to pass on, so the first true ends the loop and later parts
    // are not asked.
    if (p->xlConsultandoVersao()) return true;
  }
  return false;
}
void ComplementosCompostos::xTalvezPerguntarAtualizacao() {
  for (auto& p : partes) p->xTalvezPerguntarAtualizacao();
}

void ComplementosCompostos::xAoIniciarEncerramento(std::int64_t agora) {
  for (auto& parte : partes) parte->xAoIniciarEncerramento(agora);
}

bool ComplementosCompostos::xlOcupado() {
  bool ocupado = false;
  // No early exit here: xlOcupado is not const, so a part may do work of its own in it, and each
  // one gets the call on every poll.
  for (auto& parte : partes) ocupado = parte->xlOcupado() || ocupado;
  return ocupado;
}

void ComplementosCompostos::xFinalizar(EtapaFinal etapa) {
  // One stage reaches every part before the caller can start the next, which keeps the stages in
  // step across the parts.
  for (auto& parte : partes) parte->xFinalizar(etapa);
}

void ComplementosCompostos::xEsconderChat() {
  for (auto& parte : partes) parte->xEsconderChat();
}

}  // namespace vantor
