#pragma once

// The main window as a part sees it, for a part's logic tests: the status
// notice and refreshes recorded, whether the part asked for the restart, and
// the rebuilds of the systems' tabs.

#include <functional>
#include <string>

#include "app/partes/AnfitriaoComplementos.h"

namespace vantor::testes {

class AnfitriaoComplementosDuplo final : public AnfitriaoComplementos {
 public:
  void xDefinirAvisoStatus(const std::string& aviso) override { avisoStatus = aviso; }
  void xAtualizarStatus() override { ++atualizacoes; }
  void xFecharParaReiniciar() override { fechouParaReiniciar = true; }
  // The window's rebuild of the systems' tabs: counted, and handed to
  // `montarAbas` (the test's part), as the window hands it to its part.
  void xMontarAbasDosSistemas() override {
    ++montagensAbas;
    if (montarAbas) montarAbas();
  }

  std::function<void()> montarAbas;
  int montagensAbas = 0;
  std::string avisoStatus;
  int atualizacoes = 0;
  bool fechouParaReiniciar = false;
};

}  // namespace vantor::testes
