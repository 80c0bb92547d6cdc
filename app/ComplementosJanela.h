#pragma once

// What the main window hands on to the parts of the program that plug into
// it: the chat window, the voice call, backups and recording requests, the
// ratings, the maker's systems, self-update and the diagnosis. Every
// operation has a default that does nothing (or reports "none"), so the
// window runs with any of them absent; each part overrides what it handles.
// All run on the UI thread, called by the main window.

#include <cstdint>
#include <string>

#include "servidor/ClienteWs.h"
#include "servidor/RegistrosServidor.h"

namespace vantor {

// The final steps of the shut-down that belong to the parts, in this order.
enum class EtapaFinal {
  chat,           // the chat window closes for good
  avisosAudio,    // the audio-device notifier goes
  voz,            // the voice engine finishes
  trabalhadores,  // the parts' worker threads are joined
};

class ComplementosJanela {
 public:
  virtual ~ComplementosJanela() = default;

  // Chat ("mensagemChat", "historicoChat"; "erro" codes beginning "chat").
  virtual void xAoMensagemChat(const MensagemServidor&) {}
  // False: there is no chat window (the error changes nothing).
  virtual bool xlAoErroChat(const std::string& /*texto*/) { return false; }
  // The chat follows the call: called by every status refresh.
  virtual void xSincronizarChat() {}
  // "Chat com a atendente" was clicked.
  virtual void xAbrirChat() {}
  // A transfer of the call in service: the chat window's new attendant.
  virtual void xTrocarAtendenteChat(std::int64_t /*chamadoId*/, const std::string& /*nome*/) {}

  // Voice call: ends any call without a signal to the attendant.
  virtual void xEncerrarVozSemAviso(const std::string& /*motivo*/, std::int64_t /*agora*/) {}
  // A "sinalVoz" of the call in service while authenticated.
  virtual void xAoSinalVoz(const MensagemServidor&, const std::string& /*nomeAtendente*/,
                           std::int64_t /*agora*/) {}
  // "erro" "sinalVozInvalido".
  virtual void xAoErroSinalVoz(std::int64_t /*chamadoId*/, std::int64_t /*agora*/) {}
  // The voice machine's tick.
  virtual void xTiqueVoz(std::int64_t /*agora*/) {}
  // The voice panel follows the state: called by every status refresh.
  virtual void xAtualizarVoz() {}
  // The audio devices are looked at again (a call was accepted).
  virtual void xConferirAudio() {}

  // Ratings: the pending ones go out (after each authentication); one is
  // removed when the server registered or refused it (false: none pending);
  // the rating dialog for a call that ended in service.
  virtual void xEnviarAvaliacoes() {}
  virtual bool xlRemoverAvaliacao(std::int64_t /*chamadoId*/) { return false; }
  virtual void xPedirAvaliacao(std::int64_t /*chamadoId*/, const std::string& /*nomeAtendente*/,
                               std::int64_t /*agora*/) {}

  // Backups: a request started on the task worker ("gerarBackup"), the
  // authorisation window ("confirmarBackup") and its end by the server.
  virtual void xIniciarBackup(std::int64_t /*pedidoId*/, const std::string& /*sistema*/,
                              const std::string& /*modalidade*/) {}
  virtual void xAoConfirmarBackup(const MensagemServidor&) {}
  virtual void xEncerrarPedidoBackup(std::int64_t /*lote*/) {}

  // Recording of the call ("pedidoGravacao", "situacaoGravacao").
  virtual void xAoPedidoGravacao(const MensagemServidor&) {}
  virtual void xAoSituacaoGravacao(const MensagemServidor&) {}

  // The maker's systems: "sistemasCliente", "atualizarVersao", the pending
  // rebuild of the "Sistemas" tab, the reports kept for the attendant.
  virtual void xAoSistemasCliente(const MensagemServidor&) {}
  virtual void xAoPedidoVersao(std::int64_t /*chamadoId*/, std::int64_t /*pedidoId*/,
                               const std::string& /*sistema*/, const std::string& /*acao*/) {}
  virtual void xAplicarSistemasCliente() {}
  virtual void xEnviarParaAtendente() {}
  // The "Sistemas" tab follows the state (its buttons are enabled only
  // while no task runs): called by every status refresh.
  virtual void xAtualizarSistemas() {}

  // Self-update: the published-version query (the window keeps its schedule
  // and does not start one while a query runs) and the offer to install a newer version (called
  // on every tick, never from inside another tick).
  virtual void xConsultarVersaoApp() {}
  virtual bool xlConsultandoVersao() const { return false; }
  virtual void xTalvezPerguntarAtualizacao() {}

  // Shut-down. It begins: windows of requests end without an answer, the
  // drawing is cleared, the ring tone stops, cancellation flags are set (the
  // voice call is ended by the window through xEncerrarVozSemAviso).
  virtual void xAoIniciarEncerramento(std::int64_t /*agora*/) {}
  // A worker of the part still runs: the shut-down waits for it (up to its
  // limit).
  virtual bool xlOcupado() { return false; }
  // One final step (under the shut-down's watchdog).
  virtual void xFinalizar(EtapaFinal /*etapa*/) {}
  // The main window hides to the notification area: the chat window too.
  virtual void xEsconderChat() {}
};

}  // namespace vantor
