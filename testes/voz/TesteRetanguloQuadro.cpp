/*
 * Checks how a picture is scaled whole and centred in a panel, including sizes of zero.
 */
#include "voz/RetanguloQuadro.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(RetanguloQuadro, AjustaAoPainelMantendoAProporcaoECentralizando) {
  // In the first case the width limits: 640 x 360 shrinks by 0.625 to 400 x 225, and the 175 spare
  // rows halve to 87, rounded down.
  struct Caso {
    int32_t cw, ch, bw, bh;
    RetanguloQuadro esperado;
  } casos[] = {
      {400, 400, 640, 360, {0, 87, 400, 225}},
      {640, 360, 640, 360, {0, 0, 640, 360}},
      {1280, 360, 640, 360, {320, 0, 640, 360}},  // enlarged to touch one pair of borders
      {400, 1, 640, 360, {199, 0, 1, 1}},         // never below 1 x 1
      {0, 0, 640, 360, {0, 0, 1, 1}},
      {400, 400, 0, 360, {0, 0, 0, 0}},  // no picture
  };
  for (const Caso& c : casos) {
    const RetanguloQuadro r = xoRetanguloQuadro(c.cw, c.ch, c.bw, c.bh);
    EXPECT_EQ(r, c.esperado) << c.cw << "x" << c.ch << " " << c.bw << "x" << c.bh << " -> " << r.x
                             << "," << r.y << " " << r.largura << "x" << r.altura;
  }
}

}  // namespace
}  // namespace vantor
