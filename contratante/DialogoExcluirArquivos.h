#pragma once

// The modal dialog in which the customer marks old backups to delete, followed
// by the confirmation question. UI thread only.

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "contratante/BackupsAntigos.h"
#include "contratante/ModeloExcluir.h"

class wxButton;
class wxCheckListBox;
class wxStaticText;

namespace vantor {

// True with `escolhidos` replaced by the marked, unprotected paths once the
// customer confirmed; false (nothing changed) when the dialog was closed.
// `lista` must stay unchanged while the call runs.
bool xlEscolherParaExcluir(wxWindow* pai, const ListaParaExcluir& lista,
                           std::vector<std::string>& escolhidos);

// The dialog itself: a check list mirroring a ModeloExcluir, the running
// summary and the "Excluir marcados" button.
class DialogoExcluir : public wxDialog {
 public:
  DialogoExcluir(wxWindow* pai, const ListaParaExcluir& lista);
  ~DialogoExcluir() override;

  // The customer toggled the line: the model decides, the list mirrors it.
  void xAoMarcar(unsigned indice);

  ModeloExcluir modelo;
  wxCheckListBox* listaMarcavel = nullptr;
  wxStaticText* textoMarcados = nullptr;
  wxButton* botaoExcluir = nullptr;
};

}  // namespace vantor
