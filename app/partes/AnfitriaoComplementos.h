#pragma once

// What the main window offers the parts plugged into it (chat, voice,
// backups, the maker's systems, self-update, ratings): the frame, where their
// controls go, the status line and the close for a restart. What a part
// reaches of the support session is SessaoComplementos. Implemented by the
// main window; a part keeps a reference for its life, which ends before the
// window's. UI thread only.

#include <string>

class wxFrame;
class wxNotebook;
class wxSizer;
class wxWindow;

namespace vantor {

// Where the parts put their controls in the main window.
struct AreasJanela {
  // The "Suporte" page, laid out again after a change of its controls.
  wxWindow* pagina = nullptr;
  // The "Situação" box: the parent of a part's controls there and the sizer
  // they are added to, under the status and the window's buttons.
  wxWindow* situacao = nullptr;
  wxSizer* sizerSituacao = nullptr;
  // The row of buttons under the status (parent `situacao`): a part inserts
  // its own before the last one, the window's "Desconectar".
  wxSizer* botoes = nullptr;
  // The main notebook, for a part's own tab.
  wxNotebook* abas = nullptr;
};

class AnfitriaoComplementos {
 public:
  virtual ~AnfitriaoComplementos() = default;

  // The main window: the parent of the parts' boxes; a part may show, raise
  // or restore it and ask for the user's attention (null: no window, as in
  // the tests of a part's logic).
  virtual wxFrame* xoJanela() = 0;
  virtual AreasJanela xoAreas() = 0;

  // The status line: a notice while no call runs, and the refresh of the
  // window's state (which reaches every part's refresh).
  virtual void xDefinirAvisoStatus(const std::string& aviso) = 0;
  virtual void xAtualizarStatus() = 0;

  // The window closes for good as a restart (a new version was installed):
  // no question, nothing hides.
  virtual void xFecharParaReiniciar() = 0;

  // The "Sistemas" page's systems' tabs (re)built: the window's rebuild,
  // whose pages the maker's systems part fills (nothing without that part).
  virtual void xMontarAbasDosSistemas() = 0;
};

}  // namespace vantor
