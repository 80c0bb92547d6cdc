#pragma once

// The life of the support session as the parts plugged into it see it (chat,
// voice call, backups, the maker's systems, self-update, ratings): the
// session's state changing, the refresh of what the window shows, the
// session's one-second tick, the connection and the support call changing,
// the window hiding, and the shut-down's steps. Every hook has
// a default that does nothing (or reports "idle"), so a part overrides only
// what it follows. The server's messages do not come through here: a part
// registers for those it handles on the session's router
// (SessaoComplementos::xoRoteador). All run on the UI thread, called by
// the support session (and the main window for its hiding).

#include <cstdint>
#include <string>

#include "app/sessao/TextosStatus.h"

namespace vantor {

// The final steps of the shut-down that belong to the parts, in this order.
enum class EtapaFinal {
  janelas,             // the parts' own windows close for good
  avisosDispositivos,  // the device notifiers go
  motores,             // the parts' engines finish
  trabalhadores,       // the parts' worker threads are joined
};

class ComplementosJanela {
 public:
  virtual ~ComplementosJanela() = default;

  // The session's state changed (the call, the connection, the start of the
  // shut-down), with the status it shows now: a part brings its own state
  // in line with it here, before the window's refresh shows it.
  virtual void xAoMudarSessao(const TextosStatus& /*textos*/) {}
  // Every refresh of what the window shows, with its texts: a part shows
  // its state as it is and changes none of it (a refresh may come at any
  // time, and any number of times).
  virtual void xAtualizar(const TextosStatus& /*textos*/) {}
  // The session's one-second tick, after its own work. `aninhado`: a tick
  // inside the nested event loop of a question some tick opened (it keeps
  // the clocks going but opens no question of its own).
  virtual void xTique(std::int64_t /*agora*/, bool /*aninhado*/) {}

  // The connection with the server authenticated (the first time or again).
  virtual void xAoAutenticar() {}

  // The support call. Accepted by `atendente` (`transferido`: the call in
  // service moved to another attendant).
  virtual void xAoAceitarChamado(std::int64_t /*chamadoId*/, const std::string& /*atendente*/,
                                 bool /*transferido*/) {}
  // The support session ends without a signal to the attendant (the call
  // ended, was replaced, the link fell, the program closes).
  virtual void xAoEncerrarSessao(const std::string& /*motivo*/, std::int64_t /*agora*/) {}
  // The attendant ended the call that was in service.
  virtual void xAoFimAtendimento(std::int64_t /*chamadoId*/, const std::string& /*atendente*/,
                                 std::int64_t /*agora*/) {}
  // The call is in service after the session acted on a change of it.
  virtual void xEmAtendimento() {}

  // The main window hides to the notification area.
  virtual void xAoEsconderJanela() {}

  // Shut-down. It begins: windows of requests end without an answer, the
  // drawing is cleared, the ring tone stops, cancellation flags are set (the
  // session is ended by the session through xAoEncerrarSessao).
  virtual void xAoIniciarEncerramento(std::int64_t /*agora*/) {}
  // A worker of the part still runs: the shut-down waits for it (up to its
  // limit).
  virtual bool xlOcupado() { return false; }
  // One final step (under the shut-down's watchdog).
  virtual void xFinalizar(EtapaFinal /*etapa*/) {}
};

}  // namespace vantor
