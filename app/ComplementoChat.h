#pragma once

// The chat window plugged into the main window: the chat session follows the
// support call (opened while the call is queued or in service, re-opened for
// another call, ended otherwise), a history that comes before the session is
// kept and handed over when it opens, the server's chat items and errors reach
// the window, what the customer writes goes out as "enviarChat", and the text
// size is stored. UI thread only.

#include <wx/frame.h>
#include <wx/weakref.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ComplementosJanela.h"
#include "base/RegistrosChat.h"

namespace vantor {

class JanelaChat;
class AnfitriaoComplementos;

class ComplementoChat : public ComplementosJanela {
 public:
  explicit ComplementoChat(AnfitriaoComplementos& anfitriao);
  ~ComplementoChat() override;

  void xAoMensagemChat(const MensagemServidor& msg) override;
  bool xlAoErroChat(const std::string& texto) override;
  void xSincronizarChat() override;
  void xAbrirChat() override;
  void xTrocarAtendenteChat(std::int64_t chamadoId, const std::string& nome) override;
  // Shut-down: the window hides with the main window and closes for good in
  // the chat's final step (its transfers end with it).
  void xEsconderChat() override;
  void xFinalizar(EtapaFinal etapa) override;

  // The chat window's send function.
  bool xlEnviarChat(std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId);

  // Null once the window is gone.
  JanelaChat* xoJanelaChat() const { return janelaChat.get(); }

 private:
  bool xlChamadoComChat(std::int64_t chamadoId) const;

  AnfitriaoComplementos& principal;
  wxWeakRef<JanelaChat> janelaChat;
  std::int64_t chamadoHistoricoAntecipado = 0;
  std::vector<MensagemChat> historicoAntecipado;
};

}  // namespace vantor
