#pragma once

// The authorisation window of one batch of backups support asked for
// ("confirmarBackup"), as the backup part opens and drives it. The real one
// is JanelaPedidoBackup (xoAbrirPedidoBackupNaJanela); a part's logic tests
// pass their own opener.
//
// Thread rules: UI thread only. A window goes by itself once the user
// answered, or some seconds after its deadline; its owner learns that
// through xlAberta and may keep the object after that.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/JanelaPedidoBackup.h"
#include "servidor/RegistrosServidor.h"

#include <wx/weakref.h>

namespace vantor {

class SessaoComplementos;

class VisaoPedidoBackup {
 public:
  virtual ~VisaoPedidoBackup() = default;

  // The window is still there: not answered, not gone after its deadline and
  // not ended by xEncerrar.
  virtual bool xlAberta() const = 0;
  // Shows it if hidden, raises it and asks for the user's attention; nothing
  // once it is gone.
  virtual void xChamarAtencao() = 0;
  // Closes it without an answer (the server ended the batch, or shut-down);
  // nothing once it is gone.
  virtual void xEncerrar() = 0;
};

// Opens, shows and brings forward the window of one batch with the bell:
// the batch, the attendant who asked, the items and the seconds the user
// has to answer. `responder` sends the user's answer (false is shown as a
// missing connection). Never null.
using AbrirPedidoBackup = std::function<std::unique_ptr<VisaoPedidoBackup>(
    std::int64_t lote, const std::string& atendente, const std::vector<ItemPedidoBackup>& itens,
    std::int64_t segundos, JanelaPedidoBackup::Resposta responder)>;

// The real window behind the view. It destroys itself when closed; this
// keeps only a weak reference.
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

// The opener of the real windows, with no parent: named after the session's
// brand and catalogue, their deadline on the session's clock. `sessao` must
// outlive the opener.
AbrirPedidoBackup xoAbrirPedidoBackupNaJanela(SessaoComplementos& sessao);

}  // namespace vantor
