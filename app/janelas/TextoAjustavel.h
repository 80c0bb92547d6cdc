#pragma once

// A static text that wraps its text to its own width after every change of
// width (from a deferred call, never inside the size event; one wrap for the
// size events that come before that call runs) and lays its ancestors out
// again. Callers assign `texto` and call xQuebrar.

#include <wx/stattext.h>

#include "dialogos/ThreadUi.h"

namespace vantor {

class TextoAjustavel : public wxStaticText {
 public:
  TextoAjustavel(wxWindow* pai, const wxString& texto);
  ~TextoAjustavel() override;

  // Wraps `texto` to the current width (not wrapped at 20 pixels or less).
  void xQuebrar();

  wxString texto;
  int larguraQuebra = -1;  // the width of the last wrap
  int quebras = 0;         // how many wraps were made (for tests)

 private:
  void xAoTamanho(wxSizeEvent& evento);

  bool quebraPendente = false;  // a deferred wrap is queued
  PostagemUi postagem{this};
};

}  // namespace vantor
