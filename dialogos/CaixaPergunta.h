#pragma once

// The question box of xlPerguntar as the toolkit's modal dialog hooks see
// it. It is a wxDialog that is never created as a toolkit window: its
// ShowModal runs GTK's message dialog modal to the owner's window alone (the
// toolkit's own ShowModal would block every window of the program) and
// calls the registered wxModalDialogHook objects first, as every modal
// dialog of the toolkit does. A hook that returns anything but wxID_NONE for
// it answers the question without showing it: wxID_YES is `sim`, any other
// id `nao`. Hooks tell it from other dialogs with dynamic_cast and read the
// question through xoPergunta(). UI thread only.

#include <wx/dialog.h>

#include "dialogos/Pergunta.h"

namespace vantor {

class CaixaPergunta : public wxDialog {
 public:
  explicit CaixaPergunta(Pergunta pergunta);
  ~CaixaPergunta() override;
  CaixaPergunta(const CaixaPergunta&) = delete;
  CaixaPergunta& operator=(const CaixaPergunta&) = delete;

  const Pergunta& xoPergunta() const { return pergunta; }

  // wxID_YES when the user chose `sim`; wxID_NO for `nao`, the close box,
  // Escape, the owner's window going away and xEncerrar.
  int ShowModal() override;
  // While ShowModal waits: it returns wxID_NO once this call's event
  // handler is over. Nothing otherwise.
  void xEncerrar();

 private:
  Pergunta pergunta;
  void* caixa = nullptr;  // GTK's dialog while ShowModal waits
};

}  // namespace vantor
