/*
 * Opens the window that asks the user about a batch of backups and forwards later calls to it. The
 * view holds the window weakly, so each call first looks it up and does nothing once it is gone.
 */
#include "app/VisaoPedidoBackup.h"

#include <wx/utils.h>

#include "app/SessaoComplementos.h"
#include "base/Configuracao.h"

namespace vantor {

void PedidoBackupNaJanela::xChamarAtencao() {
  if (JanelaPedidoBackup* aberta = janela.get()) aberta->xChamarAtencao();
}

void PedidoBackupNaJanela::xEncerrar() {
  if (JanelaPedidoBackup* aberta = janela.get()) aberta->xEncerrar();
}

AbrirPedidoBackup xoAbrirPedidoBackupNaJanela(SessaoComplementos& sessao) {
  // The session is read at each opening, not when the opener is made, so every window gets the
  // brand, catalogue and agenda of that moment.
  return [&sessao](std::int64_t lote, const std::string& atendente,
                   const std::vector<ItemPedidoBackup>& itens, std::int64_t segundos,
                   JanelaPedidoBackup::Resposta responder) -> std::unique_ptr<VisaoPedidoBackup> {
    auto* janela = new JanelaPedidoBackup(nullptr, sessao.xoFabrica().nomeMarca, lote, atendente,
                                          itens, sessao.xoConfig().xoCatalogo(), segundos,
                                          std::move(responder), sessao.xoAgenda());
    janela->Show();
    janela->xChamarAtencao();
    wxBell();
    return std::make_unique<PedidoBackupNaJanela>(janela);
  };
}

}  // namespace vantor
