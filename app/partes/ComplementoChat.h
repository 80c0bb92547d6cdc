#pragma once

// The chat plugged into the main window: the chat session (ConversaChat,
// owned here) follows the support call (opened while the call is queued or
// in service, re-opened for another call, ended otherwise), a history that
// comes before the session is kept and handed over when it opens, the
// server's chat items and errors reach the session, what the customer
// writes goes out as "enviarChat", and the text size is stored. The window,
// which the session draws on, and its button are driven through VistaChat.
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/partes/VistaChat.h"
#include "app/sessao/ComplementosJanela.h"
#include "base/RegistrosChat.h"
#include "chat/ConversaChat.h"
#include "chat/TransferenciaAnexo.h"

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;

// The attachments' settings of the chat of `sessao`: the address of the
// server's attachments, the enrolment's token read at each transfer, the
// temporary folder, the 20 MiB limit and the session's clock.
ConfigAnexosChat xoConfigAnexosChat(SessaoComplementos& sessao);

class ComplementoChat : public ComplementosJanela {
 public:
  // `vista`: the chat window's view (the program's is VistaChatJanela),
  // given by the composition root; the part's conversation draws on it.
  ComplementoChat(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                  std::unique_ptr<VistaChat> vista);
  ~ComplementoChat() override;

  // The session follows the call, with the attendant's name the status
  // gives the chat.
  void xAoMudarSessao(const TextosStatus& textos) override;
  // "Chat com a atendente" shows while the call has a chat.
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

  // The window's send function (the conversation's items go through it).
  bool xlEnviarChat(std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId);

 private:
  // "mensagemChat", "historicoChat" and the "erro" codes beginning "chat".
  void xAoMensagemChat(const MensagemServidor& msg);
  void xAoHistoricoChat(const MensagemServidor& msg);
  void xAoErroChat(const MensagemServidor& msg);
  bool xlChamadoComChat(std::int64_t chamadoId) const;
  // The conversation while the chat window is open, else null.
  ConversaChat* xoChat() { return vista->xlAberta() ? &conversa : nullptr; }

  SessaoComplementos& sessao;
  // The attendant's name the chat shows, as of the session's last change.
  std::string atendenteChat;
  std::unique_ptr<VistaChat> vista;
  // Draws on `vista`'s window; its session ends before the window closes.
  ConversaChat conversa;
  std::int64_t chamadoHistoricoAntecipado = 0;
  std::vector<MensagemChat> historicoAntecipado;
};

}  // namespace vantor
