#include "tela/RitmoQuadros.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

constexpr std::int64_t kIntervalo = 66667;  // 15 frames/s, in microseconds

// A capture that cannot tell when the screen changed: one frame a tick; a
// late wake-up does not slow the pace, a frame that ends late moves it.
TEST(RitmoQuadros, RitmoFixoSemAtrasoAcumuladoESemRajada) {
  RitmoQuadros r(kIntervalo, false, 0);
  EXPECT_EQ(r.xnEsperarAte(), 0);
  EXPECT_EQ(r.xnMudancaAte(), 0);
  r.xQuadroFeito(0, 20000);
  EXPECT_EQ(r.xnEsperarAte(), kIntervalo);
  EXPECT_EQ(r.xnMudancaAte(), kIntervalo);                // no wait for a change
  r.xQuadroFeito(kIntervalo + 3000, kIntervalo + 25000);  // woke up 3 ms late
  EXPECT_EQ(r.xnEsperarAte(), 2 * kIntervalo);
  r.xQuadroFeito(2 * kIntervalo, 2 * kIntervalo + 150000);  // took more than two ticks
  EXPECT_EQ(r.xnEsperarAte(), 2 * kIntervalo + 150000);     // the next at once, no catching up
  r.xQuadroFeito(2 * kIntervalo + 150000, 2 * kIntervalo + 160000);
  EXPECT_EQ(r.xnEsperarAte(), 3 * kIntervalo + 150000);
}

// A capture that tells: a change after a quiet moment is taken the moment
// it comes; one right after a frame waits out the interval; without any,
// the picture held goes again one interval after the earliest time.
TEST(RitmoQuadros, MudancaDepoisDeSilencioVaiNaHoraESemMudancaOQuadroRepete) {
  RitmoQuadros r(kIntervalo, true, 0);
  r.xQuadroFeito(0, 20000);
  EXPECT_EQ(r.xnEsperarAte(), kIntervalo);
  EXPECT_EQ(r.xnMudancaAte(), 2 * kIntervalo);

  // Quiet: the held picture is taken at the latest time and sent again.
  r.xQuadroFeito(r.xnMudancaAte(), 2 * kIntervalo + 15000);
  EXPECT_EQ(r.xnEsperarAte(), 3 * kIntervalo);
  EXPECT_EQ(r.xnMudancaAte(), 4 * kIntervalo);

  // A change 10 ms into the wait: its frame's turn is when it came.
  const std::int64_t mudanca = 3 * kIntervalo + 10000;
  r.xQuadroFeito(mudanca, mudanca + 20000);
  EXPECT_EQ(r.xnEsperarAte(), mudanca + kIntervalo);  // the next change waits for this
  EXPECT_EQ(r.xnMudancaAte(), mudanca + 2 * kIntervalo);

  // A change that was already waiting when the turn came.
  r.xQuadroFeito(mudanca + kIntervalo, mudanca + kIntervalo + 10000);
  EXPECT_EQ(r.xnEsperarAte(), mudanca + 2 * kIntervalo);

  // A frame whose work overran: the next turn is at its end.
  r.xQuadroFeito(mudanca + 2 * kIntervalo, mudanca + 4 * kIntervalo);
  EXPECT_EQ(r.xnEsperarAte(), mudanca + 4 * kIntervalo);
  EXPECT_EQ(r.xnMudancaAte(), mudanca + 5 * kIntervalo);
}

// A screen that keeps changing, read by a transmitter that wakes up late at
// every turn (a busy machine) and works for a while: a change that was
// already waiting keeps the interval's pace; lateness slows it only where
// lateness and work together pass the interval.
TEST(RitmoQuadros, MudancaQueJaEsperavaNaoAtrasaORitmo) {
  struct Caso {
    std::int64_t atrasoUs, trabalhoUs;
    int quadros;  // in 10 s at 8 frames/s
  };
  const Caso casos[] = {{40000, 60000, 80}, {0, 20000, 80}, {90000, 110000, 50}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.atrasoUs);
    RitmoQuadros r(125000, true, 0);
    int quadros = 0;
    while (r.xnEsperarAte() < 10000000) {
      const std::int64_t inicio = r.xnEsperarAte() + c.atrasoUs;
      r.xQuadroDeMudancaEsperando(inicio + c.trabalhoUs);
      ++quadros;
    }
    EXPECT_EQ(quadros, c.quadros);
    EXPECT_EQ(r.xnMudancaAte(), r.xnEsperarAte() + 125000);
  }
}

// The held picture sent again because no change came holds no change back:
// one that comes during the repeat's work goes when that work ends, one
// later at once; repeats keep one every two intervals on a still screen.
// Early, or at a fixed pace, a repeat is an ordinary frame.
TEST(RitmoQuadros, RepeticaoNaoSeguraAProximaMudanca) {
  RitmoQuadros r(kIntervalo, true, 0);
  r.xQuadroFeito(0, 20000);
  r.xQuadroRepetido(r.xnMudancaAte(), 2 * kIntervalo + 15000);
  EXPECT_EQ(r.xnEsperarAte(), 2 * kIntervalo + 15000);
  EXPECT_EQ(r.xnMudancaAte(), 4 * kIntervalo);
  r.xQuadroRepetido(r.xnMudancaAte(), 4 * kIntervalo + 90000);  // overran its interval
  EXPECT_EQ(r.xnEsperarAte(), 4 * kIntervalo + 90000);
  EXPECT_EQ(r.xnMudancaAte(), 5 * kIntervalo + 90000);

  // A change 10 ms after that repeat ended: taken then, and the cap holds
  // after it.
  const std::int64_t mudanca = 4 * kIntervalo + 100000;
  r.xQuadroFeito(mudanca, mudanca + 20000);
  EXPECT_EQ(r.xnEsperarAte(), mudanca + kIntervalo);
  EXPECT_EQ(r.xnMudancaAte(), mudanca + 2 * kIntervalo);

  // A capture whose wait gave up early (it failed): the ordinary pace, no
  // frame on the heels of the last.
  r.xQuadroRepetido(mudanca + kIntervalo, mudanca + kIntervalo + 1000);
  EXPECT_EQ(r.xnEsperarAte(), mudanca + 2 * kIntervalo);

  RitmoQuadros fixo(kIntervalo, false, 0);
  fixo.xQuadroRepetido(0, 20000);
  EXPECT_EQ(fixo.xnEsperarAte(), kIntervalo);
  EXPECT_EQ(fixo.xnMudancaAte(), kIntervalo);
}

}  // namespace
}  // namespace vantor
