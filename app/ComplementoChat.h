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

class wxButton;

namespace vantor {

class JanelaChat;
class AnfitriaoComplementos;
class SessaoComplementos;

class ComplementoChat : public ComplementosJanela {
 public:
  ComplementoChat(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao);
  ~ComplementoChat() override;

  // The session follows the call, and "Chat com a atendente" shows while
  // the window says so.
  void xAtualizar(const TextosStatus& textos) override;
  // A transfer of the call in service: the chat window's new attendant.
  void xAoAceitarChamado(std::int64_t chamadoId, const std::string& atendente,
                         bool transferido) override;
  // The chat window hides with the main window and closes for good in the
  // chat's final step (its transfers end with it).
  void xAoEsconderJanela() override;
  void xFinalizar(EtapaFinal etapa) override;

  // The session follows the call.
  void xSincronizarChat();
  // "Chat com a atendente" was clicked.
  void xAbrirChat();
  wxButton* xoBotaoChat() const { return botaoChat; }

  // The chat window's send function.
  bool xlEnviarChat(std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId);

  // Null once the window is gone.
  JanelaChat* xoJanelaChat() const { return janelaChat.get(); }

 private:
  // "mensagemChat", "historicoChat" and the "erro" codes beginning "chat".
  void xAoMensagemChat(const MensagemServidor& msg);
  void xAoErroChat(const MensagemServidor& msg);
  bool xlChamadoComChat(std::int64_t chamadoId) const;

  SessaoComplementos& sessao;
  // The attendant's name the chat shows, as of the last refresh.
  std::string atendenteChat;
  wxButton* botaoChat = nullptr;
  wxWeakRef<JanelaChat> janelaChat;
  std::int64_t chamadoHistoricoAntecipado = 0;
  std::vector<MensagemChat> historicoAntecipado;
};

}  // namespace vantor
