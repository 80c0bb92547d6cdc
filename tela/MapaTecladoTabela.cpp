/*
 * Keeps the best-ranked combination offered for each keysym, already turned into evdev codes, so a
 * lookup only copies a finished entry.
 */
#include "tela/MapaTecladoTabela.h"

#include <bit>
#include <utility>

namespace vantor {

namespace {

// X keycodes are evdev codes plus 8.
constexpr uint32_t kDeslocamentoEvdev = 8;

}  // namespace

void MapaTecladoTabela::xOferecer(uint32_t keysym, uint32_t tecla, uint32_t mascara,
                                  const std::function<uint32_t(unsigned bit)>& teclaModificador) {
  if (tecla <= kDeslocamentoEvdev) return;
  // Tuples compare left to right: mask 1 gives {1, 1, key} and beats mask 128 with {1, 128, key};
  // an equal offer changes nothing.
  const std::tuple<int, uint32_t, uint32_t> chave{std::popcount(mascara), mascara, tecla};
  const auto it = ordem.find(keysym);
  if (it != ordem.end() && it->second <= chave) return;
  CombinacaoTecla c;
  c.codigo = tecla - kDeslocamentoEvdev;
  for (unsigned bit = 0; bit < 32; ++bit) {
    if ((mascara & (1u << bit)) == 0) continue;
    const uint32_t m = teclaModificador(bit);
    if (m <= kDeslocamentoEvdev) return;  // nothing sets it
    c.modificadores.push_back(m - kDeslocamentoEvdev);
  }
  // Written only once each modifier has its key, so a dropped offer leaves the earlier combination
  // intact.
  ordem[keysym] = chave;
  tabela[keysym] = std::move(c);
}

bool MapaTecladoTabela::xlCombinacao(uint32_t keysym, CombinacaoTecla& combinacao) const {
  const auto it = tabela.find(keysym);
  if (it == tabela.end()) return false;
  combinacao = it->second;
  return true;
}

}  // namespace vantor
