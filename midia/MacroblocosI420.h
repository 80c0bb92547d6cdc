#pragma once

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

}  // namespace vantor
