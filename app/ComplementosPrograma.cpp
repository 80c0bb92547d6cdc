#include "app/ComplementosPrograma.h"

#include "app/ComplementosCompostos.h"
#include "app/JanelaPrincipal.h"

namespace vantor {

std::unique_ptr<ComplementosJanela> xoComplementosPrograma(JanelaPrincipal& janela) {
  (void)janela;
  auto partes = std::make_unique<ComplementosCompostos>();
  // One line per part, in the order the window's events should reach them.
  return partes;
}

}  // namespace vantor
