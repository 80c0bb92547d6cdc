#pragma once

// The calls' media elements as the customer learns of them: the check that
// the start launched (before enrolment, on a thread of its own, which logs
// what it found) is read on the window's ticks, and a missing element is
// shown once in the status line with the package that brings it, besides the
// "Verificar" line. UI thread.

#include <cstdint>
#include <future>
#include <string>

#include "app/sessao/ComplementosJanela.h"

namespace vantor {

class AnfitriaoComplementos;

// The status line's notice when `falta` (xaTextoElementosFaltando: what is
// missing, by package) is not empty.
std::string xaAvisoElementosMidia(const std::string& falta);

class ComplementoElementosMidia : public ComplementosJanela {
 public:
  // `conferencia`: the start's check, "" when nothing is missing.
  ComplementoElementosMidia(AnfitriaoComplementos& janela,
                            std::shared_future<std::string> conferencia);

  void xTique(std::int64_t agora, bool aninhado) override;

 private:
  AnfitriaoComplementos& janela;
  std::shared_future<std::string> conferencia;
  bool lida = false;
};

}  // namespace vantor
