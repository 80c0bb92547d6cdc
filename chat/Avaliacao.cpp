/*
 * Keeps the ratings in a vector in storing order; expiry has no timer and happens only when the
 * list is asked for, against the clock value the caller passes.
 */
#include "chat/Avaliacao.h"

#include <algorithm>

#include "base/Validacao.h"

namespace vantor {

namespace {

// agora - instante > kValidadeMs, without overflowing for any pair of values.
bool xlVencida(int64_t instante, int64_t agora) {
  if (agora <= instante) return false;
  // The unsigned difference is exact even from INT64_MIN to INT64_MAX, where a signed one would
  // overflow; the return above has ruled out negative distances.
  const uint64_t passado = static_cast<uint64_t>(agora) - static_cast<uint64_t>(instante);
  return passado > static_cast<uint64_t>(FilaAvaliacoes::kValidadeMs);
}

}  // namespace

bool FilaAvaliacoes::xlGuardar(const AvaliacaoPendente& avaliacao) {
  if (!xlIdNumericoValido(avaliacao.chamadoId)) return false;
  if (avaliacao.nota < 1 || avaliacao.nota > 5) return false;
  if (!avaliacao.comentario.empty()) {
    const unsigned pontos = xnCaracteresUtf8(avaliacao.comentario);
    if (pontos == 0 || pontos > 500) return false;  // 0: not valid UTF-8
  }
  // Comes after all the checks, so a refused rating cannot cost the call its earlier one.
  xlRemover(avaliacao.chamadoId);
  itens.push_back(avaliacao);
  return true;
}

std::vector<AvaliacaoPendente> FilaAvaliacoes::xoParaEnviar(int64_t agora) {
  std::erase_if(itens,
                [agora](const AvaliacaoPendente& a) { return xlVencida(a.instante, agora); });
  return itens;
}

bool FilaAvaliacoes::xlRemover(int64_t chamadoId) {
  return std::erase_if(itens, [chamadoId](const AvaliacaoPendente& a) {
           return a.chamadoId == chamadoId;
         }) > 0;
}

}  // namespace vantor
