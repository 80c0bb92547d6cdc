#pragma once

// What the backup part (ComplementoBackup) shows in the main window: a run's
// progress and outcome in the "Andamento" box of the "Sistemas" page, the
// situation line, the box that tells the user a backup did not end
// confirmed, and the authorisation window of each batch support asks for.
// The part decides what each says and when; the view only shows. Implemented
// over the window's "Sistemas" page and JanelaPedidoBackup by
// VistaBackupJanela, which the composition root builds and gives the part;
// one double in testes/app.
//
// Thread rules: UI thread only (a run's progress is posted back by the part).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/partes/CorTexto.h"
#include "app/partes/VisaoPedidoBackup.h"
#include "servidor/RegistrosServidor.h"

namespace vantor {

class VistaBackup {
 public:
  virtual ~VistaBackup() = default;

  // The "Sistemas" page in front (when it is a tab of the main notebook).
  virtual void xMostrarAndamento() = 0;
  // The "Andamento" box: its text in that colour (CorTexto() for the
  // window's normal text colour); the gauge at `percentual` clamped to
  // 0..100; one progress step (gauge and "etapa (N%)").
  virtual void xTextoAndamento(const std::string& texto, const CorTexto& cor) = 0;
  virtual void xBarraAndamento(int percentual) = 0;
  virtual void xProgressoAndamento(int percentual, const std::string& etapa) = 0;
  // The situation line read again from the configuration (nothing once the
  // shut-down began).
  virtual void xAtualizarSituacao() = 0;
  // A message box over the window with an OK button, with the information
  // icon, or the warning one when `alerta`. Modal.
  virtual void xAvisar(const std::string& titulo, const std::string& texto, bool alerta) = 0;

  // Opens, shows and brings forward the window of one batch with the bell:
  // the batch, the attendant who asked, the items and the seconds the user
  // has to answer. `responder` sends the user's answer (false is shown as a
  // missing connection). Never null.
  virtual std::unique_ptr<VisaoPedidoBackup> xoAbrirPedido(
      std::int64_t lote, const std::string& atendente, const std::vector<ItemPedidoBackup>& itens,
      std::int64_t segundos, VisaoPedidoBackup::Resposta responder) = 0;
};

}  // namespace vantor
