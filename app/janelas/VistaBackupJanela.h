#pragma once

// The backup part's view over the main window: the progress in the
// "Andamento" box of its "Sistemas" page (PaginaSistemas, which does nothing
// without a catalogue of the maker's systems), the message box through
// DialogosJanela (an empty function: not shown) and the real authorisation
// windows (JanelaPedidoBackup, with no parent, named after the session's
// brand and catalogue, their deadline on the session's agenda). UI thread
// only.

#include <type_traits>  // before wx/weakref.h, which uses it without including it

#include <wx/weakref.h>

#include <memory>

#include "app/janelas/DialogosJanela.h"
#include "app/partes/VistaBackup.h"
#include "backup/JanelaPedidoBackup.h"

namespace vantor {

class PaginaSistemas;
class SessaoComplementos;

// The real window behind an authorisation's view. It destroys itself when
// closed; this keeps only a weak reference.
class PedidoBackupNaJanela final : public VisaoPedidoBackup {
 public:
  explicit PedidoBackupNaJanela(JanelaPedidoBackup* janela) : janela(janela) {}

  bool xlAberta() const override { return janela.get() != nullptr; }
  void xChamarAtencao() override;
  void xEncerrar() override;

  // The window (null once it is gone).
  JanelaPedidoBackup* xoJanela() const { return janela.get(); }

 private:
  wxWeakRef<JanelaPedidoBackup> janela;
};

class VistaBackupJanela final : public VistaBackup {
 public:
  // `sessao` must outlive the view; `dialogos`: the real boxes
  // (xoDialogosJanela) or, in window tests, functions that answer them.
  VistaBackupJanela(SessaoComplementos& sessao, std::shared_ptr<PaginaSistemas> pagina,
                    DialogosJanela dialogos);

  void xMostrarAndamento() override;
  void xTextoAndamento(const std::string& texto, const CorTexto& cor) override;
  void xBarraAndamento(int percentual) override;
  void xProgressoAndamento(int percentual, const std::string& etapa) override;
  void xAtualizarSituacao() override;
  void xAvisar(const std::string& titulo, const std::string& texto, bool alerta) override;
  std::unique_ptr<VisaoPedidoBackup> xoAbrirPedido(std::int64_t lote, const std::string& atendente,
                                                   const std::vector<ItemPedidoBackup>& itens,
                                                   std::int64_t segundos,
                                                   VisaoPedidoBackup::Resposta responder) override;

 private:
  SessaoComplementos& sessao;
  std::shared_ptr<PaginaSistemas> pagina;
  DialogosJanela dialogos;
};

}  // namespace vantor
