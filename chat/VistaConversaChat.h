#pragma once

// The chat window as the chat's session (ConversaChat) sees it: it shows
// what the conversation gives it (the state that enables its controls, the
// title, the notice, the history) and reports what the user does to the
// conversation that drives it, and passes the conversation's items on to
// the server through its send function. It decides nothing of the session itself:
// which items belong, the echo wait, the transfers and their generations are
// the conversation's. The toolkit's is chat/janela/JanelaChat; one double in
// the tests (testes/chat/VistaConversaChatDupla.h).
//
// Thread rules: UI thread only, both ways.
//
// State: a new view shows no session (EstadoConversaChat's defaults) and
// reports to no conversation; the conversation names itself when it is
// built, and the view's owner unlinks it (null) before the view goes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/RegistrosChat.h"

namespace vantor {

class ConversaChat;

// Hands one item to the server: (chamadoId, text, anexoId) → it was queued.
using FuncaoEnviarChat = std::function<bool(std::int64_t, const std::string&, std::int64_t)>;

// What enables the window's controls, as the conversation holds it.
struct EstadoConversaChat {
  std::int64_t chamadoId = 0;  // 0: no session
  std::string nomeAtendente;
  bool conectado = false;
  bool aguardandoEco = false;
  bool ocupado = false;  // an attachment transfer is under way
};

class VistaConversaChat {
 public:
  virtual ~VistaConversaChat() = default;

  // The conversation the user's actions go to (null: none; they then do
  // nothing).
  virtual void xDefinirConversa(ConversaChat* conversa) = 0;

  // The state after any change of it: the enabling rule applied again.
  virtual void xMostrarEstado(const EstadoConversaChat& estado) = 0;
  virtual void xDefinirTitulo(const std::string& titulo) = 0;
  // The notice line (red when `erro`); an empty text clears it.
  virtual void xAviso(const std::string& texto, bool erro) = 0;
  // A session ended: the history shown, the input and the attachments'
  // choice emptied, the window hidden.
  virtual void xLimparSessao() = 0;
  // The whole history drawn again, or one new item added at its end.
  virtual void xMostrarHistorico(const std::vector<MensagemChat>& itens) = 0;
  virtual void xAcrescentarNoFim(const MensagemChat& item) = 0;
  // An attendant's item came: shown without taking the focus.
  virtual void xMostrarSemAtivar() = 0;
  virtual bool xlVisivel() const = 0;
  // The text of an item that was not confirmed goes back to an empty input.
  virtual void xDevolverTexto(const std::string& texto) = 0;
  // An image the attendant sent, to download and open (deferred).
  virtual void xAbrirImagemRecebida(std::int64_t anexoId) = 0;
  // A downloaded image to open; false when nothing could open it.
  virtual bool xlAbrirArquivo(const std::filesystem::path& caminho) = 0;
  // An item of the session (typed text, or an uploaded attachment's id) to
  // the server, through the send function the window was built with; true
  // when it was queued.
  virtual bool xlEnviar(std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId) = 0;
};

}  // namespace vantor
