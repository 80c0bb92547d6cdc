#pragma once

// The history shown by one chat window. It keeps the items between calls;
// the owner uses it from one thread.

#include <cstdint>
#include <vector>

#include "base/RegistrosChat.h"

namespace vantor {

// Items in strictly increasing id order, at most kLimite of them; when the
// limit is passed the lowest ids leave first.
class HistoricoChat {
 public:
  static constexpr std::size_t kLimite = 500;

  // False when an item with the same id is already there (then nothing
  // changes and *noFim is not written). Otherwise inserts it in id order and
  // sets *noFim to whether its id is above every earlier one. An item older
  // than all items of a full history goes in and out again: true, noFim false.
  bool xlAdicionar(const MensagemChat& item, bool* noFim = nullptr);

  // The server's list replaces the history; only the old items newer than
  // every id of the list are kept after it.
  void xSubstituir(const std::vector<MensagemChat>& lista);

  const std::vector<MensagemChat>& xoItens() const { return itens; }

 private:
  std::vector<MensagemChat> itens;
};

}  // namespace vantor
