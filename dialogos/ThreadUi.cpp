/*
 * The target's state sits in one mutex-guarded record held by every copy and by each queued call,
 * so it outlives the object that posted.
 */
#include "dialogos/ThreadUi.h"

#include <wx/event.h>

namespace vantor {

PostagemUi::PostagemUi(wxEvtHandler* fila) : estado(std::make_shared<Estado>()) {
  estado->fila = fila;
}

void PostagemUi::xPostar(std::function<void()> acao) const {
  std::lock_guard<std::mutex> trava(estado->trava);
  if (estado->fila == nullptr) return;
  estado->fila->CallAfter([estado = estado, acao = std::move(acao)] {
    {
      std::lock_guard<std::mutex> trava(estado->trava);
      if (estado->fila == nullptr) return;
    }
    // Runs with the lock released, so the call may itself post or end the target without a
    // deadlock.
    acao();
  });
}

void PostagemUi::xEncerrar() {
  xExigirThreadUi("PostagemUi::xEncerrar");
  std::lock_guard<std::mutex> trava(estado->trava);
  estado->fila = nullptr;
}

bool PostagemUi::xlAtiva() const {
  std::lock_guard<std::mutex> trava(estado->trava);
  return estado->fila != nullptr;
}

}  // namespace vantor
