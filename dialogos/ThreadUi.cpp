#include "dialogos/ThreadUi.h"

#include <wx/event.h>
#include <wx/thread.h>

#include <cstdlib>
#include <string>

#include "base/Log.h"

namespace vantor {

void xExigirThreadUi(const char* onde) {
  if (wxIsMainThread()) return;
  xLogErro(std::string("chamado fora da thread da interface: ") + onde);
#if defined(SUPORTE_THREAD_UI_ESTRITA)
  std::abort();
#endif
}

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
