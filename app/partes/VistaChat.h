#pragma once

// The chat window as the chat part (ComplementoChat) drives it: the window
// itself, which the part's conversation (ConversaChat) draws on and hears
// the user through (VistaConversaChat), the text size, showing, hiding and
// the close for good; and the main window's "Chat com a atendente" button
// that shows it. The part decides which call the session is of and what
// reaches it; the view shows. Implemented over chat/janela/JanelaChat by
// VistaChatJanela; one double in testes/app.
//
// Thread rules: UI thread only; the open and send functions given to it are
// called on the UI thread.
//
// State: built hidden, with no session. Closed for good by xFechar (or by the
// toolkit at the program's end): xlAberta is false from then on, and every
// other call does nothing, but the button's: the button lives with the main
// window.

#include <functional>

#include "chat/VistaConversaChat.h"

namespace vantor {

class VistaChat {
 public:
  virtual ~VistaChat() = default;

  virtual bool xlAberta() const = 0;
  // The chat window as the conversation's view, asked for once, while the
  // view is open (the part builds its conversation on it); it reports the
  // user's actions to the conversation that names itself to it, until
  // xFechar.
  virtual VistaConversaChat& xoVistaConversa() = 0;
  // The history's text size in percent (brought into the valid range), and
  // what a change the user makes calls with the new size.
  virtual void xDefinirFonte(int percentual, std::function<void(int)> gravar) = 0;

  // Shown, restored and raised, with the input focused.
  virtual void xMostrar() = 0;
  virtual void xEsconder() = 0;
  // Closed for good (the user's close only hides it); the user's actions no
  // longer reach the conversation.
  virtual void xFechar() = 0;

  // The main window's "Chat com a atendente" button (none when the window
  // gives no row of buttons): what its click calls, given by the part that
  // takes the view, and whether it shows (hidden at first).
  virtual void xDefinirAbrir(std::function<void()> abrir) = 0;
  virtual void xMostrarBotao(bool visivel) = 0;

  // What the window's send function calls with the conversation's items
  // (the part's xlEnviarChat), given by the part that takes the view;
  // before it is given, and once the view is closed, nothing is sent.
  virtual void xDefinirEnviar(FuncaoEnviarChat enviar) = 0;
};

}  // namespace vantor
