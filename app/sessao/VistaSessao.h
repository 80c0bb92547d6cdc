#pragma once

// What shows the support session (the main window): the one interface the
// session tells of its changes through. UI thread only; the view outlives
// its registration (it unregisters itself before it goes).

#include "tela/ComandoEntrada.h"
#include "tela/MonitoresTela.h"

namespace vantor {

// What changed, as the window shows it: the status line always.
struct MudancaSessao {
  bool atendentes = false;     // the attendant list (or whether a call may start)
  bool atencao = false;        // the user's attention is asked for
  bool limparDesenho = false;  // the attendant's drawing goes (not told to the attendant)
};

class VistaSessao {
 public:
  virtual ~VistaSessao() = default;

  // The session's state changed: the view reads what it shows again.
  virtual void xAoMudar(const MudancaSessao& mudanca) = 0;
  // One drawing command of the attendant while the screen is shared.
  virtual void xAoDesenho(const ComandoEntrada& comando, const RegiaoCaptura& regiao) = 0;
  // A tick while the shut-down runs: the view checks whether the end may
  // come (SessaoSuporte::xlConferirEncerramento) and ends when it may.
  virtual void xAoTiqueEncerramento() = 0;
};

}  // namespace vantor
