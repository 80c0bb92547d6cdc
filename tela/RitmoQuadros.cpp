#include "tela/RitmoQuadros.h"

#include <algorithm>

namespace vantor {

RitmoQuadros::RitmoQuadros(std::int64_t intervaloUs, bool porMudanca, std::int64_t agoraUs)
    : intervalo(std::max<std::int64_t>(intervaloUs, 1)),
      porMudanca(porMudanca),
      maisCedo(agoraUs),
      repetirEm(agoraUs + intervalo) {}

void RitmoQuadros::xQuadroFeito(std::int64_t inicioUs, std::int64_t fimUs) {
  // At a fixed pace the turn is the one scheduled, so that waking a little
  // late does not slow the pace; a change is its own turn.
  const std::int64_t turno = porMudanca ? std::max(inicioUs, maisCedo) : maisCedo;
  maisCedo = std::max(turno + intervalo, fimUs);
  repetirEm = maisCedo + intervalo;
}

void RitmoQuadros::xQuadroDeMudancaEsperando(std::int64_t fimUs) { xQuadroFeito(maisCedo, fimUs); }

void RitmoQuadros::xQuadroRepetido(std::int64_t inicioUs, std::int64_t fimUs) {
  // Only a repeat at its time: a capture that stopped waiting early (it
  // failed, say) keeps the ordinary pace rather than spinning.
  const bool noTempo = porMudanca && inicioUs >= repetirEm;
  xQuadroFeito(inicioUs, fimUs);
  // Repeats keep their pace; a change waits only for the repeat's work.
  if (noTempo) maisCedo = fimUs;
}

}  // namespace vantor
