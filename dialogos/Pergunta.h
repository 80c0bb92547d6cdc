#pragma once

// Every yes/no question of the program: a box titled "Suporte" with the
// question, an optional explanation under it and two buttons named after
// what each choice does. The box is modal to its parent's window only: that
// window waits for the answer, while the program's other windows (a backup
// request, the chat) stay usable. And the end of the program ends every box
// and modal dialog still open. UI thread only.

#include <string>

class wxWindow;

namespace vantor {

// True exactly when the user chose `sim`; `nao`, the close box and Escape
// give false. `naoPadrao` makes `nao` the default button (Enter answers
// false). `estilo` is the toolkit's icon style (wxICON_QUESTION or
// wxICON_WARNING). An empty `detalhe` shows the question alone.
// `pai` may be null: the box then belongs to the program's main window
// when it is shown, else to no window (and blocks none).
bool xlPerguntar(wxWindow* pai, const std::string& pergunta, const std::string& detalhe,
                 const std::string& sim, const std::string& nao, bool naoPadrao, long estilo);

// Ends every question box still open as if `nao` had been chosen, and every
// modal dialog and native box (message box, file or folder chooser) as
// cancelled. Each returns to its caller once this call's event handler is
// over. For the end of the program: nothing may be left waiting for an
// answer nobody can give.
void xEncerrarDialogosAbertos();
// How many question boxes and modal dialogs are open now.
int xnDialogosAbertos();

// One question as it was asked. Tests answer questions without a box
// through the toolkit's wxModalDialogHook: the box is a CaixaPergunta
// (dialogos/CaixaPergunta.h), which carries this record.
struct Pergunta {
  wxWindow* pai = nullptr;
  std::string pergunta;
  std::string detalhe;
  std::string sim;
  std::string nao;
  bool naoPadrao = false;
  long estilo = 0;
};

}  // namespace vantor
