/*
 * Checks how a raw monitor list becomes a capture area. The list is filtered, sorted and capped,
 * one entry is marked principal, an index picks a region with its divisor, and the region gives
 * the final picture size. Most tests feed plain lists to one function and compare with a table of
 * expected values. The last one goes through a fake screen, so that choosing the principal monitor
 * and sizing its picture are exercised together.
 */
#include "TelaLocalFalsa.h"
#include "tela/MonitoresTela.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

MonitorTela M(int x, int y, int l, int a, bool principal = false) {
  return {x, y, l, a, principal};
}

TEST(MonitoresTela, OrdenaPorXDepoisYFiltraVaziosELimitaA16) {
  // Equal positions keep the enumeration order (stable sort): told apart by height.
  const auto r = xoOrdenarMonitores({M(0, 0, 1920, 1080, true), M(-1920, 0, 1920, 1080),
                                     M(0, 0, 0, 1080), M(1920, 1080, 800, 600),
                                     M(1920, 0, 800, 600), M(1920, 0, 800, 601), M(5, 5, 100, -1)});
  // Seven go in; the one of width 0 and the one of height -1 are dropped.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].x, -1920);
  EXPECT_EQ(r[1].x, 0);
  EXPECT_TRUE(r[1].principal);
  EXPECT_EQ(r[2].altura, 600);
  EXPECT_EQ(r[2].y, 0);
  EXPECT_EQ(r[3].altura, 601);
  EXPECT_EQ(r[4].y, 1080);

  std::vector<MonitorTela> muitos;
  // Added from x 1700 down to 100, so cutting to 16 before sorting would lose x 100 instead of
  // 1700.
  for (int i = 17; i > 0; --i) muitos.push_back(M(i * 100, 0, 100, 100));
  const auto cortados = xoOrdenarMonitores(muitos);
  ASSERT_EQ(cortados.size(), 16u);
  EXPECT_EQ(cortados.front().x, 100);
  EXPECT_EQ(cortados.back().x, 1600);  // the 17th after sorting is the one dropped
}

TEST(MonitoresTela, IndicePrincipal) {
  // An empty list also gives 0, so the result is no proof that an element exists there.
  EXPECT_EQ(xnIndicePrincipal({}), 0);
  EXPECT_EQ(xnIndicePrincipal({M(0, 0, 1, 1), M(1, 0, 1, 1)}), 0);
  EXPECT_EQ(xnIndicePrincipal({M(0, 0, 1, 1), M(1, 0, 1, 1, true), M(2, 0, 1, 1, true)}), 1);
}

TEST(MonitoresTela, SemPrincipalMarcadoEscolheOEm00SenaoOPrimeiro) {
  struct Caso {
    const char* nome;
    std::vector<MonitorTela> monitores;
    int principal;  // index expected marked; -1: none
  };
  // Both coordinates must be 0 to win the mark: a monitor at 0,100 does not count, and the first
  // entry gets it.
  const Caso casos[] = {
      {"lista vazia", {}, -1},
      {"o que está em 0,0", {M(-1920, 0, 1920, 1080), M(0, 0, 1920, 1080), M(1920, 0, 800, 600)}, 1},
      {"nenhum em 0,0: o primeiro", {M(-1920, 0, 1920, 1080), M(0, 100, 1920, 1080)}, 0},
      {"dois em 0,0: o primeiro deles", {M(-5, 0, 9, 9), M(0, 0, 1920, 1080), M(0, 0, 800, 600)}, 1},
      {"um já marcado fica", {M(0, 0, 1920, 1080), M(1920, 0, 800, 600, true)}, 1},
  };
  for (const Caso& k : casos) {
    const auto r = xoComPrincipal(k.monitores);
    ASSERT_EQ(r.size(), k.monitores.size()) << k.nome;
    for (std::size_t i = 0; i < r.size(); ++i) {
      // Comparing each flag with the one expected index also proves that no second monitor is
      // marked.
      EXPECT_EQ(r[i].principal, static_cast<int>(i) == k.principal) << k.nome << " [" << i << "]";
      EXPECT_EQ(r[i].x, k.monitores[i].x) << k.nome;
    }
  }
}

TEST(MonitoresTela, RegiaoPorIndice) {
  struct Caso {
    const char* nome;
    std::vector<MonitorTela> monitores;
    int indice;
    RegiaoCaptura esperada;
  };
  const MonitorTela a = M(0, 0, 1920, 1080), b = M(1920, 0, 1366, 768, true),
                    c = M(-800, 200, 800, 600);
  // The box around a, b and c runs from x -800 to 1920 + 1366 = 3286, hence 4086 wide. A joined
  // area of 3840x1080 keeps divisor 1, while 4086 wide or 2161 high gets 2. A single monitor keeps
  // 1 at any size tried here.
  const Caso casos[] = {
      {"lista vazia", {}, -1, {0, 0, 0, 0, 1}},
      {"um monitor com -1 é esse monitor", {a}, -1, {0, 0, 1920, 1080, 1}},
      {"índice válido", {a, b, c}, 2, {-800, 200, 800, 600, 1}},
      {"índice além da lista cai no principal", {a, b, c}, 5, {1920, 0, 1366, 768, 1}},
      {"índice negativo que não é -1 cai no principal", {a, b}, -2, {1920, 0, 1366, 768, 1}},
      {"sem principal cai no primeiro", {a, c}, 7, {0, 0, 1920, 1080, 1}},
      {"todos: retângulo que os envolve", {a, b, c}, -1, {-800, 0, 4086, 1080, 2}},
      {"dois 1920x1080: sem redução", {a, M(1920, 0, 1920, 1080)}, -1, {0, 0, 3840, 1080, 1}},
      {"dois 3840x2160: reduzidos",
       {M(0, 0, 3840, 2160), M(3840, 0, 3840, 2160)},
       -1,
       {0, 0, 7680, 2160, 2}},
      {"alto demais: reduzidos",
       {M(0, 0, 1920, 1080), M(0, 1080, 1920, 1081)},
       -1,
       {0, 0, 1920, 2161, 2}},
      {"um monitor grande nunca é reduzido", {M(0, 0, 7680, 4320)}, 0, {0, 0, 7680, 4320, 1}},
  };
  for (const Caso& k : casos) {
    const RegiaoCaptura r = xoRegiaoMonitor(k.monitores, k.indice);
    EXPECT_EQ(r.x, k.esperada.x) << k.nome;
    EXPECT_EQ(r.y, k.esperada.y) << k.nome;
    EXPECT_EQ(r.largura, k.esperada.largura) << k.nome;
    EXPECT_EQ(r.altura, k.esperada.altura) << k.nome;
    EXPECT_EQ(r.divisor, k.esperada.divisor) << k.nome;
  }
}

TEST(MonitoresTela, TamanhoDaCaptura) {
  struct Caso {
    RegiaoCaptura regiao;
    bool aceito;
    int largura, altura;
  };
  // Each side is divided by the divisor and then rounded down to even: 4086x1083 with 2 gives
  // 2043x541, then 2042x540. A side that ends at 0 is refused, as 3 / 2 = 1 becomes 0, and so are
  // divisors 0 and 3.
  const Caso casos[] = {
      {{0, 0, 1366, 768, 1}, true, 1366, 768},
      {{0, 0, 1365, 769, 1}, true, 1364, 768},
      {{0, 0, 7680, 2160, 2}, true, 3840, 1080},
      {{0, 0, 4086, 1083, 2}, true, 2042, 540},
      {{0, 0, 3, 3, 2}, false, 0, 0},
      {{0, 0, 2, 1, 1}, false, 0, 0},
      {{0, 0, 0, 0, 1}, false, 0, 0},
      {{0, 0, 100, 100, 0}, false, 0, 0},
      {{0, 0, 100, 100, 3}, false, 0, 0},
  };
  for (const Caso& k : casos) {
    // Starting at -1 shows that a refusal writes 0 to both sizes instead of leaving them
    // untouched.
    int l = -1, a = -1;
    std::string erro;
    EXPECT_EQ(xlTamanhoCaptura(k.regiao, l, a, erro), k.aceito)
        << k.regiao.largura << "x" << k.regiao.altura;
    EXPECT_EQ(l, k.largura);
    EXPECT_EQ(a, k.altura);
    if (!k.aceito) {
      EXPECT_EQ(erro, "tamanho da tela inválido");
    }
  }
}

TEST(MonitoresTela, CapturaDoTesteEOPrincipal) {
  // The principal monitor is second and has odd sides, so both the choice of monitor and the
  // rounding to 1364x768 show in the result.
  TelaLocalFalsa tela({M(0, 0, 1920, 1080), M(1920, 0, 1365, 769, true)});
  auto captura = tela.xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(xlIniciarCapturaPrincipal(tela, *captura, erro)) << erro;
  EXPECT_EQ(captura->xoRegiao().x, 1920);
  EXPECT_EQ(captura->xnLargura(), 1364);
  EXPECT_EQ(captura->xnAltura(), 768);

  // With no monitors the start fails with the same text as a refused size, even on a capture that
  // has already started once.
  TelaLocalFalsa vazia(std::vector<MonitorTela>{});
  EXPECT_FALSE(xlIniciarCapturaPrincipal(vazia, *captura, erro));
  EXPECT_EQ(erro, "tamanho da tela inválido");
}

}  // namespace
}  // namespace vantor
