/*
 * Works from the link's running totals: xlLivre samples what was acknowledged and leaves the limit
 * and the throughput behind, and xnKbps reads both, so it must be called after the look it refers
 * to.
 */
#include "tela/FolgaEnlace.h"

#include <algorithm>

namespace vantor {

bool FolgaEnlace::xlLivre(std::int64_t agoraMs, std::uint64_t entregues, std::uint64_t pendentes) {
  const std::uint64_t agora = entregues > pendentes ? entregues - pendentes : 0;
  if (progressoEm < 0 || pendentes == 0 || agora > confirmados) progressoEm = agoraMs;
  // Never lets the total fall, so the unsigned difference over the window below cannot wrap.
  confirmados = std::max(confirmados, agora);
  amostras.push_back({agoraMs, confirmados});
  while (amostras.size() > 1 && agoraMs - amostras.front().ms > kJanelaMs) amostras.pop_front();
  if (pendentes > 0 && agoraMs - progressoEm >= kParadoMs) {
    limite = 0;
    return false;
  }
  const Amostra& primeira = amostras.front();
  // Over a whole window (a shorter one since the start).
  const std::int64_t janela = std::max<std::int64_t>(agoraMs - primeira.ms, kAtrasoMs);
  // With 200000 bytes acknowledged in 1000 ms, noAtraso is 100000 and vazao 200000, from which
  // xnKbps gets 200000 * 8 * 80 / 100 / 1000 = 1280 kbit/s.
  const std::uint64_t noAtraso = (confirmados - primeira.confirmados) * kAtrasoMs /
                                static_cast<std::uint64_t>(janela);
  vazao = noAtraso * 1000 / kAtrasoMs;
  limite = std::max(kMinimo, noAtraso);
  return pendentes <= limite;
}

int FolgaEnlace::xnKbps(std::int64_t agoraMs, bool livre, int maximo) {
  if (kbps <= 0 || kbps > maximo) kbps = maximo;
  if (taxaEm >= 0 && agoraMs - taxaEm < kPassoTaxaMs) return kbps;
  int nova = kbps;
  if (!livre && limite > 0 && vazao > 0) {
    const auto doEnlace = static_cast<int>(vazao * 8 * kFracaoTaxaPorcento / 100 / 1000);
    nova = std::min(kbps, std::max(kKbpsMinimo, doEnlace));
  } else if (livre) {
    nova = std::min(maximo, kbps + std::max(1, kbps / 10));
  }
  if (nova != kbps) {
    kbps = nova;
    taxaEm = agoraMs;
  } else if (taxaEm < 0) {
    taxaEm = agoraMs;
  }
  return kbps;
}

}  // namespace vantor
