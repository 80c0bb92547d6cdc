/*
 * Marks changed pixel rectangles on a grid of tiles and checks which rectangles the grid reports
 * back. A grid is given its size first, then marked, then asked for its rectangles with a limit on
 * their number and on the share of the picture. The answer is either a list or a request for the
 * whole picture.
 */
#include "tela/GradeMudancas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vantor {
namespace {

// 100 × 50 in tiles of 16 (7 columns, the last 4 wide; 4 rows, the last 2
// tall): each case marks some rectangles and expects the rectangles told,
// or the whole picture (nothing listed).
TEST(GradeMudancas, JuntaEmPoucosRetangulosOuPedeTudo) {
  // maximo and fracao are the limits passed in; parcial is the expected return value, false
  // meaning the whole picture.
  struct Caso {
    const char* nome;
    std::vector<RetanguloPixels> marcados;
    std::size_t maximo;
    double fracao;
    bool parcial;
    std::vector<RetanguloPixels> esperados;
  };
  // Marks grow to whole tiles: pixel 17,33 lies in column 1, row 2, hence 16,32. Three tiles in
  // one row exceed a maximum of 2 and become one span 0..96; in three different rows they stay
  // three spans, so the whole picture is asked for.
  const Caso casos[] = {
      {"nada", {}, 8, 0.5, true, {}},
      {"um pixel", {{17, 33, 1, 1}}, 8, 0.5, true, {{16, 32, 16, 16}}},
      {"sobre a borda de quatro tiles", {{15, 15, 2, 2}}, 8, 0.5, true, {{0, 0, 32, 32}}},
      {"o canto, cortado à imagem", {{97, 49, 20, 20}}, 8, 0.5, true, {{96, 48, 4, 2}}},
      {"fora da imagem", {{-30, -30, 10, 10}, {200, 0, 5, 5}}, 8, 0.5, true, {}},
      {"área nula", {{10, 10, 0, 5}}, 8, 0.5, true, {}},
      {"coluna: as linhas iguais juntam-se", {{0, 0, 10, 40}}, 8, 0.5, true, {{0, 0, 16, 48}}},
      {"dois afastados", {{0, 0, 4, 4}, {80, 40, 4, 4}}, 8, 0.5, true,
       {{0, 0, 16, 16}, {80, 32, 16, 16}}},
      {"sobrepostos contam uma vez", {{0, 0, 20, 4}, {10, 0, 20, 4}}, 8, 0.5, true,
       {{0, 0, 32, 16}}},
      {"demais: cada linha vira um trecho", {{0, 0, 4, 4}, {40, 0, 4, 4}, {80, 0, 4, 4}}, 2, 0.5,
       true, {{0, 0, 96, 16}}},
      {"demais mesmo juntando", {{0, 0, 4, 4}, {40, 20, 4, 4}, {80, 40, 4, 4}}, 2, 0.5, false, {}},
      {"grande demais", {{0, 0, 100, 40}}, 8, 0.5, false, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    GradeMudancas g;
    g.xDefinir(100, 50, 16);
    for (const RetanguloPixels& r : c.marcados) g.xMarcar(r);
    // A leftover entry shows that the call empties the list, even when it returns false.
    std::vector<RetanguloPixels> saida = {{1, 2, 3, 4}};
    ASSERT_EQ(g.xlRetangulos(c.maximo, c.fracao, saida), c.parcial);
    ASSERT_EQ(saida.size(), c.esperados.size());
    for (const RetanguloPixels& e : c.esperados) {
      EXPECT_NE(std::find(saida.begin(), saida.end(), e), saida.end())
          << e.x << "," << e.y << " " << e.largura << "x" << e.altura;
    }
  }
}

// Everything marked (or unknown) is the whole picture until cleared.
TEST(GradeMudancas, TudoAteLimpar) {
  GradeMudancas g;
  g.xDefinir(64, 64, 16);
  g.xMarcar({0, 0, 1, 1});
  g.xMarcarTudo();
  std::vector<RetanguloPixels> saida;
  EXPECT_FALSE(g.xlRetangulos(8, 1.0, saida));
  // The list is empty here and after xLimpar alike; only the return value tells "everything" from
  // "nothing".
  EXPECT_TRUE(saida.empty());
  g.xLimpar();
  EXPECT_TRUE(g.xlRetangulos(8, 1.0, saida));
  EXPECT_TRUE(saida.empty());
}

}  // namespace
}  // namespace vantor
