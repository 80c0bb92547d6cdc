#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/Agenda.h"

class wxButton;
class wxStaticText;

namespace vantor {

// "Posso gravar esta chamada?": the attendant asks to record the call's
// audio and the user answers before a deadline. Modeless, on top, without a
// close box; Esc and the window system's close are refused until the dialog
// is finished (answered, finished by its owner, or past its deadline). Eight
// seconds after the deadline it closes itself; nothing is sent then. The
// dialog destroys itself when closed: its owner keeps only a wxWeakRef.
// UI thread only.
class JanelaPedidoGravacao : public wxDialog {
 public:
  // Delivers the answer; true when it was accepted for sending (false: no
  // connection, the dialog shows its retry line and stays open).
  using Resposta = std::function<bool(std::int64_t chamadoId, bool autorizado)>;

  // The countdown ticks and the deadline is measured on `agenda` (and its
  // clock), which must outlive the dialog.
  JanelaPedidoGravacao(wxWindow* pai, const std::string& nomeMarca, std::int64_t chamadoId,
                       const std::string& nomeAtendente, std::int64_t segundos,
                       Resposta aoResponder, Agenda& agenda);
  ~JanelaPedidoGravacao() override;

  // Shows if hidden, raises, focuses "Autorizar a gravação" when enabled,
  // and asks for the user's attention.
  void xChamarAtencao();
  // Finished by the owner: closes at once without an answer.
  void xEncerrar();

  std::int64_t xnChamadoId() const { return chamadoId; }

 private:
  void xResponder(bool autorizado);
  void xAoRelogio();
  void xAoFechar(wxCloseEvent& evento);

  std::int64_t chamadoId = 0;
  std::int64_t prazo = 0;
  Resposta aoResponder;
  Agenda& agenda;
  wxStaticText* rotuloPrazo = nullptr;
  wxStaticText* rotuloErro = nullptr;
  wxButton* botaoAutorizar = nullptr;
  wxButton* botaoRecusar = nullptr;
  // The one-second ticks, then the single shot 8 s after the deadline.
  Agenda::Id relogio = 0;
  bool encerrada = false;
  bool fecharNoTique = false;
};

// "Responda em M:SS." (a negative count reads as 0).
std::string xaTextoPrazoGravacao(std::int64_t segundos);

}  // namespace vantor
