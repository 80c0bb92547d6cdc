#include "tela/FolgaEnlace.h"

#include <algorithm>

namespace vantor {

bool FolgaEnlace::xlLivre(std::int64_t agoraMs, std::uint64_t entregues, std::uint64_t pendentes) {
  const std::uint64_t agora = entregues > pendentes ? entregues - pendentes : 0;
  if (progressoEm < 0 || pendentes == 0 || agora > confirmados) progressoEm = agoraMs;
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
  const std::uint64_t vazao = (confirmados - primeira.confirmados) * kAtrasoMs /
                              static_cast<std::uint64_t>(janela);
  limite = std::max(kMinimo, vazao);
  return pendentes <= limite;
}

}  // namespace vantor
