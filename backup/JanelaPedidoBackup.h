#pragma once

// The window that asks the user to authorise the backups support asked for
// (one batch, "lote"): attendant, items, the time left, "Recusar" and
// "Autorizar". Modeless, caption and stay-on-top only; it cannot be closed
// without an answer until its deadline has passed, and closes itself 8 s
// after it. Nothing is sent when the deadline passes.
//
// Thread rules: UI thread only. The owner keeps a wxWeakRef; the window
// destroys itself when closed.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Agenda.h"
#include "base/Catalogo.h"
#include "servidor/RegistrosServidor.h"

namespace vantor {

class JanelaPedidoBackup : public wxDialog {
 public:
  // Answer function: (lote, autorizado) → true once the answer is queued for
  // the server; false is shown as a missing connection.
  using Resposta = std::function<bool(std::int64_t lote, bool autorizado)>;

  // Builds the window and starts its countdown; does not show it. The
  // countdown ticks and the deadline is measured on `agenda` (and its
  // clock), which must outlive the window. The items are named after
  // `catalogo`.
  JanelaPedidoBackup(wxWindow* pai, const std::string& nomeMarca, std::int64_t lote,
                     const std::string& atendente, const std::vector<ItemPedidoBackup>& itens,
                     const Catalogo& catalogo, std::int64_t segundos, Resposta resposta,
                     Agenda& agenda);
  ~JanelaPedidoBackup() override;

  // Shows it if hidden, raises it, focuses the authorise button while it is
  // enabled and asks for the user's attention.
  void xChamarAtencao();
  // Closes it without an answer (the server ended the batch, or shut-down).
  void xEncerrar();

 private:
  void xResponder(bool autorizado);
  void xAoRelogio();
  void xPararRelogios();
  void xAoFechar(wxCloseEvent& evento);
  void xAoTecla(wxKeyEvent& evento);

  std::int64_t lote;
  Agenda& agenda;
  std::int64_t prazo;  // ms of the agenda's clock
  std::string horaLimite;
  Resposta aoResponder;
  wxStaticText* rotuloPrazo = nullptr;
  wxStaticText* rotuloErro = nullptr;
  wxButton* botaoAutorizar = nullptr;
  wxButton* botaoRecusar = nullptr;
  Agenda::Id relogio = 0;
  Agenda::Id relogioFechar = 0;
  bool encerrada = false;
};

}  // namespace vantor
