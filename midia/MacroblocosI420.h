#pragma once

#include "midia/ConversaoPixels.h"

#include <cstdint>
#include <vector>

namespace vantor {

// One I420 picture's planes, rows `passo` bytes apart.
struct PlanosI420 {
  uint8_t* y = nullptr;
  int passoY = 0;
  uint8_t* u = nullptr;
  int passoU = 0;
  uint8_t* v = nullptr;
  int passoV = 0;
};

// Copies into `destino` the 16 × 16 macroblocks of `origem` (8 × 8 of each
// chroma plane; the last row and column may be smaller) that differ from it,
// and marks them in `mudados`: one byte a macroblock, 1 changed and 0 not,
// rows of (largura + 15) / 16, resized to (altura + 15) / 16 rows. Returns
// how many changed. largura and altura are even; nothing for sizes under 2.
int xnCopiarMacroblocosMudados(const PlanosI420& origem, const PlanosI420& destino, int largura,
                               int altura, std::vector<uint8_t>& mudados);

// Converts into `destino` (I420 largura × altura, both even) only the
// rectangles `retangulos` of a BGRA picture (rows `passo` bytes apart) that
// `destino` shows divided by `divisor` (1, or 2: each I420 pixel from the
// mean of a 2 × 2 block, as xReduzirEConverterBgraParaI420), and marks in
// `mudados` (as xnCopiarMacroblocosMudados: resized, 1 for each macroblock
// written) the macroblocks they touch. Rectangles are in the BGRA picture's
// pixels; each is widened to the 2 × 2 chroma grid of `destino` and clipped
// to it, so the rest of `destino` is left as it was. Returns how many I420
// pixels were written (overlapping rectangles count twice).
long xnConverterRetangulos(const uint8_t* bgra, int passo, int divisor,
                           const std::vector<RetanguloPixels>& retangulos,
                           const PlanosI420& destino, int largura, int altura,
                           std::vector<uint8_t>& mudados);

}  // namespace vantor
