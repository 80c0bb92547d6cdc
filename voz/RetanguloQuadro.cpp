/*
 * Fits a picture into a panel in whole pixels; a picture without area gives the all-zero
 * rectangle.
 */
#include "voz/RetanguloQuadro.h"

#include <algorithm>

namespace vantor {

RetanguloQuadro xoRetanguloQuadro(int32_t cw, int32_t ch, int32_t bw, int32_t bh) {
  RetanguloQuadro r;
  if (bw <= 0 || bh <= 0) return r;
  // 1280 x 720 in 400 x 260: min(0.3125, 0.361) gives 400 x 225 at (0, 17).
  const double escala = std::min(static_cast<double>(cw) / bw, static_cast<double>(ch) / bh);
  r.largura = std::max(1, static_cast<int32_t>(bw * escala));
  r.altura = std::max(1, static_cast<int32_t>(bh * escala));
  r.x = (cw - r.largura) / 2;
  r.y = (ch - r.altura) / 2;
  return r;
}

}  // namespace vantor
