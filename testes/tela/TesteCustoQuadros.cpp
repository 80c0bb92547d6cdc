#include "tela/CustoQuadros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantor {
namespace {

// The transmitter's loop on a settable clock: each frame is due one
// interval of the current step after the previous one (or when that one
// ended, if later) and takes `tempoUs` at full size and half of it at half
// size (as on X11, where the screen is still read whole), or `tempoMetadeUs`
// where given. Returns the steps taken, as the descriptions read after each
// change.
struct Transmissor {
  CustoQuadros custo{15, 0};
  std::int64_t agora = 0;
  std::vector<std::string> passos;

  void xRodar(std::int64_t ateUs, std::int64_t tempoUs, std::int64_t tempoMetadeUs = -1) {
    if (tempoMetadeUs < 0) tempoMetadeUs = tempoUs / 2;
    while (agora < ateUs) {
      const std::int64_t gasto = custo.xnDivisor() == 2 ? tempoMetadeUs : tempoUs;
      const std::int64_t fim = agora + gasto;
      if (custo.xlQuadroFeito(agora, fim)) passos.push_back(custo.xaDescricao());
      agora = std::max(agora + custo.xnIntervaloUs(), fim);
    }
  }
};

constexpr std::int64_t kSegundo = 1000000;

TEST(CustoQuadros, SemFolgaBaixaOsQuadrosDepoisOTamanhoAteCaber) {
  // 80 ms a frame: more than a 15 frames/s interval, within 10 frames/s.
  Transmissor t;
  t.xRodar(5 * kSegundo, 80000);
  EXPECT_EQ(t.passos, (std::vector<std::string>{"10 quadros/s"}));
  // 130 ms: within neither rate at full size; straight to half size.
  t.xRodar(10 * kSegundo, 130000);
  EXPECT_EQ(t.passos, (std::vector<std::string>{"10 quadros/s", "8 quadros/s, metade do tamanho"}));

  // The change is taken at the first reading (a second), never before.
  Transmissor u;
  u.xRodar(900000, 120000);
  EXPECT_TRUE(u.passos.empty());
  u.xRodar(kSegundo + 100000, 120000);
  EXPECT_EQ(u.passos.size(), 1u);
}

TEST(CustoQuadros, UmaParadaEntreQuadrosRapidosNaoBaixa) {
  CustoQuadros custo(15, 0);
  std::int64_t agora = 0;
  for (int i = 0; i < 150; ++i) {
    // Every fifth frame held up 600 ms by the machine, the rest 20 ms.
    const std::int64_t gasto = i % 5 == 2 ? 600000 : 20000;
    EXPECT_FALSE(custo.xlQuadroFeito(agora, agora + gasto)) << i;
    agora = std::max(agora + custo.xnIntervaloUs(), agora + gasto);
  }
}

// The first frame after a change costs the change (new buffers, a whole
// picture to encode): hundreds of ms on a machine that keeps up. It must not
// read as a busy machine, neither after a step of its own nor after one the
// transmitter tells of (a new area, a key frame).
TEST(CustoQuadros, UmQuadroLentoDepoisDeUmaMudancaNaoBaixa) {
  Transmissor t;
  t.xRodar(3 * kSegundo, 80000);  // a lasting load: 10 frames/s
  ASSERT_EQ(t.passos, (std::vector<std::string>{"10 quadros/s"}));
  // The first frame at the new step takes a whole reading; the rest fit.
  t.xRodar(t.agora + 1, 1100000);
  t.xRodar(t.agora + 10 * kSegundo, 80000);
  EXPECT_EQ(t.passos, (std::vector<std::string>{"10 quadros/s"}));

  // Told of a change before each slow frame, at every moment of a reading.
  Transmissor u;
  for (int i = 0; i < 12; ++i) {
    u.xRodar(u.agora + kSegundo / 3 + i * 70000, 20000);
    u.custo.xDescontarProximo();
    u.xRodar(u.agora + 1, 1100000);
  }
  u.xRodar(u.agora + 5 * kSegundo, 20000);
  EXPECT_TRUE(u.passos.empty()) << u.passos.front();
}

// One frame that takes a whole reading by itself (the machine stalled once)
// is no cause that lasts; two such readings in a row are.
TEST(CustoQuadros, SoUmaCausaQueDuraBaixa) {
  Transmissor t;
  for (int i = 0; i < 12; ++i) {
    // Quick frames for a varying time, so that the stall falls at every
    // place of a reading, alone in one among them.
    t.xRodar(t.agora + kSegundo + i * 90000, 20000);
    t.xRodar(t.agora + 1, 1200000);
  }
  t.xRodar(t.agora + 3 * kSegundo, 20000);
  EXPECT_TRUE(t.passos.empty()) << t.passos.front();

  t.xRodar(t.agora + 4 * kSegundo, 1200000);
  ASSERT_FALSE(t.passos.empty());
  EXPECT_EQ(t.passos.front(), "8 quadros/s, metade do tamanho");
}

TEST(CustoQuadros, QuandoOProcessadorSeLiberaVoltaPeloMesmoCaminho) {
  Transmissor t;
  t.xRodar(10 * kSegundo, 130000);
  ASSERT_EQ(t.custo.xnDivisor(), 2);
  t.passos.clear();
  // Each step up waits for three cheap readings in a row.
  t.xRodar(t.agora + 2 * kSegundo - 100000, 10000);
  EXPECT_TRUE(t.passos.empty());
  t.xRodar(t.agora + 20 * kSegundo, 10000);
  EXPECT_EQ(t.passos, (std::vector<std::string>{"8 quadros/s", "10 quadros/s", "15 quadros/s"}));
  EXPECT_EQ(t.custo.xnIntervaloUs(), 66666);
}

// After a load that drove it to half size, the machine frees to where a
// frame at full size would fit: it comes back to full size and to the rate
// that fits, though a frame at half size saves only half of the time.
TEST(CustoQuadros, DaMetadeDoTamanhoVoltaQuandoOQuadroInteiroCabe) {
  struct Caso {
    std::int64_t tempoUs;  // per frame at full size once the machine freed
    std::string passo;     // where it settles
  };
  const Caso casos[] = {
      {30000, "15 quadros/s"},                      // 45 % of 66 ms
      {50000, "10 quadros/s"},                      // 75 % at 15 frames/s would be too near
      {70000, "8 quadros/s"},                       // at half size 28 %: 56 % at full
      {100000, "10 quadros/s, metade do tamanho"},  // 80 % at full: too near; 50 ms fit 10/s
      {200000, "8 quadros/s, metade do tamanho"},   // 100 ms: nothing more fits
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tempoUs);
    Transmissor t;
    t.xRodar(10 * kSegundo, 300000);
    ASSERT_EQ(t.custo.xaDescricao(), "8 quadros/s, metade do tamanho");
    t.xRodar(t.agora + 30 * kSegundo, c.tempoUs);
    EXPECT_EQ(t.custo.xaDescricao(), c.passo);
  }
}

// A machine that starves the transmitter: a frame at half size is quick,
// one at full size takes far more than twice as long (it waits for a
// processor in every slice). The rate climbs at half size; the full size,
// taken back at its first reading each time, is tried ever more seldom;
// once the machine frees, the full size comes back.
TEST(CustoQuadros, TamanhoInteiroQueNaoCabeETentadoCadaVezMenos) {
  Transmissor t;
  std::vector<std::int64_t> tentativas;  // when the full size was tried
  std::int64_t emMetade = 0;
  while (t.agora < 120 * kSegundo) {
    const int antes = t.custo.xnDivisor();
    const std::int64_t inicio = t.agora;
    t.xRodar(t.agora + 1, 400000, 15000);
    if (t.custo.xnDivisor() == 2) emMetade += t.agora - inicio;
    if (antes == 2 && t.custo.xnDivisor() == 1) tentativas.push_back(t.agora);
  }
  EXPECT_EQ(t.custo.xaDescricao(), "15 quadros/s, metade do tamanho");
  ASSERT_GE(tentativas.size(), 3u);
  EXPECT_LE(tentativas.size(), 7u);
  for (std::size_t i = 2; i < tentativas.size(); ++i)
    EXPECT_GE(tentativas[i] - tentativas[i - 1], tentativas[i - 1] - tentativas[i - 2]);
  EXPECT_GT(tentativas.back() - tentativas[tentativas.size() - 2], 20 * kSegundo);
  EXPECT_GT(emMetade, 100 * kSegundo);

  // Freed: full frames of 30 ms.
  t.passos.clear();
  t.xRodar(t.agora + 40 * kSegundo, 30000);
  EXPECT_EQ(t.custo.xaDescricao(), "15 quadros/s");
}

TEST(CustoQuadros, FicaOndeCabeSemOscilar) {
  struct Caso {
    std::int64_t tempoUs;  // per frame, at full size
    std::string passo;     // where it settles
  };
  const Caso casos[] = {
      {45000, "15 quadros/s"},                     // 68 % of 66 ms: holds
      {70000, "10 quadros/s"},                     // 70 % of 100 ms
      {100000, "8 quadros/s"},                     // 80 % of 125 ms
      {140000, "8 quadros/s, metade do tamanho"},  // at half size 56 %, full would not fit
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tempoUs);
    Transmissor t;
    t.xRodar(10 * kSegundo, c.tempoUs);
    EXPECT_EQ(t.custo.xaDescricao(), c.passo);
    const std::size_t mudancas = t.passos.size();
    t.xRodar(60 * kSegundo, c.tempoUs);
    EXPECT_EQ(t.passos.size(), mudancas) << "mudou depois de assentar: " << t.passos.back();
  }
}

TEST(CustoQuadros, SemTamanhoReduzivelFicaNaMenorTaxa) {
  Transmissor t;
  t.custo.xDefinirTamanhoReduzivel(false, 0);
  t.xRodar(20 * kSegundo, 200000);
  EXPECT_EQ(t.passos, (std::vector<std::string>{"8 quadros/s"}));

  // A region that becomes shown at half size while the size step holds.
  Transmissor u;
  u.xRodar(10 * kSegundo, 200000);
  ASSERT_EQ(u.custo.xnDivisor(), 2);
  u.custo.xDefinirTamanhoReduzivel(false, u.agora);
  EXPECT_EQ(u.custo.xaDescricao(), "8 quadros/s");
}

TEST(CustoQuadros, TaxasPequenasNaoRepetemPasso) {
  struct Caso {
    int taxa;
    std::vector<int> taxas;
  };
  const Caso casos[] = {{15, {15, 10, 8}}, {12, {12, 8, 6}}, {2, {2, 1}}, {1, {1}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.taxa);
    CustoQuadros custo(c.taxa, 0);
    std::vector<int> taxas = {custo.xnQuadrosPorSegundo()};
    std::int64_t agora = 0;
    int passos = 0;
    for (int i = 0; i < 400; ++i) {
      // Every frame takes 90 % of the interval of the step it is made at:
      // just too slow, so one step at a time.
      const std::int64_t gasto = custo.xnIntervaloUs() * 9 / 10;
      if (custo.xlQuadroFeito(agora, agora + gasto)) {
        ++passos;
        if (custo.xnDivisor() == 1) taxas.push_back(custo.xnQuadrosPorSegundo());
      }
      agora += custo.xnIntervaloUs();
    }
    EXPECT_EQ(taxas, c.taxas);
    EXPECT_EQ(custo.xnDivisor(), 2);
    EXPECT_EQ(passos, static_cast<int>(c.taxas.size()));
  }
}

}  // namespace
}  // namespace vantor
