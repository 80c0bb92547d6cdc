// How a connection's close goes: the far end is waited for only while it
// can still answer, and every wait is bounded.

#include "midia/rtc/FechamentoRtc.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

// Checks the two steps that bound a close: xoPlanejarFechamentoRtc turns three facts about the
// connection into a plan of waits, and xnPausaSaidaRtc turns that plan and the current time into
// the next pause. Times are passed in as plain numbers, so no case sleeps.
TEST(FechamentoRtc, OnlyAFarEndThatCanStillAnswerIsWaitedFor) {
  const PlanoFechamentoRtc espera{true, kEsperaFechamentoCanalMs, kEsperaSaidaMs, kSilencioSaidaMs};
  const PlanoFechamentoRtc nada{};
  const struct {
    const char* caso;
    FatosFechamentoRtc fatos;  // conectada, fimPeloPar, semResposta
    PlanoFechamentoRtc plano;
  } casos[] = {
      {"connected, the far end answers", {true, false, false}, espera},
      {"the far end closed the association", {true, true, false}, nada},
      {"the far end stopped acknowledging (the connection was failed)", {true, false, true}, nada},
      {"the connection is down (failed, disconnected, never up)", {false, false, false}, nada},
      {"down after the far end's close", {false, true, false}, nada},
      {"down and silent", {false, false, true}, nada},
  };
  for (const auto& c : casos) EXPECT_EQ(xoPlanejarFechamentoRtc(c.fatos), c.plano) << c.caso;
}

TEST(FechamentoRtc, WhatIsLeavingIsWaitedForUntilSilenceOrTheBound) {
  const PlanoFechamentoRtc plano = xoPlanejarFechamentoRtc({true, false, false});
  const std::int64_t inicio = 10000;
  const std::int64_t prazo = inicio + kEsperaSaidaMs;
  const struct {
    const char* caso;
    // ultimaSaida is -1 while nothing has left. The pause is the smaller of the silence still owed
    // and the time left to prazo, and it stops at 0. With the last record at 10150 and now at
    // 10200, 50 ms are already quiet, so kSilencioSaidaMs - 50 remain. A record from 5000 counts
    // as if it left at inicio, 10000.
    std::int64_t ultimaSaida, agora, pausa;
  } casos[] = {
      {"nothing left yet: a whole silence", -1, inicio, kSilencioSaidaMs},
      {"a record before the wait counts from its start", inicio - 5000, inicio + 50,
       kSilencioSaidaMs - 50},
      {"a record just left: the silence starts again", inicio + 150, inicio + 200,
       kSilencioSaidaMs - 50},
      {"quiet for the silence: done", inicio + 150, inicio + 150 + kSilencioSaidaMs, 0},
      {"still leaving near the bound: only up to the bound", prazo - 10, prazo - 5, 5},
      {"still leaving at the bound: done", prazo - 1, prazo, 0},
      {"past the bound: done", prazo + 100, prazo + 120, 0},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(xnPausaSaidaRtc(plano, inicio, c.ultimaSaida, c.agora), c.pausa) << c.caso;
  }
  // A close that waits for no one waits for nothing here either.
  EXPECT_EQ(xnPausaSaidaRtc(xoPlanejarFechamentoRtc({true, false, true}), inicio, -1, inicio), 0);
}

}  // namespace
}  // namespace vantor
