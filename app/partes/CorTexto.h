#pragma once

// The colour a part gives a text it shows (a task's outcome in the
// "Andamento" box, the line of the checks kept for the attendant), with no
// toolkit: red, green and blue, or the window's normal text colour. The
// views turn it into the toolkit's (xoCorWx, app/janelas/Cor.h).

namespace vantor {

struct CorTexto {
  // The window's normal text colour.
  constexpr CorTexto() = default;
  constexpr CorTexto(int vermelho, int verde, int azul)
      : r(vermelho), g(verde), b(azul), normal(false) {}

  friend constexpr bool operator==(const CorTexto&, const CorTexto&) = default;

  int r = 0;
  int g = 0;
  int b = 0;
  bool normal = true;
};

// Colours of a task's outcome.
inline constexpr CorTexto kCorSucesso(0, 110, 0);
inline constexpr CorTexto kCorAlerta(170, 100, 0);
inline constexpr CorTexto kCorFalha(180, 0, 0);
// The grey of the texts that only inform (a backup button's description,
// "Conferindo...").
inline constexpr CorTexto kCorDiscreta(90, 90, 90);

}  // namespace vantor
