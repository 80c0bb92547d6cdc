/*
 * Decides whether a close waits for the far end, and how long each pause of the final wait lasts.
 */
#include "midia/rtc/FechamentoRtc.h"

#include <algorithm>

namespace vantor {

PlanoFechamentoRtc xoPlanejarFechamentoRtc(const FatosFechamentoRtc& fatos) {
  PlanoFechamentoRtc plano;
  if (!fatos.conectada || fatos.fimPeloPar || fatos.semResposta) return plano;
  plano.aguardarPar = true;
  plano.esperaCanaisMs = kEsperaFechamentoCanalMs;
  plano.esperaSaidaMs = kEsperaSaidaMs;
  plano.silencioSaidaMs = kSilencioSaidaMs;
  return plano;
}

std::int64_t xnPausaSaidaRtc(const PlanoFechamentoRtc& plano, std::int64_t inicio,
                             std::int64_t ultimaSaida, std::int64_t agora) {
  const std::int64_t ultima = std::max(ultimaSaida, inicio);
  const std::int64_t prazo = inicio + plano.esperaSaidaMs;
  if (agora - ultima >= plano.silencioSaidaMs || agora >= prazo) return 0;
  // Begun at 1000, last record at 1150, now 1200, with 200 ms of silence and a 2000 ms bound:
  // min(150, 1800) pauses 150 ms.
  return std::min(plano.silencioSaidaMs - (agora - ultima), prazo - agora);
}

}  // namespace vantor
