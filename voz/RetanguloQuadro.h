#pragma once

#include <cstdint>

namespace vantor {

// Where a picture of bw x bh is drawn in a panel of cw x ch: scaled by the
// smaller of cw / bw and ch / bh (keeping its shape), each side at least 1,
// centred; the rest stays black.
struct RetanguloQuadro {
  int32_t x = 0, y = 0, largura = 0, altura = 0;
  bool operator==(const RetanguloQuadro&) const = default;
};

RetanguloQuadro xoRetanguloQuadro(int32_t cw, int32_t ch, int32_t bw, int32_t bh);

}  // namespace vantor
