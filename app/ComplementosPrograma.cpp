/*
 * Builds the parts of the main window and ties them together: one shared "Sistemas" page goes to
 * the backup, update and systems parts, and two callbacks let the latter two reach the backup part
 * directly. The caller receives them all as one object.
 */
#include "app/ComplementosPrograma.h"

#include "app/AnfitriaoComplementos.h"
#include "app/ComplementoAtualizacao.h"
#include "app/ComplementoAvaliacoes.h"
#include "app/ComplementoBackup.h"
#include "app/ComplementoChat.h"
#include "app/ComplementoSistemas.h"
#include "app/ComplementoVoz.h"
#include "app/ComplementosCompostos.h"
#include "app/PaginaSistemas.h"

namespace vantor {

std::unique_ptr<ComplementosJanela> xoComplementosPrograma(AnfitriaoComplementos& janela) {
  auto partes = std::make_unique<ComplementosCompostos>();
  // The "Sistemas" page, where backups, actions and updates show their progress.
  auto pagina = std::make_shared<PaginaSistemas>(janela);
  auto backup = std::make_unique<ComplementoBackup>(janela, pagina);
  // Taken before the move below empties backup. The object itself stays where it is, owned by
  // partes, so the callbacks can use this pointer while the composite lives.
  ComplementoBackup* pedidos = backup.get();
  // One line per part, in the order the window's events should reach them.
  partes->xAdicionar(std::make_unique<ComplementoVoz>(janela, xoDependenciasVozPadrao()));
  partes->xAdicionar(std::move(backup));
  partes->xAdicionar(std::make_unique<ComplementoAtualizacao>(
      janela, pagina, [pedidos] { return pedidos->xlPedidoBackupAberto(); }));
  partes->xAdicionar(std::make_unique<ComplementoSistemas>(
      janela, pagina, [pedidos](const std::string& sistema, const std::string& modalidade) {
        pedidos->xIniciarBackup(0, sistema, modalidade);
      }));
  partes->xAdicionar(std::make_unique<ComplementoChat>(janela));
  partes->xAdicionar(std::make_unique<ComplementoAvaliacoes>(janela));
  return partes;
}

}  // namespace vantor
