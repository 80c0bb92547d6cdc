/*
 * Remembers how much each channel had acknowledged and when it last made progress, and measures
 * both waits against the caller's clock. History is matched to channels by index, so the list may
 * grow but not be reordered. The first failure sets `falhou`, which silences every later look.
 */
#include "midia/VigiaConexaoRtc.h"

#include <algorithm>

namespace vantor {

namespace {

std::string xaSegundos(std::int64_t ms) { return std::to_string(ms / 1000) + " s"; }

}  // namespace

FalhaVigia VigiaConexaoRtc::xoOlhar(std::int64_t agora, std::int64_t conectadaEm, bool conectada,
                                    const std::vector<CanalVigiado>& canais) {
  if (historicos.size() < canais.size()) historicos.resize(canais.size());
  if (falhou) return {};
  FalhaVigia falha;
  for (std::size_t i = 0; i < canais.size() && !falha.falhou; ++i) {
    const CanalVigiado& canal = canais[i];
    Historico& h = historicos[i];
    // More acknowledged, or nothing waiting: the far end takes what it gets.
    if (!conectada || canal.fechado || canal.pendentes == 0 || canal.confirmados > h.confirmados ||
        h.progressoEm < 0) {
      // While the connection is down this moves on with each look, so an outage never counts
      // towards the 15 s.
      h.progressoEm = agora;
    }
    h.confirmados = canal.confirmados;
    if (canal.fechado || conectadaEm < 0) continue;
    if (canal.anunciado && !canal.confirmado) {
      // Announced at 2000 and connected at 5000, a channel fails from 15000 on, not 12000.
      const std::int64_t desde = std::max(canal.anunciadoEm, conectadaEm);
      if (agora - desde >= kEsperaConfirmacaoCanalMs) {
        falha = {true, "a outra ponta não confirmou o canal \"" + canal.rotulo + "\" em " +
                           xaSegundos(kEsperaConfirmacaoCanalMs)};
      }
      continue;
    }
    if (conectada && agora - h.progressoEm >= kSemConfirmacaoDadosMs) {
      falha = {true, "a outra ponta não confirma o que recebe há " +
                         xaSegundos(kSemConfirmacaoDadosMs) + " (" +
                         std::to_string(canal.pendentes) + " bytes esperando no canal \"" +
                         canal.rotulo + "\")"};
    }
  }
  falhou = falha.falhou;
  return falha;
}

}  // namespace vantor
