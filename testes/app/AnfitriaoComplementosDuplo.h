#pragma once

// The main window as a part sees it, for a part's logic tests: no frame and
// no areas (a part builds no controls), the status notice and refreshes
// recorded, and whether the part asked for the restart.

#include <functional>
#include <string>

#include "app/partes/AnfitriaoComplementos.h"

namespace vantor::testes {

class AnfitriaoComplementosDuplo final : public AnfitriaoComplementos {
 public:
  wxFrame* xoJanela() override { return nullptr; }
  AreasJanela xoAreas() override { return {}; }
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
