#pragma once

// The chat window as the chat part (ComplementoChat) drives it: one session
// per support call, the server's items and errors, the attendant's name,
// the text size, and showing, hiding and the close for good; and the main
// window's "Chat com a atendente" button that shows it. The part decides
// which call the session is of and what reaches it; the view shows.
// Implemented over chat/janela/JanelaChat by VistaChatJanela; one double in
// testes/app.
//
// Thread rules: UI thread only; the send and open functions given to it are
// called on the UI thread.
//
// State: built hidden, with no session. Closed for good by xFechar (or by the
// toolkit at the program's end): xlAberta is false from then on, xnChamadoId
// 0, and every other call does nothing, but the button's: the button lives
// with the main window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/RegistrosChat.h"

namespace vantor {

class VistaChat {
 public:
  // (chamadoId, text, anexoId) → the item was queued for the server.
  using FuncaoEnviar = std::function<bool(std::int64_t, const std::string&, std::int64_t)>;

  virtual ~VistaChat() = default;

  virtual bool xlAberta() const = 0;
  // The function that sends what the customer writes, given by the part
  // that takes the view (before any session).
  virtual void xDefinirEnviar(FuncaoEnviar enviar) = 0;
  // The history's text size in percent (brought into the valid range), and
  // what a change the user makes calls with the new size.
  virtual void xDefinirFonte(int percentual, std::function<void(int)> gravar) = 0;

  // The call the session is of (0: none).
  virtual std::int64_t xnChamadoId() const = 0;
  // A new session for that call with that attendant: the previous one ends
  // first, and the history starts empty.
  virtual void xIniciarSessao(std::int64_t chamadoId, const std::string& atendente) = 0;
  // The session ends: its history, attachments and transfers go, and the
  // window hides.
  virtual void xEncerrarSessao() = 0;
  // Whether the link with the server is authenticated (sending waits for it).
  virtual void xDefinirConexao(bool autenticada) = 0;
  // The session's whole history as the server gives it (nothing without a
  // session).
  virtual void xAoHistorico(const std::vector<MensagemChat>& itens) = 0;
  // One item of the server for the session's call (its echo of what was
  // sent among them); an item of another call is left out.
  virtual void xAoMensagem(const MensagemChat& item) = 0;
  // The call moved to another attendant.
  virtual void xTrocarAtendente(const std::string& nome) = 0;
  // The server refused what was sent: the text shows as an error.
  virtual void xAoErroServidor(const std::string& texto) = 0;

  // Shown, restored and raised, with the input focused.
  virtual void xMostrar() = 0;
  virtual void xEsconder() = 0;
  // Closed for good (the user's close only hides it).
  virtual void xFechar() = 0;

  // The main window's "Chat com a atendente" button (none when the window
  // gives no row of buttons): what its click calls, given by the part that
  // takes the view, and whether it shows (hidden at first).
  virtual void xDefinirAbrir(std::function<void()> abrir) = 0;
  virtual void xMostrarBotao(bool visivel) = 0;
};

}  // namespace vantor
