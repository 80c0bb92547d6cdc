#pragma once

// The authorisation window of one batch of backups support asked for
// ("confirmarBackup"), as the backup part drives it once its view
// (VistaBackup::xoAbrirPedido) opened it. The real one is JanelaPedidoBackup
// behind PedidoBackupNaJanela (app/janelas/VistaBackupJanela.h).
//
// Thread rules: UI thread only. A window goes by itself once the user
// answered, or some seconds after its deadline; its owner learns that
// through xlAberta and may keep the object after that.

#include <cstdint>
#include <functional>

namespace vantor {

class VisaoPedidoBackup {
 public:
  // Sends the user's answer for a batch; false when it could not be queued.
  using Resposta = std::function<bool(std::int64_t lote, bool autorizado)>;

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

}  // namespace vantor
