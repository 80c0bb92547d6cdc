#pragma once

// What the main window offers the parts' views (the Vista*Janela of this
// room and the "Sistemas" page they share, PaginaSistemas): the frame that
// parents their boxes, which a view may show, raise or restore and ask for
// the user's attention, and where their controls go. The parts themselves
// never see it: their logic reaches the window through AnfitriaoComplementos.
// Implemented by the main window; the composition root hands it to the views
// it builds, which keep a reference for their life, which ends before the
// window's. UI thread only.

class wxFrame;
class wxNotebook;
class wxSizer;
class wxWindow;

namespace vantor {

// Where the views put their controls in the main window.
struct AreasJanela {
  // The "Suporte" page, laid out again after a change of its controls.
  wxWindow* pagina = nullptr;
  // The "Situação" box: the parent of a view's controls there and the sizer
  // they are added to, under the status and the window's buttons.
  wxWindow* situacao = nullptr;
  wxSizer* sizerSituacao = nullptr;
  // The row of buttons under the status (parent `situacao`): a view inserts
  // its own before the last one, the window's "Desconectar".
  wxSizer* botoes = nullptr;
  // The main notebook, for a view's own tab.
  wxNotebook* abas = nullptr;
};

class AnfitriaoVistas {
 public:
  virtual ~AnfitriaoVistas() = default;

  // The main window: the parent of the views' boxes (null: no window; a
  // view then opens its boxes with no parent and asks nothing of a frame).
  virtual wxFrame* xoJanela() = 0;
  // Its areas (a null member: no such area; the view adds nothing there).
  virtual AreasJanela xoAreas() = 0;
};

}  // namespace vantor
