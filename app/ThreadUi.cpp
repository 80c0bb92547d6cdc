/*
 * Carries work from any thread to the UI thread and checks that calls bound to that thread are
 * made there. Copies of a PostagemUi and the calls it queued share one Estado, so clearing its
 * target once, under the mutex, silences them all.
 */
#include "app/ThreadUi.h"

#include <wx/event.h>
#include <wx/thread.h>

#include <cstdlib>
#include <string>

#include "base/Log.h"

namespace vantor {

void xExigirThreadUi(const char* onde) {
  if (wxIsMainThread()) return;
  xLogErro(std::string("chamado fora da thread da interface: ") + onde);
#if defined(__SANITIZE_ADDRESS__)
  std::abort();
#endif
}

PostagemUi::PostagemUi(wxEvtHandler* alvo) : estado(std::make_shared<Estado>()) {
  estado->alvo = alvo;
}

void PostagemUi::xPostar(std::function<void()> acao) const {
  std::lock_guard<std::mutex> trava(estado->trava);
  if (estado->alvo == nullptr) return;
  // CallAfter only queues, so holding the mutex here cannot deadlock with the lambda.
  estado->alvo->CallAfter([estado = estado, acao = std::move(acao)] {
    {
      // Released before acao runs: the mutex is not recursive, and acao may itself post or call
      // xEncerrar.
      std::lock_guard<std::mutex> trava(estado->trava);
      if (estado->alvo == nullptr) return;
    }
    acao();
  });
}

void PostagemUi::xEncerrar() {
  xExigirThreadUi("PostagemUi::xEncerrar");
  std::lock_guard<std::mutex> trava(estado->trava);
  estado->alvo = nullptr;
}

bool PostagemUi::xlAtiva() const {
  std::lock_guard<std::mutex> trava(estado->trava);
  return estado->alvo != nullptr;
}

}  // namespace vantor
