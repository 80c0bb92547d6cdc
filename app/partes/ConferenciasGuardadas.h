#pragma once

// The check reports kept for the attendant: one entry per report title, in
// the order each title was first kept, and for each title the call to which
// it was last sent. A report goes once to each call in service; keeping it
// again makes it due again. Nothing is stored on disk. Not thread-safe (the
// main window's UI thread owns it).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "contratante/AcoesContratante.h"

namespace vantor {

class ConferenciasGuardadas {
 public:
  // Keeps the result under its report title, or `tituloPadrao` when it has
  // none; false (nothing kept) when both are empty. A title kept before
  // keeps its place and counts as not sent.
  bool xlGuardar(const ResultadoAcaoContratante& resultado, const std::string& tituloPadrao);

  bool xlVazia() const { return entradas.empty(); }
  // Every summary in order, one per line.
  std::string xaLinha() const;
  // True when every kept result is ok.
  bool xlTodasOk() const;

  // The entries due for that call, in order: the ones to send (`guardar`
  // set) not yet sent to it.
  std::vector<std::pair<std::string, ResultadoAcaoContratante>> xoPendentes(
      std::int64_t chamadoId) const;
  void xMarcarEnviada(const std::string& titulo, std::int64_t chamadoId);

 private:
  std::vector<std::pair<std::string, ResultadoAcaoContratante>> entradas;
  std::map<std::string, std::int64_t> enviadas;
};

}  // namespace vantor
