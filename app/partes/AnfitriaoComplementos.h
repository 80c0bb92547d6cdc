#pragma once

// What the main window offers the parts plugged into it (chat, voice,
// backups, the maker's systems, self-update, ratings): the status line, its
// refresh, the close for a restart and the rebuild of the systems' tabs. No
// toolkit type: what a part shows goes through its view (Vista*), which the
// composition root builds over the window. What a part reaches of the
// support session is SessaoComplementos. Implemented by the main window; a
// part keeps a reference for its life, which ends before the window's. UI
// thread only.

#include <string>

namespace vantor {

class AnfitriaoComplementos {
 public:
  virtual ~AnfitriaoComplementos() = default;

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
