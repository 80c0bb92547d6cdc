#pragma once

#include "midia/ConversaoPixels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor {

// The changed parts of a picture, gathered on a grid of square tiles and told
// as a few rectangles: a capture marks what its source says changed (damaged
// rectangles, the pointer's old and new places) and reads and hands on only
// those, or the whole picture when they are too many or too large.
class GradeMudancas {
 public:
  // A picture of largura × altura pixels in tiles of `lado` pixels (the last
  // row and column may be smaller); nothing marked.
  void xDefinir(int largura, int altura, int lado);
  // Marks the tiles a rectangle touches (the part inside the picture).
  void xMarcar(const RetanguloPixels& r);
  // Everything changed, or what changed is unknown.
  void xMarcarTudo() { tudo = true; }
  void xLimpar();
  bool xlTudo() const { return tudo; }

  // The marked tiles as rectangles inside the picture that do not overlap
  // (tiles side by side in a row and the same runs in rows below each other
  // join): true, with `saida` (empty when nothing is marked). False (the
  // whole picture) when everything is marked, when the marked tiles cover
  // more than `fracaoMaxima` of the picture, or when more than `maximo`
  // rectangles are needed even with each row's runs joined into one span.
  bool xlRetangulos(std::size_t maximo, double fracaoMaxima,
                    std::vector<RetanguloPixels>& saida) const;

 private:
  // The marked tiles in rectangles of tiles (each row's runs as one span
  // with `juntarLinha`).
  std::vector<RetanguloPixels> xoBlocos(bool juntarLinha) const;

  int largura = 0;
  int altura = 0;
  int lado = 16;
  int colunas = 0;
  int linhas = 0;
  bool tudo = false;
  std::vector<uint8_t> marcados;  // one byte a tile, rows of `colunas`
};

}  // namespace vantor
