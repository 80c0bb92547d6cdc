#pragma once

#include "tela/ComandoEntrada.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// One figure the attendant drew over the user's screen.
struct TracoDesenho {
  char tipo =
      0;  // 'p' freehand, 's' line with an arrow head at its end, 'r' hollow rectangle, 'x' text
  int32_t id = 0;   // 1 to 65535, given by the attendant
  int32_t cor = 0;  // palette index (clamped when painting)
  // x0, y0, x1, y1, ... in ten-thousandths of the region's width (x) or
  // height (y): 'p' pairs, 's' and 'r' two points, 'x' the text's top-left.
  std::vector<int32_t> pontos;
  std::u16string texto;  // 'x' only
};

constexpr std::size_t kMaximoTracos = 300;
constexpr int32_t kMaximoCoordenadas = 40000;

// The figures of one drawing and the rules that change them, without any
// window. UI thread only (nothing is locked).
class ModeloDesenho {
 public:
  // Applies one drawing command ("d"); true when the figures changed. A
  // refused command changes nothing: a new figure beyond 300, or any command
  // that would take the coordinate values past 40000.
  bool xlAplicar(const ComandoEntrada& comando);
  void xLimpar();

  const std::vector<TracoDesenho>& xoTracos() const { return tracos; }
  int32_t xnTotalCoordenadas() const { return totalCoordenadas; }

 private:
  std::vector<TracoDesenho> tracos;
  int32_t totalCoordenadas = 0;
};

// The palette as 0xRRGGBB; the index is clamped to 0..5 (red, yellow, green,
// blue, white, near-black).
uint32_t xnCorDesenho(int indice);

// Pen width for a region: 3 pixels, min(w, h) / 220 when the smaller side is
// above 879.
int xnLarguraCaneta(int largura, int altura);
// Character height of the text for a region: 18 pixels, h / 40 when h is
// above 759.
int xnAlturaFonte(int altura);
// A coordinate in ten-thousandths of a side to pixels (64-bit, truncated).
int xnPixelDesenho(int32_t valor, int lado);

}  // namespace vantor
