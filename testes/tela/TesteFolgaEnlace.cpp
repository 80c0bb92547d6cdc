#include "tela/FolgaEnlace.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

using F = FolgaEnlace;

// One look: the time, bytes handed in so far and still unacknowledged, and
// whether a frame may go then (with the limit it found).
struct Olhar {
  std::int64_t ms;
  std::uint64_t entregues;
  std::uint64_t pendentes;
  bool livre;
  std::uint64_t limite;
};

void xExecutar(const char* nome, const std::vector<Olhar>& olhares) {
  FolgaEnlace folga;
  for (const Olhar& o : olhares) {
    EXPECT_EQ(folga.xlLivre(o.ms, o.entregues, o.pendentes), o.livre) << nome << " em " << o.ms;
    EXPECT_EQ(folga.xnLimite(), o.limite) << nome << " em " << o.ms;
  }
}

TEST(FolgaEnlace, OLimiteSegueOQueOEnlaceConfirma) {
  // 125 000 bytes a second acknowledged (1 Mbit/s): the link may hold half
  // a second of it.
  xExecutar("enlace de 1 Mbit/s",
            {{0, 0, 0, true, F::kMinimo},
             {500, 70000, 7500, true, F::kMinimo + 46116},  // 62 500 in 500 ms
             {1000, 140000, 15000, true, 62500},
             {1500, 200000, 12500, true, 62500},
             {1600, 270000, 70000, false, 62500}});
  xExecutar("no começo, o mínimo",
            {{0, 0, 0, true, F::kMinimo},
             {10, 20000, 20000, false, F::kMinimo},
             {20, 20000, F::kMinimo, true, F::kMinimo}});
  xExecutar("enlace rápido: muito em voo",
            {{0, 0, 0, true, F::kMinimo},
             {1000, 10000000, 500000, true, 4750000}});
}

TEST(FolgaEnlace, EnlaceParadoNaoRecebeMaisNadaAteConfirmar) {
  xExecutar("parado por 1 s com algo esperando: nada mais vai",
            {{0, 0, 0, true, F::kMinimo},
             {100, 1000, 1000, true, F::kMinimo},
             {F::kParadoMs - 1, 1000, 1000, true, F::kMinimo},
             {F::kParadoMs, 1000, 1000, false, 0},
             {10000, 1000, 1000, false, 0},
             // Back: what waited is acknowledged, the next frame goes.
             {15000, 1000, 0, true, F::kMinimo}});
  xExecutar("uma confirmação parcial não é parada",
            {{0, 0, 0, true, F::kMinimo},
             {100, 40000, 40000, false, F::kMinimo},
             {1000, 40000, 30000, false, F::kMinimo},
             {1900, 40000, 20000, false, F::kMinimo},
             {2100, 40000, 10000, true, F::kMinimo}});
  xExecutar("nada esperando não é parada, por longo que seja",
            {{0, 0, 0, true, F::kMinimo}, {60000, 0, 0, true, F::kMinimo},
             {60001, 500, 500, true, F::kMinimo}});
}

// While the link is the bottleneck the encoder's rate follows what it
// acknowledges; while it takes everything the rate climbs back, a step at
// most every kPassoTaxaMs.
TEST(FolgaEnlace, ATaxaDoCodificadorSegueOEnlaceQuandoEleEOGargalo) {
  FolgaEnlace folga;
  EXPECT_EQ(folga.xnKbps(0, true, 1500), 1500);
  // 125 000 bytes a second acknowledged, frames waiting for the link.
  folga.xlLivre(0, 0, 0);
  folga.xlLivre(1000, 200000, 75000);
  EXPECT_EQ(folga.xnKbps(1000, false, 1500), 800);  // 80 % of 1000 kbit/s
  EXPECT_EQ(folga.xnKbps(1100, false, 1500), 800);  // not again before the step
  EXPECT_EQ(folga.xnKbps(1500, true, 1500), 880);
  EXPECT_EQ(folga.xnKbps(1600, true, 1500), 880);
  EXPECT_EQ(folga.xnKbps(2000, true, 1500), 968);
  int kbps = 0;
  for (std::int64_t t = 2500; t < 20000; t += 500) kbps = folga.xnKbps(t, true, 1500);
  EXPECT_EQ(kbps, 1500);
  // A stalled link (nothing acknowledged) leaves the rate as it was.
  FolgaEnlace parada;
  parada.xlLivre(0, 1000, 1000);
  parada.xlLivre(F::kParadoMs, 1000, 1000);
  EXPECT_EQ(parada.xnKbps(F::kParadoMs, false, 1500), 1500);
}

}  // namespace
}  // namespace vantor
