#pragma once

#include "tela/ComandoEntrada.h"
#include "tela/ModeloDesenho.h"
#include "tela/MonitoresTela.h"

#include <memory>

namespace vantor {

// The overlay window that shows a drawing over the captured region:
// borderless, always on top, never focused, transparent where nothing is
// drawn and to clicks everywhere. Made by xoCriarSuperficieDesenhoX11.
//
// Threads: UI thread only.
class SuperficieDesenho {
 public:
  virtual ~SuperficieDesenho() = default;
  // Shows the window over the region (virtual-desktop pixels) with the
  // figures painted, raising and moving it as needed; false when the window
  // could not be made (nothing shown; the next call tries again).
  virtual bool xlMostrar(const RegiaoCaptura& regiao, const ModeloDesenho& modelo) = 0;
  // Hides the window (kept for later use).
  virtual void xOcultar() = 0;
};

// The attendant's drawing over the user's screen: the figures of the region
// they belong to and the overlay that shows them. UI thread only.
class JanelaDesenho {
 public:
  explicit JanelaDesenho(std::unique_ptr<SuperficieDesenho> superficie);

  // Applies a drawing command for a region. A region with no area is
  // refused; a different region (any of its five values) starts a new
  // drawing. The overlay is updated unless the command was refused while
  // figures remain. Returns the model's result.
  bool xlAplicar(const ComandoEntrada& comando, const RegiaoCaptura& regiao);
  // Removes every figure and hides the overlay.
  void xLimpar();

  const ModeloDesenho& xoModelo() const { return modelo; }
  const RegiaoCaptura& xoRegiao() const { return regiao; }

 private:
  void xAtualizarJanela();

  std::unique_ptr<SuperficieDesenho> superficie;
  RegiaoCaptura regiao;
  ModeloDesenho modelo;
};

}  // namespace vantor
