#pragma once

// What the old-backups delete dialog shows and keeps: one line per entry of
// the tree in pre-order, the marks, the running summary and the question.
// The window only mirrors it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contratante/BackupsAntigos.h"

namespace vantor {

struct LinhaExcluir {
  const ItemArquivo* item = nullptr;  // points into the list given to the model
  int nivel = 0;
  std::size_t fim = 0;  // one past the last line of this entry's subtree
};

class ModeloExcluir {
 public:
  // `lista` must outlive the model.
  explicit ModeloExcluir(const ListaParaExcluir& lista);

  const std::vector<LinhaExcluir>& xoLinhas() const { return linhas_; }
  // The text of each line: indentation, name, size or date, protection.
  std::string xaTexto(std::size_t indice) const;
  bool xlMarcada(std::size_t indice) const { return marcadas_[indice]; }

  // The customer set the line to `marcada`: the line and its subtree follow,
  // protected lines never stay marked. True when a protected line refused
  // the mark (the bell sounds).
  bool xlMarcar(std::size_t indice, bool marcada);

  std::string xaResumo() const;
  bool xlPodeExcluir() const;
  std::string xaPergunta() const;
  // The marked, unprotected paths in line order.
  std::vector<std::string> xoEscolhidos() const;

 private:
  void xContar(std::size_t& arquivos, std::size_t& pastas, std::uint64_t& bytes) const;

  std::vector<LinhaExcluir> linhas_;
  std::vector<bool> marcadas_;
};

}  // namespace vantor
