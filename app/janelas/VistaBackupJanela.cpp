/*
 * Passes the backup's progress on to the shared "Sistemas" page and opens the authorisation
 * windows. Progress calls go straight to the page, while messages go through the injected box
 * functions. Each authorisation opened is a top-level window of its own, and the caller gets a
 * small view object that forwards to it for as long as it exists.
 */
#include "app/janelas/VistaBackupJanela.h"

#include <wx/utils.h>

#include "app/janelas/Cor.h"
#include "app/janelas/PaginaSistemas.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Configuracao.h"

namespace vantor {

void PedidoBackupNaJanela::xChamarAtencao() {
  // The weak reference empties when the window is destroyed, so a call that comes after that does
  // nothing.
  if (JanelaPedidoBackup* aberta = janela.get()) aberta->xChamarAtencao();
}

void PedidoBackupNaJanela::xEncerrar() {
  if (JanelaPedidoBackup* aberta = janela.get()) aberta->xEncerrar();
}

VistaBackupJanela::VistaBackupJanela(SessaoComplementos& sessaoSuporte,
                                     std::shared_ptr<PaginaSistemas> paginaSistemas,
                                     DialogosJanela dialogosJanela)
    : sessao(sessaoSuporte),
      pagina(std::move(paginaSistemas)),
      dialogos(std::move(dialogosJanela)) {}

void VistaBackupJanela::xMostrarAndamento() { pagina->xMostrar(); }

void VistaBackupJanela::xTextoAndamento(const std::string& texto, const CorTexto& cor) {
  pagina->xTextoAndamento(texto, xoCorWx(cor));
}

void VistaBackupJanela::xBarraAndamento(int percentual) { pagina->xBarraAndamento(percentual); }

void VistaBackupJanela::xProgressoAndamento(int percentual, const std::string& etapa) {
  pagina->xProgressoAndamento(percentual, etapa);
}

void VistaBackupJanela::xAtualizarSituacao() { pagina->xAtualizarSituacao(); }

void VistaBackupJanela::xAvisar(const std::string& titulo, const std::string& texto, bool alerta) {
  if (dialogos.avisar) dialogos.avisar(titulo, texto, alerta ? wxICON_WARNING : wxICON_INFORMATION);
}

std::unique_ptr<VisaoPedidoBackup> VistaBackupJanela::xoAbrirPedido(
    std::int64_t lote, const std::string& atendente, const std::vector<ItemPedidoBackup>& itens,
    std::int64_t segundos, VisaoPedidoBackup::Resposta responder) {
  // Not owned here although made with new: the window destroys itself on closing. The answer
  // function moves into it, so the window can still answer without this view's help.
  auto* janela = new JanelaPedidoBackup(nullptr, sessao.xoFabrica().nomeMarca, lote, atendente,
                                        itens, sessao.xoConfig().xoCatalogo(), segundos,
                                        std::move(responder), sessao.xoAgenda());
  janela->Show();
  janela->xChamarAtencao();
  wxBell();
  // Holds only a weak reference, so dropping the returned view leaves the window open; xEncerrar
  // has to be called to end it.
  return std::make_unique<PedidoBackupNaJanela>(janela);
}

}  // namespace vantor
