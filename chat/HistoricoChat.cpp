/*
 * Keeps chat items sorted by id without duplicates; xlAdicionar is the only way in, so a list
 * given to xSubstituir in any order gets the same rules.
 */
#include "chat/HistoricoChat.h"

#include <algorithm>

namespace vantor {

bool HistoricoChat::xlAdicionar(const MensagemChat& item, bool* noFim) {
  auto lugar = std::lower_bound(itens.begin(), itens.end(), item.id,
                                [](const MensagemChat& m, int64_t id) { return m.id < id; });
  if (lugar != itens.end() && lugar->id == item.id) return false;
  // Must be read before the insert, which invalidates lugar.
  const bool fim = lugar == itens.end();
  itens.insert(lugar, item);
  // At 501 items, the first leaves.
  if (itens.size() > kLimite) itens.erase(itens.begin(), itens.end() - kLimite);
  if (noFim) *noFim = fim;
  return true;
}

void HistoricoChat::xSubstituir(const std::vector<MensagemChat>& lista) {
  std::vector<MensagemChat> antigos;
  antigos.swap(itens);
  int64_t maiorId = 0;
  for (const MensagemChat& m : lista) {
    xlAdicionar(m);
    maiorId = std::max(maiorId, m.id);
  }
  for (const MensagemChat& m : antigos) {
    if (m.id > maiorId) xlAdicionar(m);
  }
}

}  // namespace vantor
