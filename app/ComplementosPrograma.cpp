#include "app/ComplementosPrograma.h"

#include "app/ComplementoAtualizacao.h"
#include "app/ComplementoAvaliacoes.h"
#include "app/ComplementoBackup.h"
#include "app/ComplementoChat.h"
#include "app/ComplementoSistemas.h"
#include "app/ComplementoVoz.h"
#include "app/ComplementosCompostos.h"
#include "app/JanelaPrincipal.h"

namespace vantor {

std::unique_ptr<ComplementosJanela> xoComplementosPrograma(JanelaPrincipal& janela) {
  auto partes = std::make_unique<ComplementosCompostos>();
  // One line per part, in the order the window's events should reach them.
  partes->xAdicionar(std::make_unique<ComplementoVoz>(janela, xoDependenciasVozPadrao()));
  partes->xAdicionar(std::make_unique<ComplementoBackup>(janela));
  partes->xAdicionar(std::make_unique<ComplementoAtualizacao>(janela));
  partes->xAdicionar(std::make_unique<ComplementoSistemas>(janela));
  partes->xAdicionar(std::make_unique<ComplementoChat>(janela));
  partes->xAdicionar(std::make_unique<ComplementoAvaliacoes>(janela));
  return partes;
}

}  // namespace vantor
