#pragma once

#include "tela/GradeMudancas.h"
#include "tela/x11/ConexaoX11.h"

namespace vantor {

// What tells a capture on X11 that its region changed: the DAMAGE extension
// for what was drawn, XFixes for a new pointer shape and XInput 2's raw
// motion for a pointer that moved (then read where it is: only a pointer
// over the region, or one leaving it, counts). Where the damage lies is
// gathered on a grid of the region, for the capture to read only that.
//
// Threads: the capture's; it uses the capture's own connection and nothing
// else reads that connection's events.
class MudancasX11 {
 public:
  // Starts watching the rectangle (x, y, largura, altura) of the root window,
  // its damage gathered in tiles of `lado` pixels. False when the server has
  // no DAMAGE extension: nothing is watched and the capture reads at fixed
  // ticks. Pointer moves and shapes are watched only when `ponteiro` (the
  // capture draws the pointer) and the server has the extensions for them.
  bool xlIniciar(ConexaoX11& conexao, int x, int y, int largura, int altura, bool ponteiro,
                 int lado);
  // Forgets the connection (before it closes).
  void xEncerrar();
  bool xlAtivo() const { return conexao != nullptr; }

  // Right before the picture is read: every change reported so far is in
  // it; what is drawn from here on is reported again. `danificado` gets the
  // damage since the last call, in the region's pixels (all of it when
  // where it lies cannot be told).
  void xAntesDeLer(GradeMudancas& danificado);
  // The pointer drawn on the picture just read (root coordinates of its hot
  // spot, and XFixes' serial of its shape).
  void xPonteiroDesenhado(int x, int y, unsigned long serial);

  // Waits up to `limiteMs` for a change since the last xAntesDeLer; true
  // once one came. False at once when not watching.
  bool xlAguardar(int limiteMs);

 private:
  // Handles every event already received; true when one was a change.
  bool xlTratarEventos();
  // Takes the damage so far into `danos`; whether any lay over the region.
  bool xlDanoNaRegiao();
  // Whether the pointer moved (or took a new shape) over the region or away
  // from it.
  bool xlPonteiroMudou(bool novaForma);

  ConexaoX11* conexao = nullptr;
  int x = 0, y = 0, largura = 0, altura = 0;
  unsigned long dano = 0;    // the DAMAGE object on the root window
  unsigned long partes = 0;  // XFixes region that receives the damage taken
  int eventoDano = 0;
  int eventoXfixes = -1;  // -1: pointer shapes not watched
  int opcodeXi = -1;      // -1: pointer moves not watched
  bool mudou = false;
  GradeMudancas danos;  // since the last xAntesDeLer
  int ponteiroX = -1, ponteiroY = -1;
  unsigned long serialCursor = 0;
};

}  // namespace vantor
